/*
 * Turns one start ID into an article file and leaves the next start ID in the settings. Both
 * public entries end in the same run: one reads the settings itself, the other takes them, and
 * optionally the next ID, from its caller, so a batch can keep them fixed. The run settles the
 * service, the table, the folder and the row before it asks the model, then writes the file,
 * checks the text and advances the ID last. An early end therefore leaves the stored start ID as
 * it was.
 */
#include "article_generator.h"

#include "ai/ai_endpoint.h"
#include "ai/ai_service_supervisor.h"
#include "ai/model_text.h"
#include "article_run_check.h"
#include "core/article_files.h"
#include "core/settings_store.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <exception>

namespace {

// Only a missing column gives "N/A"; a column that is present but empty stays empty.
QString field_or_na(const RowMapping& row, const QString& column) {
    const auto found = row.constFind(column);
    return found == row.cend() ? QStringLiteral("N/A") : *found;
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

ArticleRunSettings article_run_settings(const RunContext& context) {
    const SettingsStore& settings = *context.settings;
    return {keyword_table_location(context.program_dir, settings.text("LAST_CSV")),
            ai_target(settings, ModelUse::articles)};
}

// The empty next ID selects the successor of the start ID, so 7 leads to 8. The findings are
// dropped here because the run has already logged them.
ArticleOutcome execute_html_gen_logic(const RunContext& context, const QString& start_id_text,
                                      const QString& instruction, const NextIdDisplay& show_next_id) {
    return generate_article(context, article_run_settings(context), start_id_text, QString(), instruction,
                            show_next_id)
        .outcome;
}

namespace {

// The run itself; what the article check found goes to `findings`.
ArticleOutcome run_article(const RunContext& context, const ArticleRunSettings& run_settings,
                           const QString& start_id_text, const QString& next_id_text,
                           const QString& instruction, const NextIdDisplay& show_next_id,
                           std::vector<ArticleFinding>& findings) {
    SettingsStore& settings = *context.settings;
    const LogFn& log = context.log;
    // Two helpers end a run: `fail` puts the general error prefix before a technical text, while
    // `failed` logs a line that is already worded in full. Both return the outcome, so they can
    // stand in a return statement.
    const auto fail = [&log](const QString& error) {
        log(QStringLiteral("❌ ロジック実行エラー: ") + error);
        return ArticleOutcome::failed;
    };
    const auto failed = [&log](const QString& line) {
        log(line);
        return ArticleOutcome::failed;
    };
    try {
        // Tested here as well as in the dialog, since this run takes its ID as plain text from any
        // caller and the conversion below expects digits.
        if (!is_ascii_digits(start_id_text))
            return fail(QStringLiteral("the start ID \"%1\" is not a whole number").arg(start_id_text));
        // The form without leading zeros serves the row lookup, the file name and the log alike:
        // "0012" becomes "12".
        const QString id = decimal_value(start_id_text);
        const AiTarget& target = run_settings.target;
        const QString& service = target.server.service_type;

        // Comes first, so a service that cannot be reached ends the run before a folder is
        // created.
        const AiServiceStatus status =
            ensure_ai_service_visible(target.server, settings, log, *context.clock, context.ollama_app_path);
        // A launch error carries its own text, so it is reported ahead of the general line for a
        // service that is not ready.
        if (status.launch_error)
            return fail(*status.launch_error);
        if (!status.ready)
            return failed(QStringLiteral("❌ %1 を起動できないか、接続が拒否されました。").arg(service));

        const QString& table = run_settings.table;
        if (table.isEmpty() || !QFileInfo::exists(table))
            return failed(QStringLiteral("❌ CSVファイルが見つかりません: ") +
                          QDir::toNativeSeparators(table));

        const QString folder = article_folder(context.program_dir);
        const QString shown_folder = QDir::toNativeSeparators(QFileInfo(folder).absoluteFilePath());
        // Made before the model is asked: a folder that cannot be created then ends the run
        // without a long request whose answer would have nowhere to go.
        if (!QFileInfo::exists(folder)) {
            if (std::optional<QString> error = make_folder(folder)) {
                log(QStringLiteral("❌ フォルダ作成拒否: ") + *error);
                return failed(QStringLiteral(
                    "💡 ツールを『管理者として実行』するか、フォルダの書き込み権限を確認してください。"));
            }
            log(QStringLiteral("📁 フォルダ作成完了: ") + shown_folder);
        }

        // Two levels of result: not ok means the table could not be read, which is a failure. Ok
        // without a value means that it has no row for this ID, which counts as skipped.
        const FileResult<std::optional<RowMapping>> row = row_lookup(table, id);
        if (!row.ok())
            return fail(*row.error);
        if (!row.value) {
            log(QStringLiteral("⚠️ ID:%1 はCSV内に見つかりません。").arg(id));
            return ArticleOutcome::skipped;
        }

        log(QStringLiteral("📝 ID:%1 生成中... (Service: %2)").arg(id, service));
        // The model's reasoning is no part of the article.
        const ModelText answer =
            ask_model_for_text(target, ModelUse::articles, article_prompt(instruction, *row.value), log,
                               TextReading::without_reasoning);
        const QString generation_failed = QStringLiteral("❌ ID:%1 生成失敗: ").arg(id);
        const QString no_answer = generation_failed + QStringLiteral("AIからの応答がありません。");
        // Each case except `text` returns, so the code after the switch can rely on having a text
        // answer.
        switch (answer.outcome) {
        case ModelText::Outcome::text:
            break;
        case ModelText::Outcome::empty:
            return failed(no_answer);
        case ModelText::Outcome::not_text:
            // The cut to 200 characters keeps a large reply from flooding the log.
            return fail(QStringLiteral("the reply's content is not text: %1")
                            .arg(QString::fromStdString(answer.reply.content.dump()).left(200)));
        // The hint is optional and gets its own line after the error it belongs to.
        case ModelText::Outcome::refused:
            log(generation_failed + answer.error);
            if (answer.hint)
                log(*answer.hint);
            return ArticleOutcome::failed;
        case ModelText::Outcome::failed:
            log(answer.connection_error());
            return failed(no_answer);
        }
        const QString& article = answer.text;
        // Last guard before the disk: an empty text must not replace an article that already
        // exists.
        if (article.isEmpty())
            return failed(no_answer);

        const QString path = QDir(folder).filePath(article_file_name(id));
        const QString shown_path = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
        // Said out loud: after a start ID that could not be saved, the next run may come back here.
        if (QFileInfo(path).isFile())
            log(QStringLiteral(
                    "⚠️ ID:%1 の記事ファイルは既にあるため上書きします: %2")
                    .arg(id, shown_path));
        // Lets the writer tell a refused write from other errors, so that the log can name the
        // path that was refused.
        bool access_denied = false;
        const FileResult<QString> written = write_article_file(folder, id, article, &access_denied);
        if (!written.ok()) {
            if (!access_denied)
                return fail(*written.error);
            return failed(QStringLiteral("❌ ファイル保存拒否: ") + shown_path);
        }
        log(QStringLiteral("✅ ID:%1 保存完了: %2").arg(id, article_file_name(id)));
        // Without a site article there is nothing to check, and `findings` stays as the caller
        // passed it, which is empty from generate_article.
        if (const std::optional<ArticleText> site = site_article(article))
            findings = check_article(*site);
        for (const ArticleFinding& finding : findings)
            log(finding_text(QStringLiteral("ID:") + id, finding));

        // A batch names the ID after its own row, which need not be the next number. Otherwise the
        // ID counts up by one, 99 to 100.
        const QString next_id = next_id_text.isEmpty() ? decimal_successor(id) : next_id_text;
        // Shown before the save, so the dialog moves on even if the settings file cannot be
        // written. The test is needed because calling an empty std::function throws.
        if (show_next_id)
            show_next_id(next_id);
        settings.set("HTML_GEN_NEXT_ID", next_id.toStdString());
        // The article is whole on disk whatever the save does.
        if (std::optional<QString> error = settings.save_config_to_file()) {
            // Called only for its log line. Its result is ignored because the article exists, and
            // the caller has to be able to tell that from a failed run.
            fail(QStringLiteral("ID:%1 の記事は保存しましたが、次の開始ID %2 を保存できませんでした: %3")
                     .arg(id, next_id, *error));
            return ArticleOutcome::next_id_unsaved;
        }
        return ArticleOutcome::written;
    } catch (const std::exception& error) {
        return fail(QString::fromLocal8Bit(error.what()));
    }
}

} // namespace

ArticleRun generate_article(const RunContext& context, const ArticleRunSettings& run_settings,
                            const QString& start_id_text, const QString& next_id_text,
                            const QString& instruction, const NextIdDisplay& show_next_id) {
    ArticleRun run;
    // The run fills `run.findings` through the reference while its return value becomes the
    // outcome, so both parts of the result belong to the same article.
    run.outcome = run_article(context, run_settings, start_id_text, next_id_text, instruction, show_next_id,
                              run.findings);
    return run;
}
