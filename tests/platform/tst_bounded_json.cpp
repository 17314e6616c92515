/*
 * Checks a JSON parser that limits nesting, and the short excerpts made of texts and values.
 * Generated texts sit exactly at the limit, one level past it and far beyond it, and go through
 * both the plain and the ordered parser, which must agree on the error. Accepted texts are then
 * compared with what nlohmann's own parser makes of them. The excerpt tests count bytes but expect
 * cuts only between whole UTF-8 characters.
 */
#include "platform/bounded_json.h"

#include <QTest>

#include <string>

using platform::JsonParseError;

// Lets the enum be a column type in the test table and be read back with `QFETCH`.
Q_DECLARE_METATYPE(JsonParseError)

namespace {

// A depth of 2 gives `[[]]`; the innermost array is empty and counts as a level.
std::string nested_arrays(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

// A depth of 2 gives `{"k":{"k":1}}`. The number in the middle adds no level, so `depth` counts
// objects only.
std::string nested_objects(std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i)
        text += "{\"k\":";
    return text + "1" + std::string(depth, '}');
}

} // namespace

class TestBoundedJson : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parse_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<JsonParseError>("error");
        const auto bytes = [](const std::string& text) { return QByteArray::fromStdString(text); };
        const std::size_t bound = platform::max_json_depth;
        QTest::newRow("object") << QByteArray("{\"b\": 1, \"a\": [true, null, \"x\"]}")
                                << JsonParseError::None;
        QTest::newRow("scalar") << QByteArray("42") << JsonParseError::None;
        QTest::newRow("arrays at the bound") << bytes(nested_arrays(bound)) << JsonParseError::None;
        QTest::newRow("objects at the bound") << bytes(nested_objects(bound)) << JsonParseError::None;
        QTest::newRow("arrays one past the bound")
            << bytes(nested_arrays(bound + 1)) << JsonParseError::TooDeep;
        QTest::newRow("objects one past the bound")
            << bytes(nested_objects(bound + 1)) << JsonParseError::TooDeep;
        QTest::newRow("arrays 200,000 deep") << bytes(nested_arrays(200000)) << JsonParseError::TooDeep;
        // The text is also incomplete, but the bound is passed long before its end, so the depth
        // is what gets reported.
        QTest::newRow("deep and unclosed") << bytes(std::string(200000, '[')) << JsonParseError::TooDeep;
        QTest::newRow("empty") << QByteArray() << JsonParseError::NotJson;
        QTest::newRow("truncated") << QByteArray("{\"a\": ") << JsonParseError::NotJson;
        QTest::newRow("trailing text") << QByteArray("{} x") << JsonParseError::NotJson;
        // The counterpart of the deep case: two levels stay within the bound, so the missing
        // bracket is the error.
        QTest::newRow("shallow but unclosed") << QByteArray("[[1]") << JsonParseError::NotJson;
    }
    void parse() {
        QFETCH(QByteArray, text);
        QFETCH(JsonParseError, error);
        const std::string_view view(text.constData(), std::size_t(text.size()));
        for (const bool ordered : {false, true}) {
            // Starts as an error so that a parser which succeeds without writing `None` fails the
            // comparison.
            JsonParseError got = JsonParseError::NotJson;
            const bool discarded = ordered ? platform::parse_ordered_json_bounded(view, &got).is_discarded()
                                           : platform::parse_json_bounded(view, &got).is_discarded();
            QCOMPARE(got, error);
            QCOMPARE(discarded, error != JsonParseError::None);
        }
        // Limited to accepted texts, because nlohmann's parser throws on malformed ones.
        if (error == JsonParseError::None) // the same value nlohmann's own parser gives
            QVERIFY(platform::parse_json_bounded(view) == nlohmann::json::parse(view));
    }

    void member_order_is_kept() {
        // A plain `nlohmann::json` sorts its keys and would print a, m, z.
        const auto value = platform::parse_ordered_json_bounded("{\"z\": 1, \"a\": 2, \"m\": 3}");
        QCOMPARE(QByteArray::fromStdString(value.dump()), QByteArray("{\"z\":1,\"a\":2,\"m\":3}"));
    }

    void a_smaller_bound_can_be_asked_for() {
        JsonParseError error = JsonParseError::None;
        // The text has two nested objects and the scalar does not count, so a bound of 1 rejects
        // it and a bound of 2 accepts it.
        QVERIFY(platform::parse_json_bounded("{\"a\": {\"b\": 1}}", &error, 1).is_discarded());
        QCOMPARE(error, JsonParseError::TooDeep);
        QVERIFY(!platform::parse_json_bounded("{\"a\": {\"b\": 1}}", &error, 2).is_discarded());
    }

    void excerpts_are_cut_between_characters_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("max_bytes");
        QTest::addColumn<QByteArray>("excerpt");
        QTest::newRow("short enough") << QByteArray("abc") << 3 << QByteArray("abc");
        // The limit applies to the kept text alone; the dots come on top, so 4 allowed bytes give
        // 7.
        QTest::newRow("ascii cut") << QByteArray("abcdef") << 4 << QByteArray("abcd...");
        // "あい" is two characters of three bytes each.
        QTest::newRow("inside a character") << QByteArray("あい") << 4 << QByteArray("あ...");
        QTest::newRow("at a character's end") << QByteArray("あい") << 3 << QByteArray("あ...");
        // Two bytes cannot hold the first three-byte character, so nothing but the dots remains.
        QTest::newRow("before the first character ends") << QByteArray("あい") << 2 << QByteArray("...");
    }
    void excerpts_are_cut_between_characters() {
        QFETCH(QByteArray, text);
        QFETCH(int, max_bytes);
        QFETCH(QByteArray, excerpt);
        QCOMPARE(
            QByteArray::fromStdString(platform::text_excerpt(text.toStdString(), std::size_t(max_bytes))),
            excerpt);
    }

    void json_excerpts_are_short() {
        const nlohmann::json value = {{"text", std::string(1 << 20, 'a')}};
        const std::string excerpt = platform::json_excerpt(value);
        // 300 bytes of the value's text and the three dots, however large the value is.
        QCOMPARE(excerpt.size(), std::size_t(303));
        QVERIFY(excerpt.starts_with("{\"text\":\"aaa"));
    }
};

QTEST_APPLESS_MAIN(TestBoundedJson)
#include "tst_bounded_json.moc"
