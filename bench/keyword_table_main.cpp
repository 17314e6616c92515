// Times the keyword-table readers on one table: each operation reads the file anew, as the
// program does. Prints "<operation> <median ms>" per operation, for compare_keyword_table.sh.
// Usage: bench_keyword_table TABLE LAST_ID [REPETITIONS=15]
#include "core/keyword_table.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

double median_ms(int repetitions, const std::function<bool()>& operation) {
    if (!operation()) // warms the file cache and checks the answer
        return -1;
    std::vector<double> samples;
    for (int i = 0; i < repetitions; ++i) {
        QElapsedTimer timer;
        timer.start();
        operation();
        samples.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_keyword_table TABLE LAST_ID [REPETITIONS]\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const QString last_id = QString::fromLocal8Bit(argv[2]);
    const int repetitions = argc > 3 ? std::max(1, std::atoi(argv[3])) : 15;
    const QString next_id = QString::number(last_id.toLongLong() + 1);

    // The last row is the worst case for the lookups: every record is read and looked at.
    const double lookup = median_ms(repetitions, [&] {
        const auto row = row_lookup(path, last_id);
        return row.ok() && row.value && row.value->value(QStringLiteral("id")) == last_id;
    });
    const double check = median_ms(repetitions, [&] {
        const auto found = start_id_check(path, last_id);
        return found.ok() && found.value;
    });
    const double scan = median_ms(repetitions, [&] { return next_id_scan(path) == next_id; });
    if (lookup < 0 || check < 0 || scan < 0) {
        std::fprintf(stderr, "bench_keyword_table: a reader gave a wrong answer\n");
        return 1;
    }
    std::printf("row_lookup %.3f\nstart_id_check %.3f\nnext_id_scan %.3f\n", lookup, check, scan);
    return 0;
}
