#pragma once

#include "core/keyword_table.h"
#include "core/run_context.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

class SettingsStore;

// What a keyword table run gets from the dialog, captured at the click.
struct CsvRunInputs {
    QString topic;
    QString required_categories;
    QString required_tags;
    TableMode mode = TableMode::append;
};

// The most words a row's field may be asked to hold. The per-row numbers are typed without
// clamping, and a short field is padded with the whole topic up to that number.
inline constexpr int max_words_per_field = 100;

// The row count and the three per-row numbers of a run.
struct GenerationCounts {
    QString row_count;   // ASCII digits without leading zeros, as the prompt carries it
    qsizetype row_limit; // the same number, saturated to what a list can hold
    int categories_per_row = 0;
    int keywords_per_row = 0;
    int tags_per_row = 0;
};

struct GenerationCountsResult {
    std::optional<GenerationCounts> counts;
    QString error; // why a value was refused, when counts is empty
};

// GEN_COUNT, CAT_NUM_PER_LINE, KW_NUM_PER_LINE and TAG_NUM_PER_LINE as whole numbers of 0 or
// more, trimmed, in any decimal digits (full-width ones included). A value that is not such a
// number, and a per-row number above max_words_per_field, is refused with a reason.
GenerationCountsResult read_generation_counts(const SettingsStore& settings);

QString csv_system_message();

// The user prompt: 17 lines joined by LF, none after the last.
QString csv_user_prompt(const CsvRunInputs& inputs, const GenerationCounts& counts, const QString& start_id);

// The required words first, then the generated ones, each once, at most `limit` words; padded
// with the whole topic up to `limit`; joined with `separator`. Words are split at white space,
// "・", "," and "、". A limit of 0 or less gives an empty text.
QString clean_field(QStringView raw, QStringView required, int limit, const QString& separator,
                    const QString& topic);

// How a reply's lines become rows.
struct RowRules {
    QString start_id; // decimal
    QString topic;
    QString required_categories;
    QString required_tags;
    int categories_per_row = 0;
    int keywords_per_row = 0;
    int tags_per_row = 0;
};

struct ReplyRows {
    QList<KeywordRow> rows; // the first usable lines, at most the number asked for
    bool any_usable = false;
};

// Each line of the reply, quotes and backquotes removed and trimmed, is a row when it holds a
// comma, no "id," in any letter case, and at least three comma-separated pieces. Rows are
// numbered from the start ID whatever the model wrote; their fields go through clean_field.
// Only the first `max_rows` rows are built; `any_usable` tells whether the reply held one at all.
ReplyRows reply_to_rows(const QString& reply, const RowRules& rules, qsizetype max_rows);

// The keyword table run: asks the language-model server for rows and writes them to
// keywords.csv in the program directory. Reports everything through the activity log; blocks
// for the service check and the chat request, so it runs on a worker. The server and the model
// are the ones the settings chose when the run began. True when the rows were written (none, for
// a row count of 0); false when the run ended on a failure or without usable rows.
bool execute_csv_gen(const RunContext& context, const CsvRunInputs& inputs);
