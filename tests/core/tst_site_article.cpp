/*
 * Tests how a model's reply becomes an article's title and body, and which findings the check then
 * reports. The tests come in pairs: a _data slot fills a table, and the slot of the same name runs
 * once per row, fetching the columns by name. replies() goes the whole way, from raw reply through
 * site_article() to check_article(), while fences, title_lines and check_thresholds exercise one
 * step directly. plain_html_as_before takes its cases from fixture files found through an
 * environment variable. Findings are compared as complete texts and in order, so a change of
 * wording or sequence fails here too.
 */
#include "core/article_check.h"
#include "core/article_files.h"
#include "core/site_article.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Two paragraphs of an ordinary article, together past the shortest body the check lets by.
const QString first_paragraph =
    u"京都の春は、桜とともに湯豆腐の季節でもあります。南禅寺の参道には明治から続く老舗が並び、観光客だけでな"
    u"く地元"
    u"の人々にも長く愛されてきました。やわらかな軟水で仕込んだ豆腐は、口に入れるとほどけるような食感が特徴です。"_s;
const QString second_paragraph =
    u"お店を選ぶときは、豆腐そのものの味を確かめられる昼の湯豆腐コースがおすすめです。予約のできる店も多いの"
    u"で、桜の"
    u"季節や紅葉の季節には早めに席を押さえておくと安心です。ぜひ一度、本場の味を確かめてみてください。"_s;

// Turns findings into the text a user reads, so rows can state whole messages. The label passed in
// here is why every expected finding carries "ID:7"; changing it means changing the rows.
QStringList finding_texts(const std::vector<ArticleFinding>& findings) {
    QStringList texts;
    for (const ArticleFinding& finding : findings)
        texts << finding_text(u"ID:7"_s, finding);
    return texts;
}

// Reads without the Text flag, so line endings arrive untranslated and the comparison stays byte
// for byte. QVERIFY cannot be used in a function that returns a value, hence qFatal, which ends
// the whole run when a fixture cannot be opened.
QByteArray read_fixture(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

} // namespace

// QTest finds its tests among the private slots, so a case added outside this section would
// compile and never run. The object has no fields: values reach a test through its table alone.
class TestSiteArticle : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Replies as local models give them to "HTML記事を作成してください", each with the title and
    // body the site gets and what the check says of them.
    void replies_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("findings");
        // Both texts go in through the arg() overload that takes all strings at once. It fills the
        // places in a single pass, so a percent sign inside a substituted text is not read as
        // another place.
        const QString p1 = first_paragraph;
        const QString p2 = second_paragraph;

        QTest::newRow("fenced HTML")
            << u"```html\n<h1>春の京都で味わう湯豆腐</h1>\n<p>%1</p>\n<p>%2</p>\n```\n"_s.arg(p1, p2)
            << u"春の京都で味わう湯豆腐"_s << u"<p>%1</p>\n<p>%2</p>"_s.arg(p1, p2) << QStringList();
        QTest::newRow("fenced Markdown")
            << u"```markdown\n# 春の京都で味わう湯豆腐\n\n%1\n\n## 名店の選び方\n\n%2\n```"_s.arg(p1, p2)
            << u"春の京都で味わう湯豆腐"_s << u"<p>%1</p>\n<h2>名店の選び方</h2>\n<p>%2</p>"_s.arg(p1, p2)
            << QStringList();
        QTest::newRow("Markdown with a list, a link and bold")
            << u"# 京都のおすすめカフェ\n\n京都には**町家カフェ**が数多くあります。%1\n\n- 喫茶A\n- "
               u"喫茶B\n\n%2"
               u"詳しくは[観光協会](https://example.jp/kyoto?a=1&b=2)をご覧ください。\n"_s.arg(p1, p2)
            << u"京都のおすすめカフェ"_s
            << u"<p>京都には<strong>町家カフェ</strong>が数多くあります。%1</p>\n<ul>\n<li>喫茶A</li>\n"
               u"<li>喫茶B</li>\n</ul>\n<p>%2詳しくは<a "
               u"href=\"https://example.jp/kyoto?a=1&amp;b=2\">観光協会</a>を"
               u"ご覧ください。</p>"_s.arg(p1, p2)
            << QStringList();
        // The first heading is the title wherever it stands; raw HTML in Markdown is shown as text.
        QTest::newRow("Markdown with a preface and raw HTML")
            << u"以下が記事です。\n\n## **湯豆腐**の名店 ##\n\n%1 <span style=\"color:red\">%2</span>\n"_s
                   .arg(p1, p2)
            << u"湯豆腐の名店"_s
            << u"<p>以下が記事です。</p>\n<p>%1 &lt;span style=&quot;color:red&quot;&gt;%2&lt;/span&gt;</p>"_s
                   .arg(p1, p2)
            << QStringList();
        // An underline of equals signs makes both lines above it one heading. A title is a single
        // line, so the break between them becomes a space.
        QTest::newRow("a heading over two lines")
            << u"京都の\n湯豆腐\n======\n\n%1\n\n%2"_s.arg(p1, p2) << u"京都の 湯豆腐"_s
            << u"<p>%1</p>\n<p>%2</p>"_s.arg(p1, p2) << QStringList();
        // A tag shown as code in the heading is still a tag to the site's title.
        QTest::newRow("a tag in the heading's code")
            << u"# `<b>` タグの使い方\n\n%1\n\n%2"_s.arg(p1, p2) << u"タグの使い方"_s
            << u"<p>%1</p>\n<p>%2</p>"_s.arg(p1, p2) << QStringList();
        // With no heading, the first line gives the title even though no blank line parts it from
        // the text below. The bold marks go, and the rest of that paragraph opens the body.
        QTest::newRow("Markdown without a heading")
            << u"**春の京都で味わう湯豆腐**\n%1\n\n- %2\n"_s.arg(p1, p2) << u"春の京都で味わう湯豆腐"_s
            << u"<p>%1</p>\n<ul>\n<li>%2</li>\n</ul>"_s.arg(p1, p2) << QStringList();
        // A fence inside the article shows code and stays, in HTML and in Markdown alike.
        QTest::newRow("HTML with a code sample")
            << u"<h1>Markdownの書き方</h1>\n<p>%1</p>\n<pre><code>```python\n# "
               u"コメント\nprint(1)\n```</code></pre>\n"
               u"<p>%2</p>"_s.arg(p1, p2)
            << u"Markdownの書き方"_s
            << u"<p>%1</p>\n<pre><code>```python\n# コメント\nprint(1)\n```</code></pre>\n<p>%2</p>"_s.arg(p1,
                                                                                                           p2)
            << QStringList();
        // The outer pair is removed while the inner python pair survives and becomes a code block.
        // Its content must come out escaped, or the <b> it prints would turn into real markup.
        QTest::newRow("fenced Markdown with a code sample")
            << u"```markdown\n# Pythonの始め方\n\n%1\n\n```python\nprint(\"<b>\")\n```\n\n%2\n```\n"_s.arg(p1,
                                                                                                           p2)
            << u"Pythonの始め方"_s
            << u"<p>%1</p>\n<pre><code "
               u"class=\"language-python\">print(&quot;&lt;b&gt;&quot;)\n</code></pre>\n"
               u"<p>%2</p>"_s.arg(p1, p2)
            << QStringList();
        // The wrapper fence never closes, yet the reply is still unwrapped. The finding comes from
        // the comma that ends the last paragraph, and quotes that paragraph's last 20 characters
        // after an ellipsis.
        QTest::newRow("cut off in a paragraph")
            << u"```html\n<h1>春の京都で味わう湯豆腐</h1>\n<p>%1</p>\n<p>%2</"
               u"p>\n<p>京都には名店が多くあります。中でも"
               u"南禅寺の参道に並ぶ老舗は、"_s.arg(p1, p2)
            << u"春の京都で味わう湯豆腐"_s
            << u"<p>%1</p>\n<p>%2</p>\n<p>京都には名店が多くあります。中でも南禅寺の参道に並ぶ老舗は、"_s.arg(
                   p1, p2)
            << QStringList{u"⚠️ ID:7 "
                           u"本文が文の途中で終わっています（途中で切れたかもしれません）: "
                           u"…ります。中でも南禅寺の参道に並ぶ老舗は、"_s};
        // The open <ul> is named rather than the open <li> inside it. The body keeps its ragged
        // end: the cut is reported, not repaired.
        QTest::newRow("cut off in a list")
            << u"<h1>京都の名店</h1>\n<p>%1</p>\n<p>%2</p>\n<ul>\n<li>奥丹</li>\n<li>順正"_s.arg(p1, p2)
            << u"京都の名店"_s << u"<p>%1</p>\n<p>%2</p>\n<ul>\n<li>奥丹</li>\n<li>順正"_s.arg(p1, p2)
            << QStringList{
                   u"⚠️ ID:7 本文の最後の <ul> が閉じられていません（途中で切れたかもしれません）"_s};
        // This sentence has 24 characters and the finding quotes the first 20 followed by an
        // ellipsis. Lengthening or shortening the excerpt in the check changes the expected text
        // below.
        const QString loop = u"湯豆腐は京都の冬と春を代表する料理のひとつです。"_s;
        QTest::newRow("looping")
            << u"# 京都の湯豆腐\n\n%1\n\n%2\n\n%2\n\n%2\n\n%2\n"_s.arg(p1, loop) << u"京都の湯豆腐"_s
            << u"<p>%1</p>\n<p>%2</p>\n<p>%2</p>\n<p>%2</p>\n<p>%2</p>"_s.arg(p1, loop)
            << QStringList{
                   u"⚠️ ID:7 同じ段落が 4 回繰り返されています: 湯豆腐は京都の冬と春を代表する料理のひと…"_s};
        // Title and body share one finding, which lists what it found in order of appearance, the
        // title first. The Lorem ipsum that follows the third entry is not part of the expected
        // list.
        QTest::newRow("placeholders")
            << u"<h1>〇〇で失敗しない[キーワード]の選び方</h1>\n<p>%1</p>\n<p>%2料金はXXX円です。Lorem ipsum dolor。</p>"_s
                   .arg(p1, p2)
            << u"〇〇で失敗しない[キーワード]の選び方"_s
            << u"<p>%1</p>\n<p>%2料金はXXX円です。Lorem ipsum dolor。</p>"_s.arg(p1, p2)
            << QStringList{
                   u"⚠️ ID:7 仮の文字が残っています: 〇〇、[キーワード]、XXX"_s};
        // Words before the fence: not a wrapped reply. As Markdown it is a code block, and a code
        // block of HTML that is most of the article is an article left in its fence.
        QTest::newRow("fence after a preface")
            << u"以下が記事です。\n```html\n<h1>湯豆腐</h1>\n<p>%1</p>\n<p>%2</p>\n```"_s.arg(p1, p2)
            << u"以下が記事です。"_s
            << u"<pre><code class=\"language-html\">&lt;h1&gt;湯豆腐&lt;/h1&gt;\n&lt;p&gt;%1&lt;/p&gt;\n"
               u"&lt;p&gt;%2&lt;/p&gt;\n</code></pre>"_s.arg(p1, p2)
            << QStringList{u"⚠️ ID:7 コードブロックの記号が残っています: ```html"_s};
        // A closing fence with no opening one does not wrap anything, so it stays in the body and
        // is reported from there.
        QTest::newRow("a stray fence")
            << u"<h1>湯豆腐</h1>\n<p>%1</p>\n<p>%2</p>\n```"_s.arg(p1, p2) << u"湯豆腐"_s
            << u"<p>%1</p>\n<p>%2</p>\n```"_s.arg(p1, p2)
            << QStringList{u"⚠️ ID:7 コードブロックの記号が残っています: ```"_s};
        // A leftover tag is reported but left in the body, so the finding and the text it speaks
        // of still agree.
        QTest::newRow("reasoning left in")
            << u"<h1>湯豆腐</h1>\n<p>%1</p>\n</think>\n<p>%2</p>"_s.arg(p1, p2) << u"湯豆腐"_s
            << u"<p>%1</p>\n</think>\n<p>%2</p>"_s.arg(p1, p2)
            << QStringList{u"⚠️ ID:7 思考タグが残っています: </think>"_s};
        // The reply starts with a line break, so its first line is blank and the title falls back
        // to "No Title". That fallback counts as having no title. Two findings are expected, title
        // before body, and the 12 counts the text without its tags.
        QTest::newRow("no title, short body")
            << u"\n<p>湯豆腐は京都の名物です。</p>"_s << u"No Title"_s << u"<p>湯豆腐は京都の名物です。</p>"_s
            << QStringList{u"⚠️ ID:7 タイトルがありません"_s,
                           u"⚠️ ID:7 本文が短すぎます（12文字）"_s};
        // One character more than the check allows. The line below it is HTML under a Markdown
        // heading: the heading marks go, yet the paragraphs come through as tags instead of being
        // escaped.
        const QString long_title = QString(61, u'湯');
        QTest::newRow("long title") << u"## %1\n<p>%2</p><p>%3</p>"_s.arg(long_title, p1, p2) << long_title
                                    << u"<p>%1</p><p>%2</p>"_s.arg(p1, p2)
                                    << QStringList{
                                           u"⚠️ ID:7 タイトルが長すぎます（61文字）"_s};
        // Nothing here marks the reply as Markdown or HTML, so the first line becomes the title
        // and the rest keeps its bare line breaks, with no <p> added.
        QTest::newRow("plain text stays as it is")
            << u"京都の湯豆腐\n\n%1\n\n%2\n"_s.arg(p1, p2) << u"京都の湯豆腐"_s << u"%1\n\n%2"_s.arg(p1, p2)
            << QStringList();
    }
    // The optional is verified before anything reads through it, since QVERIFY leaves the method
    // on failure and so prevents the dereferences below.
    void replies() {
        QFETCH(QString, reply);
        QFETCH(QString, title);
        QFETCH(QString, body);
        QFETCH(QStringList, findings);
        const std::optional<ArticleText> site = site_article(reply);
        QVERIFY(site);
        QCOMPARE(site->title, title);
        QCOMPARE(site->body, body);
        QCOMPARE(finding_texts(check_article(*site)), findings);
        // A Markdown article's check reads its Markdown; reading the HTML made of it finds the same.
        QCOMPARE(finding_texts(check_article({site->title, site->body})), findings);
    }

    // An article in plain HTML, as the prompt asks for, gets the title and body it always got, byte
    // for byte: the files beside this test were read by the reading this one replaced.
    void plain_html_as_before_data() {
        QTest::addColumn<QString>("article");
        const QDir folder(
            QDir(qEnvironmentVariable("TANDREL_TEST_SOURCE_DIR")).filePath(u"core/html_articles"_s));
        const QStringList articles = folder.entryList({u"*.txt"_s});
        // A wrong or unset directory variable gives an empty listing, and a table without rows
        // would test nothing. This count makes that a failure; raise it when fixtures are added if
        // they must not vanish unnoticed.
        QVERIFY(articles.size() >= 6);
        for (const QString& name : articles)
            QTest::newRow(qPrintable(name)) << folder.filePath(name);
    }
    void plain_html_as_before() {
        QFETCH(QString, article);
        // Drops the four characters of ".txt", which the name filter guarantees, so "x.txt" leads
        // to "x.title" and "x.body". Each article therefore needs both companions beside it.
        const QString stem = article.chopped(4);
        const FileResult<std::optional<ArticleText>> read = title_and_body(article);
        // Two separate failures: the file could not be read, or it was read and held no article.
        QVERIFY(read.ok());
        QVERIFY(read.value);
        QCOMPARE(read.value->title.toUtf8(), read_fixture(stem + u".title"_s));
        QCOMPARE(read.value->body.toUtf8(), read_fixture(stem + u".body"_s));
    }

    void fences_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("unwrapped");
        QTest::newRow("html") << u"\n```html\n<p>a</p>\n```\n\n"_s << u"<p>a</p>"_s;
        QTest::newRow("no language, tildes") << u"~~~~\n# a\n~~~~"_s << u"# a"_s;
        QTest::newRow("cut off") << u"```markdown\n# a\nb"_s << u"# a\nb"_s;
        // Fences are matched in pairs: ```js opens an inner block, the next bare fence closes that
        // one, and the last fence is left to close the wrapper.
        QTest::newRow("a fence pair inside")
            << u"```md\na\n```js\nx\n```\nb\n```"_s << u"a\n```js\nx\n```\nb"_s;
        // The final fence belongs to ```js, so the wrapper counts as cut off and that fence must
        // stay. Dropping a trailing fence without pairing would leave the inner block open.
        QTest::newRow("cut off inside a fence pair") << u"```md\na\n```js\nx\n```"_s << u"a\n```js\nx\n```"_s;
        // The second fence already closes the first, so the outermost two do not belong together
        // and nothing is removed.
        QTest::newRow("two pieces") << u"```\na\n```\nb\n```\nc\n```"_s << u"```\na\n```\nb\n```\nc\n```"_s;
        QTest::newRow("code, not an article")
            << u"```python\nprint(1)\n```"_s << u"```python\nprint(1)\n```"_s;
        QTest::newRow("a shorter fence is no wrapper") << u"``html\na\n``"_s << u"``html\na\n``"_s;
        QTest::newRow("text before") << u"記事:\n```html\na\n```"_s << u"記事:\n```html\na\n```"_s;
    }
    void fences() {
        QFETCH(QString, reply);
        QFETCH(QString, unwrapped);
        QCOMPARE(unwrapped_reply(reply), unwrapped);
    }

    void title_lines_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("title");
        QTest::newRow("heading") << u"# 見出し"_s << u"見出し"_s;
        QTest::newRow("closing marks") << u"  ### 見出し ###　"_s << u"見出し"_s;
        QTest::newRow("marks inside a tag") << u"<h1>## 見出し</h1>"_s << u"見出し"_s;
        QTest::newRow("no space: no heading") << u"#1 人気の店"_s << u"#1 人気の店"_s;
        QTest::newRow("seven marks: no heading") << u"####### a"_s << u"####### a"_s;
        QTest::newRow("a mark in the text stays") << u"# C# 入門"_s << u"C# 入門"_s;
        // Marks or tags with nothing in them give an empty title, whereas a blank line, even one
        // of full-width spaces, gives "No Title". QCOMPARE treats a null QString and an empty one
        // as equal.
        QTest::newRow("marks alone") << u"##"_s << QString();
        QTest::newRow("blank") << u"　 "_s << u"No Title"_s;
        QTest::newRow("an empty element") << u"<h1></h1>"_s << QString();
    }
    void title_lines() {
        QFETCH(QString, line);
        QFETCH(QString, title);
        QCOMPARE(title_of_line(line), title);
    }

    // Where the check draws its lines, at the constants that name them.
    void check_thresholds_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("findings");
        const QString body = u"<p>%1</p><p>%2</p>"_s.arg(first_paragraph, second_paragraph);
        QTest::newRow("title at the limit") << QString(max_title_characters, u'題') << body << QStringList();
        // The emoji takes two UTF-16 units but counts as one character: 60 plus 1 is reported as
        // 61, not 62.
        QTest::newRow("title past the limit")
            << QString(max_title_characters, u'題') + u"😀"_s << body
            << QStringList{u"⚠️ ID:7 タイトルが長すぎます（61文字）"_s};
        QTest::newRow("body at the limit")
            << u"題"_s << u"<p>%1</p>"_s.arg(QString(min_body_characters - 1, u'文') + u"。"_s)
            << QStringList();
        // Holds 198 characters and a full stop, 199 in all. The spaces and line break before </p>
        // must not count, or the body would reach the limit of 200.
        QTest::newRow("body below the limit")
            << u"題"_s << u"<p>%1 \n </p>"_s.arg(QString(min_body_characters - 2, u'文') + u"。"_s)
            << QStringList{u"⚠️ ID:7 本文が短すぎます（199文字）"_s};
        // Exactly as long as the shortest paragraph that counts as repeated. The expected finding
        // quotes it whole, so this minimum must not grow past the length of the excerpt.
        const QString repeated = QString(min_repeated_paragraph_characters - 1, u'繰') + u"。"_s;
        QTest::newRow("repeated, twice")
            << u"題"_s << body + u"<p>%1</p><p>%1</p>"_s.arg(repeated) << QStringList();
        QTest::newRow("repeated, three times")
            << u"題"_s << body + u"<p>%1</p><p>%1</p><p>%1</p>"_s.arg(repeated)
            << QStringList{
                   u"⚠️ ID:7 同じ段落が 3 回繰り返されています: %1"_s.arg(repeated)};
        // One character under the minimum, so three equal items pass where three equal paragraphs
        // of full length do not.
        const QString short_line = QString(min_repeated_paragraph_characters - 1, u'短');
        QTest::newRow("short lines repeat freely")
            << u"題"_s << body + u"<ul><li>%1</li><li>%1</li><li>%1</li></ul>"_s.arg(short_line)
            << QStringList();
        // A paragraph of one phrase needs no full stop; a list item, a heading or a cell none at all.
        QTest::newRow("one phrase") << u"題"_s << body + u"<p>詳しくは<a href=\"/\">公式サイト</a></p>"_s
                                    << QStringList();
        QTest::newRow("a heading last")
            << u"題"_s << body + u"<h2>まとめ。そして次へ</h2>"_s << QStringList();
        // The full stop inside shows that this paragraph is made of sentences, so its end is
        // judged, and an emoji is accepted as an ending.
        QTest::newRow("an emoji last")
            << u"題"_s << body + u"<p>行ってみてね。楽しいよ😊</p>"_s << QStringList();
        // An open <p> alone is no finding when its text ends in a full stop, while the open
        // <strong> in the next row is reported despite the same ending.
        QTest::newRow("a paragraph left open, whole")
            << u"題"_s << body + u"<p>最後の文。"_s << QStringList();
        QTest::newRow("an emphasis left open")
            << u"題"_s << body + u"<strong>最後の文。"_s
            << QStringList{
                   u"⚠️ ID:7 本文の最後の <strong> が閉じられていません（途中で切れたかもしれません）"_s};
        QTest::newRow("a fence in code") << u"題"_s << body + u"<pre>```\nx\n```</pre>"_s << QStringList();
        // The entities are decoded before the search, so a tag the reader would see as text is
        // caught and named in its plain form.
        QTest::newRow("reasoning as text")
            << u"題"_s << body + u"<p>&lt;think&gt;考え中。</p>"_s
            << QStringList{u"⚠️ ID:7 思考タグが残っています: <think>"_s};
        QTest::newRow("a placeholder title")
            << u"[商品名]のレビュー"_s << body
            << QStringList{u"⚠️ ID:7 仮の文字が残っています: [商品名]"_s};
        // Two X's at the start of a word pass, while the run of four is reported whole, not as its
        // first three.
        QTest::newRow("words with X are no placeholder")
            << u"XXLサイズとXXXX"_s << body
            << QStringList{u"⚠️ ID:7 仮の文字が残っています: XXXX"_s};
    }
    void check_thresholds() {
        QFETCH(QString, title);
        QFETCH(QString, body);
        QFETCH(QStringList, findings);
        QCOMPARE(finding_texts(check_article({title, body})), findings);
    }
};

// Runs the tests without creating an application object. Because the Q_OBJECT class lives in a
// .cpp, the moc output has to be included after it.
QTEST_APPLESS_MAIN(TestSiteArticle)
#include "tst_site_article.moc"
