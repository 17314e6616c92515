#include "atomic_file.h"

#include <QSaveFile>

namespace platform {

std::optional<QString> write_file_atomically(const QString& path, const QByteArray& content) {
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // A write cut short (a disk that fills up part-way) reports no error of its own; the next
    // write of the rest fails with the operating system's reason instead of "Unknown error".
    for (qsizetype done = 0; done < content.size();) {
        const qint64 written = file.write(content.constData() + done, content.size() - done);
        if (written <= 0) {
            QString error = file.errorString();
            file.cancelWriting();
            return error;
        }
        done += qsizetype(written);
    }
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

} // namespace platform
