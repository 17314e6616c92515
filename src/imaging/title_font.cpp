#include "title_font.h"

#include "platform/system_fonts.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QFontDatabase>
#include <QStandardPaths>

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>

namespace {

// A bare file name is looked for, in any sub-folder, in the system's font folders.
QString find_font_file(const QString& candidate) {
    if (candidate.contains(QLatin1Char('/')) || candidate.contains(QLatin1Char('\\')))
        return QFileInfo(candidate).isFile() ? candidate : QString();
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::FontsLocation);
    for (const QString& folder : folders) {
        QDirIterator found(folder, {candidate}, QDir::Files, QDirIterator::Subdirectories);
        if (found.hasNext())
            return found.next();
    }
    return {};
}

// The family of the file's first face, or nothing when the file does not load. A file the system
// already lists is used by its family name: registering it again would read the whole file while
// holding the toolkit's process-wide font lock, which the window needs for every line it paints.
std::optional<QString> load_font_file(const QString& candidate) {
    const QString path = find_font_file(candidate);
    if (path.isEmpty())
        return std::nullopt;
    if (const std::optional<std::string> family = platform::installed_font_family(path.toStdString()))
        return QString::fromStdString(*family);
    const int id = QFontDatabase::addApplicationFont(path);
    if (id < 0)
        return std::nullopt;
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty())
        return std::nullopt;
    return families.first();
}

std::optional<QString> cached_font_family(const QString& candidate) {
    static std::mutex mutex;
    static std::map<QString, std::optional<QString>> loaded;
    std::lock_guard lock(mutex);
    auto found = loaded.find(candidate);
    if (found == loaded.end())
        found = loaded.emplace(candidate, load_font_file(candidate)).first;
    return found->second;
}

} // namespace

const QStringList& title_font_candidates() {
    static const QStringList candidates{
        QStringLiteral("C:\\Windows\\Fonts\\msjh.ttc"),
        QStringLiteral("C:\\Windows\\Fonts\\msgothic.ttc"),
        QStringLiteral("arial.ttf"),
        QStringLiteral("NotoSansCJK-Regular.ttc"),
    };
    return candidates;
}

int title_font_pixel_size(int image_height) {
    return std::max(1, image_height / 12);
}

TitleFont choose_title_font(const QStringList& candidates, int pixel_size) {
    for (const QString& candidate : candidates) {
        if (const std::optional<QString> family = cached_font_family(candidate)) {
            QFont font(*family);
            font.setPixelSize(pixel_size);
            return {font, candidate};
        }
    }
    QFont font;
    font.setPixelSize(pixel_size);
    return {font, QString()};
}
