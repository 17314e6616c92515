#include "csv.h"

#include "text_rules.h"

#include <limits>

namespace csv {

namespace {

// The scanner reads UTF-16 text or UTF-8 bytes alike: every character it looks at is ASCII, and
// in UTF-8 no byte of a multi-byte character is ASCII.
char16_t unit(QStringView text, qsizetype i) {
    return text[i].unicode();
}
char16_t unit(QByteArrayView bytes, qsizetype i) {
    return static_cast<unsigned char>(bytes[i]);
}
qsizetype find_quote(QStringView text, qsizetype from) {
    return text.indexOf(u'"', from);
}
qsizetype find_quote(QByteArrayView bytes, qsizetype from) {
    return bytes.indexOf('"', from);
}

bool is_line_end(char16_t c) {
    return c == u'\n' || c == u'\r';
}

// Index of the first comma or line end at or after `from`, or the text's size.
template <typename View> qsizetype field_end(View text, qsizetype from) {
    while (from < text.size() && unit(text, from) != u',' && !is_line_end(unit(text, from)))
        ++from;
    return from;
}

// Calls `visit(record)` with each record in order until it returns false. Works on whole runs
// of characters rather than one at a time, and the record's fields are reused from one record to
// the next unless `visit` takes them away, so a large table costs few allocations. Fields after
// the first `max_fields` of a record are read past without being kept.
// `ended_open`, when given, tells whether the text ended inside a quoted field never closed.
template <typename View, typename Field, typename Visit>
void scan_records(View text, Visit visit, qsizetype max_fields = std::numeric_limits<qsizetype>::max(),
                  bool* ended_open = nullptr) {
    const qsizetype size = text.size();
    QList<Field> record;
    qsizetype i = 0;
    while (i < size) {
        qsizetype fields = 0;
        const auto next_field = [&]() -> Field& {
            if (fields == record.size())
                record.append(Field());
            Field& field = record[fields++];
            if (field.isDetached())
                field.resize(0); // keeps its capacity
            else
                field = Field();
            return field;
        };
        if (!is_line_end(unit(text, i))) {
            for (;;) {
                Field* field = fields < max_fields ? &next_field() : nullptr;
                const auto keep = [field](auto part) {
                    if (field)
                        field->append(part);
                };
                if (i < size && unit(text, i) == u'"') {
                    ++i;
                    for (;;) {
                        const qsizetype quote = find_quote(text, i);
                        if (quote < 0) { // an unterminated quote runs to the end
                            if (ended_open)
                                *ended_open = true;
                            keep(text.sliced(i));
                            i = size;
                            break;
                        }
                        keep(text.sliced(i, quote - i));
                        i = quote + 1;
                        if (i < size && unit(text, i) == u'"') { // "" stands for one quote
                            keep(text.sliced(i, 1));
                            ++i;
                            continue;
                        }
                        break;
                    }
                    // Text after a closing quote belongs to the same field, quotes and all.
                }
                const qsizetype end = field_end(text, i);
                keep(text.sliced(i, end - i));
                i = end;
                if (i < size && unit(text, i) == u',') {
                    ++i;
                    continue;
                }
                break;
            }
        }
        // At a line end or at the end of the text. CR LF is one line end.
        if (i < size) {
            if (unit(text, i) == u'\r' && i + 1 < size && unit(text, i + 1) == u'\n')
                ++i;
            ++i;
        }
        record.resize(fields);
        if (!visit(record))
            return;
    }
}

} // namespace

QList<Record> parse(QStringView text) {
    QList<Record> records;
    scan_records<QStringView, QString>(text, [&records](Record& record) {
        records.append(std::move(record));
        return true;
    });
    return records;
}

void for_each_record(QStringView text, const std::function<bool(const Record&)>& visit) {
    scan_records<QStringView, QString>(text, [&visit](const Record& record) { return visit(record); });
}

void for_each_raw_record(QByteArrayView utf8, qsizetype max_fields,
                         const std::function<bool(const RawRecord&)>& visit) {
    scan_records<QByteArrayView, QByteArray>(
        utf8, [&visit](const RawRecord& record) { return visit(record); }, max_fields);
}

bool ends_in_open_quote(QStringView text) {
    bool open = false;
    scan_records<QStringView, QString>(
        text, [](const Record&) { return true; }, 0, &open);
    return open;
}

std::optional<QList<Record>> parse_utf8(QByteArrayView bytes) {
    std::optional<QString> text = decode_utf8_strict(without_bom(bytes));
    if (!text)
        return std::nullopt;
    return parse(*text);
}

QString format_field(const QString& field) {
    const bool needs_quotes =
        field.contains(u',') || field.contains(u'"') || field.contains(u'\r') || field.contains(u'\n');
    if (!needs_quotes)
        return field;
    QString quoted = field;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString format_record(const Record& fields) {
    // A lone empty field written bare would be a blank line, which reads back as no fields.
    if (fields.size() == 1 && fields.front().isEmpty())
        return QStringLiteral("\"\"\n");
    QStringList formatted;
    formatted.reserve(fields.size());
    for (const QString& field : fields)
        formatted.append(format_field(field));
    return formatted.join(u',') + u'\n';
}

} // namespace csv
