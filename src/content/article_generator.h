#pragma once

#include "ai/ai_endpoint.h"
#include "core/article_check.h"
#include "core/keyword_table.h"
#include "core/run_context.h"

#include <QString>

#include <functional>
#include <vector>

// The prompt for one article: the instruction, an empty line, "### Data ###" and the row's
// category, keyword and tags fields ("N/A" for a column the row lacks), joined by LF.
QString article_prompt(const QString& instruction, const RowMapping& row);

// Shows the next start ID in the dialog; called on the worker, so it must hand the change over.
using NextIdDisplay = std::function<void(const QString& next_id)>;

// How one article run ended: its file written; written, but the next start ID could not be saved;
// passed over because the table has no row for the ID (asking again would not help); or failed on
// the way (the server, the reply, a file).
enum class ArticleOutcome { written, next_id_unsaved, skipped, failed };

// How one article run ended, and what the article check found in the article it wrote (nothing
// when it wrote none).
struct ArticleRun {
    ArticleOutcome outcome = ArticleOutcome::failed;
    std::vector<ArticleFinding> findings;
};

// What an article run takes from the settings, read once when it begins: a batch keeps it for
// every article, whatever the settings are saved as meanwhile.
struct ArticleRunSettings {
    QString table;   // the keyword table LAST_CSV names (a relative path is in the program directory)
    AiTarget target; // the server and the article model
};
ArticleRunSettings article_run_settings(const RunContext& context);

// The article run: asks the model for the article of the keyword table row with the start ID,
// writes it as articles_{id}.txt in the article folder, logs one line for each finding of the
// article check on what the site would get of it, and advances HTML_GEN_NEXT_ID to the start ID
// plus one. The table, the server and the model are the ones the settings named when the run
// began. Every failure is logged here; none leaves it. Blocks for the service check and the chat
// request.
ArticleOutcome execute_html_gen_logic(const RunContext& context, const QString& start_id_text,
                                      const QString& instruction, const NextIdDisplay& show_next_id);

// The same run with the settings given, and `next_id` as the start ID it leaves behind (the start
// ID plus one when empty).
ArticleRun generate_article(const RunContext& context, const ArticleRunSettings& run_settings,
                            const QString& start_id_text, const QString& next_id, const QString& instruction,
                            const NextIdDisplay& show_next_id);
