/*
 * Checks platform::local_time_of_day twice per table row, against a count worked out by hand and
 * against Qt's answer for the same instant. Rows hold UTC fields, which utc() turns into the time
 * point passed in. Both checks need TZ set first, which holds because QtTest runs initTestCase
 * before any row.
 */
#include "platform/local_time.h"

#include <QDateTime>
#include <QTest>
#include <QTimeZone>

#include <chrono>

namespace {

std::chrono::system_clock::time_point utc(int year, int month, int day, int hour, int minute, int second) {
    const QDateTime at(QDate(year, month, day), QTime(hour, minute, second), QTimeZone::utc());
    // Converts implicitly because the clock's ticks are finer than milliseconds; the way back
    // needs duration_cast.
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(at.toMSecsSinceEpoch()));
}

} // namespace

class TestLocalTime : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // The zone is read once per process, at the first call: a zone with summer time.
        qputenv("TZ", "Europe/Berlin");
    }

    // The same time of day as Qt's own conversion to local time gives, summer and winter.
    void seconds_since_local_midnight_data() {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("day");
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        QTest::addColumn<int>("second");
        QTest::addColumn<int>("expected");
        QTest::newRow("winter, UTC+1") << 2026 << 1 << 15 << 8 << 30 << 5 << (9 * 3600 + 30 * 60 + 5);
        QTest::newRow("summer, UTC+2") << 2026 << 7 << 15 << 8 << 30 << 5 << (10 * 3600 + 30 * 60 + 5);
        // 22:00:01 UTC plus two hours is 00:00:01 on 16 July, so the count starts again at 1
        // instead of reaching 86401.
        QTest::newRow("past local midnight") << 2026 << 7 << 15 << 22 << 0 << 1 << 1;
        QTest::newRow("last second of the local day") << 2026 << 1 << 15 << 22 << 59 << 59 << (24 * 3600 - 1);
    }
    void seconds_since_local_midnight() {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, day);
        QFETCH(int, hour);
        QFETCH(int, minute);
        QFETCH(int, second);
        QFETCH(int, expected);
        const auto at = utc(year, month, day, hour, minute, second);
        QCOMPARE(platform::local_time_of_day(at), expected);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
        // Dividing by 1000 loses nothing here, as the rows hold whole seconds.
        QCOMPARE(platform::local_time_of_day(at),
                 QDateTime::fromMSecsSinceEpoch(ms).time().msecsSinceStartOfDay() / 1000);
    }
};

QTEST_GUILESS_MAIN(TestLocalTime)
#include "tst_local_time.moc"
