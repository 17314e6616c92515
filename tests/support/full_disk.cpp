/*
 * Mounts a small tmpfs over a temporary folder or, where that fails, falls back on a file size
 * limit for the whole process. The constructor's result in m_mounted decides which way the other
 * methods take, and the destructor undoes whichever was used.
 */
#include "full_disk.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

constexpr qint64 page = 4096;

} // namespace

FullDisk::FullDisk() {
    const QByteArray where = QFile::encodeName(m_dir.path());
    m_mounted = ::mount("tandrel-full-disk", where.constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                        "size=8m,mode=0700") == 0;
}

// This body runs before m_dir is destroyed, so the mount is detached before the folder is removed.
// MNT_DETACH works even while files on it are open.
FullDisk::~FullDisk() {
    if (m_limited)
        ::setrlimit(RLIMIT_FSIZE, &m_saved_limit);
    if (m_mounted)
        ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
}

QString FullDisk::how() const {
    return m_mounted ? QStringLiteral("an 8 MiB tmpfs filled up") : QStringLiteral("RLIMIT_FSIZE");
}

QString FullDisk::error_text() const {
    return QString::fromLocal8Bit(std::strerror(m_mounted ? ENOSPC : EFBIG));
}

void FullDisk::leave_room(qint64 bytes) {
    if (!m_mounted) {
        // Writing past the limit raises SIGXFSZ, which would end the process; ignored, the write
        // fails with EFBIG instead.
        ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_saved_limit);
        rlimit limit = m_saved_limit;
        // Only the soft limit drops; the hard one stays, so an unprivileged process can raise it
        // back.
        limit.rlim_cur = rlim_t(bytes);
        m_limited = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
        if (!m_limited)
            qFatal("full disk: setrlimit: %s", std::strerror(errno));
        return;
    }
    // Fill every page, then hand back as many as the room asks for.
    const QByteArray filler = QFile::encodeName(QDir(m_dir.path()).filePath(QStringLiteral(".filler")));
    const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        qFatal("full disk: open: %s", std::strerror(errno));
    const std::vector<char> chunk(page, 'f');
    qint64 size = 0;
    for (;;) {
        const ssize_t written = ::write(fd, chunk.data(), chunk.size());
        // A partial write is still counted, and the next one then fails.
        if (written <= 0)
            break;
        size += written;
    }
    // Rounds up to whole pages: 5000 bytes make 2 pages, 8192 bytes. If that is more than the
    // filler holds, the filler is emptied.
    const qint64 room = (bytes + page - 1) / page * page;
    if (::ftruncate(fd, size > room ? size - room : 0) != 0)
        qFatal("full disk: ftruncate: %s", std::strerror(errno));
    ::close(fd);
}
