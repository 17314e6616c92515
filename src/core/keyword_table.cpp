#include "keyword_table.h"

#include "platform/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace {

bool is_blank(const csv::Record& record) {
    for (const QString& field : record) {
        if (!QStringView(field).trimmed().isEmpty())
            return false;
    }
    return true;
}

QString next_id_from_text(QStringView text) {
    QString last_id;
    int non_blank = 0;
    csv::for_each_record(text, [&](const csv::Record& record) {
        if (is_blank(record))
            return true;
        ++non_blank;
        last_id.resize(0); // a copy, not a share, so the reader can reuse its field
        last_id.append(record.front());
        return true;
    });
    // A header and at least one row; a lone line counts as the header even when it is data.
    if (non_blank < 2)
        return QStringLiteral("1");
    last_id = trim_text(last_id);
    return is_decimal_digits(last_id) ? decimal_successor(last_id) : QStringLiteral("1");
}

// Whether the UTF-8 `field` is a digit text standing for `canonical` (ASCII digits, no leading
// zeros). Plain ASCII IDs, nearly every row, are compared without decoding.
bool has_decimal_value(QByteArrayView field, const QString& canonical) {
    const bool ascii = !field.isEmpty() &&
                       std::all_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!ascii) {
        // Decoded as the whole file is, so a byte-order mark here stays a character.
        const QString text = decode_utf8_strict(field).value_or(QString());
        return is_decimal_digits(text) && decimal_value(text) == canonical;
    }
    qsizetype first = 0;
    while (first + 1 < field.size() && field[first] == '0')
        ++first;
    return QLatin1String(field.sliced(first)) == canonical;
}

// How many bytes from the start of `bytes` end with a whole UTF-8 character: up to three bytes at
// the end may begin one that the next piece completes.
qsizetype whole_characters(QByteArrayView bytes) {
    qsizetype lead = bytes.size();
    while (lead > 0 && bytes.size() - lead < 3 && (uchar(bytes[lead - 1]) & 0xC0) == 0x80)
        --lead;
    if (lead == 0)
        return bytes.size();
    const uchar first = uchar(bytes[lead - 1]);
    const qsizetype length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    return bytes.size() - (lead - 1) < length ? lead - 1 : bytes.size();
}

// The longest start of `bytes` that is whole UTF-8 characters, for a piece that is not text
// throughout: the rows before the first stray byte still count.
qsizetype utf8_text_prefix(QByteArrayView bytes) {
    qsizetype low = 0; // first(low) is text
    qsizetype high = bytes.size();
    while (low < high) {
        const qsizetype middle = low + (high - low + 1) / 2;
        if (bytes.first(whole_characters(bytes.first(middle))).isValidUtf8())
            low = middle;
        else
            high = middle - 1;
    }
    return whole_characters(bytes.first(low));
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
    const FileResult<QString> text = read_utf8_file(path);
    if (!text.ok())
        return QStringLiteral("1");
    return next_id_from_text(text.value);
}

namespace {

// The checks the dialogs make on the UI thread read the table a bounded piece at a time and stop at
// the row they seek; only a regular file is opened, since a FIFO or a device could block them for
// good. They read first fields only, and check UTF-8 without converting it, which costs far less.
// Visits the first field of every record, the header's too, until `visit` returns false. Bytes
// that are no UTF-8 text are a failure only where they come before that.
std::optional<QString> scan_first_fields(const QString& path, qsizetype max_field_bytes,
                                         const csv::FirstFieldReader::Visit& visit) {
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        return QStringLiteral("not a regular file");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();

    csv::FirstFieldReader reader(max_field_bytes);
    constexpr qsizetype piece_size = 256 * 1024;
    QByteArray buffer(piece_size + 3, Qt::Uninitialized);
    qsizetype carried = 0; // the start of a character that the next piece completes
    for (bool first_piece = true;; first_piece = false) {
        const qint64 read = file.read(buffer.data() + carried, piece_size);
        if (read < 0)
            return file.errorString();
        QByteArrayView bytes(buffer.constData(), carried + read);
        if (first_piece)
            bytes = without_bom(bytes);
        const bool at_end = read == 0;
        const QByteArrayView whole = at_end ? bytes : bytes.first(whole_characters(bytes));
        const bool text = whole.isValidUtf8();
        if (!reader.read(text ? whole : whole.first(utf8_text_prefix(whole)), visit))
            return std::nullopt;
        if (!text)
            return QStringLiteral("the file is not valid UTF-8 text");
        if (at_end) {
            reader.finish(visit);
            return std::nullopt;
        }
        carried = bytes.size() - whole.size();
        std::memmove(buffer.data(), bytes.constData() + whole.size(), std::size_t(carried));
    }
}

// A longer first field than this is no ID worth comparing.
qsizetype id_field_limit(QStringView number) {
    return 64 * 1024 + 4 * number.size();
}

} // namespace

FileResult<bool> start_id_check(const QString& path, QStringView number) {
    // Equal values have equal canonical digits; the number sought is brought to them once. A text
    // that is no number matches nothing, but the file is still read through for its errors.
    const QString wanted = is_decimal_digits(number) ? decimal_value(number) : QString();
    bool found = false;
    bool header = true; // the first record is taken to be the header, whatever it holds
    const std::optional<QString> error =
        scan_first_fields(path, id_field_limit(number), [&](const csv::FirstFieldReader::Record& record) {
            if (std::exchange(header, false) || !record.has_fields)
                return true;
            found = !wanted.isEmpty() && !record.cut && has_decimal_value(record.first_field, wanted);
            return !found;
        });
    if (error && !found)
        return FileResult<bool>::failure(*error);
    return {found, std::nullopt};
}

FileResult<IdRange> id_range(const QString& path, QStringView start_number, QStringView end_number) {
    const bool numbers = is_decimal_digits(start_number) && is_decimal_digits(end_number);
    const QString start = numbers ? decimal_value(start_number) : QString();
    const QString end = numbers ? decimal_value(end_number) : QString();
    IdRange range;
    QSet<QString> listed;
    bool header = true;
    bool end_seen_before = false;
    const std::optional<QString> error = scan_first_fields(
        path, id_field_limit(start_number.size() > end_number.size() ? start_number : end_number),
        [&](const csv::FirstFieldReader::Record& record) {
            if (std::exchange(header, false) || !record.has_fields || record.cut || !numbers)
                return true;
            const QString id = QString::fromUtf8(record.first_field);
            if (!is_decimal_digits(id))
                return true;
            const QString value = decimal_value(id);
            if (range.end == IdRange::End::found) {
                // The row the run after the batch starts at.
                if (listed.contains(value))
                    return true;
                range.after = id;
                return false;
            }
            if (listed.isEmpty()) {
                if (value != start) {
                    end_seen_before = end_seen_before || value == end;
                    return true;
                }
            } else if (listed.contains(value)) {
                return true;
            }
            listed.insert(value);
            range.ids.append(id);
            if (value == end)
                range.end = IdRange::End::found;
            return true;
        });
    // What follows the end row only names the next start; the batch stands without it.
    if (error && range.end != IdRange::End::found)
        return FileResult<IdRange>::failure(*error);
    if (range.end != IdRange::End::found) {
        // Without a start row there is no range to be before.
        range.end = end_seen_before && !listed.isEmpty() ? IdRange::End::before_start : IdRange::End::missing;
        range.ids.clear();
    }
    return {std::move(range), std::nullopt};
}

FileResult<std::optional<RowMapping>> row_lookup(const QString& path, const QString& id_text) {
    using Result = FileResult<std::optional<RowMapping>>;
    const FileResult<QString> text = read_utf8_file(path);
    if (!text.ok())
        return Result::failure(*text.error);
    std::optional<csv::Record> header;
    // Where a row's `id` comes from: the mapping keeps the last of equal column names, so it is
    // the last column named id that the row reaches. Only the matching row is mapped.
    QList<qsizetype> id_columns;
    std::optional<RowMapping> found;
    csv::for_each_record(text.value, [&](const csv::Record& record) {
        if (!header) {
            header = record;
            for (qsizetype column = 0; column < header->size(); ++column) {
                if ((*header)[column] == u"id")
                    id_columns.append(column);
            }
            return !id_columns.isEmpty();
        }
        const auto column = std::upper_bound(id_columns.cbegin(), id_columns.cend(), record.size() - 1);
        if (column == id_columns.cbegin() || QStringView(record[*std::prev(column)]).trimmed() != id_text)
            return true;
        found = map_row(*header, record);
        return false;
    });
    return {std::move(found), std::nullopt};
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
        const std::optional<QString> text = decode_utf8_strict(without_bom(existing));
        if (text)
            next_id = next_id_from_text(*text);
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
