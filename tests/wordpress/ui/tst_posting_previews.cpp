/*
 * Tests the article preview, the article check line, the thumbnail and the generated post texts
 * that a posting dialog shows beside its choices. Most tests write article files into a fixture,
 * open the dialog on it, drive its widgets and compare what the previews then hold. Thumbnails
 * become ready asynchronously, so a test waits for the pane to be up to date before it reads a
 * picture. One test feeds the previews by hand without a dialog, and another compares the drawn
 * picture with the one a WordPress site returns after posting. The fixture has to be filled before
 * the dialog opens, and each colour answer queued before the click that asks for it.
 */
#include "fakes/recording_listener.h"
#include "support/file_helpers.h"
#include "support/post_text_fakes.h"
#include "support/posting_fixture.h"

#include "imaging/title_preview.h"
#include "shell/browse_field.h"
#include "wordpress/ui/article_preview.h"
#include "wordpress/ui/posting_dialog.h"
#include "wordpress/ui/posting_previews.h"
#include "wordpress/ui/thumbnail_preview_pane.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <QVBoxLayout>

#include <sys/stat.h>

#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Selects an article by its file name. findText gives -1 for a name that is not listed, which
// clears the selection, so the check afterwards tells a misspelt name from an empty preview. A
// failed QVERIFY leaves this helper alone; the calling test carries on.
void pick(PostingDialog* d, const QString& name) {
    d->ui().article_picker->setCurrentIndex(d->ui().article_picker->findText(name));
    QVERIFY(d->ui().article_picker->currentIndex() >= 0);
}

// Waits until the thumbnail preview shows what the dialog's choices ask for; the picture shown.
QImage shown_thumbnail(PostingDialog* d) {
    // Runs the event loop for up to 60 seconds while the picture is made. A timeout gives a null
    // image, which callers can test with isNull(); some callers drop the result and use the call
    // purely as a wait before reading the caption.
    if (!QTest::qWaitFor([d] { return d->ui().thumbnail_preview->is_up_to_date(); }, 60000))
        return {};
    return d->ui().thumbnail_preview->shown_picture();
}

// Computes the picture from the coordinates alone, so a second call with the same size gives an
// identical image to compare against. Pixel (10, 20), for example, gets red 50, green 40 and blue
// 50. Neighbouring pixels differ, so a shifted or wrongly scaled picture does not pass as equal.
QImage photo(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb((x * 3 + y) % 256, (y * 2) % 256, (x + 2 * y) % 256));
    return image;
}

// The choices of the dialog as the preview reads them.
ThumbnailChoice choice_of(PostingDialog* d, const QString& title) {
    // The title is passed in because it comes from the article's text and not from a widget; the
    // rest is read from the widgets as they stand at the time of the call. The colours are held in
    // the buttons' "color" property.
    ThumbnailChoice choice;
    choice.mode = d->image_mode();
    choice.chosen_path = d->ui().image_path->entry()->text();
    choice.width = d->ui().width_field->text();
    choice.height = d->ui().height_field->text();
    choice.overlay = d->ui().overlay_box->isChecked();
    choice.title = title;
    choice.text_colour = d->ui().text_color_button->property("color").toString();
    choice.banner_colour = d->ui().bg_color_button->property("color").toString();
    choice.transparent = d->ui().transparent_box->isChecked();
    return choice;
}

// What the dialog told its previews, one entry per row.
QStringList described(const PreviewInputs& inputs) {
    // Flattens the inputs into nine strings so that a failed comparison names the differing entry.
    // The order is a contract with the data table of the_dialog_tells_its_previews_each_change,
    // which addresses entries by index: 0 is the article, 3 the width, 8 the transparency.
    const ThumbnailInputs& thumbnail = inputs.thumbnail;
    return {inputs.article,
            thumbnail.mode,
            thumbnail.chosen_path,
            thumbnail.width,
            thumbnail.height,
            thumbnail.overlay ? u"overlay"_s : u"no overlay"_s,
            thumbnail.text_colour,
            thumbnail.banner_colour,
            thumbnail.transparent ? u"see-through"_s : u"opaque"_s};
}

// Walks the text blocks in order and needs both the level and the whole text to match, so a title
// shown as an ordinary paragraph does not count.
bool has_heading(const QTextDocument* document, int level, const QString& text) {
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        if (block.blockFormat().headingLevel() == level && block.text() == text)
            return true;
    return false;
}

} // namespace

// QtTest runs the private slots as tests. A slot whose name ends in _data fills a table, and the
// slot without that ending then runs once per row. Tests share no members; each builds its own
// fixture.
class TestPostingPreviews : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this after every test function and every data row, so a colour answer queued by
    // one of them is not left over for the next.
    void cleanup() { native_dialogs::clear_test_hooks(); }

    // The article as the site shows it, following the picker; nothing for no article.
    void the_article_preview_follows_the_picker() {
        PostingFixture f;
        f.write_article(u"articles_1.txt"_s,
                        "温泉の旅\n<h2>箱根</h2>\n<p>湯けむりの<strong>町</strong>。</p>\n"
                        "<ul><li>宿</li><li>湯</li></ul>\n<p><a href=\"https://x.example/\">地図</a></p>");
        f.write_article(u"articles_2.txt"_s, "山の朝\n霧が晴れる。\n\n日が昇る。");
        f.write_article(u"articles_3.txt"_s, "");
        PostingDialog* d = open_posting_dialog(f);
        QVERIFY(d);
        // A freshly opened dialog has no article selected, although three are listed, and the
        // preview has to be empty rather than show the first one.
        QCOMPARE(d->ui().article_picker->currentIndex(), -1);
        QCOMPARE(d->ui().article_preview->toPlainText(), QString());

        pick(d, u"articles_1.txt"_s);
        const QTextDocument* document = d->ui().article_preview->document();
        QVERIFY(has_heading(document, 1, u"温泉の旅"_s));
        QVERIFY(has_heading(document, 2, u"箱根"_s));
        // Formatting is looked for in the document, since plain text would not show whether it
        // survived. A fragment is a run of characters with one format, so the bold word forms a
        // fragment of its own between the plain ones.
        bool bold = false, link = false, list = false;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            list = list || (block.textList() && block.text() == u"宿"_s);
            for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
                const QTextCharFormat format = fragment.fragment().charFormat();
                bold = bold || (fragment.fragment().text() == u"町"_s && format.fontWeight() >= QFont::Bold);
                link = link || (format.isAnchor() && format.anchorHref() == u"https://x.example/"_s);
            }
        }
        QVERIFY(bold);
        QVERIFY(link);
        QVERIFY(list);
        QVERIFY(d->ui().article_preview->isReadOnly());

        pick(d, u"articles_2.txt"_s);
        QVERIFY(has_heading(d->ui().article_preview->document(), 1, u"山の朝"_s));
        QVERIFY(d->ui().article_preview->toPlainText().contains(u"霧が晴れる。"_s));
        // Three blocks are the title line and two paragraphs: in an article without markup the
        // blank line separates paragraphs and leaves no empty block behind.
        QCOMPARE(d->ui().article_preview->document()->blockCount(), 3);

        pick(d, u"articles_3.txt"_s);
        QCOMPARE(d->ui().article_preview->toPlainText(), u"⚠️ 記事ファイルが空です"_s);
    }

    // A fenced Markdown reply shows as the site will get it, converted; under the preview, what the
    // article check found in the selected article, and nothing for a whole one.
    void the_article_check_under_the_preview() {
        PostingFixture f;
        // Both articles carry this same paragraph, so the different results of the check come from
        // what surrounds it.
        const QByteArray paragraph =
            "京都の春は、桜とともに湯豆腐の季節でもあります。南禅寺の参道には明治か"
            "ら続く老舗が並び、観光客だけでなく"
            "地元の人々にも長く愛されてきました。やわらかな軟水で仕込んだ豆腐は、口"
            "に入れるとほどけるような食感が特徴"
            "です。予約のできる店も多いので、桜の季節や紅葉の季節には早めに席を押さ"
            "えておくと安心です。ぜひ一度、本場"
            "の味を確かめてみてください。昼の湯豆腐コースなら、豆腐そのものの味をゆっくりと楽しめます。";
        f.write_article(u"articles_4.txt"_s,
                        "```markdown\n# 京都の湯豆腐\n\n" + paragraph + "\n\n- 奥丹\n- 順正\n```\n");
        // Carries two flaws on purpose: placeholder characters in the heading, and a last
        // paragraph that stops at a comma with its tag unclosed.
        f.write_article(u"articles_5.txt"_s,
                        "<h1>〇〇の選び方</h1>\n<p>" + paragraph + "</p>\n<p>次の週末には、");
        PostingDialog* d = open_posting_dialog(f);
        QVERIFY(d);
        QLabel* check = d->ui().article_check_label;
        QCOMPARE(check->accessibleName(), u"記事の確認"_s);
        QVERIFY(check->isHidden());

        pick(d, u"articles_4.txt"_s);
        // The heading inside the fence has to become the level 1 title. Neither the fence nor the
        // "# " marker may remain as text, which would mean that the reply was shown unconverted.
        const QTextDocument* document = d->ui().article_preview->document();
        QVERIFY(has_heading(document, 1, u"京都の湯豆腐"_s));
        QVERIFY(!d->ui().article_preview->toPlainText().contains(u"```"_s));
        QVERIFY(!d->ui().article_preview->toPlainText().contains(u"# "_s));
        bool list = false;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            list = list || (block.textList() && block.text() == u"順正"_s);
        QVERIFY(list);
        QVERIFY(check->isHidden());

        pick(d, u"articles_5.txt"_s);
        QVERIFY(!check->isHidden());
        // The label holds one line per finding, each with the number from the file name, here 5
        // from articles_5.txt. The broken ending comes before the placeholder, and the whole text
        // is compared, so a changed order fails too.
        QCOMPARE(check->text(), u"⚠️ ID:5 "
                                u"本文が文の途中で終わっています（途中で切れたかもしれません）: "
                                u"次の週末には、\n"
                                u"⚠️ ID:5 仮の文字が残っています: 〇〇"_s);

        // Going back to the whole article has to hide the label again; otherwise the findings
        // would seem to belong to the wrong article.
        pick(d, u"articles_4.txt"_s);
        QVERIFY(check->isHidden());
    }

    // Scripts, style sheets, frames and images of an article reach for nothing while it shows.
    void the_article_preview_fetches_nothing() {
        PostingFixture f;
        RecordingListener listener;
        const std::string at = listener.url();
        // The picture really exists and is a valid PNG, so a null image further down cannot be
        // explained by a missing or broken file.
        const QString picture = write_bytes(f.path(u"local.png"_s), encoded_image(photo({8, 8}), "PNG"));
        // Each remote reference has its own path under the listener's address: images, a script,
        // markup written by a script, a linked and an imported style sheet, CSS backgrounds, a
        // frame and a table background. One connection for any of them fails the test.
        const std::string body =
            "見出し\n<p>前<img src=\"" + at + "/cat.png\" alt=\"猫\"><img src=\"file://" +
            picture.toStdString() + "\"></p>\n<script src=\"" + at +
            "/a.js\"></script><script>document.write('<img src=\"" + at +
            "/w.png\">')</script>\n<link rel=\"stylesheet\" href=\"" + at + "/s.css\">\n<style>@import url(" +
            at + "/i.css); p { background-image: url(" + at + "/b.png) }</style>\n<iframe src=\"" + at +
            "/frame\"></iframe>\n<p style=\"background-image:url(" + at +
            "/p.png)\">後</p>\n<table background=\"" + at + "/t.png\"><tr><td>表</td></tr></table>";
        f.write_article(u"articles_1.txt"_s, QByteArray::fromStdString(body));
        PostingDialog* d = open_posting_dialog(f);
        QVERIFY(d);
        pick(d, u"articles_1.txt"_s);
        // Laid out and painted, as the person sees it.
        d->ui().article_preview->grab();
        // A fetch would start from the event loop after painting, so the listener is given a full
        // second before silence counts as a pass.
        QVERIFY(!listener.wait_for_connection(std::chrono::milliseconds(1000)));
        QCOMPARE(listener.connections(), 0);

        // Silence alone would also come from an empty preview. The readable text has to be there,
        // with the image replaced by its alt text, while script and style source must not appear
        // as text.
        const QString text = d->ui().article_preview->toPlainText();
        QVERIFY2(text.contains(u"［🖼 猫］"_s) && text.contains(u"前"_s) && text.contains(u"後"_s) &&
                     text.contains(u"表"_s),
                 qPrintable(text));
        QVERIFY2(!text.contains(u"document.write"_s) && !text.contains(u"background"_s), qPrintable(text));
        // Not even a picture on this machine is read, whoever asks the view for it.
        for (const QUrl& url :
             {QUrl::fromLocalFile(picture), QUrl(QString::fromStdString(at + "/cat.png"))}) {
            // Asks by both routes: through the document, which can pass a request on to the view,
            // and then the view's own loadResource directly.
            QVERIFY(
                d->ui().article_preview->document()->resource(QTextDocument::ImageResource, url).isNull());
            QVERIFY(d->ui().article_preview->loadResource(QTextDocument::ImageResource, url).isNull());
        }
    }

    // Models write unclosed tables. The view lays nested tables out in time that grows with every
    // level, and deep nesting overflowed its stack: it is given two levels, the rest as text, and
    // markup too deep to parse in bounded time is not shown at all.
    void nested_markup_never_holds_the_window_data() {
        QTest::addColumn<int>("levels");
        // The small case is cheap to parse but still nine times deeper than the two levels
        // allowed; the large one is for the limit on parsing itself.
        QTest::newRow("18 unclosed tables") << 18;
        QTest::newRow("3,000 unclosed tables") << 3000;
    }
    void nested_markup_never_holds_the_window() {
        QFETCH(int, levels);
        PostingFixture f;
        f.write_article(u"articles_1.txt"_s,
                        "表\n" + QByteArray("<table><tr><td>").repeated(levels) + "中身");
        PostingDialog* d = open_posting_dialog(f);
        QVERIFY(d);
        pick(d, u"articles_1.txt"_s);
        d->ui().article_preview->grab();
        const QString text = d->ui().article_preview->toPlainText();
        // Either outcome is accepted: the innermost text is shown, or the article is refused with
        // the fixed message. The failure message is cut to 200 characters because the text can be
        // very long.
        QVERIFY2(text.contains(u"中身"_s) ||
                     text == u"⚠️ 記事のHTMLが複雑すぎるため表示しません"_s,
                 qPrintable(text.left(200)));
        int deepest = 0;
        // Walks the frame tree with its own stack instead of recursion. Each entry pairs a frame
        // with the number of tables around it, itself included: the root has 0, a table in it 1, a
        // table in that one's cell 2. Frames that are not tables add nothing.
        std::vector<std::pair<QTextFrame*, int>> frames{
            {d->ui().article_preview->document()->rootFrame(), 0}};
        while (!frames.empty()) {
            // The pair is copied, not referenced, because pop_back destroys the entry and
            // emplace_back may move the storage.
            const auto [frame, tables] = frames.back();
            frames.pop_back();
            deepest = std::max(deepest, tables);
            for (QTextFrame* child : frame->childFrames())
                frames.emplace_back(child, tables + (qobject_cast<QTextTable*>(child) ? 1 : 0));
        }
        QVERIFY2(deepest <= 2, qPrintable(QString::number(deepest)));
    }

    // An article file is read only when it is a regular file: a FIFO would block the window until
    // something writes to it, a link to a device would be read for ever.
    void only_a_regular_article_file_is_read_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << u"fifo"_s;
        QTest::newRow("link to an endless device") << u"device link"_s;
    }
    void only_a_regular_article_file_is_read() {
        QFETCH(QString, kind);
        PostingFixture f;
        // A normal article stands beside the odd one, to show at the end that the preview still
        // works after a refusal.
        f.write_article(u"articles_1.txt"_s, "題\n本文");
        const QString odd = QDir(f.articles()).filePath(u"articles_2.txt"_s);
        if (kind == u"fifo"_s)
            QCOMPARE(::mkfifo(QFile::encodeName(odd).constData(), 0600), 0);
        else
            QVERIFY(QFile::link(u"/dev/zero"_s, odd));
        PostingDialog* d = open_posting_dialog(f);
        QVERIFY(d);
        // The odd entry is still listed in the picker; the refusal shows as text in the preview
        // once it is selected. A read that blocked or never ended would hang the test here.
        pick(d, u"articles_2.txt"_s);
        QCOMPARE(d->ui().article_preview->toPlainText(),
                 u"⚠️ 記事を読み込めません: not a regular file"_s);
        pick(d, u"articles_1.txt"_s);
        QVERIFY(has_heading(d->ui().article_preview->document(), 1, u"題"_s));
    }

    // The thumbnail preview follows the colours, the transparency, the overlay, the mode, the file
    // and the size, and names what it shows.
    void the_thumbnail_follows_the_choices() {
        PostingFixture f;
        f.write_article(u"articles_1.txt"_s, "湯けむりの町をめぐる旅\n<p>本文</p>");
        const QString chosen = write_bytes(f.path(u"chosen.png"_s), encoded_image(photo({1280, 720}), "PNG"));
        // Set before the dialog opens, so that it starts in the mode that uses a chosen file.
        f.app->settings().set("LAST_WP_IMG_MODE", "select");
        PostingDialog* d = open_posting_dialog(f);
        QVERIFY(d);
        pick(d, u"articles_1.txt"_s);
        d->ui().image_path->entry()->setText(chosen);
        const QImage titled = shown_thumbnail(d);
        QVERIFY(!titled.isNull());
        QCOMPARE(d->ui().thumbnail_preview->caption(), u"🖼 chosen.png (1280x720)"_s);
        // As wide as its place, 16:9.
        QVERIFY(titled.width() > 300);
        // The expected height is worked out from the shown width with integer division: a width of
        // 440 gives 247. One pixel of difference is allowed for rounding.
        QVERIFY(qAbs(titled.height() - titled.width() * 720 / 1280) <= 1);

        // The answer has to be queued before the click, because the click is what asks for a
        // colour. From here on each picture is compared with the one before it, so a choice that
        // had no effect is caught at its own step.
        native_dialogs::queue_color_answer(u"#ff0000"_s);
        d->ui().bg_color_button->click();
        const QImage red = shown_thumbnail(d);
        QVERIFY(red != titled);
        d->ui().transparent_box->setChecked(true);
        const QImage see_through = shown_thumbnail(d);
        QVERIFY(see_through != red);
        d->ui().overlay_box->setChecked(false);
        const QImage plain = shown_thumbnail(d);
        // Without the overlay nothing is drawn on the picture, so it has to equal the source
        // reduced to the same size. PNG is lossless, which is why a freshly computed photo can
        // stand for the decoded file.
        QCOMPARE(plain, reduce_image(photo({1280, 720}), plain.size()));

        d->ui().overlay_box->setChecked(true);
        d->ui().ai_mode_button->setChecked(true);
        // A portrait size, so the check on height against width would fail if the pane kept the
        // 16:9 shape of the earlier picture.
        d->ui().width_field->setText(u"832"_s);
        d->ui().height_field->setText(u"1216"_s);
        const QImage sample = shown_thumbnail(d);
        QCOMPARE(d->ui().thumbnail_preview->caption(), u"🖼 見本の画像です (832x1216)"_s);
        QVERIFY(sample.height() > sample.width());

        d->ui().default_mode_button->setChecked(true);
        // Called for its wait alone; the caption is read once the pane has caught up with the new
        // mode.
        shown_thumbnail(d);
        QCOMPARE(d->ui().thumbnail_preview->caption(),
                 u"💡 デフォルト画像にはタイトルは入りません（サイトにある画像をそのまま使います）"_s);

        d->ui().select_mode_button->setChecked(true);
        d->ui().image_path->entry()->setText(f.path(u"missing.png"_s));
        shown_thumbnail(d);
        // Just the start of the caption is compared, up to the file name; the reason that follows
        // is left open.
        QVERIFY2(d->ui().thumbnail_preview->caption().startsWith(
                     u"⚠️ 画像を読み込めません (missing.png): "_s),
                 qPrintable(d->ui().thumbnail_preview->caption()));
    }

    // What the dialog shows is what the site gets: the preview at full size and the picture
    // WordPress stored are the same, pixel for pixel; the shown one is that picture reduced.
    void the_preview_is_the_uploaded_thumbnail() {
        REQUIRE_TEST_WORDPRESS(wordpress);
        PostingFixture f;
        f.use_site(wordpress);
        // The article's first line and the title given to choice_of must be the same string, or
        // the two pictures would differ in their lettering.
        const QString title = unique_name(u"湖の朝焼け"_s);
        f.write_article(u"articles_1.txt"_s, (title + u"\n<p>本文</p>"_s).toUtf8());
        const QString chosen = write_bytes(f.path(u"chosen.png"_s), encoded_image(photo({1280, 720}), "PNG"));
        f.app->settings().set_many(
            {{"LAST_WP_IMG_MODE", "select"}, {"TEXT_COLOR", "#ffee00"}, {"BG_COLOR", "#203040"}});
        PostingDialog* d = open_posting_dialog(f);
        QVERIFY(d);
        pick(d, u"articles_1.txt"_s);
        d->ui().image_path->entry()->setText(chosen);
        d->ui().transparent_box->setChecked(true);
        const QImage shown = shown_thumbnail(d);
        QVERIFY(!shown.isNull());
        // Drawn directly at full size from the dialog's current choices, and before posting, so it
        // does not depend on anything the run may change.
        const TitlePreview full = draw_title_preview_now(title_preview_request(choice_of(d, title)));

        d->ui().post_button->click();
        WAIT_FOR_POSTING_RUNS(f);
        QCOMPARE(f.posted_ids().size(), 1);
        // Follows the site's own records from the post to its featured_media id, and from there to
        // the source_url that is downloaded, so the picture compared is the one attached to this
        // post.
        const nlohmann::json post = wordpress.get(u"/wp/v2/posts/%1"_s.arg(f.posted_ids()[0]));
        const nlohmann::json media =
            wordpress.get(u"/wp/v2/media/%1"_s.arg(post.at("featured_media").get<long long>()));
        // QImage equality needs equal formats as well as equal pixels, so the decoded download is
        // brought to RGB32 first.
        const QImage uploaded =
            QImage::fromData(wordpress.download(media.at("source_url").get<std::string>()))
                .convertToFormat(QImage::Format_RGB32);
        QCOMPARE(uploaded.size(), QSize(1280, 720));
        QCOMPARE(full.picture, uploaded);
        QCOMPARE(shown, reduce_image(uploaded, shown.size()));
    }

    // Each change of a row the previews show reaches them as values, once per change; a colour
    // picked again as it was changes nothing.
    void the_dialog_tells_its_previews_each_change_data() {
        QTest::addColumn<QString>("row");
        QTest::addColumn<int>("times");
        QTest::addColumn<QStringList>("told");
        // The state of a newly opened dialog in the order described() uses. The empty entries are
        // the article and the chosen picture.
        const QStringList opened{{},           u"default"_s, {},           u"1280"_s,  u"720"_s,
                                 u"overlay"_s, u"#ffffff"_s, u"#000000"_s, u"opaque"_s};
        // Copies the opening state and replaces one entry, so a row also fails when a change
        // disturbs some other value. with(3, "832") expects the width to be 832 and the other
        // eight entries as they were.
        const auto with = [&opened](qsizetype at, const QString& value) {
            QStringList told = opened;
            told[at] = value;
            return told;
        };
        QTest::newRow("article") << u"article"_s << 1 << with(0, u"articles_2.txt"_s);
        // The one row that expects two signals: choosing another radio button changes two buttons,
        // the one set and the one cleared. The last signal has to carry the new mode.
        QTest::newRow("image mode") << u"mode"_s << 2 << with(1, u"ai"_s);
        QTest::newRow("chosen picture") << u"picture"_s << 1 << with(2, u"/photos/lake.png"_s);
        QTest::newRow("width") << u"width"_s << 1 << with(3, u"832"_s);
        QTest::newRow("height") << u"height"_s << 1 << with(4, u"1216"_s);
        QTest::newRow("overlay") << u"overlay"_s << 1 << with(5, u"no overlay"_s);
        QTest::newRow("title colour") << u"text colour"_s << 1 << with(6, u"#123456"_s);
        // Picks the white that the title colour already has, so no signal may come and the inputs
        // stay as they were on opening.
        QTest::newRow("the same title colour") << u"same colour"_s << 0 << opened;
        QTest::newRow("background colour") << u"banner colour"_s << 1 << with(7, u"#abcdef"_s);
        QTest::newRow("transparency") << u"transparency"_s << 1 << with(8, u"see-through"_s);
    }
    void the_dialog_tells_its_previews_each_change() {
        QFETCH(QString, row);
        QFETCH(int, times);
        QFETCH(QStringList, told);
        PostingFixture f;
        f.write_article(u"articles_1.txt"_s, "題一\n本文");
        f.write_article(u"articles_2.txt"_s, "題二\n本文");
        PostingDialog* d = open_posting_dialog(f);
        QVERIFY(d);
        // Attached after the dialog is open, so signals sent while it was being set up are not
        // counted.
        QSignalSpy spy(d, &PostingDialog::preview_inputs_changed);
        const PostingUi& ui = d->ui();
        if (row == u"article"_s)
            pick(d, u"articles_2.txt"_s);
        else if (row == u"mode"_s)
            ui.ai_mode_button->setChecked(true);
        else if (row == u"picture"_s)
            ui.image_path->entry()->setText(u"/photos/lake.png"_s);
        else if (row == u"width"_s)
            ui.width_field->setText(u"832"_s);
        else if (row == u"height"_s)
            ui.height_field->setText(u"1216"_s);
        else if (row == u"overlay"_s)
            ui.overlay_box->setChecked(false);
        else if (row == u"transparency"_s)
            ui.transparent_box->setChecked(true);
        else {
            // Handles the three colour rows. The row for the same colour falls through to #ffffff
            // and, like the title colour row, clicks the text colour button.
            native_dialogs::queue_color_answer(row == u"text colour"_s     ? u"#123456"_s
                                               : row == u"banner colour"_s ? u"#abcdef"_s
                                                                           : u"#ffffff"_s);
            (row == u"banner colour"_s ? ui.bg_color_button : ui.text_color_button)->click();
        }
        QCOMPARE(spy.size(), times);
        // With no signal expected the spy is empty and has no last entry to read. The getter is
        // compared in every row, so it has to agree with the signal and also with the unchanged
        // state.
        if (times > 0)
            QCOMPARE(described(spy.last().at(0).value<PreviewInputs>()), told);
        QCOMPARE(described(d->preview_inputs()), told);
    }

    // The previews need no dialog: they show what they are told, with the told article's title on
    // the thumbnail. The article is read again only when another one is told.
    void the_previews_show_what_they_are_told() {
        PostingFixture f;
        f.write_article(u"articles_1.txt"_s, "湖の朝\n<p>本文</p>");
        f.write_article(u"articles_2.txt"_s, "山の夜\n<p>本文</p>");
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* article = new ArticlePreview;
        auto* check = new QLabel;
        auto* texts = new QLabel;
        auto* thumbnail = new ThumbnailPreviewPane(&f.app->hand_off());
        // Adding the views to the layout makes them children of the window, which deletes them.
        // The previews object is declared after the window and so is destroyed before the views it
        // works on.
        for (QWidget* view : std::initializer_list<QWidget*>{article, check, texts, thumbnail})
            layout->addWidget(view);
        window.resize(480, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        PostingPreviews previews({article, check, texts, thumbnail}, f.app->context(), nullptr);
        // Does the same wait as shown_thumbnail, for a pane that belongs to no dialog.
        const auto shown = [thumbnail] {
            return QTest::qWaitFor([thumbnail] { return thumbnail->is_up_to_date(); }, 60000)
                       ? thumbnail->shown_picture()
                       : QImage();
        };

        PreviewInputs inputs;
        inputs.article = u"articles_1.txt"_s;
        inputs.thumbnail.mode = u"ai"_s;
        inputs.thumbnail.width = u"832"_s;
        inputs.thumbnail.height = u"468"_s;
        inputs.thumbnail.text_colour = u"#ffee00"_s;
        inputs.thumbnail.banner_colour = u"#203040"_s;
        previews.show_inputs(inputs);
        QVERIFY(has_heading(article->document(), 1, u"湖の朝"_s));
        QVERIFY(texts->isHidden());
        const QImage titled = shown();
        QVERIFY(!titled.isNull());
        QCOMPARE(thumbnail->caption(), u"🖼 見本の画像です (832x468)"_s);
        ThumbnailChoice choice;
        // Copies just the part both types share, through a reference to the base. The title is not
        // among the inputs and is set separately, from the first line of the article.
        static_cast<ThumbnailInputs&>(choice) = inputs.thumbnail;
        choice.title = u"湖の朝"_s;
        QCOMPARE(titled,
                 reduce_image(draw_title_preview_now(title_preview_request(choice)).picture, titled.size()));

        // Rewrites the file while the told name stays the same. The old heading must still be
        // shown below, which proves that a change to the thumbnail alone does not read the article
        // again.
        f.write_article(u"articles_1.txt"_s, "書き換えた題\n<p>本文</p>");
        previews.show_post_texts(u"articles_1.txt"_s, {u"lake-morning"_s, u"湖の朝。"_s});
        // A change that is visible in the picture, so the thumbnail has to be drawn anew while the
        // article and its texts stay.
        inputs.thumbnail.transparent = true;
        previews.show_inputs(inputs);
        QVERIFY(has_heading(article->document(), 1, u"湖の朝"_s));
        QCOMPARE(texts->text(), u"🔗 スラッグ: lake-morning\n📝 抜粋: 湖の朝。"_s);
        QVERIFY(!texts->isHidden());
        QVERIFY(shown() != titled);

        // The texts were given for the first article, so the line has to vanish with another
        // article and also with none.
        inputs.article = u"articles_2.txt"_s;
        previews.show_inputs(inputs);
        QVERIFY(has_heading(article->document(), 1, u"山の夜"_s));
        QVERIFY(texts->isHidden());
        inputs.article.clear();
        previews.show_inputs(inputs);
        QCOMPARE(article->toPlainText(), QString());
        QVERIFY(texts->isHidden());
    }

    // The run tells the dialog what it made; the line under the article follows the selection.
    void the_preview_shows_what_the_run_made() {
        // Declared before the fixture, so the site outlives the application that talks to it.
        FinishingSite site;
        PostingFixture f;
        AiFakes ai(f);
        // The replies are pairs of status and text, used in order: the first becomes the slug,
        // with "Lake Morning" turned into "lake-morning", and the second the excerpt.
        follow_script(ai.llm, {200, u"Lake Morning"_s, 200, u"湖の朝の景色。"_s});
        f.use_site(site.url(), u"editor"_s, u"pw"_s);
        f.write_article(u"articles_1.txt"_s, "湖の朝\n<p>本文</p>");
        f.write_article(u"articles_2.txt"_s, "別の記事\n<p>本文</p>");
        PostingDialog* d = open_posting_dialog(f);
        QVERIFY(d);
        pick(d, u"articles_1.txt"_s);
        QVERIFY(d->ui().post_texts_label->isHidden());
        // Both boxes are ticked before the post button is clicked, so that this run makes a slug
        // and an excerpt.
        QTest::mouseClick(d->ui().english_slug_box, Qt::LeftButton);
        QTest::mouseClick(d->ui().excerpt_box, Qt::LeftButton);
        d->ui().post_button->click();
        WAIT_FOR_POSTING_RUNS(f);

        QCOMPARE(d->ui().post_texts_label->text(), u"🔗 スラッグ: lake-morning\n📝 抜粋: 湖の朝の景色。"_s);
        QVERIFY(!d->ui().post_texts_label->isHidden());
        // Selecting the other article hides the line and coming back shows it again without a new
        // run, so the texts are kept with the article they were made for.
        d->ui().article_picker->setCurrentIndex(d->ui().article_picker->findText(u"articles_2.txt"_s));
        QVERIFY(d->ui().post_texts_label->isHidden());
        d->ui().article_picker->setCurrentIndex(d->ui().article_picker->findText(u"articles_1.txt"_s));
        QVERIFY(!d->ui().post_texts_label->isHidden());
        // Reads what was actually sent to the site: the slug in the first post request has to
        // match the one shown in the dialog.
        const nlohmann::json body =
            nlohmann::json::parse(site.requests("POST", "/wp-json/wp/v2/posts")[0].body);
        QCOMPARE(body.at("slug").get<std::string>(), std::string("lake-morning"));
    }
};

// Supplies main() with an application object and runs the class. The .moc include after it is
// needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestPostingPreviews)
#include "tst_posting_previews.moc"
