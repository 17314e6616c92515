#include "settings_store.h"

#include "json_text.h"
#include "text_rules.h"

#include "platform/atomic_file.h"
#include "platform/bounded_json.h"
#include "platform/clock.h"
#include "platform/line_end.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

const std::string password_key = "APP_PASSWORD";
// A settings file of this size is not something we wrote; reading it whole would only cost memory.
constexpr qint64 max_config_bytes = 16 * 1024 * 1024;

// Why the file could not be used, in the words of the warning the user sees, or nothing when
// `parsed` holds its object.
std::optional<QString> read_config_object(const QString& path, SettingsStore::Json& parsed) {
    QFile file(path);
    if (QFileInfo(path).isDir())
        return QStringLiteral("ファイルではなくフォルダーです");
    if (file.size() > max_config_bytes)
        return QStringLiteral("%1 バイトより大きいファイルです").arg(max_config_bytes);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("ファイルを開けません: %1").arg(file.errorString());
    // In pieces: asking QFile for the bound at once would set aside 16 MiB at every start.
    QByteArray bytes;
    char piece[64 * 1024];
    while (bytes.size() <= max_config_bytes) {
        const qint64 got = file.read(piece, sizeof piece);
        if (got <= 0)
            break;
        bytes.append(piece, qsizetype(got));
    }
    if (file.error() != QFileDevice::NoError)
        return QStringLiteral("ファイルを読み取れません: %1").arg(file.errorString());
    if (bytes.startsWith(utf8_bom))
        bytes.remove(0, utf8_bom.size());
    if (!decode_utf8_strict(bytes))
        return QStringLiteral("UTF-8 のテキストではありません");
    platform::JsonParseError error = platform::JsonParseError::None;
    SettingsStore::Json json = platform::parse_ordered_json_bounded(
        std::string_view(bytes.constData(), std::size_t(bytes.size())), &error);
    if (error == platform::JsonParseError::TooDeep)
        return QStringLiteral("入れ子が %1 段より深くなっています").arg(platform::max_json_depth);
    if (json.is_discarded())
        return QStringLiteral("JSON として読めません");
    if (!json.is_object())
        return QStringLiteral("最上位が JSON のオブジェクトではありません");
    parsed = std::move(json);
    return std::nullopt;
}

} // namespace

SettingsStore::SettingsStore(QString program_dir, platform::CredentialStore* credentials,
                             platform::Clock& clock, LogFn log)
    : m_program_dir(std::move(program_dir)), m_clock(clock), m_log(std::move(log)),
      m_password(credentials, m_log) {}

SettingsStore::~SettingsStore() = default;

const std::vector<std::pair<std::string, SettingsStore::Json>>& SettingsStore::defaults() {
    static const std::vector<std::pair<std::string, Json>> table = {
        {"WORDPRESS_URL", ""},
        {"USERNAME", ""},
        {"APP_PASSWORD", ""},
        {"OLLAMA_URL", "http://localhost:11434"},
        {"SWARM_URL", "http://127.0.0.1:7801"},
        {"SWARM_BAT_PATH", ""},
        {"OLLAMA_MODEL_DIR", ""},
        {"MODEL_CSV", ""},
        {"MODEL_HTML", ""},
        {"AI_SERVICE_TYPE", "LM Studio"},
        {"LMSTUDIO_URL", ""},
        {"LMSTUDIO_MODEL", ""},
        {"LMSTUDIO_EXE_PATH", ""},
        {"SWARM_MODEL_DIR", ""},
        {"SWARM_MODEL", ""},
        {"LAST_PROMPT", "ここに記事のテーマを入力してください"},
        {"LAST_CAT_REQ", "カテゴリ1, カテゴリ2"},
        {"LAST_TAG", "タグ1, タグ2"},
        {"GEN_COUNT", "5"},
        {"CAT_NUM_PER_LINE", "2"},
        {"KW_NUM_PER_LINE", "5"},
        {"TAG_NUM_PER_LINE", "3"},
        {"HTML_GEN_NEXT_ID", "1"},
        {"LAST_HTML_PROMPT", "以下のキーワードを使って、読者に役立つHTML記事を作成してください。"},
        {"DEFAULT_THUMBNAIL", ""},
        {"LAST_POSTED_ID", "なし"},
        // The article batch's end ID (empty: one article) and the posting duplicate check (on).
        {"HTML_GEN_END_ID", ""},
        {"WP_DUPLICATE_CHECK", true},
        // What a post gets besides the article: an English slug and an excerpt from the model (each
        // a request, so off), the title as the uploaded picture's alternative text (on).
        {"WP_ENGLISH_SLUG", false},
        {"WP_GENERATE_EXCERPT", false},
        {"WP_IMAGE_ALT_TEXT", true},
    };
    return table;
}

QString SettingsStore::config_path() const {
    return QDir(m_program_dir).filePath(QStringLiteral("config.json"));
}

void SettingsStore::load_config() {
    Json map = Json::object();
    bool broken = false;
    const QString path = config_path();
    if (QFileInfo::exists(path)) {
        Json parsed;
        if (auto problem = read_config_object(path, parsed)) {
            broken = true;
            m_log(QStringLiteral(
                      "⚠️ config.json を読み込めないため、既定の設定で起動します "
                      "(%1)。"
                      "次の保存の前に元のファイルを別名で残します。")
                      .arg(*problem));
        } else {
            map = std::move(parsed);
        }
    }
    for (const auto& [key, value] : defaults())
        if (!map.contains(key))
            map[key] = value;

    // A password found in the file (an earlier installation kept it there) wins; otherwise the
    // credential store is asked, later.
    const Json password_in_file = std::exchange(map[password_key], "");
    {
        std::scoped_lock lock(m_file_mutex, m_mutex);
        m_map = std::move(map);
        m_broken_file_pending = broken;
        m_password.load(password_in_file);
    }
}

void SettingsStore::start_password_read() {
    m_password.start_read();
}

std::optional<QString> SettingsStore::keep_broken_file_aside() {
    const QString path = config_path();
    if (!m_broken_file_pending || !QFileInfo::exists(path))
        return std::nullopt;
    const QString aside = path + QStringLiteral(".broken-%1").arg(platform::seconds_since_epoch(m_clock));
    if (!QDir().rename(path, aside))
        return QStringLiteral("config.json を %1 として残せませんでした").arg(aside);
    m_broken_file_pending = false;
    return std::nullopt;
}

std::optional<QString> SettingsStore::save_config_to_file() {
    // First the store, without the settings lock: a slow or prompting keyring must not hold up
    // other threads' reads. Its outcome decides whether the file still carries the password.
    const std::optional<QString> store_error = m_password.sync_with_store();

    std::lock_guard file_lock(m_file_mutex);
    std::string text;
    {
        std::lock_guard lock(m_mutex);
        const std::optional<Json> password_in_file = m_password.value_for_file();
        Json file_map = Json::object();
        for (const auto& [key, value] : m_map.items()) {
            if (key != password_key)
                file_map[key] = value;
            else if (password_in_file)
                file_map[key] = *password_in_file;
        }
        text = file_map.dump(4, ' ', false, Json::error_handler_t::replace);
    }
    if (std::string_view(platform::text_line_end) != "\n") {
        std::string converted;
        converted.reserve(text.size() + text.size() / 16);
        for (char c : text) {
            if (c == '\n')
                converted += platform::text_line_end;
            else
                converted += c;
        }
        text = std::move(converted);
    }

    if (auto error = keep_broken_file_aside())
        return error;
    if (auto error = platform::write_file_atomically(config_path(), QByteArray::fromStdString(text)))
        return error;
    return store_error;
}

bool SettingsStore::contains(const std::string& key) const {
    std::lock_guard lock(m_mutex);
    return m_map.contains(key);
}

SettingsStore::Json SettingsStore::value(const std::string& key) const {
    if (key == password_key)
        return m_password.current().toStdString();
    std::lock_guard lock(m_mutex);
    auto it = m_map.find(key);
    return it == m_map.end() ? Json() : *it;
}

QString SettingsStore::text(const std::string& key, const QString& fallback) const {
    if (key == password_key)
        return m_password.current();
    std::lock_guard lock(m_mutex);
    auto it = m_map.find(key);
    return it == m_map.end() ? fallback : json_text(*it);
}

QString SettingsStore::password_or_later(QObject* context, std::function<void(const QString&)> late_answer) {
    return m_password.current_or_later(context, std::move(late_answer));
}

bool SettingsStore::flag(const std::string& key, bool fallback) const {
    std::lock_guard lock(m_mutex);
    auto it = m_map.find(key);
    if (it == m_map.end())
        return fallback;
    if (it->is_boolean())
        return it->get<bool>();
    // A hand-edited value of another type: the truth a reader of the file would give it.
    if (it->is_number())
        return it->get<double>() != 0;
    if (it->is_string())
        return !it->get<std::string>().empty();
    if (it->is_null())
        return false;
    return !it->empty();
}

void SettingsStore::set_locked(const std::string& key, Json value) {
    if (key == password_key) {
        m_password.set(json_text(value));
        return;
    }
    auto it = m_map.find(key);
    // Writing back the text of a hand-edited number or boolean keeps the stored value as it is.
    if (it != m_map.end() && !it->is_string() && value.is_string() &&
        json_text(*it) == QString::fromStdString(value.get<std::string>()))
        return;
    m_map[key] = std::move(value);
}

void SettingsStore::set(const std::string& key, Json value) {
    std::lock_guard lock(m_mutex);
    set_locked(key, std::move(value));
}

void SettingsStore::set_many(std::initializer_list<std::pair<std::string, Json>> values) {
    set_many(std::vector<std::pair<std::string, Json>>(values));
}

void SettingsStore::set_many(const std::vector<std::pair<std::string, Json>>& values) {
    std::lock_guard lock(m_mutex);
    for (const auto& [key, value] : values)
        set_locked(key, value);
}

std::vector<std::string> SettingsStore::keys() const {
    std::lock_guard lock(m_mutex);
    std::vector<std::string> result;
    for (const auto& item : m_map.items())
        result.push_back(item.key());
    return result;
}

void log_failed_save(const LogFn& log, const QString& error) {
    log(QStringLiteral("❌ 設定の保存に失敗しました: %1").arg(error));
}
