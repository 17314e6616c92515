#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// What every fuzz target shares: a folder of its own for the files it reads and writes (on tmpfs
// where there is one, since every save syncs), and a way to report a broken property.

inline const QTemporaryDir& fuzz_folder() {
    static const QTemporaryDir folder = [] {
        const QString shm = QStringLiteral("/dev/shm");
        return QDir(shm).exists() ? QTemporaryDir(shm + QStringLiteral("/tandrel-fuzz-XXXXXX"))
                                  : QTemporaryDir();
    }();
    if (!folder.isValid()) {
        std::fprintf(stderr, "fuzz: no temporary folder\n");
        std::abort();
    }
    return folder;
}

inline QString fuzz_path(const QString& name) {
    return fuzz_folder().filePath(name);
}

inline void write_fuzz_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "fuzz: cannot write %s\n", qPrintable(path));
        std::abort();
    }
}

inline QByteArray fuzz_bytes(const std::uint8_t* data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// A property the code must keep whatever the input: a broken one is a finding, like a crash.
#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "fuzz: property broken at %s:%d: %s\n", __FILE__, __LINE__, #condition);    \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)
