#pragma once

#include <QString>
#include <QTemporaryDir>

#include <sys/resource.h>

// A folder on a disk that runs out of room when a test says so. Where the test may mount (root
// may), it is a small tmpfs of its own, and running out of room means ENOSPC, as on a full disk.
// Elsewhere it is a plain folder and every file grown past the room fails with EFBIG
// (RLIMIT_FSIZE), which takes the same road through the code. how() says which.
class FullDisk {
public:
    FullDisk();
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    QString path() const { return m_dir.path(); }
    QString how() const;
    // The operating system's text for the failure a write then meets.
    QString error_text() const;

    // From now on about `bytes` more fit: the tmpfs is filled up to that, or (the fallback) any file
    // grown past that size fails. Call once, after the files the test starts with are written.
    void leave_room(qint64 bytes);

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    bool m_limited = false;
    rlimit m_saved_limit{};
};
