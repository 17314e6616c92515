#pragma once

#include <QRegularExpression>
#include <QStringList>

// The activity log's lines as messages: without their "[HH:MM:SS] " stamps, and without the
// settings store's one warning that there is no credential store (the fixtures run without one).
inline QStringList log_messages(const QStringList& lines) {
    static const QRegularExpression stamp(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\] "));
    QStringList result;
    for (const QString& line : lines) {
        if (!line.contains(QStringLiteral("資格情報ストアを利用できません")))
            result << QString(line).remove(stamp);
    }
    return result;
}
