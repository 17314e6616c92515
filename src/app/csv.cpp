#include "csv.h"

#include "text_rules.h"

namespace csv {

namespace {

enum class State { record_start, field_start, unquoted, quoted, quote_in_quoted };

// The records of the text, and the state the reader is in at its end.
QList<Record> parse_records(QStringView text, State& final_state) {
    QList<Record> records;
    Record record;
    QString field;
    State state = State::record_start;

    const auto end_field = [&] {
        record.append(field);
        field.clear();
    };
    const auto end_record = [&] {
        records.append(record);
        record.clear();
    };

    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const bool line_end = c == u'\n' || c == u'\r';
        // CR LF is one line end; the LF is consumed with its CR.
        const auto skip_lf_after_cr = [&] {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        };
        // A comma or a line end closes the field (and the record) outside quotes.
        const auto closes_field = [&] {
            if (c == u',') {
                end_field();
                state = State::field_start;
                return true;
            }
            if (line_end) {
                skip_lf_after_cr();
                end_field();
                end_record();
                state = State::record_start;
                return true;
            }
            return false;
        };

        switch (state) {
        case State::record_start:
            if (line_end) {
                skip_lf_after_cr();
                end_record();
                break;
            }
            [[fallthrough]];
        case State::field_start:
            if (c == u'"') {
                state = State::quoted;
            } else if (!closes_field()) {
                field.append(c);
                state = State::unquoted;
            }
            break;
        case State::unquoted:
            if (!closes_field())
                field.append(c);
            break;
        case State::quoted:
            if (c == u'"')
                state = State::quote_in_quoted;
            else
                field.append(c);
            break;
        case State::quote_in_quoted:
            if (c == u'"') {
                field.append(c);
                state = State::quoted;
            } else if (!closes_field()) {
                // Text after a closing quote belongs to the same field, quotes and all.
                field.append(c);
                state = State::unquoted;
            }
            break;
        }
    }

    final_state = state;
    if (state != State::record_start) {
        end_field();
        end_record();
    }
    return records;
}

} // namespace

QList<Record> parse(QStringView text) {
    State final_state = State::record_start;
    return parse_records(text, final_state);
}

bool ends_in_open_quote(QStringView text) {
    State final_state = State::record_start;
    parse_records(text, final_state);
    return final_state == State::quoted;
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
