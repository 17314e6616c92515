/*
 * Puts new content in place by writing a sibling file and renaming it over the target, which POSIX
 * does atomically within one file system. The target is checked first, so a refusal there creates
 * nothing. After that, a single error code travels through write, sync, close and rename: the
 * first failure is the one reported, and it leads to the sibling being unlinked.
 */
#include "atomic_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <system_error>

namespace platform {

namespace {

ReplaceResult failure(int code) {
    return {false, code == EACCES || code == EPERM, std::generic_category().message(code)};
}

// A name beside `path` that no other writer, in this process or another, is using.
std::string temporary_name(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    return path + '.' + std::to_string(::getpid()) + '-' + std::to_string(counter++) + '-' +
           std::to_string(static_cast<unsigned long long>(ticks) % 1000000007ULL);
}

bool write_all(int fd, std::string_view content, int& code) {
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t written = ::write(fd, content.data() + done, content.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A write that returns 0 sets no errno, so a fixed code is used instead of a leftover
            // one.
            code = written < 0 ? errno : ENOSPC;
            return false;
        }
        // A write may take only part: if 4 of 10 bytes went out, the next call starts at offset 4
        // with 6 left.
        done += static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

ReplaceResult replace_file_atomically(const std::string& path, std::string_view content) {
    struct stat existing {};
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    if (!exists && errno != ENOENT)
        return failure(errno);
    if (exists && S_ISDIR(existing.st_mode))
        return failure(EISDIR);
    // The rename would replace a read-only file as well; it stays protected, as on Windows. The
    // effective IDs decide, as they do for the writes themselves.
    if (exists && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
        return failure(errno);

    std::string temporary;
    int fd = -1;
    // O_EXCL makes open fail with EEXIST on a taken name, and only that error earns another try
    // under a new name.
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = temporary_name(path);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return failure(errno);
    }
    if (fd < 0)
        return failure(EEXIST);
    if (exists)
        ::fchmod(fd, existing.st_mode & 07777);

    int code = 0;
    bool written = write_all(fd, content, code);
    // EINVAL means the descriptor does not support syncing, which does not count as a failed
    // write.
    if (written && ::fsync(fd) != 0 && errno != EINVAL) {
        code = errno;
        written = false;
    }
    // Close runs even after a failed write, to release the descriptor, but its error must not
    // replace the earlier one.
    if (::close(fd) != 0 && written) {
        code = errno;
        written = false;
    }
    if (written && ::rename(temporary.c_str(), path.c_str()) != 0) {
        code = errno;
        written = false;
    }
    if (!written) {
        ::unlink(temporary.c_str());
        return failure(code);
    }
    return {};
}

} // namespace platform
