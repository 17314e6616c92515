#pragma once

#include <QSet>
#include <QString>

#include <mutex>

// What runs of this process are working on (an article ID, a title), so that a second run for the
// same thing is refused while the first lasts. Any thread.
class RunClaims {
public:
    // False when a run holds `key` already.
    bool claim(const QString& key);
    void release(const QString& key);

private:
    std::mutex m_mutex;
    QSet<QString> m_claimed;
};
