/*
 * Asks a model for keyword rows and turns its loosely formatted reply into the keyword table. The
 * run saves the settings, reads the counts from them, makes the service ready, sends the prompt
 * and rebuilds each usable reply line before writing. The IDs, the word counts and the required
 * words come from the settings and inputs, whatever the reply says. Prompt and row rules are built
 * from the same counts and the same start ID, so a change to one usually needs the other.
 */
#include "keyword_table_generator.h"

#include "ai/ai_endpoint.h"
#include "ai/ai_service_supervisor.h"
#include "ai/model_text.h"
#include "core/settings_store.h"
#include "platform/bounded_json.h"

#include <QDir>
#include <QStringList>
#include <nlohmann/json.hpp>

#include <exception>
#include <limits>

namespace {

// Non-empty digits mean success. The number zero is therefore the text "0" and not an empty one.
struct WholeNumber {
    QString digits; // empty when refused
    QString error;
};

// `label` names the field of the dialog that the value was typed into.
WholeNumber whole_number(const SettingsStore& settings, const std::string& key, const QString& label,
                         int maximum = -1) {
    // The number stays text throughout, so a count too long for an integer type can still be
    // checked and compared. A negative `maximum` means no upper limit.
    const QString text = trim_text(settings.text(key));
    if (!is_decimal_digits(text)) {
        // Chooses the message: "-5" is a number below the range, while "-x" and "5.5" are not
        // whole numbers. The view is cut only after the minus sign is found, so it has a character
        // to drop.
        const bool negative = text.startsWith(u'-') && is_decimal_digits(QStringView(text).sliced(1));
        const QString rule = negative ? QStringLiteral("は0以上の数を入力してください")
                                      : QStringLiteral("は整数で入力してください");
        return {{}, QStringLiteral("「%1」%2: %3").arg(label, rule, text)};
    }
    QString digits = decimal_value(text);
    // Compared as decimal text, before any conversion to int could overflow.
    if (maximum >= 0 && compare_decimal(digits, QString::number(maximum)) > 0)
        return {{},
                QStringLiteral("「%1」は%2以下の数を入力してください: %3")
                    .arg(label, QString::number(maximum), text)};
    return {std::move(digits), {}};
}

// Turns a digit text into a limit for counting rows. Up to 18 digits fit a 64-bit integer;
// anything longer becomes the largest value, which works as no limit.
qsizetype saturated(const QString& digits) {
    constexpr qsizetype most = std::numeric_limits<qsizetype>::max();
    if (digits.size() > 18)
        return most;
    return qsizetype(digits.toLongLong());
}

// Required or generated words: "・", "," and "、" count as white space.
QStringList words_of(QStringView text) {
    // Runs of separators give no empty words: "a, b・・c" becomes a, b and c.
    QStringList words;
    QString word;
    for (QChar c : text) {
        if (c.isSpace() || c == u'・' || c == u',' || c == u'、') {
            // The exchange hands the finished word over and leaves an empty one for the next.
            if (!word.isEmpty())
                words.append(std::exchange(word, {}));
        } else {
            word.append(c);
        }
    }
    // The last word has no separator after it to end it.
    if (!word.isEmpty())
        words.append(word);
    return words;
}

} // namespace

GenerationCountsResult read_generation_counts(const SettingsStore& settings) {
    const WholeNumber rows = whole_number(settings, "GEN_COUNT", QStringLiteral("生成する行数"));
    if (rows.digits.isEmpty())
        return {std::nullopt, rows.error};
    // The order of this array is what the indexes further down rely on: categories, keywords,
    // tags.
    const WholeNumber per_row[] = {
        whole_number(settings, "CAT_NUM_PER_LINE", QStringLiteral("1行あたりのカテゴリ数"),
                     max_words_per_field),
        whole_number(settings, "KW_NUM_PER_LINE", QStringLiteral("1行あたりのキーワード数"),
                     max_words_per_field),
        whole_number(settings, "TAG_NUM_PER_LINE", QStringLiteral("1行あたりのタグ数"), max_words_per_field),
    };
    // The first refused field in this order is the one reported.
    for (const WholeNumber& number : per_row) {
        if (number.digits.isEmpty())
            return {std::nullopt, number.error};
    }
    GenerationCounts counts;
    // The row count is kept twice: as typed digits for the prompt, and as a saturated number for
    // cutting the reply.
    counts.row_count = rows.digits;
    counts.row_limit = saturated(rows.digits);
    // These conversions fit because whole_number has already held the values to
    // max_words_per_field.
    counts.categories_per_row = per_row[0].digits.toInt();
    counts.keywords_per_row = per_row[1].digits.toInt();
    counts.tags_per_row = per_row[2].digits.toInt();
    return {counts, {}};
}

QString csv_system_message() {
    return QStringLiteral("あなたは正確なCSV生成器です。ユーザーが指定した必須キーワード（カテゴリ・タグ）を"
                          "必ず各行の先頭に含めてください。");
}

QString csv_user_prompt(const CsvRunInputs& inputs, const GenerationCounts& counts, const QString& start_id) {
    const QString cats = QString::number(counts.categories_per_row);
    const QString kws = QString::number(counts.keywords_per_row);
    const QString tgs = QString::number(counts.tags_per_row);
    // The example line in this list shows the separators: commas between fields, spaces inside
    // categories and tags, "・" between keywords. reply_to_rows splits at commas, so a comma inside
    // the category or keywords would shift the later fields.
    const QStringList lines = {
        QStringLiteral("Task: Generate exactly ") + counts.row_count +
            QStringLiteral(" lines of CSV data in Japanese."),
        QStringLiteral("Topic: ") + inputs.topic,
        QStringLiteral("Mandatory Categories: ") + inputs.required_categories,
        QStringLiteral("Mandatory Tags: ") + inputs.required_tags,
        QStringLiteral("Start ID: ") + start_id,
        QString(),
        QStringLiteral("### CSV STRUCTURE RULES ###"),
        QStringLiteral("1. ID: Serial number starting from ") + start_id + QStringLiteral("."),
        QStringLiteral("2. Category: Exactly ") + cats + QStringLiteral(" words. Always include '") +
            inputs.required_categories + QStringLiteral("'."),
        QStringLiteral("3. Keyword: Exactly ") + kws + QStringLiteral(" words related to ") + inputs.topic +
            QStringLiteral(", separated by '・'."),
        QStringLiteral("4. Tags: Exactly ") + tgs + QStringLiteral(" words. Always include '") +
            inputs.required_tags + QStringLiteral("'."),
        QString(),
        QStringLiteral("### FORMAT EXAMPLE ###"),
        QStringLiteral("101,カテゴリ1 カテゴリ2,キーワード1・キーワード2・キーワード3,タグ1 タグ2"),
        QString(),
        QStringLiteral("### CONSTRAINT ###"),
        QStringLiteral("Return ONLY raw CSV lines. No introductory text, no markdown. Answer in Japanese."),
    };
    return lines.join(u'\n');
}

// Builds a field of exactly `limit` words: the required words first, then new ones from the reply,
// then the topic as filler. With "A B" required, "B C D" in the reply and a limit of 3, the result
// holds A, B and C. With a limit of 5 and topic T it holds A, B, C, D and T.
QString clean_field(QStringView raw, QStringView required, int limit, const QString& separator,
                    const QString& topic) {
    if (limit <= 0)
        return {};
    QStringList chosen;
    const auto take = [&chosen, limit](const QStringList& words) {
        for (const QString& word : words) {
            // Drops duplicates and everything past the limit. Required words count too, so a limit
            // smaller than their number cuts the last of them.
            if (chosen.size() < limit && !chosen.contains(word))
                chosen.append(word);
        }
    };
    take(words_of(required));
    take(words_of(raw));
    // Appends without the duplicate test: a topic that is already among the words would otherwise
    // never fill the field, and the loop would not end.
    while (chosen.size() < limit)
        chosen.append(topic);
    return chosen.join(separator);
}

// Reads the reply line by line and passes over what is not a row. Numbers are given out only to
// rows that are kept, so with start ID 5 and an unusable line between two good ones the rows get 5
// and 6.
ReplyRows reply_to_rows(const QString& reply, const RowRules& rules, qsizetype max_rows) {
    ReplyRows result;
    QString next_id = rules.start_id;
    const QString space = QStringLiteral(" ");
    const QString dot = QStringLiteral("・");
    for (QStringView raw_line : QStringView(reply).split(u'\n')) {
        QString line = raw_line.toString();
        // Quotes and backticks go before the tests, so quoted fields split like bare ones, and a
        // fence line such as "```csv" shrinks to "csv", which has no comma and is skipped.
        line.remove(u'"');
        line.remove(u'`');
        line = trim_text(line);
        // The last test passes over a header line such as "ID,Category,Keyword".
        if (line.isEmpty() || !line.contains(u',') || line.toLower().contains(QStringLiteral("id,")))
            continue;
        QStringList pieces = line.split(u',');
        for (QString& piece : pieces)
            piece = trim_text(piece);
        // ID, category and keywords must be there. Tags may be missing, since clean_field can fill
        // them from the required tags and the topic.
        if (pieces.size() < 3)
            continue;

        // Set before the limit is tested, so a row count of 0 with a good reply is not reported as
        // a failed extraction.
        result.any_usable = true;
        // Rows past the count would be cut before writing; building them only costs memory.
        if (result.rows.size() >= max_rows)
            break;
        KeywordRow row;
        // The ID in the reply, `pieces[0]`, is ignored: a model may miscount or repeat numbers.
        row.id = next_id;
        next_id = decimal_successor(next_id);
        row.category =
            clean_field(pieces[1], rules.required_categories, rules.categories_per_row, space, rules.topic);
        row.keyword = clean_field(pieces[2], {}, rules.keywords_per_row, dot, rules.topic);
        // Joins whatever follows the third comma, so "8,c,k,t1,t2" keeps both tags. With only
        // three pieces the joined text is empty.
        row.tags = clean_field(pieces.mid(3).join(space), rules.required_tags, rules.tags_per_row, space,
                               rules.topic);
        result.rows.append(std::move(row));
    }
    return result;
}

bool execute_csv_gen(const RunContext& context, const CsvRunInputs& inputs) {
    SettingsStore& settings = *context.settings;
    const LogFn& log = context.log;
    const auto fail = [&log](const QString& error) {
        log(QStringLiteral("❌ エラー: ") + error);
        return false;
    };
    try {
        // Saved first, so a settings file that cannot be written ends the run before the service
        // is contacted.
        if (std::optional<QString> error = settings.save_config_to_file())
            return fail(QStringLiteral("config.json: ") + *error);
        const GenerationCountsResult read = read_generation_counts(settings);
        if (!read.counts)
            return fail(read.error);
        const GenerationCounts& counts = *read.counts;

        const AiTarget target = ai_target(settings, ModelUse::keywords);
        log(QStringLiteral("🚀 %1 にリクエストを送信...").arg(target.server.service_type));
        const AiServiceStatus status =
            ensure_ai_service_visible(target.server, settings, log, *context.clock, context.ollama_app_path);
        if (status.launch_error)
            return fail(*status.launch_error);
        if (!status.ready)
            return false;

        const QString table = QDir(context.program_dir).filePath(QStringLiteral("keywords.csv"));
        // Provisional for an append: another run may add rows while the model is answering. It
        // serves the prompt and the first numbering of the rows.
        const QString start_id = inputs.mode == TableMode::append ? next_id_scan(table) : QStringLiteral("1");
        const std::vector<ChatMessage> messages = {
            {QStringLiteral("system"), csv_system_message()},
            {QStringLiteral("user"), csv_user_prompt(inputs, counts, start_id)},
        };
        const ModelText answer = ask_model_for_text(target, ModelUse::keywords, messages, log,
                                                    TextReading::trimmed_without_reasoning);
        switch (answer.outcome) {
        case ModelText::Outcome::text:
            break;
        // The reply itself decides between these two outcomes. An empty text goes on, gives no
        // usable line and ends at the extraction message below.
        case ModelText::Outcome::empty:
        case ModelText::Outcome::not_text:
            // An empty text is read like any other: it holds no rows.
            if (!answer.reply.is_text())
                return fail(
                    QStringLiteral("the reply's content is not text: %1")
                        .arg(QString::fromStdString(platform::json_excerpt(answer.reply.content, 200))));
            break;
        case ModelText::Outcome::refused:
            // Called for its log line only, so that the hint can follow the error before the run
            // ends.
            fail(answer.error);
            if (answer.hint)
                log(*answer.hint);
            return false;
        case ModelText::Outcome::failed:
            return fail(answer.error);
        }

        // Filled by position, so the order must match the fields of RowRules. The three counts
        // have the same type, and the compiler would not notice a swap.
        const RowRules rules{start_id,
                             inputs.topic,
                             inputs.required_categories,
                             inputs.required_tags,
                             counts.categories_per_row,
                             counts.keywords_per_row,
                             counts.tags_per_row};
        const ReplyRows rows = reply_to_rows(answer.text, rules, counts.row_limit);
        // Stops before the write, so a reply without usable lines leaves the table as it was.
        if (!rows.any_usable) {
            log(QStringLiteral("⚠️ データの抽出に失敗。もう一度試してください。"));
            return false;
        }
        // Numbered under the table's lock, so overlapping append runs never share an ID.
        const FileResult<QStringList> written =
            table_writing(table, inputs.mode, rows.rows, RowNumbering::numbered);
        if (!written.ok())
            return fail(*written.error);
        // Counts what the writer returned, which can be fewer than the rows asked for when the
        // reply was short.
        log(QStringLiteral("✅ %1件保存しました。").arg(written.value.size()));
        return true;
    } catch (const std::exception& error) {
        return fail(QString::fromLocal8Bit(error.what()));
    }
}
