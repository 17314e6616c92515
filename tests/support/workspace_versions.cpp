/*
 * Builds file contents from a version number alone and recognises them again when read back.
 * Writer and checker run the same fill functions, so the number is all that has to survive in the
 * file. Settings and articles are checked by rebuilding the whole text and comparing; a table
 * holds rows of several versions, so its records are walked in order. A change to a generator must
 * be matched in its checker.
 */
#include "workspace_versions.h"

#include <QRegularExpression>

namespace {

// Sizes that vary from version to version, up to some hundreds of kilobytes, so that a kill often
// lands in the middle of writing.
qsizetype fill_length(long version) {
    // Lengths run from 1 to 200000: version 1 gives 7920, version 26 gives 205894 % 200000 + 1 =
    // 5895.
    return qsizetype((version * 7919) % 200000) + 1;
}

// Neighbouring versions never share a letter: 0 is 'a', 25 is 'z', 26 is 'a' again.
QChar fill_letter(long version) {
    return QChar(char16_t(u'a' + version % 26));
}

} // namespace

QString settings_version(long version) {
    return QStringLiteral("v%1:").arg(version) + QString(fill_length(version), fill_letter(version));
}

std::optional<long> settings_version_of(const QString& text) {
    // The dot must match line breaks too, so that stray ones in a damaged value are captured and
    // then fail the comparison.
    static const QRegularExpression form(QStringLiteral("^v(\\d+):(.*)$"),
                                         QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const long version = match.captured(1).toLong();
    if (match.captured(2) != QString(fill_length(version), fill_letter(version)))
        return std::nullopt;
    return version;
}

QList<KeywordRow> table_version_rows(long version) {
    // Between 1 and 20 rows. Version 21 adds 2, each marked "v21/2", so any one row tells how many
    // belong together.
    const int count = int(version % 20) + 1;
    const QString mark = QStringLiteral("v%1/%2").arg(version).arg(count);
    QList<KeywordRow> rows;
    for (int i = 0; i < count; ++i) {
        // A quoted field with a line break and a comma in every row, as rows from a model may have.
        rows.append({{},
                     mark + QStringLiteral(" 旅行"),
                     mark + QStringLiteral("・温泉,宿\n") + QString(i * 40, u'x'),
                     mark + QStringLiteral(" \"タグ\"")});
    }
    return rows;
}

std::optional<long> table_version_of(const QList<csv::Record>& records, QString& problem) {
    const auto wrong = [&problem](const QString& what) {
        problem = what;
        return std::nullopt;
    };
    if (records.isEmpty() || records.front() != keyword_table_columns())
        return wrong(QStringLiteral("no header"));
    static const QRegularExpression mark_form(QStringLiteral("^v(\\d+)/(\\d+) 旅行$"));
    // Each version's rows were written in one go: they stand together, all of them.
    QString run_mark;
    int run_length = 0;
    int run_count = 0;
    // A run is a stretch of rows with the same mark. Before the first row there is no mark, which
    // counts as whole so that the first run can start.
    const auto run_whole = [&] { return run_mark.isEmpty() || run_length == run_count; };
    long version = 0;
    long expected_id = 1;
    for (qsizetype i = 1; i < records.size(); ++i, ++expected_id) {
        const csv::Record& record = records[i];
        if (record.size() != 4)
            return wrong(QStringLiteral("record %1 has %2 fields").arg(i).arg(record.size()));
        if (record[0] != QString::number(expected_id))
            return wrong(QStringLiteral("record %1 has ID %2").arg(i).arg(record[0]));
        const QRegularExpressionMatch match = mark_form.match(record[1]);
        if (!match.hasMatch())
            return wrong(QStringLiteral("record %1 has category %2").arg(i).arg(record[1]));
        // Drops the space and the two characters after it: "v21/2 旅行" becomes "v21/2".
        const QString mark = record[1].chopped(3);
        // The number of x's after the line break is not compared; the tags field behind them has
        // to match in full.
        if (!record[2].startsWith(mark + QStringLiteral("・温泉,宿\n")) ||
            record[3] != mark + QStringLiteral(" \"タグ\""))
            return wrong(QStringLiteral("record %1 is not whole").arg(i));
        // A new mark closes the run before it: if "v22/3" follows a single "v21/2" row, version 21
        // is one row short.
        if (mark != run_mark) {
            if (!run_whole())
                return wrong(QStringLiteral("version %1 has %2 rows").arg(run_mark).arg(run_length));
            run_mark = mark;
            run_length = 0;
            run_count = match.captured(2).toInt();
            version = match.captured(1).toLong();
        }
        ++run_length;
    }
    // The last run has no later mark to close it, so it is checked here.
    if (!run_whole())
        return wrong(QStringLiteral("version %1 has %2 rows").arg(run_mark).arg(run_length));
    // With a header alone `version` is still 0 and would pass for version 0.
    if (records.size() < 2)
        return wrong(QStringLiteral("no rows"));
    return version;
}

QString article_version(long version) {
    const qsizetype length = fill_length(version);
    QString body;
    body.reserve(length);
    // Every 80th character is a line break and counts towards the length, so the body has exactly
    // the length the title names.
    for (qsizetype i = 0; i < length; ++i)
        body.append(i % 80 == 79 ? QChar(u'\n') : fill_letter(version));
    return QStringLiteral("<h1>v%1 %2</h1>\n").arg(version).arg(length) + body;
}

std::optional<long> article_version_of(const QString& text) {
    static const QRegularExpression title(QStringLiteral("^<h1>v(\\d+) (\\d+)</h1>\n"));
    const QRegularExpressionMatch match = title.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const long version = match.captured(1).toLong();
    // Comparing the whole text also covers the length in the title, which is therefore not read
    // separately.
    if (text != article_version(version))
        return std::nullopt;
    return version;
}
