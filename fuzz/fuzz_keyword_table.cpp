// keywords.csv as a spreadsheet or an editor may have left it: every reader copes, what the
// writer writes reads back as written, and appended rows are found again after the old ones.
#include "fuzz_support.h"

#include "core/keyword_table.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QRegularExpression>

namespace {

// The number is judged as text, so an ID too long for any integer type still passes, while "", "0"
// and "007" fail.
bool is_plain_number(const QString& text) {
    static const QRegularExpression number(QStringLiteral("^[1-9][0-9]*$"));
    return number.match(text).hasMatch();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The remaining bytes must be taken last, because they use up the input and later reads would
    // give only empty or zero values. The table gets them whole, so the fuzzer can shape the file
    // freely.
    FuzzedDataProvider input(data, size);
    const QString id_text = QString::fromStdString(input.ConsumeRandomLengthString(24));
    const QString new_field = QString::fromStdString(input.ConsumeRandomLengthString(48));
    const bool append = input.ConsumeBool();
    const std::string bytes = input.ConsumeRemainingBytesAsString();
    const QString table = fuzz_path(QStringLiteral("keywords.csv"));
    write_fuzz_file(table, QByteArray::fromStdString(bytes));

    const FileResult<QList<csv::Record>> records = read_keyword_table(table);
    // Scanned before table_writing changes the file, since the appended rows are compared with it
    // below. It must be a plain number even for a table that cannot be read, so this check stands
    // before the early return.
    const QString next_id = next_id_scan(table);
    FUZZ_CHECK(is_plain_number(next_id));
    const FileResult<bool> found = start_id_check(table, id_text);
    FUZZ_CHECK(found.ok() == records.ok());
    const FileResult<std::optional<RowMapping>> row = row_lookup(table, id_text);
    FUZZ_CHECK(row.ok() == records.ok());
    // The cell is trimmed but id_text is not, so an id_text with blanks around it must find no
    // row.
    if (row.ok() && row.value)
        FUZZ_CHECK(trim_text(row.value->value(QStringLiteral("id"))) == id_text);
    if (!records.ok())
        return 0;

    // Every record written back reads as the same record.
    QString written;
    for (const csv::Record& record : records.value) {
        for (const QString& field : record) {
            for (const QString& term : term_list(field))
                FUZZ_CHECK(!term.isEmpty() && term == trim_text(term));
        }
        written += csv::format_record(record);
    }
    // The records are joined before parsing, so a quote or line break that is badly escaped in one
    // record would also spoil its neighbours.
    FUZZ_CHECK(csv::parse(written) == records.value);

    // Rows added to the table come back after the records it held, numbered from the scanned ID.
    const QList<KeywordRow> rows = {{{}, new_field, QStringLiteral("キーワード"), QStringLiteral("タグ")},
                                    {{}, QStringLiteral("カテゴリ"), new_field, QString()}};
    const TableMode mode = append ? TableMode::append : TableMode::overwrite;
    const FileResult<QStringList> ids = table_writing(table, mode, rows, RowNumbering::numbered);
    FUZZ_CHECK(ids.ok());
    FUZZ_CHECK(ids.value.size() == 2);
    FUZZ_CHECK(ids.value.front() == (append ? next_id : QStringLiteral("1")));
    const FileResult<QList<csv::Record>> after = read_keyword_table(table);
    FUZZ_CHECK(after.ok());
    // The index size() - 2 below needs two records.
    FUZZ_CHECK(after.value.size() >= 2);
    const csv::Record expected_last = {ids.value.back(), rows.back().category, rows.back().keyword,
                                       rows.back().tags};
    const csv::Record expected_first = {ids.value.front(), rows.front().category, rows.front().keyword,
                                        rows.front().tags};
    FUZZ_CHECK(after.value.back() == expected_last);
    FUZZ_CHECK(after.value[after.value.size() - 2] == expected_first);
    if (append) {
        // The old records must stay a prefix of the new table, even when the old file ended
        // without a line break. With appended IDs 8 and 9, the next scan must give 10.
        FUZZ_CHECK(after.value.mid(0, records.value.size()) == records.value);
        FUZZ_CHECK(next_id_scan(table) == decimal_successor(ids.value.back()));
    }
    return 0;
}
