// What the site gets from a Markdown article of about 100 KB, and the article check on it, timed in
// process:
//   bench_site_article write FILE        writes the article (UTF-8, the same every time)
//   bench_site_article time FILE [RUNS]  per run of site_article and check_article, prints
//       "cpu_ms <ms>", the thread's processor time, and "wall_ms <ms>". On a machine shared with other
//       work the wall clock also counts the time the thread waited for a processor.
// For compare_site_article.sh, which sets it beside the cmark command on the same file.
#include "core/article_check.h"
#include "core/site_article.h"
#include "platform/thread_time.h"

#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace {

// Sections as models write them: a heading, paragraphs with emphasis and links, a list, now and
// then a table or a code sample; every paragraph differs from the others.
QString markdown_article(qsizetype bytes) {
    QString text = QStringLiteral("# 京都で味わう湯豆腐の名店ガイド\n\n");
    for (int section = 1; text.toUtf8().size() < bytes; ++section) {
        text += QStringLiteral("## %1. 南禅寺界隈の名店その%1\n\n").arg(section);
        for (int paragraph = 1; paragraph <= 3; ++paragraph)
            text += QStringLiteral(
                        "京都の春は**湯豆腐**の季節でもあります（第%1章の%2）。南禅寺の参道には老舗が並び、"
                        "[公式サイト](https://example.jp/shop/%1/%2?lang=ja&ref=blog)で予約できます。"
                        "やわらかな軟水で仕込んだ豆腐は、*口に入れるとほどける*ような食感が特徴です。\n\n")
                        .arg(section)
                        .arg(paragraph);
        for (int item = 1; item <= 5; ++item)
            text += QStringLiteral("- 薬味その%1: ねぎ、生姜、`柚子`（%2）\n").arg(item).arg(section);
        text += QLatin1Char('\n');
        if (section % 4 == 0)
            text += QStringLiteral("| 店 | 昼 | 夜 |\n|---|---:|---:|\n| 店%1 | 3,000円 | 6,000円 |\n\n")
                        .arg(section);
        if (section % 5 == 0)
            text += QStringLiteral("```python\nprint(\"湯豆腐 %1\")\n```\n\n").arg(section);
        text += QStringLiteral("> ひとこと: 予約は早めに（%1）。\n\n").arg(section);
    }
    return text;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    const QString mode = QString::fromLocal8Bit(argv[1]);
    QFile file(QString::fromLocal8Bit(argv[2]));
    if (mode == QStringLiteral("write")) {
        if (!file.open(QIODevice::WriteOnly) || file.write(markdown_article(100 * 1024).toUtf8()) < 0)
            return 1;
        return 0;
    }
    if (mode != QStringLiteral("time") || !file.open(QIODevice::ReadOnly))
        return 2;
    const QString text = QString::fromUtf8(file.readAll());
    const int runs = argc > 3 ? std::atoi(argv[3]) : 30;
    std::size_t findings = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        const std::chrono::nanoseconds cpu_start = platform::this_thread_cpu_time();
        const std::optional<ArticleText> site = site_article(text);
        if (!site)
            return 1;
        findings += check_article(*site).size();
        const std::chrono::nanoseconds cpu = platform::this_thread_cpu_time() - cpu_start;
        std::printf("cpu_ms %.3f\nwall_ms %.3f\n", double(cpu.count()) / 1e6,
                    double(timer.nsecsElapsed()) / 1e6);
    }
    std::fprintf(stderr, "findings per run: %zu\n", findings / std::size_t(runs > 0 ? runs : 1));
    return 0;
}
