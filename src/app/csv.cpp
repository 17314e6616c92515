#include "csv.h"

#include "text_rules.h"

namespace csv {

namespace {

bool is_line_end(char16_t c) {
    return c == u'\n' || c == u'\r';
}

// Index of the first comma or line end at or after `from`, or the text's size.
qsizetype field_end(QStringView text, qsizetype from) {
    while (from < text.size() && text[from] != u',' && !is_line_end(text[from].unicode()))
        ++from;
    return from;
}

// Calls `visit(Record&)` with each record in order until it returns false. Works on whole runs
// of characters rather than one at a time, and the record's fields are reused from one record to
// the next unless `visit` takes them away, so a large table costs few allocations.
template <typename Visit> void scan_records(QStringView text, Visit visit) {
    const qsizetype size = text.size();
    Record record;
    qsizetype i = 0;
    while (i < size) {
        qsizetype fields = 0;
        const auto next_field = [&]() -> QString& {
            if (fields == record.size())
                record.append(QString());
            QString& field = record[fields++];
            if (field.isDetached())
                field.resize(0); // keeps its capacity
            else
                field = QString();
            return field;
        };
        if (!is_line_end(text[i].unicode())) {
            for (;;) {
                QString& field = next_field();
                if (i < size && text[i] == u'"') {
                    ++i;
                    for (;;) {
                        const qsizetype quote = text.indexOf(u'"', i);
                        if (quote < 0) { // an unterminated quote runs to the end
                            field.append(text.sliced(i));
                            i = size;
                            break;
                        }
                        field.append(text.sliced(i, quote - i));
                        i = quote + 1;
                        if (i < size && text[i] == u'"') { // "" stands for one quote
                            field.append(u'"');
                            ++i;
                            continue;
                        }
                        break;
                    }
                    // Text after a closing quote belongs to the same field, quotes and all.
                }
                const qsizetype end = field_end(text, i);
                field.append(text.sliced(i, end - i));
                i = end;
                if (i < size && text[i] == u',') {
                    ++i;
                    continue;
                }
                break;
            }
        }
        // At a line end or at the end of the text. CR LF is one line end.
        if (i < size) {
            if (text[i] == u'\r' && i + 1 < size && text[i + 1] == u'\n')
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
    scan_records(text, [&records](Record& record) {
        records.append(std::move(record));
        return true;
    });
    return records;
}

void for_each_record(QStringView text, const std::function<bool(const Record&)>& visit) {
    scan_records(text, [&visit](const Record& record) { return visit(record); });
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
