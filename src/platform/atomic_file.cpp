#include "atomic_file.h"

#include "atomic_replace.h"

#include <QFileInfo>

#include <string_view>

namespace platform {

std::optional<FileWriteError> replace_file(const QString& path, const QByteArray& content) {
    // A link stays a link: what it points to gets the new content. A loop leaves the name as it is.
    QFileInfo target(path);
    for (int depth = 0; depth < 128 && target.isSymLink(); ++depth)
        target.setFile(target.symLinkTarget());
    const QString final_path = target.isSymLink() ? path : target.filePath();

    const ReplaceResult result = replace_file_atomically(
        final_path.toStdString(), std::string_view(content.constData(), std::size_t(content.size())));
    if (result.ok)
        return std::nullopt;
    return FileWriteError{QString::fromStdString(result.error), result.access_denied};
}

std::optional<QString> write_file_atomically(const QString& path, const QByteArray& content) {
    if (std::optional<FileWriteError> error = replace_file(path, content))
        return error->text;
    return std::nullopt;
}

} // namespace platform
