#include "log_lines.h"

#include <algorithm>
#include <cstring>

namespace {

// 64 KiB of text per block: large enough that blocks cost nothing per line, small enough that the
// last one's unused tail does not matter.
constexpr qsizetype block_chars = 32 * 1024;

void append_time(QString& out, int time_of_day) {
    const int parts[] = {time_of_day / 3600, time_of_day / 60 % 60, time_of_day % 60};
    out += QLatin1Char('[');
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            out += QLatin1Char(':');
        out += QLatin1Char(char('0' + parts[i] / 10 % 10));
        out += QLatin1Char(char('0' + parts[i] % 10));
    }
    out += QLatin1String("] ");
}

// Calls `take(line)` for each line of `text`: "\r\n", "\n" and "\r" each end one, as a reader of a
// server's answer would expect.
template <typename Take> void for_each_line(QStringView text, Take take) {
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != u'\n' && text[i] != u'\r')
            continue;
        take(text.sliced(start, i - start));
        if (i + 1 < text.size() && text[i] == u'\r' && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
}

} // namespace

LogLines::LogLines(QObject* parent) : QAbstractListModel(parent) {}

int LogLines::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant LogLines::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return line(index.row());
    return {};
}

void LogLines::store(QStringView text, int time_of_day) {
    const qsizetype length = text.size();
    if (m_blocks.empty() || m_used + length > m_blocks.back().capacity) {
        const qsizetype capacity = std::max(block_chars, length);
        m_blocks.push_back(
            Block{std::make_unique_for_overwrite<char16_t[]>(std::size_t(capacity)), capacity});
        m_used = 0;
    }
    Block& block = m_blocks.back();
    // An empty line may have no characters at all to copy from (a null pointer).
    if (length > 0)
        std::memcpy(block.chars.get() + m_used, text.utf16(), std::size_t(length) * sizeof(char16_t));
    m_rows.push_back(
        Row{quint32(m_blocks.size() - 1), quint32(m_used), quint32(length), qint32(time_of_day)});
    m_used += length;
}

void LogLines::append(std::span<const LoggedMessage> messages) {
    qsizetype added = 0;
    for (const LoggedMessage& message : messages)
        for_each_line(message.text, [&added](QStringView) { ++added; });
    if (added == 0)
        return;
    // One block of rows: views lay out and paint once for the whole block.
    const int first = rowCount();
    beginInsertRows({}, first, first + int(added) - 1);
    for (const LoggedMessage& message : messages) {
        int time = message.time_of_day;
        for_each_line(message.text, [this, &time](QStringView line) {
            store(line, time);
            time = -1;
        });
    }
    endInsertRows();
}

QStringView LogLines::row_text(const Row& row) const {
    return QStringView(m_blocks[row.block].chars.get() + row.offset, qsizetype(row.length));
}

QString LogLines::line(int row) const {
    const Row& stored = m_rows[std::size_t(row)];
    QString out;
    out.reserve(11 + qsizetype(stored.length));
    if (stored.time_of_day >= 0)
        append_time(out, stored.time_of_day);
    out += row_text(stored);
    return out;
}

QString LogLines::text(int first, int last) const {
    QString out;
    for (int row = first; row <= last; ++row) {
        if (row > first)
            out += QLatin1Char('\n');
        out += line(row);
    }
    return out;
}

void LogLines::clear() {
    beginResetModel();
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_blocks.clear();
    m_blocks.shrink_to_fit();
    m_used = 0;
    endResetModel();
}
