/*
 * Checks the CSV reader and writer against tables of expected records and against each other. The
 * rows of parse_data() also drive for_each_record() and for_each_raw_record(), so a row added
 * there must hold for all three readers: the whole list, one record at a time, and UTF-8 bytes
 * with a limit on fields. Throughout, a record with no fields stands for a blank line and differs
 * from a record with one empty field, which the writer marks with quotes.
 */
#include "core/csv.h"
#include "core/text_rules.h"

#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

using Records = QList<QStringList>;

class TestCsv : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
    void ends_in_open_quote_data();
    void ends_in_open_quote();
    // Qt Test finds a slot's table by its name plus _data, so sharing the rows takes a forwarding
    // slot for each further reader.
    void for_each_record_data() { parse_data(); }
    void for_each_record();
    void for_each_record_stops();
    void for_each_raw_record_data() { parse_data(); }
    void for_each_raw_record();
    void parse_utf8_data();
    void parse_utf8();
    void format_record_data();
    void format_record();
    void round_trip_data();
    void round_trip();
};

void TestCsv::parse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<Records>("records");

    QTest::newRow("empty text") << QString() << Records{};
    QTest::newRow("bare fields") << u"a,b,c\n"_s << Records{{u"a"_s, u"b"_s, u"c"_s}};
    QTest::newRow("fields not trimmed") << u" a , b \n"_s << Records{{u" a "_s, u" b "_s}};
    QTest::newRow("empty fields") << u",a,\n"_s << Records{{u""_s, u"a"_s, u""_s}};
    QTest::newRow("no final line end") << u"a\nb"_s << Records{{u"a"_s}, {u"b"_s}};
    QTest::newRow("CR LF") << u"a,b\r\nc\r\n"_s << Records{{u"a"_s, u"b"_s}, {u"c"_s}};
    QTest::newRow("CR only") << u"a,b\rc\r"_s << Records{{u"a"_s, u"b"_s}, {u"c"_s}};
    // After "a" and its LF come CR LF and a lone CR, each ending one blank line: two empty
    // records, then "b". Taking CR LF as two line ends would give three.
    QTest::newRow("blank lines") << u"a\n\r\n\rb\n"_s << Records{{u"a"_s}, {}, {}, {u"b"_s}};
    QTest::newRow("blank line at start") << u"\na\n"_s << Records{{}, {u"a"_s}};
    QTest::newRow("quoted comma") << u"\"a,b\",c\n"_s << Records{{u"a,b"_s, u"c"_s}};
    QTest::newRow("doubled quote") << u"\"say \"\"hi\"\"\",x\n"_s << Records{{u"say \"hi\""_s, u"x"_s}};
    QTest::newRow("only doubled quote") << u"\"\"\"\"\n"_s << Records{{u"\""_s}};
    QTest::newRow("quoted empty field") << u"\"\"\n"_s << Records{{u""_s}};
    QTest::newRow("line breaks inside quotes kept as written")
        << u"1,\"x\ny\r\nz\rw\",2\n3\n"_s << Records{{u"1"_s, u"x\ny\r\nz\rw"_s, u"2"_s}, {u"3"_s}};
    QTest::newRow("quote inside bare field is text") << u"a\"b,c\n"_s << Records{{u"a\"b"_s, u"c"_s}};
    QTest::newRow("text after closing quote appended") << u"\"ab\"cd,e\n"_s << Records{{u"abcd"_s, u"e"_s}};
    // Once text follows the closing quote, the field goes on as a bare one: "b" is appended, and
    // the next quote is an ordinary character that opens nothing.
    QTest::newRow("quote after closing quote text is literal") << u"\"a\"b\"c\n"_s << Records{{u"ab\"c"_s}};
    // The missing quote is not an error for parse(): commas and line ends after it belong to the
    // field, up to the end of the text. ends_in_open_quote() is the way to notice.
    QTest::newRow("unterminated quote runs to end")
        << u"1,\"open\n2,3\n"_s << Records{{u"1"_s, u"open\n2,3\n"_s}};
    QTest::newRow("closing quote at end of text") << u"a,\"b\""_s << Records{{u"a"_s, u"b"_s}};
    QTest::newRow("trailing comma at end of text") << u"a,"_s << Records{{u"a"_s, u""_s}};
    QTest::newRow("BOM is only stripped from bytes") << u"\uFEFFa\n"_s << Records{{u"\uFEFFa"_s}};
    QTest::newRow("Japanese") << u"1,カテゴリ,語・句,タグ\n"_s
                              << Records{{u"1"_s, u"カテゴリ"_s, u"語・句"_s, u"タグ"_s}};
}

void TestCsv::parse() {
    QFETCH(QString, text);
    QFETCH(Records, records);
    QCOMPARE(csv::parse(text), records);
}

void TestCsv::ends_in_open_quote_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("open");

    QTest::newRow("empty text") << QString() << false;
    QTest::newRow("closed quote") << u"a,\"b\"\n"_s << false;
    QTest::newRow("closed quote at end of text") << u"a,\"b\""_s << false;
    QTest::newRow("doubled quote inside") << u"\"say \"\"hi\"\"\""_s << false;
    QTest::newRow("quote inside bare field") << u"a\"b"_s << false;
    QTest::newRow("open quote") << u"1,\"open"_s << true;
    QTest::newRow("open quote with line end") << u"1,\"open\n2,3\n"_s << true;
    // The two quotes at the end are one doubled quote, so the field holds a" and still waits for
    // its closing quote. Looking at the last character alone would take it for closed.
    QTest::newRow("doubled quote at the end of an open field") << u"\"a\"\""_s << true;
}

void TestCsv::ends_in_open_quote() {
    QFETCH(QString, text);
    QFETCH(bool, open);
    QCOMPARE(csv::ends_in_open_quote(text), open);
}

// The records one at a time are the records parse() gives, also where one record's fields are
// reused for the next.
void TestCsv::for_each_record() {
    QFETCH(QString, text);
    QFETCH(Records, records);
    Records seen;
    csv::for_each_record(text, [&seen](const QStringList& record) {
        seen.append(record);
        return true;
    });
    QCOMPARE(seen, records);
}

// Over UTF-8 bytes the records and fields are the same, each field its text's bytes; with a cap,
// the first fields of the same records.
void TestCsv::for_each_raw_record() {
    QFETCH(QString, text);
    QFETCH(Records, records);
    // 100 is above any row's field count, so nothing is cut. With 1, the dropped fields must still
    // be scanned: in the row with line breaks inside quotes, the breaks in the second field must
    // not start a record, and the next record is still "3".
    for (const qsizetype max_fields : {qsizetype(1), qsizetype(100)}) {
        Records seen;
        csv::for_each_raw_record(text.toUtf8(), max_fields, [&seen](const csv::RawRecord& record) {
            QStringList fields;
            for (const QByteArray& field : record)
                fields.append(decode_utf8_strict(field).value_or(u"(not UTF-8)"_s));
            seen.append(fields);
            return true;
        });
        Records expected;
        // min() covers the blank lines: first() may not be asked for more fields than a record
        // has, and theirs has none.
        for (const QStringList& record : records)
            expected.append(record.first(std::min(record.size(), max_fields)));
        QCOMPARE(seen, expected);
    }
}

void TestCsv::for_each_record_stops() {
    Records seen;
    csv::for_each_record(u"a,\"b\nc\"\nd\ne\n"_s, [&seen](const QStringList& record) {
        seen.append(record);
        // Returns false on the second record, so "e" must not arrive. The first record spans two
        // lines because of its quoted LF, yet counts once.
        return seen.size() < 2;
    });
    QCOMPARE(seen, (Records{{u"a"_s, u"b\nc"_s}, {u"d"_s}}));
}

void TestCsv::parse_utf8_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("decoded");
    QTest::addColumn<Records>("records");

    QTest::newRow("leading BOM skipped") << QByteArray("\xEF\xBB\xBF"
                                                       "id,x\n")
                                         << true << Records{{u"id"_s, u"x"_s}};
    QTest::newRow("no BOM") << QByteArray("id,x\n") << true << Records{{u"id"_s, u"x"_s}};
    QTest::newRow("BOM only") << QByteArray("\xEF\xBB\xBF") << true << Records{};
    // The literal is split because "a" is a hex digit and would be read as part of the \xBF
    // escape. Only the first BOM goes; the second stays in the field as U+FEFF.
    QTest::newRow("second BOM kept") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF"
                                                   "a")
                                     << true << Records{{u"\uFEFFa"_s}};
    QTest::newRow("multi-byte text") << QByteArray("\xE8\xAA\x9E\n") << true << Records{{u"語"_s}};
    QTest::newRow("Latin-1 byte") << QByteArray("caf\xE9\n") << false << Records{};
    // E8 announces three bytes and only two are there. The valid "a," before it changes nothing:
    // the input is refused whole.
    QTest::newRow("truncated sequence at end") << QByteArray("a,\xE8\xAA") << false << Records{};
    // These bytes would decode to U+D800, half of a surrogate pair, which UTF-8 does not allow.
    QTest::newRow("encoded surrogate") << QByteArray("\xED\xA0\x80") << false << Records{};
    // C0 AF spells "/" in two bytes where one is enough; strict decoding refuses such longer
    // forms.
    QTest::newRow("overlong slash") << QByteArray("\xC0\xAF") << false << Records{};
}

void TestCsv::parse_utf8() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, decoded);
    QFETCH(Records, records);
    const std::optional<Records> parsed = csv::parse_utf8(bytes);
    QCOMPARE(parsed.has_value(), decoded);
    if (decoded)
        QCOMPARE(*parsed, records);
}

void TestCsv::format_record_data() {
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("line");

    QTest::newRow("bare") << QStringList{u"1"_s, u"a b"_s, u"c・d"_s, u" t "_s} << u"1,a b,c・d, t \n"_s;
    QTest::newRow("comma") << QStringList{u"1"_s, u"a,b"_s} << u"1,\"a,b\"\n"_s;
    QTest::newRow("quote") << QStringList{u"say \"hi\""_s} << u"\"say \"\"hi\"\"\"\n"_s;
    QTest::newRow("LF") << QStringList{u"a\nb"_s, u"c"_s} << u"\"a\nb\",c\n"_s;
    QTest::newRow("CR") << QStringList{u"a\rb"_s} << u"\"a\rb\"\n"_s;
    QTest::newRow("empty fields stay bare") << QStringList{u""_s, u""_s, u""_s} << u",,\n"_s;
    QTest::newRow("no fields") << QStringList{} << u"\n"_s;
    // Without the quotes this would be a bare line end, the same as the record with no fields
    // above, and parse() would read it back as a blank line. With three empty fields the commas
    // already tell.
    QTest::newRow("one empty field") << QStringList{u""_s} << u"\"\"\n"_s;
}

void TestCsv::format_record() {
    QFETCH(QStringList, fields);
    QFETCH(QString, line);
    QCOMPARE(csv::format_record(fields), line);
}

void TestCsv::round_trip_data() {
    QTest::addColumn<Records>("records");

    QTest::newRow("keyword rows") << Records{{u"id"_s, u"category"_s, u"keyword"_s, u"tags"_s},
                                             {u"1"_s, u"旅 食"_s, u"京都・寺"_s, u"秋"_s}};
    QTest::newRow("every character that needs quotes")
        << Records{{u"a,b"_s, u"\""_s, u"x\ny"_s, u"p\r\nq"_s, u"r\rs"_s, u"\"\""_s, u","_s, u""_s}};
    QTest::newRow("blank and one-empty-field records") << Records{{u"a"_s}, {}, {u""_s}, {u"b"_s}};
    QTest::newRow("quotes at field edges") << Records{{u"\"start"_s, u"end\""_s, u"mid\"dle"_s}};
}

void TestCsv::round_trip() {
    QFETCH(Records, records);
    // format_record() ends its text with LF, so the records can be joined as they are.
    QString text;
    for (const QStringList& record : records)
        text += csv::format_record(record);
    QCOMPARE(csv::parse(text), records);
}

QTEST_APPLESS_MAIN(TestCsv)
#include "tst_csv.moc"
