// What a language model may answer to the keyword-table prompt: the reply's text is read out of
// the chat answer, the reasoning block is cut off, and the lines become rows that the table
// writer writes and the reader reads back unchanged.
#include "fuzz_support.h"

#include "ai/model_text.h"
#include "ai/reasoning_block.h"
#include "content/keyword_table_generator.h"

#include <fuzzer/FuzzedDataProvider.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const bool chat_answer = input.ConsumeBool();
    RowRules rules;
    // Start IDs go up to a million million, well past 32 bits, so numbering in a plain int would
    // be caught.
    rules.start_id = QString::number(input.ConsumeIntegralInRange<qulonglong>(1, 1000000000000ull));
    // Zero is a real choice for each count, as it asks for a column without words; the loop below
    // checks this for categories and keywords.
    rules.categories_per_row = input.ConsumeIntegralInRange<int>(0, max_words_per_field);
    rules.keywords_per_row = input.ConsumeIntegralInRange<int>(0, max_words_per_field);
    rules.tags_per_row = input.ConsumeIntegralInRange<int>(0, max_words_per_field);
    const qsizetype max_rows = input.ConsumeIntegralInRange<qsizetype>(0, 500);
    rules.topic = QString::fromStdString(input.ConsumeRandomLengthString(32));
    rules.required_categories = QString::fromStdString(input.ConsumeRandomLengthString(32));
    rules.required_tags = QString::fromStdString(input.ConsumeRandomLengthString(32));
    const std::string rest = input.ConsumeRemainingBytesAsString();

    QString reply;
    if (chat_answer) {
        const ChatContent content = read_chat_content(rest);
        // Exactly one of the two is set: content comes with an empty error, and missing content
        // comes with a reason.
        FUZZ_CHECK(content.content.has_value() != !content.error.isEmpty());
        // The content may be JSON of another type, such as null, which holds no text for the later
        // steps.
        if (!content.content || !content.content->is_string())
            return 0;
        reply = QString::fromStdString(content.content->get<std::string>());
    } else {
        reply = QString::fromStdString(rest);
    }

    const QString trimmed = trim_text(reply);
    const QString answer = strip_reasoning_block(trimmed);
    // Removing the reasoning block may only cut from the front, so what is left is an unchanged
    // end of the trimmed reply. An empty answer also meets this.
    FUZZ_CHECK(trimmed.endsWith(answer));
    const ReplyRows rows = reply_to_rows(answer, rules, max_rows);
    FUZZ_CHECK(rows.rows.size() <= max_rows);
    // This holds one way only: rows imply a usable reply, but no rows prove nothing, since
    // max_rows may be 0.
    FUZZ_CHECK(rows.rows.isEmpty() || rows.any_usable);

    QString id = rules.start_id;
    QString written;
    QList<csv::Record> records;
    for (const KeywordRow& row : rows.rows) {
        // IDs run on without gaps from start_id: 99 is followed by 100, then 101. A line that
        // yields no row must therefore use up no ID.
        FUZZ_CHECK(row.id == id);
        id = decimal_successor(id);
        // required_categories may hold text here, yet a count of zero must still leave the column
        // empty.
        if (rules.categories_per_row == 0)
            FUZZ_CHECK(row.category.isEmpty());
        if (rules.keywords_per_row == 0)
            FUZZ_CHECK(row.keyword.isEmpty());
        const csv::Record record = {row.id, row.category, row.keyword, row.tags};
        records.append(record);
        written += csv::format_record(record);
    }
    FUZZ_CHECK(csv::parse(written) == records);
    return 0;
}
