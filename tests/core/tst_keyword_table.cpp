/*
 * Exercises the readers and the writer of a CSV keyword table against real files in a temporary
 * folder. The readers find the next free ID, check for a start ID, look up a row and list a range
 * of IDs; the writer appends or overwrites rows. A typical test writes raw bytes to m_path, calls
 * one of these functions on that path and compares the result, or the bytes on disk, with the data
 * row. Further tests make sure that the ID checks stop reading early and do not hang on a FIFO,
 * and that appends from several threads do not collide.
 */
#include "core/keyword_table.h"
#include "support/file_helpers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <future>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The UTF-8 byte-order mark. A table the writer creates starts with it, while many tables below
// leave it out, since the readers must take both.
const QByteArray bom("\xEF\xBB\xBF");
const QByteArray header("id,category,keyword,tags\n");

} // namespace

// Several slots bear the name of the function they test. Inside the class the slot hides that
// function, which is why calls such as ::id_range and ::term_list carry the leading colons.
class TestKeywordTable : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();

    void decimal_digits_data();
    void decimal_digits();
    void decimal_arithmetic_data();
    void decimal_arithmetic();

    void odd_tables_data();
    void odd_tables();
    void unreadable_tables_data();
    void unreadable_tables();
    void start_id_check_reads_up_to_the_row_data();
    void start_id_check_reads_up_to_the_row();
    void start_id_check_opens_only_regular_files();
    void id_range_opens_only_regular_files();
    void id_range_data();
    void id_range();
    void id_range_reads_up_to_the_row_after_data();
    void id_range_reads_up_to_the_row_after();

    void table_location_data();
    void table_location();
    void term_list_data();
    void term_list();

    void table_writing_data();
    void table_writing();
    void written_rows_read_back();
    void table_writing_failures();
    void overlapping_numbered_appends_never_share_an_id();

private:
    QString write_table(const QByteArray& bytes);

    // Held by pointer so that init() can replace the folder; dropping the old object deletes that
    // folder and what is in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Lies inside m_dir. No file is there after init(), which the cases for a missing table and
    // for a first write depend on.
    QString m_path;
};

// Qt Test calls this before each data row as well as before each test, so no row sees a table that
// an earlier one left behind.
void TestKeywordTable::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(u"keywords.csv"_s);
}

// Replaces the whole table and returns its path, so that a call can stand as the argument of a
// reader. The file is closed when the function returns, so the bytes are out before the reader
// opens it. A failure ends the run through qFatal, because QVERIFY returns without a value and
// does not fit a function that returns a string.
QString TestKeywordTable::write_table(const QByteArray& bytes) {
    QFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the test table");
    return m_path;
}

void TestKeywordTable::decimal_digits_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("digits");

    QTest::newRow("plain") << u"12"_s << true;
    QTest::newRow("leading zeros") << u"007"_s << true;
    QTest::newRow("full-width") << u"１２"_s << true;
    // Mathematical bold 0 and 1 take two UTF-16 units each, so a check that goes unit by unit
    // would turn them down. The lone surrogate below is the first half of such a pair and is no
    // digit by itself.
    QTest::newRow("outside the BMP") << u"\U0001D7CE\U0001D7CF"_s << true;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("space before") << u" 7"_s << false;
    QTest::newRow("sign") << u"-1"_s << false;
    // Unicode gives this character the digit value 2 but does not class it as a decimal digit, so
    // asking for a digit value alone would accept it.
    QTest::newRow("superscript") << u"²"_s << false;
    QTest::newRow("lone surrogate") << QString(QChar(0xD835)) << false;
}

void TestKeywordTable::decimal_digits() {
    QFETCH(QString, text);
    QFETCH(bool, digits);
    QCOMPARE(is_decimal_digits(text), digits);
}

void TestKeywordTable::decimal_arithmetic_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("order");
    QTest::addColumn<QString>("successor_of_a");

    // Leading zeros count for nothing in the comparison and are not carried into the successor:
    // 007 gives 8, not 008.
    QTest::newRow("leading zeros equal") << u"007"_s << u"7"_s << 0 << u"8"_s;
    // Compared as text, 9 would come after 10.
    QTest::newRow("shorter is smaller") << u"9"_s << u"10"_s << -1 << u"10"_s;
    QTest::newRow("same length") << u"21"_s << u"12"_s << 1 << u"22"_s;
    QTest::newRow("zero") << u"000"_s << u"0"_s << 0 << u"1"_s;
    QTest::newRow("full-width") << u"１９"_s << u"19"_s << 0 << u"20"_s;
    // The second number is 2 to the 64th, one more than an unsigned 64-bit integer holds. The
    // successor of the first carries through all its nines and gains a digit.
    QTest::newRow("beyond 64 bits") << u"99999999999999999999"_s << u"18446744073709551616"_s << 1
                                    << u"100000000000000000000"_s;
}

void TestKeywordTable::decimal_arithmetic() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    QFETCH(QString, successor_of_a);
    // Only the sign of compare_decimal matters, so clamping turns a result such as 5 into 1. The
    // swapped call must give the opposite sign, and 0 must stay 0.
    QCOMPARE(std::clamp(compare_decimal(a, b), -1, 1), order);
    QCOMPARE(std::clamp(compare_decimal(b, a), -1, 1), -order);
    QCOMPARE(decimal_successor(a), successor_of_a);
}

// The three readers on the same tables: the next-ID scan looks at the last record's trimmed
// first field, the start-ID check compares untrimmed first fields as numbers after skipping the
// first record, and the row lookup compares the trimmed `id` column as text.
void TestKeywordTable::odd_tables_data() {
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<QString>("next_id");
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("number_found");
    QTest::addColumn<QString>("id_text");
    QTest::addColumn<RowMapping>("row"); // empty: no row found

    // The ID counts as a number for the first two readers but as text for the lookup, so 7 passes
    // the start-ID check and still finds no row, while 007 does.
    const QByteArray id007 = bom + header + "007,旅,京都,秋\n";
    QTest::newRow("ID 007, lookup 7") << id007 << u"8"_s << u"7"_s << true << u"7"_s << RowMapping{};
    QTest::newRow("ID 007, lookup 007") << id007 << u"8"_s << u"7"_s << true << u"007"_s
                                        << RowMapping{{u"id"_s, u"007"_s},
                                                      {u"category"_s, u"旅"_s},
                                                      {u"keyword"_s, u"京都"_s},
                                                      {u"tags"_s, u"秋"_s}};

    // Trimming makes 7 the last ID, so 8 comes next, and lets the lookup match. The start-ID check
    // does not trim and sees no number. The mapping hands back the field as it stands, with its
    // space.
    QTest::newRow("space before the ID")
        << QByteArray(header + " 7,c,k,t\n") << u"8"_s << u"7"_s << false << u"7"_s
        << RowMapping{
               {u"id"_s, u" 7"_s}, {u"category"_s, u"c"_s}, {u"keyword"_s, u"k"_s}, {u"tags"_s, u"t"_s}};

    // Column names are not trimmed either: the keys keep their leading space. The lookup still
    // works because `id` comes first and has none.
    QTest::newRow("header with spaces after commas")
        << QByteArray("id, category, keyword, tags\n1,c,k,t\n") << u"2"_s << u"1"_s << true << u"1"_s
        << RowMapping{
               {u"id"_s, u"1"_s}, {u" category"_s, u"c"_s}, {u" keyword"_s, u"k"_s}, {u" tags"_s, u"t"_s}};

    // The first record is taken for the header whatever it holds. The start-ID check therefore
    // misses 1 and finds 2, and the lookup finds neither, as no column is named `id`.
    const QByteArray no_header("1,c,k,t\n2,d,l,u\n");
    QTest::newRow("no header, second row") << no_header << u"3"_s << u"2"_s << true << u"2"_s << RowMapping{};
    QTest::newRow("no header, first row") << no_header << u"3"_s << u"1"_s << false << u"1"_s << RowMapping{};

    // The scan does not go back to the 5 in the row above: a last record without a number starts
    // the IDs over at 1. The lookup compares text, so x9 is an ID like any other to it.
    QTest::newRow("last row not numeric")
        << QByteArray(header + "5,c,k,t\nx9,d,l,u\n") << u"1"_s << u"5"_s << true << u"x9"_s
        << RowMapping{
               {u"id"_s, u"x9"_s}, {u"category"_s, u"d"_s}, {u"keyword"_s, u"l"_s}, {u"tags"_s, u"u"_s}};

    QTest::newRow("only header") << QByteArray(bom + header) << u"1"_s << u"1"_s << false << u"1"_s
                                 << RowMapping{};
    // The single record is taken for the header, so the next ID is 1 and not 13.
    QTest::newRow("single data line")
        << QByteArray("12,c,k,t\n") << u"1"_s << u"12"_s << false << u"12"_s << RowMapping{};
    QTest::newRow("empty file") << QByteArray() << u"1"_s << u"1"_s << false << u"1"_s << RowMapping{};

    // The last record covers two lines of the file. A scan that took the last line by itself would
    // start at b and miss the ID 2.
    QTest::newRow("quoted line break in the last row")
        << QByteArray(header + "1,c,k,t\n2,\"a\nb\",\"x,y\",t\n") << u"3"_s << u"2"_s << true << u"2"_s
        << RowMapping{
               {u"id"_s, u"2"_s}, {u"category"_s, u"a\nb"_s}, {u"keyword"_s, u"x,y"_s}, {u"tags"_s, u"t"_s}};

    // The next ID follows the last record and not the largest ID: 3 gives 4 although 5 is in the
    // table.
    QTest::newRow("last ID 3 after ID 5")
        << QByteArray(header + "5,c,k,t\n3,d,l,u\n") << u"4"_s << u"5"_s << true << u"3"_s
        << RowMapping{
               {u"id"_s, u"3"_s}, {u"category"_s, u"d"_s}, {u"keyword"_s, u"l"_s}, {u"tags"_s, u"u"_s}};

    // Records with nothing but empty or white-space fields do not count as the last one, not even
    // the one made of commas, so 4 is still the last ID.
    QTest::newRow("blank and white-space lines at the end")
        << QByteArray(header + "4,c,k,t\n\n \xE3\x80\x80\n,,,\n") << u"5"_s << u"4"_s << true << u"4"_s
        << RowMapping{
               {u"id"_s, u"4"_s}, {u"category"_s, u"c"_s}, {u"keyword"_s, u"k"_s}, {u"tags"_s, u"t"_s}};

    // The blank line is the first record. The start-ID check skips it, passes the real header
    // because `id` is no number, and reaches 1; the lookup has no `id` column to search.
    QTest::newRow("blank first line names no columns")
        << QByteArray("\n" + header + "1,c,k,t\n") << u"2"_s << u"1"_s << true << u"1"_s << RowMapping{};

    // A column the row does not reach is absent from the mapping instead of being there with an
    // empty value.
    QTest::newRow("short row lacks columns")
        << QByteArray(header + "4,c\n") << u"5"_s << u"4"_s << true << u"4"_s
        << RowMapping{{u"id"_s, u"4"_s}, {u"category"_s, u"c"_s}};

    // The next ID is written in ASCII digits, and the start-ID check matches 12 by value, but the
    // lookup needs the full-width text itself.
    QTest::newRow("full-width ID") << QByteArray(header + "\xEF\xBC\x91\xEF\xBC\x92,c,k,t\n") << u"13"_s
                                   << u"12"_s << true << u"１２"_s
                                   << RowMapping{{u"id"_s, u"１２"_s},
                                                 {u"category"_s, u"c"_s},
                                                 {u"keyword"_s, u"k"_s},
                                                 {u"tags"_s, u"t"_s}};

    // A byte-order mark is dropped only at the start of the file. Here it stays part of the field,
    // which is then no number and not equal to 5. The literal is split because the 5 would
    // otherwise be read as part of the hex escape before it.
    QTest::newRow("byte-order mark before a later ID") << QByteArray(header + "\xEF\xBB\xBF"
                                                                              "5,c,k,t\n")
                                                       << u"1"_s << u"5"_s << false << u"5"_s << RowMapping{};

    // Equal column names keep the last one a row reaches.
    const QByteArray two_ids("id,category,id\n1,c,9\n2,d\n");
    // In 1,c,9 the later `id` column replaces 1 by 9, so the lookup finds the row under 9. The
    // other two readers go by the first field: the last record starts with 2, which gives 3 as the
    // next ID.
    QTest::newRow("two id columns, the later one") << two_ids << u"3"_s << u"2"_s << true << u"9"_s
                                                   << RowMapping{{u"id"_s, u"9"_s}, {u"category"_s, u"c"_s}};
    // The row 2,d ends before the second `id` column, so its first field stays the ID. The 9 of
    // the other row is not a first field, so the start-ID check does not see it.
    QTest::newRow("two id columns, short row") << two_ids << u"3"_s << u"9"_s << false << u"2"_s
                                               << RowMapping{{u"id"_s, u"2"_s}, {u"category"_s, u"d"_s}};
    QTest::newRow("two id columns, first one shadowed")
        << two_ids << u"3"_s << u"1"_s << true << u"1"_s << RowMapping{};

    // A bare CR ends a record too. The padding has the same effect as the leading space above:
    // trimmed for the next ID and for the match, kept in the mapping, no number to the start-ID
    // check.
    QTest::newRow("CR line ends, ID padded with spaces")
        << QByteArray(bom + "id,category,keyword,tags\r 9 ,c,k,t\r") << u"10"_s << u"9"_s << false << u"9"_s
        << RowMapping{
               {u"id"_s, u" 9 "_s}, {u"category"_s, u"c"_s}, {u"keyword"_s, u"k"_s}, {u"tags"_s, u"t"_s}};

    // Adding one to 2 to the 64th must give the exact next number, which a 64-bit integer would
    // wrap or refuse.
    QTest::newRow("ID beyond 64 bits")
        << QByteArray(header + "18446744073709551616,c,k,t\r\n") << u"18446744073709551617"_s
        << u"18446744073709551616"_s << true << u"18446744073709551616"_s
        << RowMapping{{u"id"_s, u"18446744073709551616"_s},
                      {u"category"_s, u"c"_s},
                      {u"keyword"_s, u"k"_s},
                      {u"tags"_s, u"t"_s}};
}

void TestKeywordTable::odd_tables() {
    QFETCH(QByteArray, table);
    QFETCH(QString, next_id);
    QFETCH(QString, number);
    QFETCH(bool, number_found);
    QFETCH(QString, id_text);
    QFETCH(RowMapping, row);

    const QString path = write_table(table);
    QCOMPARE(next_id_scan(path), next_id);

    const FileResult<bool> check = start_id_check(path, number);
    QCOMPARE(check.error, std::nullopt);
    QCOMPARE(check.value, number_found);

    const FileResult<std::optional<RowMapping>> lookup = row_lookup(path, id_text);
    QCOMPARE(lookup.error, std::nullopt);
    // An empty mapping in the data stands for no row. A mismatch returns here, so the test below
    // only spares the rows that expect none from reading an empty optional.
    QCOMPARE(lookup.value.has_value(), !row.isEmpty());
    if (lookup.value)
        QCOMPARE(*lookup.value, row);
}

void TestKeywordTable::unreadable_tables_data() {
    // 0 writes a table with a byte that breaks UTF-8, 1 leaves m_path without a file and 2 puts a
    // folder there.
    QTest::addColumn<int>("kind");
    QTest::newRow("not UTF-8") << 0;
    QTest::newRow("missing") << 1;
    QTest::newRow("a folder") << 2;
}

// What cannot be read starts an append run at 1 silently, but the check and the lookup report it.
void TestKeywordTable::unreadable_tables() {
    QFETCH(int, kind);
    if (kind == 0)
        write_table(bom + header + "5,caf\xE9,k,t\n");
    else if (kind == 2)
        QVERIFY(QDir().mkpath(m_path));

    // The scan returns a bare string with no place for an error, so its caller cannot tell an
    // unreadable table from an empty one.
    QCOMPARE(next_id_scan(m_path), u"1"_s);

    const FileResult<bool> check = start_id_check(m_path, u"5"_s);
    QVERIFY(check.error.has_value());
    QVERIFY(!check.error->isEmpty());

    const FileResult<std::optional<RowMapping>> lookup = row_lookup(m_path, u"5"_s);
    QVERIFY(lookup.error.has_value());
    QVERIFY(!lookup.value.has_value());

    const FileResult<IdRange> range = ::id_range(m_path, u"5"_s, u"6"_s);
    QVERIFY(range.error.has_value());
    QVERIFY(range.value.ids.isEmpty());
}

void TestKeywordTable::id_range_data() {
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<int>("end_state"); // IdRange::End
    QTest::addColumn<QString>("after");

    QByteArray twelve = bom + header;
    for (int id = 1; id <= 12; ++id)
        twelve += QByteArray::number(id) + ",c,k,t\n";
    const int found = int(IdRange::End::found);
    const int before = int(IdRange::End::before_start);
    const int missing = int(IdRange::End::missing);
    QTest::newRow("3 to 6") << twelve << u"3"_s << u"6"_s << QStringList{u"3"_s, u"4"_s, u"5"_s, u"6"_s}
                            << found << u"7"_s;
    QTest::newRow("one row") << twelve << u"7"_s << u"7"_s << QStringList{u"7"_s} << found << u"8"_s;
    // The IDs asked for match by value, while the result spells them as the table does: 0011 and
    // 012 give 11 and 12. Nothing follows row 12, so `after` is empty.
    QTest::newRow("leading zeros asked")
        << twelve << u"0011"_s << u"012"_s << QStringList{u"11"_s, u"12"_s} << found << QString();
    // Row 3 is there, yet no IDs are returned: a range without its end row is not handed out in
    // part.
    QTest::newRow("end not in the table")
        << twelve << u"3"_s << u"13"_s << QStringList{} << missing << QString();
    // Row 3 exists but stands above row 6, which is told apart from an end that is not in the
    // table.
    QTest::newRow("end before start") << twelve << u"6"_s << u"3"_s << QStringList{} << before << QString();
    // A range is a stretch of rows, not of numbers: from 2 down to 3 it takes in the 9 between
    // them and leaves out the 5 above.
    QTest::newRow("table order, not number order")
        << QByteArray(header + "5,c,k,t\n2,c,k,t\n9,c,k,t\n3,c,k,t\n") << u"2"_s << u"3"_s
        << QStringList{u"2"_s, u"9"_s, u"3"_s} << found << QString();
    QTest::newRow("the next row in table order, not the next number")
        << QByteArray(header + "1,c,k,t\n2,c,k,t\n10,c,k,t\n3,c,k,t\n") << u"1"_s << u"10"_s
        << QStringList{u"1"_s, u"2"_s, u"10"_s} << found << u"3"_s;
    QTest::newRow("a gap in the IDs")
        << QByteArray(header + "1,c,k,t\n2,c,k,t\n3,c,k,t\n5,c,k,t\n6,c,k,t\n") << u"1"_s << u"3"_s
        << QStringList{u"1"_s, u"2"_s, u"3"_s} << found << u"5"_s;
    // Behind row 2 come x, a blank line and a second 1, none of which can be the next ID. 004 is
    // new and is returned with its zeros.
    QTest::newRow("after the end, rows without a number and repeats are passed over")
        << QByteArray(header + "1,c,k,t\n2,c,k,t\nx,c,k,t\n\n1,c,k,t\n004,c,k,t\n") << u"1"_s << u"2"_s
        << QStringList{u"1"_s, u"2"_s} << found << u"004"_s;
    // The x and the blank line yield no ID, the second 1 is not listed again, and 02 keeps its
    // zero.
    QTest::newRow("rows without a number are passed over, repeats listed once")
        << QByteArray(header + "1,c,k,t\nx,c,k,t\n\n02,c,k,t\n1,c,k,t\n 3,c,k,t\n3,c,k,t\n") << u"1"_s
        << u"3"_s << QStringList{u"1"_s, u"02"_s, u"3"_s} << found << QString();
    // Row 1 is taken for the header, so the start is not found. The state is then `missing` even
    // though the end, 2, is in the table.
    QTest::newRow("the header is no row")
        << QByteArray("1,c,k,t\n2,c,k,t\n") << u"1"_s << u"2"_s << QStringList{} << missing << QString();
}

void TestKeywordTable::id_range() {
    QFETCH(QByteArray, table);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QStringList, ids);
    QFETCH(int, end_state);
    QFETCH(QString, after);
    const FileResult<IdRange> range = ::id_range(write_table(table), start, end);
    QCOMPARE(range.error, std::nullopt);
    QCOMPARE(range.value.ids, ids);
    QCOMPARE(int(range.value.end), end_state);
    QCOMPARE(range.value.after, after);
}

void TestKeywordTable::id_range_reads_up_to_the_row_after_data() {
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<QStringList>("ids"); // of the range 7 to 8
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("failed");

    QByteArray rows;
    for (int id = 9; rows.size() < 1024 * 1024; ++id)
        rows += u"%1,旅行 国内,箱根・温泉・宿・秋・紅葉,週末 癒し\n"_s.arg(id).toUtf8();
    // The byte 0xFF does not occur in UTF-8, so a reader that tries to decode this stretch fails.
    // It acts as a tripwire: a result without an error shows that what lies behind the needed rows
    // did not matter.
    const QByteArray not_utf8(1024 * 1024, '\xFF');
    const QByteArray range = bom + header + "7,a,b,c\n8,a,b,c\n";
    const QStringList seven_eight{u"7"_s, u"8"_s};
    QTest::newRow("bytes that are no text after the next row")
        << range + rows + not_utf8 << seven_eight << u"9"_s << false;
    // The range is complete before the bad bytes begin, so they cause no error; the next ID is
    // just left empty.
    QTest::newRow("bytes that are no text right after the end row")
        << range + not_utf8 << seven_eight << QString() << false;
    // Here the end row cannot be reached, so the error is reported and the 7 already found is not
    // returned.
    QTest::newRow("bytes that are no text before the end row")
        << bom + header + "7,a,b,c\n" + not_utf8 + "\n8,a,b,c\n"
        << QStringList{} << QString() << true;
    // Rows whose ID is x cannot end the search. A megabyte of them before row 8 and another before
    // row 10 makes the reader go on through many rows for both the end and the next ID.
    QByteArray no_ids;
    while (no_ids.size() < 1024 * 1024)
        no_ids += u"x,旅行 国内,箱根・温泉・宿・秋・紅葉,週末 癒し\n"_s.toUtf8();
    QTest::newRow("the end row far past the first piece")
        << bom + header + "7,a,b,c\n" + no_ids + "8,a,b,c\n" + no_ids + "10,a,b,c\n" + not_utf8 << seven_eight
        << u"10"_s << false;
}

// The end-ID check runs on the UI thread, as the start-ID check does: it stops at the row after
// the range, so whatever follows is never read.
void TestKeywordTable::id_range_reads_up_to_the_row_after() {
    QFETCH(QByteArray, table);
    QFETCH(QStringList, ids);
    QFETCH(QString, after);
    QFETCH(bool, failed);
    const FileResult<IdRange> range = ::id_range(write_table(table), u"7"_s, u"8"_s);
    QCOMPARE(range.error.has_value(), failed);
    QCOMPARE(range.value.ids, ids);
    QCOMPARE(range.value.after, after);
}

void TestKeywordTable::start_id_check_reads_up_to_the_row_data() {
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("found");
    QTest::addColumn<bool>("failed");

    // About a megabyte of rows in three-byte characters, so the file is read in several pieces and
    // pieces end inside characters.
    QByteArray rows;
    // A row takes 66 bytes plus its ID, so the IDs stop near 15,000 and 99999 stays free for the
    // row that is looked for.
    for (int id = 1; rows.size() < 1024 * 1024; ++id)
        rows += u"%1,旅行 国内,箱根・温泉・宿・秋・紅葉,週末 癒し\n"_s.arg(id).toUtf8();
    const QByteArray not_utf8(1024 * 1024, '\xFF');
    QTest::newRow("the row before bytes that are no text")
        << bom + header + "7,a,b,c\n" + not_utf8 << u"7"_s << true << false;
    QTest::newRow("the row far past the first piece") << bom + header + rows + "99999,x,y,z\n"
                                                      << u"99999"_s << true << false;
    // The whole table is read without finding the row, which is an answer and not an error.
    QTest::newRow("no such row") << bom + header + rows << u"99999"_s << false << false;
    // The sought row does not come before the bad bytes, so the check has to report an error and
    // not a plain "not found".
    QTest::newRow("bytes that are no text, far past the first piece")
        << bom + header + rows + not_utf8 << u"99999"_s << false << true;
    // A quoted field running across pieces holds lines that look like rows.
    QByteArray quoted = "1,\"";
    while (quoted.size() < 600 * 1024)
        quoted += u"あ\n99999,a,b,c\n"_s.toUtf8();
    // The text 99999 starts thousands of lines here, all of them inside one quoted field of row 1.
    // A reader that lost the open quote between two pieces would take one for a row.
    QTest::newRow("an ID inside a quoted field is no row") << bom + header + quoted + "\",x\n2,y\n"
                                                           << u"99999"_s << false << false;
}

// The check runs on the UI thread: it stops at the row it seeks, so whatever follows is never read.
void TestKeywordTable::start_id_check_reads_up_to_the_row() {
    QFETCH(QByteArray, table);
    QFETCH(QString, number);
    QFETCH(bool, found);
    QFETCH(bool, failed);
    const FileResult<bool> check = start_id_check(write_table(table), number);
    QCOMPARE(check.error.has_value(), failed);
    QCOMPARE(check.value, found);
}

// A FIFO chosen by mistake would hold the UI thread until something writes to it.
void TestKeywordTable::start_id_check_opens_only_regular_files() {
    // Opening a FIFO for reading blocks until another side opens it for writing, and nobody does
    // so here.
    QVERIFY(::mkfifo(QFile::encodeName(m_path).constData(), 0600) == 0);
    // Run on a second thread so that a blocked check turns into a failed test after 30 seconds
    // instead of hanging the run.
    auto check = std::async(std::launch::async, [this] { return start_id_check(m_path, u"1"_s); });
    // Opening the other end lets a blocked open return, and closing it gives the reader its end of
    // file. O_NONBLOCK makes this open fail at once, not wait, if no reader is there.
    if (check.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        // Lets the blocked reader go before failing.
        ::close(::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_NONBLOCK));
        // This returns from the test, and the future's destructor then waits for the task to
        // finish. With the reader still blocked, the run would hang at this point.
        QFAIL("the check waited for someone to write to the FIFO");
    }
    const FileResult<bool> result = check.get();
    QCOMPARE(result.error, u"not a regular file"_s);
    QVERIFY(!result.value);
}

// The same for the end-ID check.
void TestKeywordTable::id_range_opens_only_regular_files() {
    QVERIFY(::mkfifo(QFile::encodeName(m_path).constData(), 0600) == 0);
    auto check = std::async(std::launch::async, [this] { return ::id_range(m_path, u"1"_s, u"2"_s); });
    if (check.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ::close(::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_NONBLOCK));
        QFAIL("the check waited for someone to write to the FIFO");
    }
    const FileResult<IdRange> result = check.get();
    // The same wording as in the start-ID check; a change to the message has to be made in both
    // tests.
    QCOMPARE(result.error, u"not a regular file"_s);
    QVERIFY(result.value.ids.isEmpty());
}

void TestKeywordTable::table_location_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");
    // An empty setting must not turn into the folder /opt/tool itself.
    QTest::newRow("empty stays empty") << QString() << QString();
    // Relative paths are resolved against the folder passed in, not against the current directory
    // of the process.
    QTest::newRow("bare name") << QStringLiteral("keywords.csv") << QStringLiteral("/opt/tool/keywords.csv");
    QTest::newRow("relative folder") << QStringLiteral("data/k.csv")
                                     << QStringLiteral("/opt/tool/data/k.csv");
    QTest::newRow("absolute") << QStringLiteral("/home/u/k.csv") << QStringLiteral("/home/u/k.csv");
}

void TestKeywordTable::table_location() {
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    QCOMPARE(keyword_table_location(QStringLiteral("/opt/tool"), stored), expected);
}

void TestKeywordTable::term_list_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QStringList>("terms");

    // The separators are the space, the ideographic space U+3000 and the comma; the rows below
    // show that a run of them yields no empty terms.
    QTest::newRow("ideographic space, comma, trailing spaces")
        << u"旅行\u3000グルメ,温泉  "_s << QStringList{u"旅行"_s, u"グルメ"_s, u"温泉"_s};
    QTest::newRow("runs of separators") << u" ,a \u3000, ,b,"_s << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("repeats and order kept") << u"b a b"_s << QStringList{u"b"_s, u"a"_s, u"b"_s};
    QTest::newRow("tab is not a separator") << u"a\tb c"_s << QStringList{u"a\tb"_s, u"c"_s};
    // Splitting at the space leaves a piece with a line break on either side, which trimming
    // removes. A tab inside a piece, as in the row above, stays.
    QTest::newRow("pieces trimmed of other white space") << u"\na\n b"_s << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("empty") << QString() << QStringList{};
    QTest::newRow("separators only") << u" ,\u3000"_s << QStringList{};
    QTest::newRow("middle dot is not a separator") << u"京都・寺"_s << QStringList{u"京都・寺"_s};
}

void TestKeywordTable::term_list() {
    QFETCH(QString, field);
    QFETCH(QStringList, terms);
    QCOMPARE(::term_list(field), terms);
}

void TestKeywordTable::table_writing_data() {
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("existing");
    QTest::addColumn<TableMode>("mode");
    QTest::addColumn<RowNumbering>("numbering");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QStringList>("ids");

    // The rows written by every case: IDs 7 and 8 unless the writer numbers them.
    const QByteArray rows_1 = "1,旅 食,京都・寺,秋\n2,\"a,b\",\"say \"\"hi\"\"\",\"x\ny\"\n";
    // The four versions differ only in their IDs. A field with a comma, a quote or a line break is
    // put in quotes with its inner quotes doubled, while one with a plain space is not.
    const QByteArray rows_13 = "13,旅 食,京都・寺,秋\n14,\"a,b\",\"say \"\"hi\"\"\",\"x\ny\"\n";
    const QByteArray rows_7 = "7,旅 食,京都・寺,秋\n8,\"a,b\",\"say \"\"hi\"\"\",\"x\ny\"\n";
    const QByteArray rows_14 = "14,旅 食,京都・寺,秋\n15,\"a,b\",\"say \"\"hi\"\"\",\"x\ny\"\n";
    const QStringList ids_1{u"1"_s, u"2"_s};
    const QStringList ids_13{u"13"_s, u"14"_s};
    const QStringList ids_14{u"14"_s, u"15"_s};
    const QByteArray table_12 = bom + header + "11,c,k,t\n12,c,k,t\n";
    const auto append = TableMode::append;
    const auto overwrite = TableMode::overwrite;
    const auto numbered = RowNumbering::numbered;

    QTest::newRow("append, no file") << false << QByteArray() << append << numbered
                                     << QByteArray(bom + header + rows_1) << ids_1;
    QTest::newRow("append, empty file")
        << true << QByteArray() << append << numbered << QByteArray(bom + header + rows_1) << ids_1;
    QTest::newRow("append after ID 12")
        << true << table_12 << append << numbered << QByteArray(table_12 + rows_13) << ids_13;
    // A file holding just the mark is not empty, so neither a second mark nor a header is written,
    // and the IDs start at 1.
    QTest::newRow("append, BOM only")
        << true << bom << append << numbered << QByteArray(bom + rows_1) << ids_1;
    // Without its last byte the table ends inside a line. The writer must add the line end first,
    // or 13 would run on from the tags of row 12.
    QTest::newRow("append, last line without line end")
        << true << table_12.chopped(1) << append << numbered << QByteArray(table_12 + rows_13) << ids_13;
    // A quote a person left open would run over the appended rows: it is closed first.
    QTest::newRow("append, last record in an open quote")
        << true << QByteArray(table_12 + "13,\"c,k") << append << numbered
        << QByteArray(table_12 + "13,\"c,k\"\n" + rows_14) << ids_14;
    // The final line end belongs to the open field, so it does not end the record. The writer
    // still adds a quote and a line end, and the record counts as ID 13, which makes the new rows
    // 14 and 15.
    QTest::newRow("append, open quote ending in a line end")
        << true << QByteArray(table_12 + "13,\"c\n") << append << numbered
        << QByteArray(table_12 + "13,\"c\n\"\n" + rows_14) << ids_14;
    // The CR already ends the last record, so nothing is put between it and the new rows, and the
    // old line ends are not converted.
    QTest::newRow("append, CR line ends")
        << true << QByteArray("id,category,keyword,tags\r12,c,k,t\r") << append << numbered
        << QByteArray("id,category,keyword,tags\r12,c,k,t\r" + rows_13) << ids_13;
    // Numbering goes by the last record alone, so abc leads to 1 and not to 13.
    QTest::newRow("append, last row not numeric")
        << true << QByteArray(header + "12,c,k,t\nabc,c,k,t\n") << append << numbered
        << QByteArray(header + "12,c,k,t\nabc,c,k,t\n" + rows_1) << ids_1;
    QTest::newRow("append, only header") << true << QByteArray(bom + header) << append << numbered
                                         << QByteArray(bom + header + rows_1) << ids_1;
    // The scan cannot read this table and yields 1. The old bytes stay as they are, the invalid
    // one included.
    QTest::newRow("append, not UTF-8")
        << true << QByteArray(header + "12,caf\xE9,k,t\n") << append << numbered
        << QByteArray(header + "12,caf\xE9,k,t\n" + rows_1) << ids_1;
    // IDs that are given are written as they stand, even when they are lower than the last one in
    // the table.
    QTest::newRow("append, IDs as given") << true << table_12 << append << RowNumbering::as_given
                                          << QByteArray(table_12 + rows_7) << QStringList{u"7"_s, u"8"_s};
    // The IDs of the replaced table have no effect: numbering starts at 1, not at 13.
    QTest::newRow("overwrite replaces")
        << true << table_12 << overwrite << numbered << QByteArray(bom + header + rows_1) << ids_1;
    QTest::newRow("overwrite, no file, IDs as given")
        << false << QByteArray() << overwrite << RowNumbering::as_given << QByteArray(bom + header + rows_7)
        << QStringList{u"7"_s, u"8"_s};
}

void TestKeywordTable::table_writing() {
    QFETCH(bool, exists);
    QFETCH(QByteArray, existing);
    QFETCH(TableMode, mode);
    QFETCH(RowNumbering, numbering);
    QFETCH(QByteArray, expected);
    QFETCH(QStringList, ids);

    if (exists)
        write_table(existing);
    // The IDs 7 and 8 reach the file only with as_given; the numbered cases must put their own in
    // place of them.
    const QList<KeywordRow> rows{{u"7"_s, u"旅 食"_s, u"京都・寺"_s, u"秋"_s},
                                 {u"8"_s, u"a,b"_s, u"say \"hi\""_s, u"x\ny"_s}};
    const FileResult<QStringList> written = ::table_writing(m_path, mode, rows, numbering);
    QCOMPARE(written.error, std::nullopt);
    QCOMPARE(written.value, ids);
    // Comparing the whole file also shows that an append left the earlier bytes untouched.
    QCOMPARE(read_bytes(m_path), expected);
}

// A comma or a line break in a field keeps the row whole for every reader.
void TestKeywordTable::written_rows_read_back() {
    // The IDs are left empty because the writer numbers these rows itself. The fields hold
    // separators, quotes and a line break to put the quoting to the test.
    const QList<KeywordRow> rows{{{}, u"旅\u3000食,宿"_s, u"京都・寺"_s, u"秋 紅葉"_s},
                                 {{}, u"a"_s, u"line\nbreak, \"quoted\""_s, u"t"_s}};
    QCOMPARE(::table_writing(m_path, TableMode::append, rows, RowNumbering::numbered).value,
             (QStringList{u"1"_s, u"2"_s}));

    // The last record contains a line break, so the scan has to find its start at the ID 2 and not
    // at the second line.
    QCOMPARE(next_id_scan(m_path), u"3"_s);
    QCOMPARE(start_id_check(m_path, u"2"_s).value, true);
    const FileResult<std::optional<RowMapping>> first = row_lookup(m_path, u"1"_s);
    QVERIFY(first.value.has_value());
    // The comma went through the file inside a quoted field and splits terms only here, together
    // with the ideographic space.
    QCOMPARE(::term_list(first.value->value(u"category"_s)), (QStringList{u"旅"_s, u"食"_s, u"宿"_s}));
    const FileResult<std::optional<RowMapping>> second = row_lookup(m_path, u"2"_s);
    QVERIFY(second.value.has_value());
    QCOMPARE(second.value->value(u"keyword"_s), u"line\nbreak, \"quoted\""_s);
    QCOMPARE(second.value->value(u"tags"_s), u"t"_s);
}

void TestKeywordTable::table_writing_failures() {
    const QList<KeywordRow> rows{{u"1"_s, u"c"_s, u"k"_s, u"t"_s}};

    // The writer does not create folders: it reports an error and leaves nothing behind.
    const QString in_missing_folder = m_dir->filePath(u"missing/keywords.csv"_s);
    const FileResult<QStringList> overwrite = ::table_writing(in_missing_folder, TableMode::overwrite, rows);
    QVERIFY(overwrite.error.has_value());
    QVERIFY(!QFile::exists(in_missing_folder));

    const QString folder = m_dir->filePath(u"folder.csv"_s);
    QVERIFY(QDir().mkpath(folder));
    const FileResult<QStringList> append = ::table_writing(folder, TableMode::append, rows);
    QVERIFY(append.error.has_value());
    // No IDs may come back from a failed append, since a caller would take them for written rows.
    QVERIFY(append.value.isEmpty());
}

// Each thread appends through its own spelling of the same path; the lock is per file, and the ID
// is scanned under it, so every ID from 1 up is written exactly once and no row is lost.
void TestKeywordTable::overlapping_numbered_appends_never_share_an_id() {
    // The folder has to exist, because the system looks up sub before it goes back through the two
    // dots.
    QVERIFY(QDir(m_dir->path()).mkpath(u"sub"_s));
    const QStringList spellings{m_path, m_dir->path() + u"/./keywords.csv"_s,
                                m_dir->path() + u"/sub/../keywords.csv"_s,
                                m_dir->path() + u"//keywords.csv"_s};
    constexpr int appends_per_thread = 25;
    constexpr int rows_per_append = 2;

    // One list per thread, made at full size beforehand, so the threads write to separate elements
    // that do not move.
    std::vector<QStringList> returned(spellings.size());
    std::vector<std::thread> threads;
    for (qsizetype t = 0; t < spellings.size(); ++t) {
        // The index is captured by value because the loop goes on changing it. The rest is
        // captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            const QList<KeywordRow> rows(rows_per_append, KeywordRow{{}, u"c"_s, u"k"_s, u"t"_s});
            for (int i = 0; i < appends_per_thread; ++i) {
                const FileResult<QStringList> written =
                    ::table_writing(spellings[t], TableMode::append, rows, RowNumbering::numbered);
                // QCOMPARE in here would only leave the lambda, so a failure is stored as text
                // among the IDs and comes to light in the digit check below.
                returned[size_t(t)] +=
                    written.ok() ? written.value : QStringList{u"failed: "_s + *written.error};
            }
        });
    }
    // The lists and the file may be read only after this, once no thread is writing.
    for (std::thread& thread : threads)
        thread.join();

    // 4 spellings times 25 appends times 2 rows makes 200, so the IDs must run from 1 to 200.
    const int total = int(spellings.size()) * appends_per_thread * rows_per_append;
    QStringList expected;
    for (int id = 1; id <= total; ++id)
        expected.append(QString::number(id));

    const FileResult<QList<csv::Record>> records = read_keyword_table(m_path);
    QCOMPARE(records.error, std::nullopt);
    // One more record than rows, for the header that the first append wrote. A second header from
    // a race between first appends would show up here.
    QCOMPARE(records.value.size(), total + 1);
    QStringList in_file;
    for (qsizetype i = 1; i < records.value.size(); ++i)
        in_file.append(records.value[i].front());
    // Left unsorted on purpose: with scan and write under one lock, the IDs also stand in rising
    // order in the file.
    QCOMPARE(in_file, expected);

    QStringList all_returned;
    for (const QStringList& ids : returned)
        all_returned += ids;
    // Comes before the sort because that compares numbers; a stored failure message ends the test
    // here and is printed.
    for (const QString& id : all_returned)
        QVERIFY2(is_decimal_digits(id), qPrintable(id));
    // Each thread's IDs are joined one list after the other, so they need sorting, and by value:
    // as text, 10 would come before 2.
    std::sort(all_returned.begin(), all_returned.end(),
              [](const QString& a, const QString& b) { return compare_decimal(a, b) < 0; });
    QCOMPARE(all_returned, expected);
    // No other file, such as one used for locking, may be left listed beside the table. The filter
    // leaves out the folder sub.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{u"keywords.csv"_s});
}

// Runs the tests without an application object. The include below brings in the meta-object code,
// which a Q_OBJECT class defined in a .cpp file needs.
QTEST_APPLESS_MAIN(TestKeywordTable)
#include "tst_keyword_table.moc"
