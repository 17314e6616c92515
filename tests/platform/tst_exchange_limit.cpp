#include "platform/exchange_limit.h"

#include <QTest>

#include <algorithm>
#include <chrono>
#include <string>

using platform::ExchangeLimit;
using namespace std::chrono_literals;

namespace {

// The limits of an exchange with a 200 ms connect limit and 400 ms wait limits.
constexpr auto limit = 1800ms;
constexpr auto pay_kept = 400ms;
// How often the client looks at the exchange, and how long a flow is followed.
constexpr auto look_every = 10ms;
constexpr auto followed_for = 60s;

constexpr qulonglong kibibyte = 1024;
constexpr qulonglong mebibyte = 1024 * kibibyte;

const std::string sending = "Operation timed out after 1800 milliseconds in all without steady progress, the "
                            "server sending too slowly";
const std::string taking = "Operation timed out after 1800 milliseconds in all without steady progress, the "
                           "server taking the request too slowly";

} // namespace

// Flows on a clock of the test's own: every `burst_ms`, `sent_per_burst` more bytes of the
// `body`-byte request have gone out (never more than the body) and `received_per_burst` more bytes
// of the answer have come in.
class TestExchangeLimit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void only_time_without_steady_progress_counts_data() {
        QTest::addColumn<int>("burst_ms");
        QTest::addColumn<qulonglong>("body");
        QTest::addColumn<qulonglong>("sent_per_burst");
        QTest::addColumn<qulonglong>("received_per_burst");
        QTest::addColumn<int>("earliest_end_ms"); // -1: never ends
        QTest::addColumn<int>("latest_end_ms");
        QTest::addColumn<QByteArray>("failure");

        const QByteArray from_server = QByteArray::fromStdString(sending);
        const QByteArray to_server = QByteArray::fromStdString(taking);
        QTest::newRow("nothing moves") << 50 << 0ULL << 0ULL << 0ULL << 1800 << 1810 << from_server;
        // 19 MiB in a minute, the request still going out at the end.
        QTest::newRow("steady upload")
            << 50 << 64 * mebibyte << 16 * kibibyte << 0ULL << -1 << -1 << QByteArray();
        QTest::newRow("steady download") << 50 << 0ULL << 0ULL << 16 * kibibyte << -1 << -1 << QByteArray();
        // How TCP and a kernel buffer holding megabytes show a steady upload: bursts with pauses.
        QTest::newRow("bursts 350 ms apart")
            << 350 << 256 * mebibyte << mebibyte << 0ULL << -1 << -1 << QByteArray();
        QTest::newRow("a little faster than the slowest steady rate")
            << 50 << 0ULL << 0ULL << 460ULL << -1 << -1 << QByteArray();
        // 7 KiB/s pays for 7/8 of its time: the other eighth reaches 1.8 s after about 14 s.
        QTest::newRow("a little slower than the slowest steady rate")
            << 50 << 0ULL << 0ULL << 358ULL << 13500 << 14500 << from_server;
        QTest::newRow("answer trickling") << 50 << 0ULL << 0ULL << 1ULL << 1800 << 1820 << from_server;
        QTest::newRow("request trickling") << 50 << 1000ULL << 1ULL << 0ULL << 1800 << 1820 << to_server;
        // The upload's pay is kept for one wait limit at most, not spent on a trickle after it.
        QTest::newRow("large upload, then the answer trickling")
            << 50 << 100 * mebibyte << 100 * mebibyte << 1ULL << 1800 + 400 << 1800 + 440 << from_server;
    }
    void only_time_without_steady_progress_counts() {
        QFETCH(int, burst_ms);
        QFETCH(qulonglong, body);
        QFETCH(qulonglong, sent_per_burst);
        QFETCH(qulonglong, received_per_burst);
        QFETCH(int, earliest_end_ms);
        QFETCH(int, latest_end_ms);
        QFETCH(QByteArray, failure);

        const auto start = ExchangeLimit::Clock::time_point{};
        ExchangeLimit exchange(limit, pay_kept, body, start);
        int ended_at = -1;
        for (auto at = look_every; at <= followed_for; at += look_every) {
            const qulonglong bursts = qulonglong(at.count() / burst_ms);
            const qulonglong sent = std::min(body, bursts * sent_per_burst);
            if (!exchange.observe(start + at, sent, bursts * received_per_burst)) {
                ended_at = int(at.count());
                break;
            }
        }

        QVERIFY2(ended_at == earliest_end_ms || (ended_at >= earliest_end_ms && ended_at <= latest_end_ms),
                 qPrintable(QString::number(ended_at)));
        if (ended_at >= 0)
            QCOMPARE(QByteArray::fromStdString(exchange.failure()), failure);
        else // only the time before the first burst
            QVERIFY(exchange.charged() < std::chrono::milliseconds(burst_ms));
    }

    // Clocks and counters that go backwards (another thread's reading, a restarted count) cost
    // nothing and earn nothing.
    void going_backwards_changes_nothing() {
        const auto start = ExchangeLimit::Clock::time_point{} + 10s;
        ExchangeLimit exchange(limit, pay_kept, 0, start);
        QVERIFY(exchange.observe(start + 1s, 0, 5000));
        QVERIFY(exchange.observe(start + 500ms, 0, 100));
        QCOMPARE(exchange.charged(), std::chrono::microseconds(1s) - std::chrono::microseconds(610351));
        QVERIFY(exchange.observe(start + 1100ms, 0, 5000));
        QCOMPARE(exchange.charged(),
                 std::chrono::microseconds(1s) - std::chrono::microseconds(610351) + 100ms);
    }
};

QTEST_APPLESS_MAIN(TestExchangeLimit)
#include "tst_exchange_limit.moc"
