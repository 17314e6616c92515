#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QStringView>

#include <deque>
#include <memory>
#include <span>
#include <vector>

// One activity-log message as logged: the local time of day of the call, in seconds since
// midnight, and the message's text.
struct LoggedMessage {
    int time_of_day = 0;
    QString text;
};

// The activity log's lines, as a list model of one column. A message spans as many rows as it has
// lines; its first row carries the time, "[HH:MM:SS] text". Rows are compact: the texts sit back
// to back in large blocks and a row holds only where its text is and its time, so a held line
// costs its characters and a few bytes more, and adding one never moves the others.
class LogLines : public QAbstractListModel {
    Q_OBJECT
public:
    explicit LogLines(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Adds the messages' lines as one block of rows (one rowsInserted).
    void append(std::span<const LoggedMessage> messages);
    // The row as shown.
    QString line(int row) const;
    // Rows `first` to `last` as shown, joined by line ends.
    QString text(int first, int last) const;
    // Lets go of every row. The program never clears its log; benchmarks measure with it empty.
    void clear();

private:
    struct Row {
        quint32 block;
        quint32 offset;
        quint32 length;
        qint32 time_of_day; // -1 on a message's second and later lines
    };

    void store(QStringView text, int time_of_day);
    QStringView row_text(const Row& row) const;

    struct Block {
        std::unique_ptr<char16_t[]> chars;
        qsizetype capacity = 0;
    };
    std::vector<Block> m_blocks;
    qsizetype m_used = 0; // of the last block
    std::deque<Row> m_rows;
};
