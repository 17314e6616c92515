#pragma once

#include <QString>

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
