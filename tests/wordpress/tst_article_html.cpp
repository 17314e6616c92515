/*
 * Checks the HTML that article_preview_html makes from a title and a body, comparing the whole
 * result so that anything extra or lost shows. Most cases are rows of a table: a body as written
 * and the markup expected after the heading. The other tests cover the title, which is escaped as
 * plain text, and a body so deeply nested that no preview is given.
 */
#include "wordpress/article_html.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Qt Test runs the private slots as tests; the one ending in _data fills the table for the slot of
// the same name, which then runs once for each row.
class TestArticleHtml : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void body_as_the_site_shows_it_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("shown"); // after the title's heading and a line feed
        QTest::newRow("text in paragraphs")
            << u"一行目\n二行目\n\n次の段落"_s << u"<p>一行目<br>\n二行目</p>\n<p>次の段落</p>"_s;
        QTest::newRow("CR LF line ends") << u"一\r\n\r\n二"_s << u"<p>一</p>\n<p>二</p>"_s;
        // The blank line before the list comes out as a single line feed, the same separator as
        // between the other blocks.
        QTest::newRow("blocks as written")
            << u"<h2>見出し</h2>\n<p>本文 <strong>太字</strong> <em>斜体</em></p>\n\n<ul><li>一</li><li>二</li></ul>"_s
            << u"<h2>見出し</h2>\n<p>本文 <strong>太字</strong> <em>斜体</em></p>\n<ul><li>一</li><li>二</li></ul>"_s;
        // The bare & in the address is written as &amp; on the way out, while target and onclick
        // are dropped.
        QTest::newRow("a link keeps its address only")
            << u"<p><a href=\"https://x.example/?a=1&b=2\" target=\"_blank\" onclick=\"go()\">リンク</a></p>"_s
            << u"<p><a href=\"https://x.example/?a=1&amp;b=2\">リンク</a></p>"_s;
        QTest::newRow("attributes go")
            << u"<p style=\"background:url(http://x.example/b.png)\" class=\"c\">t</p>"_s << u"<p>t</p>"_s;
        QTest::newRow("tags in capitals") << u"<P>x<BR>y</P>"_s << u"<p>x<br>y</p>"_s;
        QTest::newRow("scripts with their code")
            << u"<p>a</p><script src=\"http://x.example/a.js\"></script><script>document.write('x')</script><p>b</p>"_s
            << u"<p>a</p>\n<p>b</p>"_s;
        // What stands between the tags of these elements goes with them, so the word "frame" is
        // not shown.
        QTest::newRow("styles, frames, objects, forms")
            << u"<style>p{color:red}</style><p>a</p><iframe src=\"http://x.example/\">frame</iframe>"
               "<object data=\"x.swf\"><param name=\"a\"></object><form><input value=\"v\"></form><p>b</p>"_s
            << u"<p>a</p>\n<p>b</p>"_s;
        QTest::newRow("linked style sheets and meta")
            << u"<link rel=\"stylesheet\" href=\"http://x.example/s.css\"><meta http-equiv=\"refresh\" content=\"0\"><p>a</p>"_s
            << u"<p>a</p>"_s;
        // An image without alternative text, like the second one, leaves the picture sign alone.
        QTest::newRow("images become their alternative text")
            << u"<p><img src=\"http://x.example/cat.png\" alt=\"猫\"> と <img src='data:image/png;base64,AA'></p>"_s
            << u"<p>［🖼 猫］ と ［🖼］</p>"_s;
        QTest::newRow("comments") << u"<p>a<!-- <img src=\"http://x.example/\"> --></p>"_s << u"<p>a</p>"_s;
        QTest::newRow("unknown tags keep their text")
            << u"<p><custom-tag>x</custom-tag></p>"_s << u"<p>x</p>"_s;
        QTest::newRow("a script never closed takes the rest")
            << u"<p>a</p><script>while(1){}"_s << u"<p>a</p>"_s;
        // Text stays text: signs are escaped, and a tag a browser would not read is no tag.
        QTest::newRow("a lone less-than sign") << u"1 < 2"_s << u"<p>1 &lt; 2</p>"_s;
        QTest::newRow("signs in Japanese text")
            << u"1000円 < 予算 なら、5 > 3 です。"_s << u"<p>1000円 &lt; 予算 なら、5 &gt; 3 です。</p>"_s;
        // With the space no tag begins, so the whole piece becomes a paragraph of text and even
        // its quotes are escaped.
        QTest::newRow("a space after the less-than sign")
            << u"< img src=\"/etc/passwd\">"_s << u"<p>&lt; img src=&quot;/etc/passwd&quot;&gt;</p>"_s;
        QTest::newRow("an image left open at the end") << u"<p>a<img src=\"/x.png\""_s << u"<p>a</p>"_s;
        // The > inside the quotes does not end the outer tag, and the inner one is escaped, so it
        // cannot turn into an image.
        QTest::newRow("markup in alternative text")
            << u"<img alt=\"<img src=/x.png>\">"_s << u"<p>［🖼 &lt;img src=/x.png&gt;］</p>"_s;
        // &lt;i&gt; must still be escaped in the result; written out decoded, it would become an
        // italic tag.
        QTest::newRow("entities") << u"<p>A &amp; B &lt;i&gt;</p>"_s << u"<p>A &amp; B &lt;i&gt;</p>"_s;
        // Unclosed and nested elements are closed where a browser closes them, to a bounded depth.
        QTest::newRow("unclosed elements")
            << u"<ul><li>一<li>二</ul><p>段落<strong>太字"_s
            << u"<ul><li>一</li><li>二</li></ul>\n<p>段落<strong>太字</strong></p>"_s;
        // Two tables are kept and the third leaves only its text: a break after B, then C and D
        // each with a space after it, then a break.
        QTest::newRow("a third table inside two keeps its text")
            << u"<table><tr><td>A<table><tr><td>B<table><tr><td>C</td><td>D</td></tr></table>"_s
            << u"<table><tbody><tr><td>A<table><tbody><tr><td>B<br>C D "
               u"<br></td></tr></tbody></table></td></tr>"
               "</tbody></table>"_s;
        // The count runs across tables. The first 500 cells stay, the 501st leaves its text bare
        // in its row, and the second table, begun past the limit, leaves only its text in a
        // paragraph.
        QTest::newRow("cells past the 500th keep their text")
            << u"<table>"_s + u"<tr><td>a</td></tr>"_s.repeated(501) + u"</table><table><tr><td>b</table>"_s
            << u"<table><tbody>"_s + u"<tr><td>a</td></tr>"_s.repeated(500) +
                   u"<tr>a </tr></tbody></table>\n<p><br>b <br></p>"_s;
        // Left-out blocks end with a space, so their words stay apart.
        QTest::newRow("deep nesting keeps its text")
            << u"<div>"_s.repeated(40) + u"x"_s
            << u"<div>"_s.repeated(16) + u"x"_s + u" "_s.repeated(24) + u"</div>"_s.repeated(16);
    }
    void body_as_the_site_shows_it() {
        QFETCH(QString, body);
        QFETCH(QString, shown);
        // A refusal is an empty optional; the text put in its place makes such a row fail with a
        // readable difference.
        QCOMPARE(article_preview_html(u"題"_s, body).value_or(u"(refused)"_s), u"<h1>題</h1>\n"_s + shown);
    }

    void the_title_is_text() {
        QCOMPARE(article_preview_html(u"A & <b>B</b>"_s, {}).value_or(u"(refused)"_s),
                 u"<h1>A &amp; &lt;b&gt;B&lt;/b&gt;</h1>\n"_s);
    }

    // Markup that would take the parser seconds is given up on, not waited for (more cases with
    // the parser's own tests).
    void markup_too_complex_to_read_is_refused() {
        // Unlike the 40 nested elements in the table, which are flattened and shown, 100000 give
        // no preview at all.
        QVERIFY(!article_preview_html(u"題"_s, u"<div>"_s.repeated(100000)));
    }
};

QTEST_MAIN(TestArticleHtml)
#include "tst_article_html.moc"
