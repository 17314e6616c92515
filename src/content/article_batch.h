#pragma once

#include "article_generator.h"
#include "core/run_context.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

// A batch of article runs: every ID of a range, one after another on the calling worker, each
// made as a single run makes it (generate_article), with the settings the batch began with.

// Asked for from the UI thread, read by the batch between two articles: a batch never stops
// in the middle of one.
class BatchStop {
public:
    void request() { m_requested = true; }
    bool requested() const { return m_requested; }

private:
    std::atomic<bool> m_requested{false};
};

// How many articles of the batch were written, skipped and failed (each after its retry), and the
// IDs of the written ones the article check found something in.
struct BatchTally {
    int total = 0;
    int written = 0;
    int skipped = 0;
    int failed = 0;
    QStringList to_look_at;
};

struct BatchResult {
    enum class End { completed, stopped, failed_in_a_row };
    End end = End::completed;
    BatchTally tally;
};

// What the batch tells whoever shows it; both are called on the worker.
struct BatchObserver {
    std::function<void(int number, int total)> article_started; // number counts from 1
    NextIdDisplay show_next_id;
};

// Failed articles in a row that end a batch.
inline constexpr int batch_failure_limit = 3;

// What a batch works on, all of it fixed when the batch begins.
struct BatchPlan {
    QStringList ids; // in table order (see id_range)
    QString after;   // the ID of the row after the last one, or empty (see IdRange::after)
    QString end_id;  // HTML_GEN_END_ID as the batch began
    QString instruction;
    ArticleRunSettings settings;
};

// Runs the articles of the plan in order. A failed article is tried once more, then the batch goes
// on with the next; `batch_failure_limit` failed articles in a row end it. An ID that another run
// is generating is skipped. Each written article leaves the next row's ID as the start ID (the
// `after` row's, or its own plus one, after the last), so a stopped batch resumes at the next row
// of the table. A batch that ran to its end clears HTML_GEN_END_ID when it still holds the batch's
// end ID: the next click makes one article. `first_is_claimed`: the caller already holds the claim
// on ids[0] (the batch releases it after that article). Logs its start, each retry and skip, and
// one line at its end saying how it ended, and which articles to look at when the check found any.
BatchResult run_article_batch(const RunContext& context, const BatchPlan& plan, const BatchStop& stop,
                              const BatchObserver& observer, bool first_is_claimed);

// "3 / 10 件目を生成中..." with its emoji, for the status line while article `number` runs.
QString batch_progress_text(int number, int total);
// "10件中 8件を生成しました（スキップ 1件、失敗 1件）"; the part in brackets only when not zero.
QString batch_tally_text(const BatchTally& tally);
// The status line at the end of a batch, with its emoji.
QString batch_end_text(const BatchResult& result);
// " ⚠️ 確認が必要な記事: 2件（ID:3、ID:7）", added to a batch's closing texts; empty when the
// check found nothing.
QString batch_look_at_text(const BatchTally& tally);
