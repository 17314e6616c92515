#pragma once

#include "file_reading.h"
#include "site_article.h"
#include "text_rules.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace platform {
class Clock;
} // namespace platform

// Article files "articles_{id}.txt" in the article folder, and the image files in its
// generated_images folder. Plain functions over paths; each reads or writes in one go.

// The folders of a program directory: `articles`, and `articles/generated_images`.
QString article_folder(const QString& program_dir);
QString image_folder(const QString& program_dir);

// Creates the folder with any missing parents; nothing to do when it exists. Returns the
// operating system's error text on failure.
std::optional<QString> make_folder(const QString& path);

// What the site gets from the article file (site_article.h): the title and the body. Nothing when
// the file holds no text at all. A file that is not strict UTF-8 is a failure, and so is anything but a
// regular file (or a link to one) and a file larger than `max_bytes`.
FileResult<std::optional<ArticleText>> title_and_body(const QString& path, qint64 max_bytes = no_size_bound);

// The digits of the first "articles_{digits}.txt" in a file name, exactly as written (leading
// zeros kept), or nothing.
std::optional<QString> article_id(QStringView file_name);

// The posting dialog's looser form: the digits right after the first "articles_", with no
// ".txt" required, or nothing.
std::optional<QString> article_id_loose(QStringView file_name);

// "articles_{id}.txt".
QString article_file_name(QStringView id);

// Writes the reply exactly as given, in UTF-8 without a byte-order mark, each LF written as the
// platform's line end, replacing any earlier file atomically. The folder is created when
// missing. Returns the file's path. `access_denied`, when given, tells whether the failed write's
// own error was a refusal for lack of permission.
FileResult<QString> write_article_file(const QString& article_folder, QStringView id, const QString& content,
                                       bool* access_denied = nullptr);

// The names in the folder (files and folders alike) that end in ".txt", in article order:
// ascending by the number after the first "_" followed by digits (0 when there is none), names
// with equal numbers in the order the operating system listed them. A missing folder gives an
// empty list; a folder that cannot be read is a failure.
FileResult<QStringList> article_listing(const QString& article_folder);

enum class ImageKind { thumbnail, chosen_copy };

// The full path "th_{seconds}.png" (thumbnail) or "sel_{seconds}.png" (chosen-image copy) in the
// program directory's image folder, which is created when missing.
FileResult<QString> image_file_name(const QString& program_dir, ImageKind kind, long long seconds);
FileResult<QString> image_file_name(const QString& program_dir, ImageKind kind, const platform::Clock& clock);

// Like image_file_name, but the file is created, empty, with an exclusive create, so runs that
// overlap (threads or processes) within one second never share a file: when "th_{seconds}.png" is
// taken, the first free "th_{seconds}_{n}.png" (n = 2, 3, ...) is claimed instead. The caller then
// replaces the empty file's content atomically, or removes it when it has nothing to write.
FileResult<QString> claim_image_file(const QString& program_dir, ImageKind kind, long long seconds);
FileResult<QString> claim_image_file(const QString& program_dir, ImageKind kind,
                                     const platform::Clock& clock);
