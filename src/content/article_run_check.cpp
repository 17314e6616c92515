/*
 * Decides before a run starts whether the form's values can be used, and answers with the first
 * problem found, worded once for the status line and once for the log. The table path and the form
 * of the ID are tested before the table is read. The batch check builds on the start check: it
 * uses the table path and the start ID without testing them again, so it has to be called second.
 */
#include "article_run_check.h"

#include "core/keyword_table.h"

#include <QFileInfo>

bool is_ascii_digits(const QString& text) {
    // Needed because the loop below would accept an empty text.
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

std::optional<ArticleCheckFailure> check_article_run(const QString& program_dir, const QString& table_path,
                                                     const QString& start_id, const QString& instruction) {
    const QString table = keyword_table_location(program_dir, table_path);
    if (table.isEmpty() || !QFileInfo::exists(table))
        return ArticleCheckFailure{QStringLiteral("CSVファイルが未選択または存在しません。"),
                                   QStringLiteral("CSVファイルが見つかりません: ") + table_path};
    // Has to precede the digit test, which also refuses an empty text but would report it as
    // invalid characters.
    if (start_id.isEmpty())
        return ArticleCheckFailure{QStringLiteral("開始IDを入力してください。"),
                                   QStringLiteral("開始IDが空欄です。")};
    // Full-width digits are refused here although the table's readers accept them.
    if (!is_ascii_digits(start_id))
        return ArticleCheckFailure{QStringLiteral("開始IDには半角数字を入力してください。"),
                                   QStringLiteral("開始IDに不正な文字が含まれています: ") + start_id};
    const QString id = decimal_value(start_id);
    const FileResult<bool> found = start_id_check(table, id);
    // The value means something only after a successful read, so the error is tested first.
    if (!found.ok())
        return ArticleCheckFailure{QStringLiteral("CSVの読み込み中にエラーが発生しました。"),
                                   QStringLiteral("CSV読み込みエラー: ") + *found.error};
    if (!found.value)
        return ArticleCheckFailure{QStringLiteral("CSV内にID:%1 が見つかりません。").arg(id),
                                   QStringLiteral("指定された開始ID:%1 はCSV内に存在しません。").arg(id)};
    if (instruction.isEmpty())
        return ArticleCheckFailure{QStringLiteral("プロンプトを入力してください。"),
                                   QStringLiteral("プロンプトが空欄です。")};
    return std::nullopt;
}

std::optional<ArticleCheckFailure> check_batch_end(const QString& program_dir, const QString& table_path,
                                                   const QString& start_id, const QString& end_id,
                                                   IdRange& range) {
    if (!is_ascii_digits(end_id))
        return ArticleCheckFailure{QStringLiteral("終了IDには半角数字を入力してください。"),
                                   QStringLiteral("終了IDに不正な文字が含まれています: ") + end_id};
    const QString start = decimal_value(start_id);
    const QString end = decimal_value(end_id);
    // Shared by two refusals below: an end ID that is the smaller number, and one whose row stands
    // above the start row.
    const ArticleCheckFailure before_start{
        QStringLiteral("終了IDは開始ID以降のIDにしてください。"),
        QStringLiteral("終了ID:%1 が開始ID:%2 より前です。").arg(end, start)};
    // Compares by value, not as text, where "10" would sort before "9". Equal IDs pass and make a
    // batch of one.
    if (compare_decimal(end, start) < 0)
        return before_start;
    FileResult<IdRange> found = id_range(keyword_table_location(program_dir, table_path), start, end);
    if (!found.ok())
        return ArticleCheckFailure{QStringLiteral("CSVの読み込み中にエラーが発生しました。"),
                                   QStringLiteral("CSV読み込みエラー: ") + *found.error};
    // Table order can differ from number order: with rows 5, 3, 8, a start of 3 and an end of 5
    // pass the comparison above but are refused here.
    if (found.value.end == IdRange::End::before_start)
        return before_start;
    if (found.value.end == IdRange::End::missing)
        return ArticleCheckFailure{QStringLiteral("CSV内に終了ID:%1 が見つかりません。").arg(end),
                                   QStringLiteral("指定された終了ID:%1 はCSV内に存在しません。").arg(end)};
    // Assigned only on success, so a refused check leaves the caller's range untouched.
    range = std::move(found.value);
    return std::nullopt;
}
