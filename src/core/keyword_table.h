#pragma once

#include "csv.h"
#include "file_reading.h"
#include "text_rules.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// The keyword table (keywords.csv): UTF-8 with a byte-order mark at the start of a file the
// program began, LF line ends, the header "id,category,keyword,tags", then one row per line.
// Every operation reads or writes the file anew; nothing is cached between calls.

// One row to write, in column order.
struct KeywordRow {
    QString id;
    QString category;
    QString keyword;
    QString tags;
};

// A row as the header-mapped readers see it: column name (the header's field, untrimmed) to
// field text. Columns that a short row lacks are absent.
using RowMapping = QHash<QString, QString>;

enum class TableMode { overwrite, append };

// Whether table writing keeps the IDs of the rows it is given or numbers the rows itself.
enum class RowNumbering { as_given, numbered };

// Where a stored keyword-table path points: an absolute path as it is; a relative one inside the
// program directory, where the keyword table run writes `keywords.csv` (the process's working
// directory is wherever the program was started from); an empty text stays empty.
QString keyword_table_location(const QString& program_dir, const QString& stored_path);

// The header line's fields.
QStringList keyword_table_columns();

// Every record of the file in order; a blank line is a record with no fields.
FileResult<QList<csv::Record>> read_keyword_table(const QString& path);

// The first ID of an append run: the trimmed first field of the last non-blank record plus one
// when it is a decimal number and the table has a header and at least one row; 1 otherwise,
// also when the file is missing or unreadable. Looks at the last row only, not the largest ID.
QString next_id_scan(const QString& path);

// Whether a row after the first record has `number` as its ID. The first field is taken
// untrimmed and compared as a number, so 007 matches 7 and " 7" matches nothing. Made on the UI
// thread, it reads a regular file only (anything else is a failure), a bounded piece at a time, up
// to the row sought: bytes that are no UTF-8 text are a failure only where they come before it.
FileResult<bool> start_id_check(const QString& path, QStringView number);

// The rows of a batch: the IDs (first fields as written) of every row from the first row whose ID
// is `start_number` to the first row after it whose ID is `end_number`, both included, in table
// order. IDs are compared as numbers, as the start-ID check compares them; rows whose first field
// is no number are passed over, and an ID met again is listed once. `end` tells whether the end
// row was found after the start row, only before it, or not at all, also when there is no start
// row (`ids` is then empty). `after` is the ID of the next row past the end row that is not in
// `ids`, where the run after the batch starts; empty when there is none. Made on the UI thread, it
// reads as the start-ID check does: a regular file only, up to that next row.
struct IdRange {
    enum class End { found, before_start, missing };
    QStringList ids;
    End end = End::missing;
    QString after;
};
FileResult<IdRange> id_range(const QString& path, QStringView start_number, QStringView end_number);

// The first row whose trimmed `id` is exactly `id_text` (compared as text, so 007 is not 7),
// or nothing. The first record names the columns.
FileResult<std::optional<RowMapping>> row_lookup(const QString& path, const QString& id_text);

// The terms of a category or tags field: split at runs of spaces, ideographic spaces and
// commas, each piece trimmed, empty pieces dropped; order and repeats kept.
QStringList term_list(QStringView field);

// Writes rows to the table. "New" means missing or 0 bytes: it gets the byte-order mark and the
// header first. Overwrite replaces the file; append keeps its bytes, closes a quote that the
// last record left open, adds an LF when the last line has none, and adds the rows. Both
// replace the file atomically under a per-file lock held across the whole read-and-write, so
// overlapping runs neither tear nor lose rows. Numbered rows get IDs rising by one from 1
// (overwrite) or from the next ID scanned under that lock (append). Returns the IDs written, in
// row order.
FileResult<QStringList> table_writing(const QString& path, TableMode mode, QList<KeywordRow> rows,
                                      RowNumbering numbering = RowNumbering::as_given);
