/*
 * Pins down the text work around a model run without a server: the prompts that go out, how a
 * reply loses its reasoning and becomes numbered rows, how a field gets its exact number of words,
 * and how the stored counts are read or refused. The table-like cases pair a data function with a
 * test of the same name, and each case calls the function under test afresh, so cases share no
 * state and their order does not matter. Expected texts are written out in full, so a changed
 * prompt or message has to be changed here as well.
 */
#include "support/settings_fixture.h"

#include "ai/reasoning_block.h"
#include "content/article_generator.h"
#include "content/keyword_table_generator.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// No tags are required and the topic is the filler, so a short row shows where each word comes
// from: "2,山,高尾,登山" becomes 国内 山, 高尾・旅・旅 and 登山 旅, with 国内 from the rules and 旅 as padding.
RowRules travel_rules() {
    RowRules rules;
    rules.start_id = QStringLiteral("1");
    rules.topic = QStringLiteral("旅");
    rules.required_categories = QStringLiteral("国内");
    rules.required_tags = QString();
    rules.categories_per_row = 2;
    rules.keywords_per_row = 3;
    rules.tags_per_row = 2;
    return rules;
}

QStringList shown(const QList<KeywordRow>& rows) {
    QStringList lines;
    for (const KeywordRow& row : rows)
        lines << QStringList{row.id, row.category, row.keyword, row.tags}.join(u'|');
    return lines;
}

} // namespace

class TestKeywordRows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void the_prompt_for_an_append_run_at_13() {
        const CsvRunInputs inputs{QStringLiteral("猫の飼い方"), QStringLiteral("ペット, 猫"),
                                  QStringLiteral("初心者, 猫"), TableMode::append};
        GenerationCounts counts;
        // The count is kept twice: as text for the prompt, which may have more digits than an
        // integer holds, and as the number in row_limit.
        counts.row_count = QStringLiteral("5");
        counts.row_limit = 5;
        counts.categories_per_row = 2;
        counts.keywords_per_row = 5;
        counts.tags_per_row = 3;
        // The start ID stands in two places and so do the topic, the categories and the tags. The
        // example line is fixed and does not follow the counts: it has three keywords and two tags
        // where the rules ask for 5 and 3.
        const QString expected = QStringLiteral(
            "Task: Generate exactly 5 lines of CSV data in Japanese.\n"
            "Topic: 猫の飼い方\n"
            "Mandatory Categories: ペット, 猫\n"
            "Mandatory Tags: 初心者, 猫\n"
            "Start ID: 13\n"
            "\n"
            "### CSV STRUCTURE RULES ###\n"
            "1. ID: Serial number starting from 13.\n"
            "2. Category: Exactly 2 words. Always include 'ペット, 猫'.\n"
            "3. Keyword: Exactly 5 words related to 猫の飼い方, separated by '・'.\n"
            "4. Tags: Exactly 3 words. Always include '初心者, 猫'.\n"
            "\n"
            "### FORMAT EXAMPLE ###\n"
            "101,カテゴリ1 カテゴリ2,キーワード1・キーワード2・キーワード3,タグ1 タグ2\n"
            "\n"
            "### CONSTRAINT ###\n"
            "Return ONLY raw CSV lines. No introductory text, no markdown. Answer in Japanese.");
        QCOMPARE(csv_user_prompt(inputs, counts, QStringLiteral("13")), expected);
        QCOMPARE(csv_system_message(),
                 QStringLiteral("あなたは正確なCSV生成器です。ユーザーが指定した必須キーワード（カテゴリ・タ"
                                "グ）を必ず各行の先頭に含めてください。"));
    }

    void a_topic_of_several_lines_keeps_its_line_breaks() {
        const CsvRunInputs inputs{QStringLiteral("海\n山"), QStringLiteral("c"), QStringLiteral("t"),
                                  TableMode::overwrite};
        GenerationCounts counts{QStringLiteral("2"), 2, 1, 1, 1};
        const QStringList lines = csv_user_prompt(inputs, counts, QStringLiteral("1")).split(u'\n');
        // A one-line topic gives 17 lines. The topic is used twice, in its own line and in the
        // keyword rule, and each use adds one break: 17 + 2 = 19.
        QCOMPARE(lines.size(), 19);
        QCOMPARE(lines[1], QStringLiteral("Topic: 海"));
        QCOMPARE(lines[2], QStringLiteral("山"));
    }

    void reply_shapes_to_rows_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("rows");
        const QString row1 = QStringLiteral("1|国内 温泉|箱根・草津・別府|癒し 休日");
        const QString row2 = QStringLiteral("2|国内 山|高尾・旅・旅|登山 旅");
        QTest::newRow("bare lines") << QStringLiteral("1,温泉,箱根・草津・別府,癒し 休日\n2,山,高尾,登山")
                                    << QStringList{row1, row2};
        QTest::newRow("code fence") << QStringLiteral(
                                           "```csv\n1,温泉,箱根・草津・別府,癒し 休日\n2,山,高尾,登山\n```")
                                    << QStringList{row1, row2};
        QTest::newRow("header in upper case")
            << QStringLiteral("ID,CATEGORY,KEYWORD,TAGS\n1,温泉,箱根・草津・別府,癒し 休日")
            << QStringList{row1};
        QTest::newRow("header in mixed case")
            << QStringLiteral("Id,Category,Keyword,Tags\n1,温泉,箱根・草津・別府,癒し 休日")
            << QStringList{row1};
        // A line with "id," in it goes the way of a header in whatever letter case, and "Android,"
        // ends in just that. The line after it then gets ID 1, since dropped lines use up no
        // number.
        QTest::newRow("a word ending in id before a comma")
            << QStringLiteral("1,Android,アプリ,スマホ\n1,温泉,箱根・草津・別府,癒し 休日")
            << QStringList{row1};
        // Three pieces are the least a row needs; with two the line is dropped, with three the
        // missing tags are filled from the topic.
        QTest::newRow("two pieces") << QStringLiteral("1,温泉\n1,温泉,箱根・草津・別府,癒し 休日")
                                    << QStringList{row1};
        QTest::newRow("three pieces: no tags")
            << QStringLiteral("1,温泉,箱根・草津・別府")
            << QStringList{QStringLiteral("1|国内 温泉|箱根・草津・別府|旅 旅")};
        // The fourth piece and all after it are tags, here 癒し, 休日 and 家族, and the limit of two
        // drops the last.
        QTest::newRow("six pieces: tags from the fourth on")
            << QStringLiteral("1,温泉,箱根,癒し,休日,家族")
            << QStringList{QStringLiteral("1|国内 温泉|箱根・旅・旅|癒し 休日")};
        // Quotes do not protect a comma. The line splits into 1, 温泉, 宿, 箱根 and 癒し, so 宿 moves into
        // the keywords and 箱根 becomes the first tag.
        QTest::newRow("quotes and a comma inside a field")
            << QStringLiteral("1,\"温泉, 宿\",箱根,\"癒し\"")
            << QStringList{QStringLiteral("1|国内 温泉|宿・旅・旅|箱根 癒し")};
        QTest::newRow("backquotes anywhere")
            << QStringLiteral("`1,温泉,箱根・草津・別府,癒し 休日`") << QStringList{row1};
        QTest::newRow("the model's own IDs are ignored")
            << QStringLiteral("101,温泉,箱根・草津・別府,癒し 休日\nabc,山,高尾,登山")
            << QStringList{row1, row2};
        QTest::newRow("CR LF line ends")
            << QStringLiteral("1,温泉,箱根・草津・別府,癒し 休日\r\n2,山,高尾,登山\r\n")
            << QStringList{row1, row2};
        // The line "はい, どうぞ" has a comma but only two pieces, so it is dropped like the lines
        // without one.
        QTest::newRow("blank lines and prose around")
            << QStringLiteral(
                   "以下がCSVです。\n\n1,温泉,箱根・草津・別府,癒し 休日\n\nはい, どうぞ\nよろしく。")
            << QStringList{row1};
        QTest::newRow("empty") << QString() << QStringList{};
        QTest::newRow("only prose") << QStringLiteral(
                                           "申し訳ありませんが、作成できません。\n別の話題にしてください。")
                                    << QStringList{};
        // Empty pieces still count as pieces, so this line makes a row: the required category
        // first, then the topic in every place left.
        QTest::newRow("empty pieces padded")
            << QStringLiteral("1,,,") << QStringList{QStringLiteral("1|国内 旅|旅・旅・旅|旅 旅")};
    }
    void reply_shapes_to_rows() {
        QFETCH(QString, reply);
        QFETCH(QStringList, rows);
        const ReplyRows result = reply_to_rows(reply, travel_rules(), 100);
        QCOMPARE(shown(result.rows), rows);
        QCOMPARE(result.any_usable, !rows.isEmpty());
    }

    void rows_start_at_the_start_id_and_stop_at_the_count() {
        QString reply;
        for (int i = 0; i < 10000; ++i)
            reply += QStringLiteral("%1,温泉,箱根,癒し\n").arg(i);
        RowRules rules = travel_rules();
        rules.start_id = QStringLiteral("99");
        // From 99, five rows end at 99 + 5 - 1 = 103, and all 10000 at 99 + 9999 = 10098.
        const ReplyRows five = reply_to_rows(reply, rules, 5);
        QCOMPARE(five.rows.size(), 5);
        QCOMPARE(five.rows.first().id, QStringLiteral("99"));
        QCOMPARE(five.rows.last().id, QStringLiteral("103"));
        const ReplyRows all = reply_to_rows(reply, rules, std::numeric_limits<qsizetype>::max());
        QCOMPARE(all.rows.size(), 10000);
        QCOMPARE(all.rows.last().id, QStringLiteral("10098"));
        // A count of 0 builds nothing but still tells that the reply was usable.
        const ReplyRows none = reply_to_rows(reply, rules, 0);
        QVERIFY(none.rows.isEmpty());
        QVERIFY(none.any_usable);
    }

    void clean_field_cases_data() {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("required");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("topic");
        QTest::addColumn<QString>("result");
        const QString sp = QStringLiteral(" ");
        const QString dot = QStringLiteral("・");
        QTest::newRow("required first, then generated")
            << QStringLiteral("sky sun moon") << QStringLiteral("sea,sky") << 3 << sp << QStringLiteral("T")
            << QStringLiteral("sea sky sun");
        // Padding is exempt from the rule against duplicates: two words and a limit of 5 take the
        // topic three times.
        QTest::newRow("short keyword field padded with the topic")
            << QStringLiteral("a・b") << QString() << 5 << dot << QStringLiteral("旅行")
            << QStringLiteral("a・b・旅行・旅行・旅行");
        QTest::newRow("required beyond the limit dropped")
            << QStringLiteral("g1") << QStringLiteral("t1, t2, t3, t4") << 3 << sp << QStringLiteral("T")
            << QStringLiteral("t1 t2 t3");
        QTest::newRow("duplicates dropped") << QStringLiteral("a a b") << QStringLiteral("a") << 3 << sp
                                            << QStringLiteral("T") << QStringLiteral("a b T");
        // The ideographic and the plain comma, the middle dot and both kinds of space divide the
        // words, and the double space adds no empty word: six words for a limit of 6, so the topic
        // is not needed.
        QTest::newRow("every separator of the required text")
            << QString() << QStringLiteral("海、山・川,空　森  湖") << 6 << sp << QStringLiteral("T")
            << QStringLiteral("海 山 川 空 森 湖");
        QTest::newRow("ideographic space in the generated text")
            << QStringLiteral("a\u3000b\tc") << QString() << 3 << sp << QStringLiteral("T")
            << QStringLiteral("a b c");
        QTest::newRow("nothing at all")
            << QString() << QString() << 2 << sp << QStringLiteral("T") << QStringLiteral("T T");
        // A limit of 0 or less wins over the required words as well and gives an empty field.
        QTest::newRow("limit 0") << QStringLiteral("a") << QStringLiteral("b") << 0 << sp
                                 << QStringLiteral("T") << QString();
        QTest::newRow("limit below 0")
            << QStringLiteral("a") << QStringLiteral("b") << -2 << sp << QStringLiteral("T") << QString();
        // The topic goes in as it stands. Its comma, space and line break do not divide it, so it
        // counts as one word each time.
        QTest::newRow("topic with a comma and a line break")
            << QString() << QString() << 2 << dot << QStringLiteral("海, 山\n川")
            << QStringLiteral("海, 山\n川・海, 山\n川");
        QTest::newRow("comparison is exact") << QStringLiteral("Sea sea") << QStringLiteral("sea") << 3 << sp
                                             << QStringLiteral("T") << QStringLiteral("sea Sea T");
    }
    void clean_field_cases() {
        QFETCH(QString, raw);
        QFETCH(QString, required);
        QFETCH(int, limit);
        QFETCH(QString, separator);
        QFETCH(QString, topic);
        QFETCH(QString, result);
        QCOMPARE(clean_field(raw, required, limit, separator, topic), result);
    }

    void reasoning_blocks_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("answer");
        QTest::newRow("none") << QStringLiteral("1,a,b,c\n2,d,e,f") << QStringLiteral("1,a,b,c\n2,d,e,f");
        QTest::newRow("leading block")
            << QStringLiteral("<think>\nまず考える。\n1,x,y,z\n</think>\n\n1,a,b,c")
            << QStringLiteral("1,a,b,c");
        QTest::newRow("white space before the block")
            << QStringLiteral("\n  <think>x</think>answer\n") << QStringLiteral("answer\n");
        // Without an opening tag, the text before the closing one goes only when that tag has a
        // line to itself, more than one line without markup stands before it and an answer
        // follows. The four cases after the CR LF one break one condition each.
        QTest::newRow("lone closing tag")
            << QStringLiteral("考え中...\n1,x,y,z\n</think>\n\n<h1>題</h1>\n本文")
            << QStringLiteral("<h1>題</h1>\n本文");
        QTest::newRow("lone closing tag, CR LF")
            << QStringLiteral("考え中...\r\nもう少し\r\n</think>\r\n\r\n答え") << QStringLiteral("答え");
        // A lone closing tag that may belong to the answer stays where it is, with all before it.
        QTest::newRow("lone closing tag after markup") << QStringLiteral("<h1>題</h1>\n本文\n</think>\n続き")
                                                       << QStringLiteral("<h1>題</h1>\n本文\n</think>\n続き");
        QTest::newRow("lone closing tag after one line, maybe a title")
            << QStringLiteral("題名\n</think>\n本文") << QStringLiteral("題名\n</think>\n本文");
        QTest::newRow("closing tag inside a line") << QStringLiteral("考え\nまだ考える</think>\n答え")
                                                   << QStringLiteral("考え\nまだ考える</think>\n答え");
        QTest::newRow("closing tag with no answer after it")
            << QStringLiteral("考え\nさらに\n</think>\n") << QStringLiteral("考え\nさらに\n</think>\n");
        QTest::newRow("never closed") << QStringLiteral("<think>まだ考えている") << QString();
        QTest::newRow("block later in the text") << QStringLiteral("answer <think>x</think> more")
                                                 << QStringLiteral("answer <think>x</think> more");
        QTest::newRow("only the leading block goes")
            << QStringLiteral("<think>a</think>x<think>b</think>y") << QStringLiteral("x<think>b</think>y");
        QTest::newRow("other letter case is text")
            << QStringLiteral("<THINK>a</THINK>b") << QStringLiteral("<THINK>a</THINK>b");
        QTest::newRow("only a block") << QStringLiteral("<think>a</think>\n") << QString();
        QTest::newRow("empty") << QString() << QString();
    }
    void reasoning_blocks() {
        QFETCH(QString, reply);
        QFETCH(QString, answer);
        QCOMPARE(strip_reasoning_block(reply), answer);
    }

    void the_log_says_how_much_reasoning_went() {
        QStringList lines;
        const LogFn log = [&lines](const QString& line) { lines.append(line); };
        // Characters, not UTF-16 units: the emoji is one.
        QCOMPARE(without_reasoning(QStringLiteral("<think>😀</think>答え"), log), QStringLiteral("答え"));
        // Nothing is removed here, so nothing is logged. The one line expected below is from the
        // first call: 7 characters of opening tag + 1 + 8 of closing tag = 16, where UTF-16 units
        // would make 17.
        QCOMPARE(without_reasoning(QStringLiteral("答え</think>"), log), QStringLiteral("答え</think>"));
        QCOMPARE(lines, QStringList{QStringLiteral(
                            "⚠️ 応答の先頭から推論部分を16文字取り除きました。")});
    }

    void counts_from_the_settings_data() {
        QTest::addColumn<QStringList>("stored"); // GEN_COUNT, CAT_, KW_, TAG_NUM_PER_LINE
        QTest::addColumn<QString>("row_count");  // empty when refused
        QTest::addColumn<QList<int>>("per_row");
        QTest::addColumn<QString>("error");
        const QList<int> none;
        QTest::newRow("defaults") << QStringList{u"5"_s, u"2"_s, u"5"_s, u"3"_s} << u"5"_s
                                  << QList<int>{2, 5, 3} << QString();
        // The stored text is brought to a plain form, here 10, and the next case loses its blanks
        // and leading zeros: " 007 " becomes 7.
        QTest::newRow("full-width digits") << QStringList{u"１０"_s, u"３"_s, u"５"_s, u"２"_s} << u"10"_s
                                           << QList<int>{3, 5, 2} << QString();
        QTest::newRow("leading zeros and blanks")
            << QStringList{u" 007 "_s, u"02"_s, u"1"_s, u"0"_s} << u"7"_s << QList<int>{2, 1, 0} << QString();
        // The reading has its own bounds: 0 is a valid row count, and 100 is the highest per-row
        // number, one below the 101 refused further down.
        QTest::newRow("outside the spin box range")
            << QStringList{u"0"_s, u"7"_s, u"100"_s, u"9"_s} << u"0"_s << QList<int>{7, 100, 9} << QString();
        // No 64-bit integer holds this count, yet it is accepted and its text kept whole, so the
        // prompt can still name it.
        QTest::newRow("a count too long for any integer")
            << QStringList{u"99999999999999999999999"_s, u"1"_s, u"1"_s, u"1"_s}
            << u"99999999999999999999999"_s << QList<int>{1, 1, 1} << QString();
        QTest::newRow("text") << QStringList{u"abc"_s, u"2"_s, u"5"_s, u"3"_s} << QString() << none
                              << u"「生成する行数」は整数で入力してください: abc"_s;
        QTest::newRow("decimal fraction") << QStringList{u"2.5"_s, u"2"_s, u"5"_s, u"3"_s} << QString()
                                          << none << u"「生成する行数」は整数で入力してください: 2.5"_s;
        QTest::newRow("empty") << QStringList{QString(), u"2"_s, u"5"_s, u"3"_s} << QString() << none
                               << u"「生成する行数」は整数で入力してください: "_s;
        QTest::newRow("negative count") << QStringList{u"-1"_s, u"2"_s, u"5"_s, u"3"_s} << QString() << none
                                        << u"「生成する行数」は0以上の数を入力してください: -1"_s;
        QTest::newRow("negative per-row number")
            << QStringList{u"5"_s, u"-2"_s, u"5"_s, u"3"_s} << QString() << none
            << u"「1行あたりのカテゴリ数」は0以上の数を入力してください: -2"_s;
        QTest::newRow("per-row number too large")
            << QStringList{u"5"_s, u"2"_s, u"101"_s, u"3"_s} << QString() << none
            << u"「1行あたりのキーワード数」は100以下の数を入力してください: 101"_s;
        // Too large for a 32-bit int as well, yet refused for the limit of 100 and quoted as
        // typed, so it must not be narrowed before the check.
        QTest::newRow("per-row number far too large")
            << QStringList{u"5"_s, u"2"_s, u"5"_s, u"1000000000000"_s} << QString() << none
            << u"「1行あたりのタグ数」は100以下の数を入力してください: 1000000000000"_s;
    }
    void counts_from_the_settings() {
        QFETCH(QStringList, stored);
        QFETCH(QString, row_count);
        QFETCH(QList<int>, per_row);
        QFETCH(QString, error);
        SettingsFixture f;
        const char* keys[] = {"GEN_COUNT", "CAT_NUM_PER_LINE", "KW_NUM_PER_LINE", "TAG_NUM_PER_LINE"};
        for (int i = 0; i < 4; ++i)
            f.store.set(keys[i], stored[i].toStdString());
        const GenerationCountsResult result = read_generation_counts(f.store);
        // An empty row_count marks a case that has to be refused. Its error is compared and the
        // test ends there, since there are no counts to look at.
        if (row_count.isEmpty()) {
            QVERIFY(!result.counts);
            QCOMPARE(result.error, error);
            return;
        }
        QVERIFY(result.counts);
        QCOMPARE(result.counts->row_count, row_count);
        QCOMPARE((QList<int>{result.counts->categories_per_row, result.counts->keywords_per_row,
                             result.counts->tags_per_row}),
                 per_row);
        QVERIFY(result.counts->row_limit >= 0);
        // Fewer than 18 digits fit into 64 bits, so the conversion is exact; for a longer count
        // only a row_limit of 0 or more is asked for.
        if (row_count.size() < 18)
            QCOMPARE(result.counts->row_limit, row_count.toLongLong());
    }

    void article_prompt_gives_na_for_absent_columns() {
        RowMapping row;
        row.insert(QStringLiteral("id"), QStringLiteral("3"));
        // A column that is there but empty stays empty in the prompt; N/A stands only for one the
        // row lacks, as tags here.
        row.insert(QStringLiteral("category"), QString());
        row.insert(QStringLiteral("keyword"), QStringLiteral("箱根・温泉"));
        QCOMPARE(article_prompt(QStringLiteral("記事を書いて\n丁寧に"), row),
                 QStringLiteral(
                     "記事を書いて\n丁寧に\n\n### Data ###\nCategory: \nKeywords: 箱根・温泉\nTags: N/A"));
    }
};

// These cases need no window system, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestKeywordRows)
#include "tst_keyword_rows.moc"
