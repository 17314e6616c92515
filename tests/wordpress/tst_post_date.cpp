/*
 * Checks how a post's date is formed, either from five typed strings or from a date and time.
 * Typed parts are only tested for being whole numbers, not for making a real calendar date. The
 * result carries either the text for the site or a failure naming the first bad part, and it
 * records whether the text is in UTC.
 */
#include "wordpress/post_date.h"

#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;

class TestPostDate : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void typed_data() {
        QTest::addColumn<QStringList>("parts"); // year, month, day, hour, minute
        QTest::addColumn<QString>("date");      // empty: not a date
        QTest::addColumn<QString>("failure");
        QTest::newRow("single digits padded") << QStringList{u"2025"_s, u"3"_s, u"7"_s, u"9"_s, u"5"_s}
                                              << u"2025-03-07T09:05:00"_s << QString();
        QTest::newRow("two digits kept") << QStringList{u"2025"_s, u"12"_s, u"31"_s, u"23"_s, u"59"_s}
                                         << u"2025-12-31T23:59:00"_s << QString();
        // The year is copied exactly as typed: 25 is not widened to 2025, and the next row shows
        // that even a blank and a letter pass.
        QTest::newRow("year as typed")
            << QStringList{u"25"_s, u"3"_s, u"7"_s, u"9"_s, u"5"_s} << u"25-03-07T09:05:00"_s << QString();
        QTest::newRow("year not checked") << QStringList{u" 2025x"_s, u"1"_s, u"1"_s, u"0"_s, u"0"_s}
                                          << u" 2025x-01-01T00:00:00"_s << QString();
        // The other four parts are read as numbers, so blanks around them and a plus sign do not
        // reach the text.
        QTest::newRow("blanks and sign") << QStringList{u"2025"_s, u" 3 "_s, u"+7"_s, u"\t9"_s, u"05"_s}
                                         << u"2025-03-07T09:05:00"_s << QString();
        QTest::newRow("leading zeros dropped") << QStringList{u"2025"_s, u"003"_s, u"007"_s, u"0"_s, u"000"_s}
                                               << u"2025-03-07T00:00:00"_s << QString();
        // Two digits are a minimum width, not a limit: the minute 123 keeps all three. A caller
        // that needs a real date has to check that itself.
        QTest::newRow("no range check") << QStringList{u"2025"_s, u"13"_s, u"32"_s, u"24"_s, u"123"_s}
                                        << u"2025-13-32T24:123:00"_s << QString();
        // -1 already fills two places and gets no zero, while -0 is read as plain 0 and becomes
        // 00.
        QTest::newRow("negative") << QStringList{u"2025"_s, u"-1"_s, u"-0"_s, u"-12"_s, u"1"_s}
                                  << u"2025--1-00T-12:01:00"_s << QString();
        QTest::newRow("full-width digits") << QStringList{u"2025"_s, u"３"_s, u"７"_s, u"９"_s, u"５"_s}
                                           << u"2025-03-07T09:05:00"_s << QString();
        QTest::newRow("minute xx") << QStringList{u"2025"_s, u"3"_s, u"7"_s, u"9"_s, u"xx"_s} << QString()
                                   << u"the minute \"xx\" is not a whole number"_s;
        QTest::newRow("empty month") << QStringList{u"2025"_s, u""_s, u"7"_s, u"9"_s, u"5"_s} << QString()
                                     << u"the month \"\" is not a whole number"_s;
        QTest::newRow("decimal hour") << QStringList{u"2025"_s, u"3"_s, u"7"_s, u"9.0"_s, u"5"_s} << QString()
                                      << u"the hour \"9.0\" is not a whole number"_s;
        QTest::newRow("sign alone") << QStringList{u"2025"_s, u"3"_s, u"-"_s, u"9"_s, u"5"_s} << QString()
                                    << u"the day \"-\" is not a whole number"_s;
        // The first of them that is not a number, as it was typed.
        QTest::newRow("day and minute, blanks kept")
            << QStringList{u"2025"_s, u"3"_s, u" x "_s, u"9"_s, u"y"_s} << QString()
            << u"the day \" x \" is not a whole number"_s;
    }
    void typed() {
        QFETCH(QStringList, parts);
        QFETCH(QString, date);
        QFETCH(QString, failure);
        const PostDate formed = PostDate::typed(parts[0], parts[1], parts[2], parts[3], parts[4]);
        // A date and a failure exclude each other: is_date() holds exactly when the failure text
        // is empty, and a failed date has an empty text.
        QCOMPARE(formed.is_date(), failure.isEmpty());
        QCOMPARE(formed.text(), date);
        QCOMPARE(formed.failure(), failure);
        QVERIFY(!formed.in_utc());
    }

    // Nothing typed is no date, as an empty row of the dialog would be.
    void nothing_typed() {
        const PostDate date;
        QVERIFY(!date.is_date());
        // The year is empty too, but it is not checked, so the month is the first part to be
        // named.
        QCOMPARE(date.failure(), u"the month \"\" is not a whole number"_s);
    }

    // A series' dates: local as they stand, or in UTC for date_gmt.
    void at_a_date_and_time() {
        // A fixed offset of two hours makes the result independent of the machine's zone. at()
        // keeps the value's own clock time, 07:08, while at_utc() moves it back to 05:08.
        const QDateTime when(QDate(2099, 5, 6), QTime(7, 8), QTimeZone(2 * 3600));
        const PostDate local = PostDate::at(when);
        QCOMPARE(local.text(), u"2099-05-06T07:08:00"_s);
        QVERIFY(!local.in_utc());
        const PostDate utc = PostDate::at_utc(when);
        QCOMPARE(utc.text(), u"2099-05-06T05:08:00"_s);
        QVERIFY(utc.in_utc());
    }
};

QTEST_GUILESS_MAIN(TestPostDate)
#include "tst_post_date.moc"
