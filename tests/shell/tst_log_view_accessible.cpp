// The activity log as a screen reader reads it: through Qt's accessibility interfaces, with an
// update handler standing in for the client that listens on the bus. Qt's accessibility is active
// only on a platform with an accessibility bridge, so this test runs on a real X display of its own
// (Xvfb) with the accessibility bus of the session's D-Bus (at-spi2-core), as a desktop with a
// screen reader does; the offscreen platform has no bridge and never sends an event.
#include "core/log_lines.h"
#include "shell/log_view.h"

#include <QAccessible>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct SeenEvent {
    QAccessible::Event type;
    int change = -1; // QAccessibleTableModelChangeEvent::ModelChangeType of a model change
    int first = -1;
    int last = -1;
    QAccessibleInterface* source = nullptr;
};

std::vector<SeenEvent>& seen() {
    static std::vector<SeenEvent> events;
    return events;
}

void listen(QAccessibleEvent* event) {
    SeenEvent seen_event{event->type()};
    seen_event.source = event->accessibleInterface();
    if (event->type() == QAccessible::TableModelChanged) {
        auto* change = static_cast<QAccessibleTableModelChangeEvent*>(event);
        seen_event.change = change->modelChangeType();
        seen_event.first = change->firstRow();
        seen_event.last = change->lastRow();
    }
    seen().push_back(seen_event);
}

std::vector<SeenEvent> seen_of(QAccessible::Event type) {
    std::vector<SeenEvent> of;
    for (const SeenEvent& event : seen())
        if (event.type == type)
            of.push_back(event);
    return of;
}

struct Shown {
    LogLines lines;
    LogView view;
    Shown() {
        view.setAccessibleName(QStringLiteral("実行ログ"));
        view.resize(400, 200);
        view.set_lines(&lines);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // What showing the view told the client (its model taken, its name) is not the test's.
        seen().clear();
    }
    void log(const QStringList& texts) {
        std::vector<LoggedMessage> burst;
        for (const QString& text : texts)
            burst.push_back(LoggedMessage{12 * 3600 + 34 * 60 + 56, text});
        lines.append(burst);
    }
    QAccessibleInterface* list() { return QAccessible::queryAccessibleInterface(&view); }
    QPoint row_point(int row) const {
        const int first = view.rows_on_screen().first;
        return QPoint(10, (row - first) * view.row_height() + view.row_height() / 2);
    }
};

// An X server of its own for the test's process, on the first free display; stopped at exit.
class OwnDisplay {
public:
    OwnDisplay() {
        int ready[2];
        if (pipe(ready) != 0)
            return;
        m_server = fork();
        if (m_server == 0) {
            close(ready[0]);
            // Gone with the test, even one that crashes, and off its output, which ctest reads to
            // the end.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            const std::string fd = std::to_string(ready[1]);
            std::freopen("/dev/null", "w", stdout);
            std::freopen("/dev/null", "w", stderr);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
                   "1280x1024x24", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        // Xvfb writes its display's number once it takes connections.
        std::string number;
        pollfd wait{ready[0], POLLIN, 0};
        char c = 0;
        while (poll(&wait, 1, 20000) == 1 && read(ready[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(ready[0]);
        if (!number.empty())
            m_display = ":" + number;
    }
    ~OwnDisplay() {
        if (m_server > 0) {
            kill(m_server, SIGTERM);
            waitpid(m_server, nullptr, 0);
        }
    }
    const std::string& display() const { return m_display; }

private:
    pid_t m_server = -1;
    std::string m_display;
};

} // namespace

class TestLogViewAccessible : public QObject {
    Q_OBJECT

    QAccessible::UpdateHandler m_before = nullptr;

private Q_SLOTS:
    // The accessibility bus is started on demand: asking for its address starts it, and Qt's
    // bridge, watching for it, connects and turns accessibility on.
    void initTestCase() {
        QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "Xvfb did not start (Debian package xvfb)");
        QVERIFY2(QDBusConnection::sessionBus().isConnected(),
                 "no session D-Bus: run inside dbus-run-session, as scripts/test does");
        QDBusInterface bus(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                           QStringLiteral("org.a11y.Bus"));
        const QDBusReply<QString> address = bus.call(QStringLiteral("GetAddress"));
        QVERIFY2(address.isValid(),
                 qPrintable(QStringLiteral("no accessibility bus (Debian package at-spi2-core): ") +
                            address.error().message()));
        QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 10000);
    }

    void init() {
        seen().clear();
        m_before = QAccessible::installUpdateHandler(listen);
    }
    void cleanup() { QAccessible::installUpdateHandler(m_before); }

    void the_log_is_a_list_of_its_rows() {
        Shown shown;
        shown.log({QStringLiteral("⚙ 設定を保存しました"), QStringLiteral("❌ 行1\n行2")});
        QAccessibleInterface* list = shown.list();
        QVERIFY(list);
        QCOMPARE(list->role(), QAccessible::List);
        QCOMPARE(list->text(QAccessible::Name), QStringLiteral("実行ログ"));
        QVERIFY(list->state().focusable);
        QCOMPARE(list->childCount(), 3);
        QAccessibleTableInterface* table = list->tableInterface();
        QVERIFY(table);
        QCOMPARE(table->rowCount(), 3);
        QCOMPARE(table->columnCount(), 1);

        const QStringList rows = {QStringLiteral("[12:34:56] ⚙ 設定を保存しました"),
                                  QStringLiteral("[12:34:56] ❌ 行1"), QStringLiteral("行2")};
        QStringList read;
        for (int i = 0; i < list->childCount(); ++i) {
            QAccessibleInterface* row = list->child(i);
            QVERIFY(row);
            QCOMPARE(row->role(), QAccessible::ListItem);
            QCOMPARE(row->parent(), list);
            QCOMPARE(list->indexOfChild(row), i);
            QCOMPARE(table->cellAt(i, 0), row);
            QCOMPARE(row->tableCellInterface()->rowIndex(), i);
            // Asked again, the same row.
            QCOMPARE(list->child(i), row);
            read << row->text(QAccessible::Name);
        }
        QCOMPARE(read, rows);
        // The rows read one after another are the whole log.
        QCOMPARE(read.join(QLatin1Char('\n')), shown.view.plain_text());
        QVERIFY(!list->child(3));
        QVERIFY(!table->cellAt(0, 1));
    }

    // A row on screen has its place there, and a point on it finds it; one scrolled away is
    // marked off screen.
    void rows_on_screen_have_their_place() {
        Shown shown;
        QStringList texts;
        for (int i = 0; i < 200; ++i)
            texts << QStringLiteral("line %1").arg(i);
        shown.log(texts);
        QAccessibleInterface* list = shown.list();
        QAccessibleInterface* last = list->child(199);
        QVERIFY(!last->state().offscreen);
        const QRect place = last->rect();
        QVERIFY(!place.isEmpty());
        QVERIFY(list->rect().contains(place.center()));
        QCOMPARE(list->childAt(place.center().x(), place.center().y()), last);
        QAccessibleInterface* first = list->child(0);
        QVERIFY(first->state().offscreen);
        QVERIFY(first->rect().isEmpty());
        QCOMPARE(first->text(QAccessible::Name), QStringLiteral("[12:34:56] line 0"));
    }

    // A million held lines: any row reads at once, and the list is only as big as what was read.
    void a_million_lines_are_read_by_row() {
        Shown shown;
        std::vector<LoggedMessage> burst(1'000'000);
        for (int i = 0; i < int(burst.size()); ++i)
            burst[std::size_t(i)] = LoggedMessage{0, QString::number(i)};
        shown.lines.append(burst);
        QAccessibleInterface* list = shown.list();
        QCOMPARE(list->childCount(), 1'000'000);
        QCOMPARE(list->child(999'999)->text(QAccessible::Name), QStringLiteral("[00:00:00] 999999"));
        QCOMPARE(list->child(123'456)->text(QAccessible::Name), QStringLiteral("[00:00:00] 123456"));
    }

    // Each burst the view takes is one event for the rows it added, from the list itself.
    void added_rows_are_announced_once_per_burst() {
        Shown shown;
        QAccessibleInterface* list = shown.list();
        shown.log({QStringLiteral("a"), QStringLiteral("b\nc")});
        shown.log({QStringLiteral("d")});
        const std::vector<SeenEvent> changes = seen_of(QAccessible::TableModelChanged);
        QCOMPARE(changes.size(), std::size_t(2));
        QCOMPARE(changes[0].change, int(QAccessibleTableModelChangeEvent::RowsInserted));
        QCOMPARE(changes[0].first, 0);
        QCOMPARE(changes[0].last, 2);
        QCOMPARE(changes[0].source, list);
        QCOMPARE(changes[1].change, int(QAccessibleTableModelChangeEvent::RowsInserted));
        QCOMPARE(changes[1].first, 3);
        QCOMPARE(changes[1].last, 3);
        // The rows the event names are there to read when it arrives.
        QCOMPARE(list->child(changes[1].last)->text(QAccessible::Name), QStringLiteral("[12:34:56] d"));
    }

    // A log let go of is announced as a reset, and the rows read before it are gone with it.
    void a_cleared_log_is_announced_and_its_rows_let_go() {
        Shown shown;
        shown.log({QStringLiteral("a"), QStringLiteral("b")});
        QAccessibleInterface* list = shown.list();
        const QAccessible::Id read = QAccessible::uniqueId(list->child(1));
        QVERIFY(QAccessible::accessibleInterface(read));
        shown.lines.clear();
        const std::vector<SeenEvent> changes = seen_of(QAccessible::TableModelChanged);
        QCOMPARE(changes.size(), std::size_t(2));
        QCOMPARE(changes.back().change, int(QAccessibleTableModelChangeEvent::ModelReset));
        QVERIFY(!QAccessible::accessibleInterface(read));
        QCOMPARE(list->childCount(), 0);
        shown.log({QStringLiteral("new")});
        QCOMPARE(list->child(0)->text(QAccessible::Name), QStringLiteral("[12:34:56] new"));
    }

    // The selection made with the mouse is the list's, and one made through the list is the
    // view's, copied as the view copies it.
    void the_selection_is_shared_both_ways() {
        Shown shown;
        shown.log({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
        QAccessibleInterface* list = shown.list();
        QAccessibleTableInterface* table = list->tableInterface();
        QCOMPARE(table->selectedRowCount(), 0);
        QVERIFY(!list->child(1)->state().selected);

        QTest::mouseClick(shown.view.viewport(), Qt::LeftButton, {}, shown.row_point(1));
        QTest::mouseClick(shown.view.viewport(), Qt::LeftButton, Qt::ShiftModifier, shown.row_point(2));
        QCOMPARE(table->selectedRows(), (QList<int>{1, 2}));
        QCOMPARE(table->selectedCellCount(), 2);
        QVERIFY(list->child(1)->state().selected);
        QVERIFY(list->child(1)->tableCellInterface()->isSelected());
        QVERIFY(!list->child(3)->state().selected);
        QVERIFY(table->isRowSelected(2));
        QCOMPARE(seen_of(QAccessible::SelectionWithin).size(), std::size_t(2));

        QVERIFY(table->selectRow(3));
        QCOMPARE(shown.view.selected_text(), QStringLiteral("[12:34:56] b\n[12:34:56] c\n[12:34:56] d"));
        QVERIFY(table->unselectRow(1));
        QCOMPARE(shown.view.selected_text(), QStringLiteral("[12:34:56] c\n[12:34:56] d"));
        QVERIFY(table->selectRow(0)); // not next to the run: a new one
        QCOMPARE(shown.view.selected_text(), QStringLiteral("[12:34:56] a"));
        QVERIFY(table->unselectRow(0));
        QCOMPARE(table->selectedRowCount(), 0);
        QCOMPARE(shown.view.selected_text(), QString());
        QCOMPARE(seen_of(QAccessible::SelectionWithin).size(), std::size_t(6));
    }
};

int main(int argc, char* argv[]) {
    OwnDisplay display;
    if (!display.display().empty()) {
        qputenv("DISPLAY", QByteArray::fromStdString(display.display()));
        qputenv("QT_QPA_PLATFORM", "xcb");
        // Accessibility on from the start, as with a screen reader running.
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    } else {
        qunsetenv("DISPLAY");
    }
    QApplication application(argc, argv);
    TestLogViewAccessible test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_log_view_accessible.moc"
