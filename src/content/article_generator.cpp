#include "article_generator.h"

#include "ai/ai_endpoint.h"
#include "ai/ai_service_supervisor.h"
#include "ai/chat_client.h"
#include "article_run_check.h"
#include "core/article_files.h"
#include "core/settings_store.h"
#include "reasoning_block.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <exception>

namespace {

QString field_or_na(const RowMapping& row, const QString& column) {
    const auto found = row.constFind(column);
    return found == row.cend() ? QStringLiteral("N/A") : *found;
}

// Whether a failed write was refused for lack of permission: the folder takes no new file, or
// the file that would be replaced may not be written.
bool refused_for_permission(const QString& folder, const QString& path) {
    const QFileInfo file(path);
    return !QFileInfo(folder).isWritable() || (file.exists() && !file.isWritable());
}

} // namespace

QString article_prompt(const QString& instruction, const RowMapping& row) {
    const QStringList lines = {
        instruction,
        QString(),
        QStringLiteral("### Data ###"),
        QStringLiteral("Category: ") + field_or_na(row, QStringLiteral("category")),
        QStringLiteral("Keywords: ") + field_or_na(row, QStringLiteral("keyword")),
        QStringLiteral("Tags: ") + field_or_na(row, QStringLiteral("tags")),
    };
    return lines.join(u'\n');
}

void execute_html_gen_logic(const AppContext& context, const QString& start_id_text,
                            const QString& instruction, const NextIdDisplay& show_next_id) {
    SettingsStore& settings = *context.settings;
    const LogFn& log = context.log;
    const auto fail = [&log](const QString& error) { log(QStringLiteral("❌ ロジック実行エラー: ") + error); };
    try {
        if (!is_ascii_digits(start_id_text))
            return fail(QStringLiteral("the start ID \"%1\" is not a whole number").arg(start_id_text));
        const QString id = decimal_value(start_id_text);
        const QString service = settings.text("AI_SERVICE_TYPE");
        const QString model = settings.text(article_model_key(ai_service_of(service)));

        const AiServiceStatus status =
            ensure_ai_service_visible(settings, log, *context.clock, context.ollama_app_path);
        if (status.launch_error)
            return fail(*status.launch_error);
        if (!status.ready) {
            log(QStringLiteral("❌ %1 を起動できないか、接続が拒否されました。").arg(service));
            return;
        }

        const QString table = keyword_table_location(context.program_dir, settings.text("LAST_CSV"));
        if (table.isEmpty() || !QFileInfo::exists(table)) {
            log(QStringLiteral("❌ CSVファイルが見つかりません: ") + QDir::toNativeSeparators(table));
            return;
        }

        const QString folder = article_folder(context.program_dir);
        const QString shown_folder = QDir::toNativeSeparators(QFileInfo(folder).absoluteFilePath());
        if (!QFileInfo::exists(folder)) {
            if (std::optional<QString> error = make_folder(folder)) {
                log(QStringLiteral("❌ フォルダ作成拒否: ") + *error);
                log(QStringLiteral(
                    "💡 ツールを『管理者として実行』するか、フォルダの書き込み権限を確認してください。"));
                return;
            }
            log(QStringLiteral("📁 フォルダ作成完了: ") + shown_folder);
        }

        const FileResult<std::optional<RowMapping>> row = row_lookup(table, id);
        if (!row.ok())
            return fail(*row.error);
        if (!row.value) {
            log(QStringLiteral("⚠️ ID:%1 はCSV内に見つかりません。").arg(id));
            return;
        }

        log(QStringLiteral("📝 ID:%1 生成中... (Service: %2)").arg(id, service));
        ChatRefusal refusal;
        const std::optional<ChatReply> reply =
            call_ai_api(settings, log, model, article_prompt(instruction, *row.value), &refusal);
        const QString no_answer = QStringLiteral("❌ ID:%1 生成失敗: AIからの応答がありません。").arg(id);
        if (!reply || reply->is_empty()) {
            log(no_answer);
            const AiService chosen = ai_service_of(service);
            if (const std::optional<QString> hint =
                    model_failure_hint(chosen, refusal, model, article_model_key(chosen)))
                log(*hint);
            return;
        }
        if (!reply->is_text())
            return fail(QStringLiteral("the reply's content is not text: %1")
                            .arg(QString::fromStdString(reply->content.dump()).left(200)));
        // The model's reasoning is no part of the article.
        const QString article = strip_reasoning_block(reply->text());
        if (article.isEmpty()) {
            log(no_answer);
            return;
        }

        const QString path = QDir(folder).filePath(article_file_name(id));
        const FileResult<QString> written = write_article_file(folder, id, article);
        if (!written.ok()) {
            if (refused_for_permission(folder, path))
                log(QStringLiteral("❌ ファイル保存拒否: ") +
                    QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
            else
                fail(*written.error);
            return;
        }
        log(QStringLiteral("✅ ID:%1 保存完了: %2").arg(id, article_file_name(id)));

        const QString next_id = decimal_successor(id);
        if (show_next_id)
            show_next_id(next_id);
        settings.set("HTML_GEN_NEXT_ID", next_id.toStdString());
        if (std::optional<QString> error = settings.save_config_to_file())
            fail(*error);
    } catch (const std::exception& error) {
        fail(QString::fromLocal8Bit(error.what()));
    }
}
