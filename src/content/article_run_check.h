#pragma once

#include "core/keyword_table.h"

#include <QString>
#include <QStringList>

#include <optional>

// Why the article dialog refuses to start a run: the text for its status line and the text for
// the activity log.
struct ArticleCheckFailure {
    QString error_text;
    QString log_text;
};

// Whether `text` is made only of the ASCII digits 0 to 9 (and is not empty).
bool is_ascii_digits(const QString& text);

// The article dialog's checks of its trimmed fields, in order; the first failure decides. A
// relative table path is taken inside the program directory. Reads the keyword table.
std::optional<ArticleCheckFailure> check_article_run(const QString& program_dir, const QString& table_path,
                                                     const QString& start_id, const QString& instruction);

// The end-ID checks of a batch, made once the start-ID checks have passed: the end ID is a whole
// number, not before the start ID, and names a row at or after the start ID's row. On success
// `range` holds the batch's IDs in table order and the row after them (see id_range). Reads the
// keyword table as far as that row.
std::optional<ArticleCheckFailure> check_batch_end(const QString& program_dir, const QString& table_path,
                                                   const QString& start_id, const QString& end_id,
                                                   IdRange& range);
