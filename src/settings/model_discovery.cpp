#include "model_discovery.h"

#include "platform/file_walk.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace {

bool below_surrogates(const QString& name) {
    return std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() < 0xD800; });
}

// Relative paths as the file system gives them, kept when `keep` says so and renamed by `rename`,
// then sorted by code point. A folder text that is empty, names nothing or names a file gives no
// names.
template <typename Keep, typename Rename>
QStringList discover(const QString& folder, Keep keep, Rename rename) {
    QStringList names;
    std::string name; // reused for every file: the QStrings are the only allocation per name
    platform::for_each_file_below(folder.toStdString(), [&](std::string_view path) {
        if (!keep(path))
            return;
        name.assign(path);
        rename(name);
        names.append(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    });
    // Comparing UTF-16 code units gives code point order until a name holds a character from
    // U+D800 up (full-width forms, characters beyond U+FFFF, replacement characters for bytes that
    // are not UTF-8); only then the slower comparison is needed.
    if (std::all_of(names.cbegin(), names.cend(), below_surrogates))
        std::sort(names.begin(), names.end());
    else
        std::sort(names.begin(), names.end(), code_point_less);
    return names;
}

} // namespace

QStringList get_ollama_models_from_path(const QString& folder) {
    return discover(
        folder, [](std::string_view) { return true; },
        [](std::string& name) {
            std::replace_if(
                name.begin(), name.end(), [](char c) { return c == '\\' || c == '/'; }, ':');
        });
}

QStringList get_swarm_models_from_path(const QString& folder) {
    return discover(
        folder, [](std::string_view path) { return path.ends_with(".safetensors"); },
        [](std::string& name) { std::replace(name.begin(), name.end(), '\\', '/'); });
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
