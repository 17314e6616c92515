#include "keyword_table.h"

#include "platform/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

namespace {

bool is_blank(const csv::Record& record) {
    for (const QString& field : record) {
        if (!trim_text(field).isEmpty())
            return false;
    }
    return true;
}

QString next_id_from_records(const QList<csv::Record>& records) {
    const csv::Record* last = nullptr;
    int non_blank = 0;
    for (const csv::Record& record : records) {
        if (is_blank(record))
            continue;
        ++non_blank;
        last = &record;
    }
    // A header and at least one row; a lone line counts as the header even when it is data.
    if (non_blank < 2)
        return QStringLiteral("1");
    const QString last_id = trim_text(last->front());
    return is_decimal_digits(last_id) ? decimal_successor(last_id) : QStringLiteral("1");
}

RowMapping map_row(const csv::Record& header, const csv::Record& record) {
    RowMapping row;
    const qsizetype columns = std::min(header.size(), record.size());
    for (qsizetype i = 0; i < columns; ++i)
        row.insert(header[i], record[i]);
    return row;
}

// One mutex per table file for the life of the process. Paths are made absolute and cleaned so
// that two spellings of the same path share a lock; entries are few and never removed.
std::mutex& table_mutex(const QString& path) {
    static std::mutex registry_mutex;
    static std::map<QString, std::unique_ptr<std::mutex>> registry;
    const QString key = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    std::lock_guard lock(registry_mutex);
    std::unique_ptr<std::mutex>& slot = registry[key];
    if (!slot)
        slot = std::make_unique<std::mutex>();
    return *slot;
}

bool ends_with_line_end(QByteArrayView bytes) {
    return bytes.endsWith('\n') || bytes.endsWith('\r');
}

} // namespace

QString keyword_table_location(const QString& program_dir, const QString& stored_path) {
    if (stored_path.isEmpty() || QDir::isAbsolutePath(stored_path))
        return stored_path;
    return QDir(program_dir).filePath(stored_path);
}

QStringList keyword_table_columns() {
    return {QStringLiteral("id"), QStringLiteral("category"), QStringLiteral("keyword"),
            QStringLiteral("tags")};
}

FileResult<QList<csv::Record>> read_keyword_table(const QString& path) {
    FileResult<QByteArray> bytes = read_file_bytes(path);
    if (!bytes.ok())
        return FileResult<QList<csv::Record>>::failure(*bytes.error);
    std::optional<QList<csv::Record>> records = csv::parse_utf8(bytes.value);
    if (!records)
        return FileResult<QList<csv::Record>>::failure(QStringLiteral("the file is not valid UTF-8 text"));
    return {std::move(*records), std::nullopt};
}

QString next_id_scan(const QString& path) {
    // Whatever keeps the table from being read, the run simply starts again at 1.
    const FileResult<QList<csv::Record>> records = read_keyword_table(path);
    if (!records.ok())
        return QStringLiteral("1");
    return next_id_from_records(records.value);
}

FileResult<bool> start_id_check(const QString& path, QStringView number) {
    const FileResult<QList<csv::Record>> records = read_keyword_table(path);
    if (!records.ok())
        return FileResult<bool>::failure(*records.error);
    if (!is_decimal_digits(number))
        return {false, std::nullopt};
    // The first record is taken to be the header, whatever it holds.
    for (qsizetype i = 1; i < records.value.size(); ++i) {
        const csv::Record& record = records.value[i];
        if (record.isEmpty())
            continue;
        if (is_decimal_digits(record.front()) && compare_decimal(record.front(), number) == 0)
            return {true, std::nullopt};
    }
    return {false, std::nullopt};
}

FileResult<std::optional<RowMapping>> row_lookup(const QString& path, const QString& id_text) {
    using Result = FileResult<std::optional<RowMapping>>;
    const FileResult<QList<csv::Record>> records = read_keyword_table(path);
    if (!records.ok())
        return Result::failure(*records.error);
    if (records.value.isEmpty())
        return {std::nullopt, std::nullopt};
    const csv::Record& header = records.value.front();
    const QString id_column = QStringLiteral("id");
    for (qsizetype i = 1; i < records.value.size(); ++i) {
        if (records.value[i].isEmpty())
            continue;
        RowMapping row = map_row(header, records.value[i]);
        const auto id = row.constFind(id_column);
        if (id != row.cend() && trim_text(*id) == id_text)
            return {std::move(row), std::nullopt};
    }
    return {std::nullopt, std::nullopt};
}

QStringList term_list(QStringView field) {
    static const QRegularExpression separators(QStringLiteral("[ \\x{3000},]+"));
    QStringList terms;
    for (QStringView piece : field.split(separators)) {
        const QString term = trim_text(piece);
        if (!term.isEmpty())
            terms.append(term);
    }
    return terms;
}

FileResult<QStringList> table_writing(const QString& path, TableMode mode, QList<KeywordRow> rows,
                                      RowNumbering numbering) {
    using Result = FileResult<QStringList>;
    // Held across read, numbering and write, so the ID scanned is still the last one when the
    // rows land, and no other run's rows are lost by the rewrite.
    std::lock_guard lock(table_mutex(path));

    QByteArray existing;
    if (mode == TableMode::append && QFile::exists(path)) {
        FileResult<QByteArray> bytes = read_file_bytes(path);
        if (!bytes.ok())
            return Result::failure(*bytes.error);
        existing = std::move(bytes.value);
    }

    QByteArray content;
    if (existing.isEmpty()) {
        content.append(utf8_bom);
        content.append(csv::format_record(keyword_table_columns()).toUtf8());
    } else {
        content = existing;
        // A hand-edited last record left inside an open quote would swallow every row appended
        // after it: closing the quote keeps that record as readers see it and the rows as rows.
        const std::optional<QString> text = decode_utf8_strict(without_bom(existing));
        if (text && csv::ends_in_open_quote(*text))
            content.append("\"\n");
        // A BOM alone is not a line; rows go straight after it.
        else if (!without_bom(existing).isEmpty() && !ends_with_line_end(existing))
            content.append('\n');
    }

    QString next_id = QStringLiteral("1");
    if (numbering == RowNumbering::numbered && !existing.isEmpty()) {
        // Undecodable bytes give 1, as the next-ID scan does; the rows are still appended.
        const std::optional<QList<csv::Record>> records = csv::parse_utf8(existing);
        if (records)
            next_id = next_id_from_records(*records);
    }

    QStringList ids;
    ids.reserve(rows.size());
    for (KeywordRow& row : rows) {
        if (numbering == RowNumbering::numbered) {
            row.id = next_id;
            next_id = decimal_successor(next_id);
        }
        ids.append(row.id);
        content.append(csv::format_record({row.id, row.category, row.keyword, row.tags}).toUtf8());
    }

    if (std::optional<QString> error = platform::write_file_atomically(path, content))
        return Result::failure(*error);
    return {std::move(ids), std::nullopt};
}
