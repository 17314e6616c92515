// config.json as a user may have left it: whatever the bytes, loading gives every default key,
// and a save followed by a load gives back the same map.
#include "fuzz_support.h"
#include "support/manual_clock.h"

#include "core/settings_store.h"

#include <QFile>
#include <QStringList>

#include <string>

namespace {

using Json = SettingsStore::Json;

// The map in its order; the password, which config.json never places, by its value only.
Json snapshot(const SettingsStore& store) {
    Json map = Json::object();
    for (const std::string& key : store.keys()) {
        if (key != "APP_PASSWORD")
            map[key] = store.value(key);
    }
    map["password"] = store.value("APP_PASSWORD");
    return map;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString dir = fuzz_folder().path();
    write_fuzz_file(fuzz_path(QStringLiteral("config.json")), fuzz_bytes(data, size));
    // A broken file is kept aside under the second of the save; each input gets a second of its own.
    static long long second = 1765000000;
    ManualClock clock{std::chrono::system_clock::time_point(std::chrono::seconds(++second))};
    QStringList lines;
    const LogFn log = [&lines](const QString& line) { lines.append(line); };

    SettingsStore store(dir, nullptr, clock, log);
    store.load_config();
    FUZZ_CHECK(lines.size() <= 1);
    for (const auto& [key, value] : SettingsStore::defaults())
        FUZZ_CHECK(store.contains(key));
    for (const std::string& key : store.keys()) {
        (void)store.text(key, QStringLiteral("fallback"));
        (void)store.flag(key, true);
    }

    const Json loaded = snapshot(store);
    FUZZ_CHECK(!store.save_config_to_file());
    QFile::remove(fuzz_path(QStringLiteral("config.json.broken-%1").arg(second)));
    SettingsStore again(dir, nullptr, clock, log);
    again.load_config();
    FUZZ_CHECK(snapshot(again) == loaded);
    return 0;
}
