// The UI thread's heap grows in large steps: each step is a call into the kernel that takes the
// process's memory-map lock, so the fewer the better.
#include "platform/heap_growth.h"

#include <QTest>

#include <cstdlib>
#include <vector>

#if defined(__GLIBC__)
#include <unistd.h>
#endif

class TestHeapGrowth : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void the_heap_grows_a_whole_step_at_a_time() {
#if !defined(__GLIBC__)
        QSKIP("sets glibc's heap growth");
#else
        platform::grow_heap_in_large_steps();
        // Small blocks come from the main thread's heap (the program break); allocate until the
        // break has moved, then see how far it moved.
        const auto* const start = static_cast<const char*>(sbrk(0));
        std::vector<void*> blocks;
        const char* moved_to = start;
        while (moved_to == start && blocks.size() < 100'000) {
            blocks.push_back(std::malloc(1024));
            moved_to = static_cast<const char*>(sbrk(0));
        }
        for (void* block : blocks)
            std::free(block);
        QVERIFY2(moved_to != start, "the heap never grew");
        QVERIFY2(moved_to - start >= platform::heap_growth_step,
                 qPrintable(QStringLiteral("grew by %1 KiB").arg((moved_to - start) / 1024)));
#endif
    }
};

QTEST_APPLESS_MAIN(TestHeapGrowth)
#include "tst_heap_growth.moc"
