#pragma once

#include "core/keyword_table.h"

#include <QList>
#include <QString>

// The versions of workspace files that workspace_write_loop writes, and the checks that a file is
// one of them, whole. Every version carries its own length and fill, so a file cut short or mixed
// from two versions is told apart from any version.

// LAST_PROMPT of settings version n: "v{n}:" and a fill whose length and letter follow from n.
QString settings_version(long version);
// n when `text` is such a value, else nothing.
std::optional<long> settings_version_of(const QString& text);

// Rows appended by table version n; their category, keyword and tags say how many rows the
// version added, so that a row is checked against its neighbours.
QList<KeywordRow> table_version_rows(long version);
// The version that wrote the last row, when `records` (the keyword table read back) is the header
// and whole rows numbered from 1, every version's rows all there; else nothing, and `problem`
// says what is wrong.
std::optional<long> table_version_of(const QList<csv::Record>& records, QString& problem);

// The reply of article version n: a title line "v{n} {length}" and a body of exactly that length.
QString article_version(long version);
// n when the article file's text is that reply, whole; else nothing.
std::optional<long> article_version_of(const QString& text);
