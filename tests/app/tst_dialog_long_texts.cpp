// Every multi-line field of the dialogs, given a stored text whose one paragraph is costly to lay
// out (50,000 emoji with a skin tone, as a hostile but valid config.json can hold): the dialog
// lays it out in bounded blocks, and saves it back unchanged.
#include "support/app_fixture.h"

#include "content/ui/article_dialog.h"
#include "content/ui/keyword_table_dialog.h"
#include "shell/text_area.h"
#include "wordpress/ui/posting_dialog.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>

using namespace Qt::StringLiterals;

namespace {

template <typename Dialog> Dialog* find_dialog(const AppFixture& f) {
    auto* dialog = f.window->findChild<Dialog*>();
    return dialog && QTest::qWaitForWindowExposed(qobject_cast<QWidget*>(dialog->parent())) ? dialog
                                                                                            : nullptr;
}

// Opens the dialog named by `which` through the main window; its save button, or null.
QPushButton* open(AppFixture& f, const QString& which) {
    if (which == u"keyword table"_s) {
        f.window->csv_button->click();
        auto* d = find_dialog<KeywordTableDialog>(f);
        return d ? d->save_button : nullptr;
    }
    if (which == u"article"_s) {
        f.window->html_button->click();
        auto* d = find_dialog<ArticleDialog>(f);
        return d ? d->save_button : nullptr;
    }
    f.window->wp_button->click();
    auto* d = find_dialog<PostingDialog>(f);
    return d ? d->ui().save_button : nullptr;
}

int longest_block(const QPlainTextEdit* field) {
    int longest = 0;
    for (QTextBlock block = field->document()->firstBlock(); block.isValid(); block = block.next())
        longest = std::max(longest, block.length() - 1);
    return longest;
}

} // namespace

class TestDialogLongTexts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void a_long_stored_text_is_laid_out_in_bounded_blocks_and_saved_back_data() {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("key");
        QTest::newRow("keyword table, prompt") << u"keyword table"_s << u"LAST_PROMPT"_s;
        QTest::newRow("article, prompt") << u"article"_s << u"LAST_HTML_PROMPT"_s;
        QTest::newRow("posting, image prompt") << u"posting"_s << u"LAST_IMG_PROMPT"_s;
    }
    void a_long_stored_text_is_laid_out_in_bounded_blocks_and_saved_back() {
        QFETCH(QString, dialog);
        QFETCH(QString, key);
        QString text = u"最初の行\n"_s;
        for (int i = 0; i < 50000; ++i)
            text += u"👍🏽"_s;
        text += u"\n最後の行"_s;
        AppFixture f;
        f.app->settings().set(key.toStdString(), text.toStdString());

        QPushButton* save = open(f, dialog);
        QVERIFY(save);
        const auto fields = save->window()->findChildren<QPlainTextEdit*>();
        QCOMPARE(fields.size(), 1);
        QVERIFY(longest_block(fields.front()) <= field_block_length);
        QCOMPARE(field_text(fields.front()), text);

        save->click();
        QCOMPARE(f.app->settings().text(key.toStdString()), text);
    }
};

QTEST_MAIN(TestDialogLongTexts)
#include "tst_dialog_long_texts.moc"
