/*
 * Checks the plain text that html_text makes of HTML, the calls walk_html makes to its callbacks,
 * and the refusal both give for markup that costs too much to parse. Qt Test feeds a slot from the
 * one with the same name ending in _data, running it once per row, while the other slots run once.
 * The slots share no members, so their order does not matter.
 */
#include "core/html_reading.h"

#include <QStringList>
#include <QTest>

using namespace Qt::StringLiterals;

class TestHtmlReading : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void text_as_a_reader_sees_it_data() {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain text") << u"ただの文"_s << u"ただの文"_s;
        QTest::newRow("bare signs") << u"5 < 10 で 20 > 3"_s << u"5 < 10 で 20 > 3"_s;
        // HTML starts a tag only when the character right after the sign can open one; a space
        // cannot, so the sign is text.
        QTest::newRow("a space after the sign is no tag") << u"< b>x"_s << u"< b>x"_s;
        QTest::newRow("entities") << u"A &amp; B &lt;C&gt; &#x1F600;"_s << u"A & B <C> 😀"_s;
        QTest::newRow("inline markup") << u"本文の<b>要約</b>です"_s << u"本文の要約です"_s;
        QTest::newRow("blocks on lines of their own")
            << u"<h2>見出し</h2><p>一</p><ul><li>二</li><li>三</li></ul>"_s << u"見出し\n一\n二\n三"_s;
        QTest::newRow("line breaks") << u"一<br>二<br/>三"_s << u"一\n二\n三"_s;
        // Script content is raw text up to its end tag, so the <p> inside the string literal must
        // not become a block.
        QTest::newRow("scripts and styles hold no text")
            << u"<script>var a = '<p>x</p>';</script><style>p{}</style>残る"_s << u"残る"_s;
        QTest::newRow("a script never closed") << u"前<script>while(1){}"_s << u"前"_s;
        QTest::newRow("comments") << u"a<!-- b -->c"_s << u"ac"_s;
        QTest::newRow("a tag left open at the end") << u"a<img src=\"/x.png\""_s << u"a"_s;
        QTest::newRow("unknown elements keep their text") << u"<custom-tag>x</custom-tag>"_s << u"x"_s;
        QTest::newRow("nothing") << QString() << QString();
    }
    void text_as_a_reader_sees_it() {
        QFETCH(QString, html);
        QFETCH(QString, text);
        // A refusal becomes the text (refused), so it cannot pass for the empty text that the last
        // row expects.
        QCOMPARE(html_text(html).value_or(u"(refused)"_s), text);
    }

    // The walk reports elements with their names, depth and decoded attributes, in document order.
    void the_walk_follows_the_document() {
        QStringList seen;
        HtmlWalk walk;
        // Returning false skips the element's content and its leave call: the expected list holds
        // 1<script -> but neither 'c' nor 1</script>.
        walk.enter = [&](const HtmlElement& element, int depth) {
            seen << u"%1<%2 %3>"_s.arg(depth).arg(element.name(), element.attribute("href").value_or(u"-"_s));
            return element.name() != u"script"_s;
        };
        walk.leave = [&](const HtmlElement& element, int depth) {
            seen << u"%1</%2>"_s.arg(depth).arg(element.name());
        };
        walk.text = [&](QStringView text, int depth) { seen << u"%1'%2'"_s.arg(depth).arg(text); };
        // Names arrive in lower case, and the unclosed p is still left at depth 0, after
        // everything inside it.
        QCOMPARE(walk_html(u"<P>a<A HREF=\"x?a=1&amp;b=2\">b</a><script>c</script>"_s, walk), HtmlRead::read);
        QCOMPARE(seen, (QStringList{u"0<p ->"_s, u"1'a'"_s, u"1<a x?a=1&b=2>"_s, u"2'b'"_s, u"1</a>"_s,
                                    u"1<script ->"_s, u"0</p>"_s}));
    }

    // Markup whose tree would take the parser seconds or gigabytes to build is given up on.
    void markup_too_complex_to_read_is_refused_data() {
        QTest::addColumn<QString>("html");
        // Each level of nesting makes every later tag cost more: time grows with its square.
        QTest::newRow("unclosed elements nested 100,000 deep") << u"<div>"_s.repeated(100000);
        // Formatting elements a paragraph closes are opened again in every later paragraph.
        QString reopened;
        // The classes differ because the parser drops surplus identical formatting elements. With
        // 2,000 of them open, 20,000 paragraphs would need about 40 million elements.
        for (int i = 0; i < 2000; ++i)
            reopened += u"<b class=\"c%1\">"_s.arg(i);
        QTest::newRow("formatting reopened in 20,000 paragraphs")
            << u"<p>"_s + reopened + u"</p>"_s + u"<p>x</p>"_s.repeated(20000);
    }
    void markup_too_complex_to_read_is_refused() {
        QFETCH(QString, html);
        QCOMPARE(walk_html(html, {}), HtmlRead::too_complex);
        QVERIFY(!html_text(html));
    }

    // A large article of ordinary markup is read whole.
    void a_large_ordinary_article_is_read() {
        const QString paragraph =
            u"<h2>見出し</h2><p>本文の<strong>段落</strong>と<a href=\"https://x.example/\">リンク</a>。</p>\n"_s;
        const std::optional<QString> text = html_text(paragraph.repeated(5000));
        QVERIFY(text);
        // The word occurs once per copy, so 5,000 hits show that no copy was dropped.
        QCOMPARE(text->count(u"段落"_s), 5000);
    }
};

QTEST_APPLESS_MAIN(TestHtmlReading)
#include "tst_html_reading.moc"
