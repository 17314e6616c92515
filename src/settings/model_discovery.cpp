#include "model_discovery.h"

#include "platform/file_walk.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Relative paths as the file system gives them, with `keep` deciding and `rename` renaming them
// in place, then sorted by code point. A folder text that is empty, names nothing or names a file
// gives no names.
template <typename Keep, typename Rename>
QStringList discover(const QString& folder, Keep keep, Rename rename) {
    std::vector<std::string> paths = platform::files_below(folder.toStdString());
    std::erase_if(paths, [&](const std::string& path) { return !keep(path); });
    for (std::string& path : paths)
        rename(path);
    // Byte order of UTF-8 is code point order, and comparing bytes is much cheaper than comparing
    // QStrings by code point. Names that are not valid UTF-8 decode with replacement characters,
    // which can change their order; the decoded names are sorted once more in that case.
    std::sort(paths.begin(), paths.end());
    QStringList names;
    names.reserve(static_cast<qsizetype>(paths.size()));
    bool all_valid = true;
    for (const std::string& path : paths) {
        const QByteArrayView bytes(path.data(), static_cast<qsizetype>(path.size()));
        all_valid = all_valid && bytes.isValidUtf8();
        names.append(QString::fromUtf8(bytes));
    }
    if (!all_valid)
        std::stable_sort(names.begin(), names.end(), code_point_less);
    return names;
}

} // namespace

QStringList get_ollama_models_from_path(const QString& folder) {
    return discover(
        folder, [](const std::string&) { return true; },
        [](std::string& path) {
            std::replace_if(
                path.begin(), path.end(), [](char c) { return c == '\\' || c == '/'; }, ':');
        });
}

QStringList get_swarm_models_from_path(const QString& folder) {
    return discover(
        folder, [](const std::string& path) { return std::string_view(path).ends_with(".safetensors"); },
        [](std::string& path) { std::replace(path.begin(), path.end(), '\\', '/'); });
}

bool code_point_less(const QString& a, const QString& b) {
    // UTF-16 puts the surrogates (D800-DFFF) below E000-FFFF; moving them above gives code point
    // order.
    const auto weight = [](char16_t unit) -> char16_t {
        if (unit >= 0xE000)
            return unit - 0x800;
        if (unit >= 0xD800)
            return unit + 0x2000;
        return unit;
    };
    const auto [at_a, at_b] = std::mismatch(a.cbegin(), a.cend(), b.cbegin(), b.cend());
    if (at_a == a.cend() || at_b == b.cend())
        return at_a == a.cend() && at_b != b.cend();
    return weight(at_a->unicode()) < weight(at_b->unicode());
}
