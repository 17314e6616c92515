/*
 * Runs the article file functions against real files: reading a title and body, taking an ID out
 * of a file name, listing a folder, writing articles and naming images. init() makes a new
 * temporary folder before each test function and data row, so leftovers of one can't reach the
 * next. Several slots share their name with the free function they test, which is why those calls
 * start with ::; without it the name would find the member.
 */
#include "core/article_files.h"
#include "support/file_helpers.h"

#include "platform/line_end.h"
#include "support/manual_clock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <QMutex>
#include <QSet>

#include <memory>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

class TestArticleFiles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();

    void title_and_body_data();
    void title_and_body();
    void title_and_body_failures();

    void article_id_data();
    void article_id();

    void listing_order();
    void listing_keeps_folder_order_for_equal_keys();
    void listing_of_missing_or_unreadable_folder();

    void write_article_file();

    void image_file_name_data();
    void image_file_name();
    void image_file_name_from_clock();
    void image_folder_cannot_be_created();
    void claimed_image_files_never_share_a_name();
    void claims_from_many_threads_are_all_distinct();

private:
    // Assigning a new QTemporaryDir in init() destroys the previous one, which deletes its folder
    // with everything in it, so paths don't outlive the test that made them.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestArticleFiles::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestArticleFiles::title_and_body_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("empty");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("body");

    QTest::newRow("h1 between spaces")
        << QByteArray("  <h1>秋の京都</h1>  \n<p>本文</p>\n") << false << u"秋の京都"_s << u"<p>本文</p>"_s;
    QTest::newRow("ideographic spaces around the title")
        << QByteArray("\xE3\x80\x80Title\xE3\x80\x80\n\n  <p>x</p>  \n\n") << false << u"Title"_s
        << u"<p>x</p>"_s;
    QTest::newRow("lone <") << QByteArray("a < b\nbody") << false << u"a < b"_s << u"body"_s;
    // Blanks are trimmed before the tags go. The line ends in <br>, so there is nothing to trim
    // there; removing the tag then bares the space before it, and the title keeps that space.
    QTest::newRow("several tags, result not trimmed again")
        << QByteArray("<b>Bold</b> and <i>x</i> <br>\nbody") << false << u"Bold and x "_s << u"body"_s;
    // The line is not blank as written, only after its tags are removed, so "No Title" does not
    // step in. QCOMPARE treats null and empty strings as equal.
    QTest::newRow("empty h1 gives an empty title")
        << QByteArray("<h1></h1>\nbody") << false << QString() << u"body"_s;
    QTest::newRow("empty h1 alone") << QByteArray("<h1></h1>") << false << QString() << QString();
    QTest::newRow("first line empty") << QByteArray("\n<p>x</p>") << false << u"No Title"_s << u"<p>x</p>"_s;
    QTest::newRow("first line blank")
        << QByteArray(" \t\n<p>x</p>") << false << u"No Title"_s << u"<p>x</p>"_s;
    // Both fallbacks meet: the blank first line gives "No Title", and the empty body then takes
    // over the title, fallback text included.
    QTest::newRow("a single line break") << QByteArray("\n") << false << u"No Title"_s << u"No Title"_s;
    QTest::newRow("one-line article")
        << QByteArray("Only title") << false << u"Only title"_s << u"Only title"_s;
    QTest::newRow("body of blanks falls back")
        << QByteArray("<h2>T</h2>\n \n\xE3\x80\x80\n") << false << u"T"_s << u"T"_s;
    // Each lone CR is one line break, so the two CRs between the paragraphs become a blank line.
    // The CR at the end is trimmed away.
    QTest::newRow("CR line ends read as LF")
        << QByteArray("T\r<p>a</p>\r\r<p>b</p>\r") << false << u"T"_s << u"<p>a</p>\n\n<p>b</p>"_s;
    QTest::newRow("CR LF line ends read as LF")
        << QByteArray("T\r\n<p>a</p>\r\n<p>b</p>\r\n") << false << u"T"_s << u"<p>a</p>\n<p>b</p>"_s;
    QTest::newRow("tags in the body kept")
        << QByteArray("T\n<h2>S</h2>") << false << u"T"_s << u"<h2>S</h2>"_s;
    QTest::newRow("leading BOM skipped") << QByteArray("\xEF\xBB\xBFT\nB") << false << u"T"_s << u"B"_s;
    // No bytes at all is a case of its own: no value, and no error either. The title and body
    // columns are not looked at for this row.
    QTest::newRow("empty file") << QByteArray() << true << QString() << QString();
}

void TestArticleFiles::title_and_body() {
    QFETCH(QByteArray, content);
    QFETCH(bool, empty);
    QFETCH(QString, title);
    QFETCH(QString, body);

    const QString path = write_bytes(m_dir->filePath(u"articles_1.txt"_s), content);
    const FileResult<std::optional<ArticleText>> read = ::title_and_body(path);
    QCOMPARE(read.error, std::nullopt);
    QCOMPARE(!read.value.has_value(), empty);
    if (read.value) {
        QCOMPARE(read.value->title, title);
        QCOMPARE(read.value->body, body);
    }
}

void TestArticleFiles::title_and_body_failures() {
    // Byte E9 opens a three-byte sequence in UTF-8, but a line feed follows, so the content can't
    // be decoded. No partly read article may come with the error.
    const QString latin1 = write_bytes(m_dir->filePath(u"articles_1.txt"_s), "Caf\xE9\n<p>x</p>");
    const FileResult<std::optional<ArticleText>> not_utf8 = ::title_and_body(latin1);
    QVERIFY(not_utf8.error.has_value());
    QVERIFY(!not_utf8.value.has_value());

    const FileResult<std::optional<ArticleText>> missing =
        ::title_and_body(m_dir->filePath(u"missing.txt"_s));
    QVERIFY(missing.error.has_value());
    QVERIFY(!missing.error->isEmpty());
}

// The two functions differ in what must follow the digits: article_id() wants .txt right after
// them, article_id_loose() does not.
void TestArticleFiles::article_id_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("id");       // null: none
    QTest::addColumn<QString>("loose_id"); // null: none

    QTest::newRow("leading zero kept") << u"articles_07.txt"_s << u"07"_s << u"07"_s;
    QTest::newRow("plain") << u"articles_12.txt"_s << u"12"_s << u"12"_s;
    QTest::newRow("prefix before") << u"old_articles_5.txt"_s << u"5"_s << u"5"_s;
    QTest::newRow("text after .txt") << u"articles_3.txt.bak"_s << u"3"_s << u"3"_s;
    // The strict form meets "a" after the 1 where .txt should be, and moves on to the later
    // articles_2.txt. The loose form is content with the 1.
    QTest::newRow("first place that fits") << u"articles_1a_articles_2.txt"_s << u"2"_s << u"1"_s;
    QTest::newRow("no .txt") << u"articles_8.md"_s << QString() << u"8"_s;
    QTest::newRow("upper-case extension") << u"articles_8.TXT"_s << QString() << u"8"_s;
    QTest::newRow("no digits") << u"articles_.txt"_s << QString() << QString();
    // The loose form looks no further than the first articles_, here followed by "x", while the
    // strict form goes on and finds 4.
    QTest::newRow("first articles_ without digits") << u"articles_x_articles_4.txt"_s << u"4"_s << QString();
    QTest::newRow("full-width digits as written") << u"articles_１２.txt"_s << u"１２"_s << u"１２"_s;
    QTest::newRow("other name") << u"memo.txt"_s << QString() << QString();
    QTest::newRow("case matters") << u"Articles_3.txt"_s << QString() << QString();
}

void TestArticleFiles::article_id() {
    QFETCH(QString, name);
    QFETCH(QString, id);
    QFETCH(QString, loose_id);

    const std::optional<QString> strict = ::article_id(name);
    QCOMPARE(strict.has_value(), !id.isNull());
    QCOMPARE(strict.value_or(QString()), id);
    const std::optional<QString> loose = article_id_loose(name);
    QCOMPARE(loose.has_value(), !loose_id.isNull());
    QCOMPARE(loose.value_or(QString()), loose_id);
}

// Names without a number come first, then the others by numeric value: 007 counts as 7, and 9
// comes before 10, which text order would reverse. Names that don't end in lower-case .txt are
// left out.
void TestArticleFiles::listing_order() {
    const QDir folder(m_dir->path());
    // 18446744073709551616 is one more than an unsigned 64-bit integer can hold. Wrapped round it
    // would sort as 0; held at the maximum it would tie with the other long number. The expected
    // order needs the full value.
    for (const QString& name :
         {u"articles_10.txt"_s, u"articles_9.txt"_s, u"memo.txt"_s, u"old_2_articles_1.txt"_s,
          u"articles_007.txt"_s, u"articles_99999999999999999999.txt"_s,
          u"articles_18446744073709551616.txt"_s, u"articles_3.TXT"_s, u"articles_4.txt.bak"_s,
          u"notes.md"_s})
        write_bytes(folder.filePath(name), "x");
    // The listing goes by name alone: the folder x_8.txt is expected between 007 and 9, while the
    // folder drafts lacks the ending and stays out.
    QVERIFY(folder.mkdir(u"x_8.txt"_s));
    QVERIFY(folder.mkdir(u"drafts"_s));

    const FileResult<QStringList> listing = article_listing(folder.path());
    QCOMPARE(listing.error, std::nullopt);
    const QStringList expected{u"memo.txt"_s,
                               u"old_2_articles_1.txt"_s,
                               u"articles_007.txt"_s,
                               u"x_8.txt"_s,
                               u"articles_9.txt"_s,
                               u"articles_10.txt"_s,
                               u"articles_18446744073709551616.txt"_s,
                               u"articles_99999999999999999999.txt"_s};
    QCOMPARE(listing.value, expected);
}

void TestArticleFiles::listing_keeps_folder_order_for_equal_keys() {
    // More names than the 16 that std::sort puts in order by insertion, which keeps equal keys in
    // place; past that it moves them about. Twenty names without a number, twenty with 5.
    const QDir folder(m_dir->path());
    QStringList names;
    // Letters a to t. "c" is 99, divisible by 3, and gets _005; "a" is 97 and gets _5. Both count
    // as 5, so leading zeros must not separate equal keys.
    for (char16_t letter = u'a'; letter < u'a' + 20; ++letter) {
        names << QString(letter) + u".txt"_s;
        names << u"articles_"_s + QString(letter) + (letter % 3 ? u"_5.txt"_s : u"_005.txt"_s);
    }
    for (const QString& name : names)
        write_bytes(folder.filePath(name), "x");

    // The operating system's own order, as an unsorted listing sees it.
    const QStringList os_order = folder.entryList(QDir::Files, QDir::Unsorted);
    QCOMPARE(os_order.size(), qsizetype(40));
    QStringList expected;
    // Two passes build the expected list: names without a number, then those with one, both in the
    // system's order. Looking for the character 5 is enough, as the letter-only names hold no
    // digit.
    for (const QString& name : os_order) {
        if (!name.contains(u'5'))
            expected.append(name);
    }
    for (const QString& name : os_order) {
        if (name.contains(u'5'))
            expected.append(name);
    }
    QCOMPARE(article_listing(folder.path()).value, expected);
}

// A folder that isn't there lists as empty with no error, and is not created on the way; a path
// that exists but names a file is an error.
void TestArticleFiles::listing_of_missing_or_unreadable_folder() {
    const QString missing = m_dir->filePath(u"articles"_s);
    const FileResult<QStringList> none = article_listing(missing);
    QCOMPARE(none.error, std::nullopt);
    QVERIFY(none.value.isEmpty());
    QVERIFY(!QFileInfo::exists(missing));
    QCOMPARE(article_listing(missing + u"/below"_s).value, QStringList());

    const QString not_a_folder = write_bytes(m_dir->filePath(u"file"_s), "x");
    const FileResult<QStringList> failed = article_listing(not_a_folder);
    QVERIFY(failed.error.has_value());
    QVERIFY(!failed.error->isEmpty());
    // Below a file nothing can exist: that is a missing folder, not a failure.
    const FileResult<QStringList> below_file = article_listing(not_a_folder + u"/articles"_s);
    QCOMPARE(below_file.error, std::nullopt);
    QVERIFY(below_file.value.isEmpty());
}

void TestArticleFiles::write_article_file() {
    // Neither "program" nor "dir" exists yet, so the write below has to create the whole chain of
    // folders down to articles.
    const QString program_dir = m_dir->filePath(u"program/dir"_s);
    QCOMPARE(article_folder(program_dir), program_dir + u"/articles"_s);
    const QString folder = article_folder(program_dir);

    const QString reply = u" <h1>題名</h1>\n<p>a</p>\n\n<p>b</p>\n"_s;
    const FileResult<QString> written = ::write_article_file(folder, u"12", reply);
    QCOMPARE(written.error, std::nullopt);
    QCOMPARE(written.value, folder + u"/articles_12.txt"_s);

    QByteArray expected = reply.toUtf8();
    expected.replace("\n", platform::text_line_end);
    QCOMPARE(read_bytes(written.value), expected);

    // A second run for the same ID replaces the file whole.
    QCOMPARE(::write_article_file(folder, u"12", u"new"_s).error, std::nullopt);
    // "new" is shorter than the first reply, so leftovers of it would show here, as would an added
    // line break.
    QCOMPARE(read_bytes(written.value), QByteArray("new"));
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{u"articles_12.txt"_s});
}

void TestArticleFiles::image_file_name_data() {
    QTest::addColumn<ImageKind>("kind");
    QTest::addColumn<qlonglong>("seconds");
    QTest::addColumn<QString>("name");

    QTest::newRow("thumbnail") << ImageKind::thumbnail << 1700000000LL << u"th_1700000000.png"_s;
    QTest::newRow("chosen-image copy") << ImageKind::chosen_copy << 1700000001LL << u"sel_1700000001.png"_s;
}

void TestArticleFiles::image_file_name() {
    QFETCH(ImageKind, kind);
    QFETCH(qlonglong, seconds);
    QFETCH(QString, name);

    const QString program_dir = m_dir->path();
    const QString folder = image_folder(program_dir);
    QCOMPARE(folder, program_dir + u"/articles/generated_images"_s);
    QVERIFY(!QFileInfo::exists(folder));

    const FileResult<QString> path = ::image_file_name(program_dir, kind, seconds);
    QCOMPARE(path.error, std::nullopt);
    QCOMPARE(path.value, folder + u'/' + name);
    QVERIFY(QFileInfo(folder).isDir());
    // Only the folder is made, not the file, so the name is not reserved; claim_image_file() is
    // the one that takes it.
    QVERIFY(!QFileInfo::exists(path.value));
}

void TestArticleFiles::image_file_name_from_clock() {
    // 1.9 s past a whole second: the name takes the whole seconds, truncated.
    const ManualClock clock(
        std::chrono::system_clock::time_point(std::chrono::milliseconds(1700000042900LL)));
    // This overload reads the time from the clock passed in, so a fixed clock makes the name
    // predictable: 1700000042900 ms must give 1700000042, where rounding would give 1700000043.
    const FileResult<QString> path = ::image_file_name(m_dir->path(), ImageKind::thumbnail, clock);
    QCOMPARE(path.error, std::nullopt);
    QCOMPARE(QFileInfo(path.value).fileName(), u"th_1700000042.png"_s);
}

void TestArticleFiles::image_folder_cannot_be_created() {
    // A plain file takes up the path of the articles folder, so no folder can be made there or
    // below it, and both calls that follow must fail.
    write_bytes(article_folder(m_dir->path()), "a file where the folder belongs");
    const FileResult<QString> path = ::image_file_name(m_dir->path(), ImageKind::chosen_copy, 1);
    QVERIFY(path.error.has_value());
    QVERIFY(!path.error->isEmpty());

    const FileResult<QString> article =
        ::write_article_file(article_folder(m_dir->path()) + u"/sub"_s, u"1", u"text"_s);
    QVERIFY(article.error.has_value());
}

void TestArticleFiles::claimed_image_files_never_share_a_name() {
    const QString folder = image_folder(m_dir->path());
    QStringList names;
    // Each claim leaves an empty file behind, and that file makes the next claim for the same kind
    // and second move on. Numbering starts at _2, as the plain name counts as the first.
    for (int i = 0; i < 3; ++i) {
        const FileResult<QString> claimed =
            ::claim_image_file(m_dir->path(), ImageKind::thumbnail, 1700000000);
        QCOMPARE(claimed.error, std::nullopt);
        QVERIFY(QFileInfo(claimed.value).isFile());
        QCOMPARE(QFileInfo(claimed.value).size(), 0);
        names << QFileInfo(claimed.value).fileName();
    }
    QCOMPARE(names,
             (QStringList{u"th_1700000000.png"_s, u"th_1700000000_2.png"_s, u"th_1700000000_3.png"_s}));

    // A file already there keeps its content; another second starts again at the plain name.
    write_bytes(folder + u"/sel_5.png"_s, "earlier picture");
    const FileResult<QString> copy = ::claim_image_file(m_dir->path(), ImageKind::chosen_copy, 5);
    QCOMPARE(QFileInfo(copy.value).fileName(), u"sel_5_2.png"_s);
    QCOMPARE(read_bytes(folder + u"/sel_5.png"_s), QByteArray("earlier picture"));
    QCOMPARE(QFileInfo(::claim_image_file(m_dir->path(), ImageKind::thumbnail, 1700000001).value).fileName(),
             u"th_1700000001.png"_s);
}

void TestArticleFiles::claims_from_many_threads_are_all_distinct() {
    // 8 threads with 25 claims each make 200, all for the same second 42, so they compete for the
    // same names.
    constexpr int threads = 8;
    constexpr int claims_each = 25;
    QMutex mutex;
    QStringList claimed;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (int i = 0; i < claims_each; ++i) {
                // Claimed outside the lock so that the calls can overlap; the mutex guards the
                // shared list alone. Claiming under it would hide a clash.
                const FileResult<QString> path = ::claim_image_file(m_dir->path(), ImageKind::thumbnail, 42);
                QMutexLocker lock(&mutex);
                // A failed claim goes in as a null string: the count stays at 200, and the check
                // after the joins finds it on the main thread.
                claimed << (path.ok() ? path.value : QString());
            }
        });
    }
    // From here on the list is read without the mutex, which is only right once the workers have
    // ended.
    for (std::thread& worker : workers)
        worker.join();
    QCOMPARE(claimed.size(), threads * claims_each);
    QVERIFY(!claimed.contains(QString()));
    QCOMPARE(QSet<QString>(claimed.begin(), claimed.end()).size(), threads * claims_each);
    QCOMPARE(QDir(image_folder(m_dir->path())).entryList(QDir::Files).size(), threads * claims_each);
}

QTEST_APPLESS_MAIN(TestArticleFiles)
#include "tst_article_files.moc"
