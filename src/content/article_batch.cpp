/*
 * Works through a plan of article IDs on the calling thread, one at a time. For each ID the main
 * loop looks for a stop request, takes the claim, generates with at most one retry, gives the
 * claim back and sorts the outcome into a tally. That tally and the way the loop ended then choose
 * the closing log line, and the same text helpers build the status line for the UI. The stored
 * start and end IDs are shared with single runs through the settings store.
 */
#include "article_batch.h"

#include "article_claims.h"
#include "core/settings_store.h"
#include "core/text_rules.h"

#include <utility>

namespace {

// One article of the batch, tried a second time when the first attempt failed.
ArticleRun run_with_retry(const RunContext& context, const BatchPlan& plan, qsizetype index,
                          const BatchStop& stop, const NextIdDisplay& show_next_id) {
    const QString& id = plan.ids[index];
    // Rows need not be numbered consecutively, so the next ID comes from the plan: with ids 3 and
    // 7 and `after` 12, article 3 gets 7 and article 7 gets 12. It is empty when no row follows.
    const QString next_id = index + 1 < plan.ids.size() ? decimal_value(plan.ids[index + 1])
                            : plan.after.isEmpty()      ? QString()
                                                        : decimal_value(plan.after);
    const auto generate = [&] {
        return generate_article(context, plan.settings, id, next_id, plan.instruction, show_next_id);
    };
    ArticleRun run = generate();
    // A stop requested during the first attempt also cancels the retry; the article then counts as
    // failed.
    if (run.outcome != ArticleOutcome::failed || stop.requested())
        return run;
    context.log(QStringLiteral("🔄 ID:%1 をもう一度生成します...").arg(id));
    return generate();
}

// The end ID has served its batch; one the user saved meanwhile stays.
void clear_end_id(const RunContext& context, const QString& end_id) {
    SettingsStore& settings = *context.settings;
    if (settings.text("HTML_GEN_END_ID") != end_id)
        return;
    settings.set("HTML_GEN_END_ID", "");
    // A failed save is only logged: the end ID is already cleared in memory, and the batch result
    // stays as it was.
    if (const std::optional<QString> error = settings.save_config_to_file())
        log_failed_save(context.log, *error);
}

} // namespace

BatchResult run_article_batch(const RunContext& context, const BatchPlan& plan, const BatchStop& stop,
                              const BatchObserver& observer, bool first_is_claimed) {
    const QStringList& ids = plan.ids;
    BatchResult result;
    // An empty plan returns as completed with a zero tally, logging nothing and leaving the end ID
    // alone.
    result.tally.total = int(ids.size());
    if (ids.isEmpty())
        return result;
    context.log(QStringLiteral("🚀 ID:%1 から ID:%2 まで %3件の記事を連続生成します。")
                    .arg(decimal_value(ids.first()), decimal_value(ids.last()))
                    .arg(ids.size()));

    // Only a written article resets this. A skip leaves it as it is, so failed, skipped, failed,
    // failed reaches the limit of 3.
    int failed_in_a_row = 0;
    bool holds_first = first_is_claimed;
    for (qsizetype index = 0; index < ids.size(); ++index) {
        if (stop.requested()) {
            result.end = BatchResult::End::stopped;
            break;
        }
        // Claims are taken and released under this form of the ID, so both calls must use the same
        // string.
        const QString id = decimal_value(ids[index]);
        if (observer.article_started)
            observer.article_started(int(index) + 1, result.tally.total);
        // Another run writing the same file would ask the model for it twice.
        const bool claimed = std::exchange(holds_first, false) || claim_article_id(id);
        // The exchange uses up the caller's claim on the first pass, and the short circuit keeps
        // that ID from being claimed twice.
        if (!claimed) {
            context.log(
                QStringLiteral("⚠️ ID:%1 は別の実行で生成中のため、スキップします。")
                    .arg(id));
            ++result.tally.skipped;
            continue;
        }
        const ArticleRun run = run_with_retry(context, plan, index, stop, observer.show_next_id);
        const ArticleOutcome outcome = run.outcome;
        // Released before the outcome is examined, so the break below cannot leave the claim held.
        release_article_id(id);
        // An article whose next start ID could not be saved is on disk all the same; its log line
        // says so.
        if (outcome == ArticleOutcome::written || outcome == ArticleOutcome::next_id_unsaved) {
            ++result.tally.written;
            if (!run.findings.empty())
                result.tally.to_look_at << QStringLiteral("ID:") + id;
            failed_in_a_row = 0;
        } else if (outcome == ArticleOutcome::skipped) {
            ++result.tally.skipped;
        } else {
            ++result.tally.failed;
            if (++failed_in_a_row >= batch_failure_limit) {
                result.end = BatchResult::End::failed_in_a_row;
                break;
            }
        }
    }
    if (holds_first) // stopped before it began
        release_article_id(decimal_value(ids.first()));

    // Completed means the loop ran out of IDs, even if some failed or were skipped. The other
    // endings keep the end ID, so the rest of the range can be resumed.
    if (result.end == BatchResult::End::completed)
        clear_end_id(context, plan.end_id);
    const QString tally = batch_tally_text(result.tally);
    // Read after the loop, because written articles move the stored start ID along as the batch
    // runs.
    const QString resume = context.settings->text("HTML_GEN_NEXT_ID");
    const QString look_at = batch_look_at_text(result.tally);
    switch (result.end) {
    case BatchResult::End::completed:
        context.log(QStringLiteral("✨ 連続生成が完了しました: ") + tally + look_at);
        break;
    case BatchResult::End::stopped:
        context.log(
            QStringLiteral(
                "⏹ 連続生成を停止しました: %1。次回は ID:%2 から再開します。")
                .arg(tally, resume) +
            look_at);
        break;
    case BatchResult::End::failed_in_a_row:
        context.log(QStringLiteral("❌ %1件続けて失敗したため、連続生成を中止しました: %2。次回は ID:%3 "
                                   "から再開します。")
                        .arg(batch_failure_limit)
                        .arg(tally, resume) +
                    look_at);
        break;
    }
    return result;
}

QString batch_progress_text(int number, int total) {
    return QStringLiteral("📝 %1 / %2 件目を生成中...").arg(number).arg(total);
}

QString batch_tally_text(const BatchTally& tally) {
    QString text = QStringLiteral("%1件中 %2件を生成しました").arg(tally.total).arg(tally.written);
    QStringList others;
    if (tally.skipped > 0)
        others << QStringLiteral("スキップ %1件").arg(tally.skipped);
    if (tally.failed > 0)
        others << QStringLiteral("失敗 %1件").arg(tally.failed);
    if (!others.isEmpty())
        text += QStringLiteral("（") + others.join(QStringLiteral("、")) + QStringLiteral("）");
    return text;
}

QString batch_end_text(const BatchResult& result) {
    const QString tally = batch_tally_text(result.tally) + batch_look_at_text(result.tally);
    switch (result.end) {
    case BatchResult::End::stopped:
        return QStringLiteral("⏹ 停止しました: ") + tally;
    case BatchResult::End::failed_in_a_row:
        return QStringLiteral("❌ 中止しました: ") + tally;
    case BatchResult::End::completed:
        break;
    }
    return QStringLiteral("✅ ") + tally;
}

QString batch_look_at_text(const BatchTally& tally) {
    if (tally.to_look_at.isEmpty())
        return {};
    // The entries already carry their "ID:" prefix from the batch loop. The leading space lets
    // callers append this text directly to a tally.
    return QStringLiteral(" ⚠️ 確認が必要な記事: %1件（%2）")
        .arg(tally.to_look_at.size())
        .arg(tally.to_look_at.join(QStringLiteral("、")));
}
