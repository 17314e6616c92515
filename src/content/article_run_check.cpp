#include "article_run_check.h"

#include "core/keyword_table.h"

#include <QFileInfo>

bool is_ascii_digits(const QString& text) {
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
    if (start_id.isEmpty())
        return ArticleCheckFailure{QStringLiteral("開始IDを入力してください。"),
                                   QStringLiteral("開始IDが空欄です。")};
    // Full-width digits are refused here although the table's readers accept them.
    if (!is_ascii_digits(start_id))
        return ArticleCheckFailure{QStringLiteral("開始IDには半角数字を入力してください。"),
                                   QStringLiteral("開始IDに不正な文字が含まれています: ") + start_id};
    const QString id = decimal_value(start_id);
    const FileResult<bool> found = start_id_check(table, id);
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
