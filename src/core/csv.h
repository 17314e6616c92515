#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>

// RFC 4180 as the keyword table uses it. Reading is lenient the way Python's csv module is,
// because people edit the table by hand in spreadsheets and text editors.
namespace csv {

using Record = QStringList;

// Splits text into records. A comma separates fields; LF, CR LF or CR ends a record except
// inside double quotes, where "" stands for one quote. Fields are not trimmed. A blank line
// gives a record with no fields; a final line end adds no record. An unterminated quote runs
// to the end of the text, and text after a closing quote up to the next comma is appended.
QList<Record> parse(QStringView text);

// The records parse() would give, one at a time, without keeping them: `visit` sees each record
// only for the time of the call and returns false to stop early.
void for_each_record(QStringView text, const std::function<bool(const Record&)>& visit);

// The same records over UTF-8 bytes, each field left as its bytes, for readers that need only a
// few fields: only the first `max_fields` of each record are kept, the rest are read past.
// `utf8` must be valid UTF-8; every field then is too.
using RawRecord = QList<QByteArray>;
void for_each_raw_record(QByteArrayView utf8, qsizetype max_fields,
                         const std::function<bool(const RawRecord&)>& visit);

// Whether the text ends inside a quoted field that was never closed, which parse() runs to the end.
bool ends_in_open_quote(QStringView text);

// parse() over strict UTF-8 bytes with a leading byte-order mark skipped; nothing when the
// bytes are not UTF-8.
std::optional<QList<Record>> parse_utf8(QByteArrayView bytes);

// One field as written: quoted, with quotes doubled, when it holds a comma, a double quote,
// CR or LF; bare otherwise.
QString format_field(const QString& field);

// The fields joined by commas and ended with LF.
QString format_record(const Record& fields);

} // namespace csv
