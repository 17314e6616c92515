#include "shell/after_first_paint.h"

#include <QApplication>
#include <QEvent>
#include <QTest>
#include <QWidget>

namespace {

// Notes, in order, the widget's paints and the work's runs.
struct Witness : QObject {
    QStringList seen;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            seen.append(QStringLiteral("paint"));
        return false;
    }
};

} // namespace

class TestAfterFirstPaint : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The work waits for the first paint to be over, then runs once, however often the widget
    // is painted again.
    void the_work_runs_once_after_the_first_paint() {
        QWidget widget;
        widget.resize(200, 100);
        Witness witness;
        widget.installEventFilter(&witness);
        after_first_paint(&widget, [&witness] { witness.seen.append(QStringLiteral("work")); });
        QApplication::processEvents();
        QCOMPARE(witness.seen, QStringList());

        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        QTRY_VERIFY(witness.seen.contains(QStringLiteral("work")));
        widget.repaint();
        widget.repaint();
        QApplication::processEvents();
        QCOMPARE(witness.seen.first(), QStringLiteral("paint"));
        QCOMPARE(witness.seen.count(QStringLiteral("work")), 1);
    }

    // A widget gone before it was ever painted takes the work with it.
    void no_work_for_a_widget_never_painted() {
        bool ran = false;
        {
            QWidget widget;
            after_first_paint(&widget, [&ran] { ran = true; });
        }
        QApplication::processEvents();
        QVERIFY(!ran);
    }
};

QTEST_MAIN(TestAfterFirstPaint)
#include "tst_after_first_paint.moc"
