/*
 * Derives the paths of a program directory's article and image files, and reads, writes, lists and
 * claims those files. Reading goes through read_regular_utf8_file and then site_article; writing
 * and image naming first call make_folder, so the later open finds its folder. File-system errors
 * come back as text in the result. Nothing is remembered between calls but the compiled patterns,
 * so what is on disk alone decides which names are listed or taken.
 */
#include "article_files.h"

#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/line_end.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

namespace {

// Unicode properties make \d mean every decimal digit, as is_decimal_digits does.
QRegularExpression unicode_regex(const QString& pattern) {
    return QRegularExpression(pattern, QRegularExpression::UseUnicodePropertiesOption);
}

std::filesystem::path to_fs_path(const QString& path) {
    return QFileInfo(path).filesystemFilePath();
}

} // namespace

QString article_folder(const QString& program_dir) {
    return QDir(program_dir).filePath(QStringLiteral("articles"));
}

QString image_folder(const QString& program_dir) {
    return QDir(article_folder(program_dir)).filePath(QStringLiteral("generated_images"));
}

std::optional<QString> make_folder(const QString& path) {
    // The call also returns false when the folder already exists, so only the error code tells a
    // failure.
    std::error_code error;
    std::filesystem::create_directories(to_fs_path(path), error);
    if (error)
        return QString::fromLocal8Bit(error.message());
    return std::nullopt;
}

// Two layers of result: a failure means the file could not be read, while success holding an empty
// optional means site_article found nothing in it.
FileResult<std::optional<ArticleText>> title_and_body(const QString& path, qint64 max_bytes) {
    using Result = FileResult<std::optional<ArticleText>>;
    FileResult<QString> read = read_regular_utf8_file(path, max_bytes);
    if (!read.ok())
        return Result::failure(*read.error);
    return {site_article(std::move(read.value)), std::nullopt};
}

std::optional<QString> article_id(QStringView file_name) {
    // The pattern is not anchored, so text around it is accepted: "old_articles_007.txt.bak" gives
    // "007".
    static const QRegularExpression pattern = unicode_regex(QStringLiteral("articles_(\\d+)\\.txt"));
    const QRegularExpressionMatch match = pattern.match(file_name);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

std::optional<QString> article_id_loose(QStringView file_name) {
    // \G pins the match to the offset given below. Without it "articles_x12" would give "12"
    // instead of nothing.
    static const QRegularExpression digits = unicode_regex(QStringLiteral("\\G\\d+"));
    const QString marker = QStringLiteral("articles_");
    // Only the first marker counts: "articles_x_articles_5.txt" gives nothing here, while
    // article_id finds "5" in it.
    const qsizetype at = file_name.indexOf(marker);
    if (at < 0)
        return std::nullopt;
    const QRegularExpressionMatch match = digits.match(file_name, at + marker.size());
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(0);
}

QString article_file_name(QStringView id) {
    return QStringLiteral("articles_") + id.toString() + QStringLiteral(".txt");
}

FileResult<QString> write_article_file(const QString& article_folder, QStringView id, const QString& content,
                                       bool* access_denied) {
    // Cleared before anything can fail, so a failure to create the folder leaves it false and the
    // caller never reads a stale value.
    if (access_denied)
        *access_denied = false;
    if (std::optional<QString> error = make_folder(article_folder))
        return FileResult<QString>::failure(*error);
    const QString path = QDir(article_folder).filePath(article_file_name(id));
    QString text = content;
    text.replace(u'\n', QString::fromLatin1(platform::text_line_end));
    if (std::optional<platform::FileWriteError> error = platform::replace_file(path, text.toUtf8())) {
        if (access_denied)
            *access_denied = error->access_denied;
        return FileResult<QString>::failure(error->text);
    }
    return {path, std::nullopt};
}

FileResult<QStringList> article_listing(const QString& article_folder) {
    using Result = FileResult<QStringList>;
    const std::filesystem::path folder = to_fs_path(article_folder);
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error) {
        // A folder that is not there yet is simply empty; anything else in the way is reported.
        std::error_code status_error;
        // A separate error code keeps the first error's text for the failure below. exists()
        // returning false with status_error set means the state is unknown, which must not pass
        // for an empty folder.
        if (!std::filesystem::exists(folder, status_error) && !status_error)
            return {};
        return Result::failure(QString::fromLocal8Bit(error.message()));
    }

    // Also not anchored: "articles_10.txt", "articles_9.txt" and "notes.txt" get the keys 10, 9
    // and 0, and so are listed as notes, 9, 10.
    static const QRegularExpression number = unicode_regex(QStringLiteral("_(\\d+)"));
    const QString zero = QStringLiteral("0");
    std::vector<std::pair<QString, QString>> keyed; // sort key, name
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error)
            break;
        const QString name = QFileInfo(it->path()).fileName();
        if (!name.endsWith(QStringLiteral(".txt"), Qt::CaseSensitive))
            continue;
        const QRegularExpressionMatch match = number.match(name);
        keyed.emplace_back(match.hasMatch() ? match.captured(1) : zero, name);
    }
    // Catches an increment that failed and ended the loop, so a listing broken off midway is never
    // returned as a whole one.
    if (error)
        return Result::failure(QString::fromLocal8Bit(error.message()));

    // Keys are compared as numbers of any length; equal keys keep the folder's own order.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return compare_decimal(a.first, b.first) < 0; });
    QStringList names;
    names.reserve(qsizetype(keyed.size()));
    for (auto& entry : keyed)
        names.append(std::move(entry.second));
    return {std::move(names), std::nullopt};
}

// The path is not checked for being free: two calls with the same kind and second give the same
// one. claim_image_file is the form that reserves it.
FileResult<QString> image_file_name(const QString& program_dir, ImageKind kind, long long seconds) {
    const QString folder = image_folder(program_dir);
    if (std::optional<QString> error = make_folder(folder))
        return FileResult<QString>::failure(*error);
    const QString prefix = kind == ImageKind::thumbnail ? QStringLiteral("th_") : QStringLiteral("sel_");
    return {QDir(folder).filePath(prefix + QString::number(seconds) + QStringLiteral(".png")), std::nullopt};
}

FileResult<QString> image_file_name(const QString& program_dir, ImageKind kind,
                                    const platform::Clock& clock) {
    return image_file_name(program_dir, kind, platform::seconds_since_epoch(clock));
}

FileResult<QString> claim_image_file(const QString& program_dir, ImageKind kind, long long seconds) {
    const FileResult<QString> first = image_file_name(program_dir, kind, seconds);
    if (!first.ok())
        return first;
    // Relies on image_file_name ending its path in exactly these four characters. For second 100 a
    // thumbnail tries "th_100.png", then "th_100_2.png", "th_100_3.png" and so on.
    const QString stem = first.value.chopped(4); // without ".png"
    constexpr int max_tries = 10000;
    for (int n = 1; n <= max_tries; ++n) {
        const QString path = n == 1 ? first.value : stem + u'_' + QString::number(n) + QStringLiteral(".png");
        QFile file(path);
        // NewOnly makes the test for a free name and the creation one step, so two claimants
        // cannot both succeed. The file is closed on return but stays on disk, which is what holds
        // the name.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return {path, std::nullopt};
        // The failed open does not say whether the name was taken. exists() follows links and is
        // false for a dangling one, hence the second test. When nothing stands there, the cause
        // lies elsewhere, such as a lack of permission, and another number would not help.
        const QFileInfo taken(path);
        if (!taken.exists() && !taken.isSymLink())
            return FileResult<QString>::failure(file.errorString());
    }
    return FileResult<QString>::failure(
        QStringLiteral("no free file name for %1 after %2 tries").arg(first.value).arg(max_tries));
}

FileResult<QString> claim_image_file(const QString& program_dir, ImageKind kind,
                                     const platform::Clock& clock) {
    // The clock is read once, so every try keeps the same second in its name even when the search
    // runs into the next one.
    return claim_image_file(program_dir, kind, platform::seconds_since_epoch(clock));
}
