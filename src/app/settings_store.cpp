#include "settings_store.h"

#include "text_rules.h"

#include "platform/atomic_file.h"
#include "platform/bounded_json.h"
#include "platform/clock.h"
#include "platform/credential_store.h"
#include "platform/line_end.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>

namespace {

using SteadyClock = std::chrono::steady_clock;

const std::string password_key = "APP_PASSWORD";
// The store's read answers by its bound on its own thread; that thread may be a moment late.
constexpr std::chrono::milliseconds read_answer_grace{250};
// A settings file of this size is not something we wrote; reading it whole would only cost memory.
constexpr qint64 max_config_bytes = 16 * 1024 * 1024;

QString json_text(const SettingsStore::Json& value) {
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump(-1, ' ', false, SettingsStore::Json::error_handler_t::replace));
}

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

bool on_ui_thread() {
    const QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

} // namespace

struct SettingsStore::ReadLink {
    std::mutex mutex;
    SettingsStore* store = nullptr;
};

SettingsStore::SettingsStore(QString program_dir, platform::CredentialStore* credentials,
                             platform::Clock& clock, LogFn log)
    : m_program_dir(std::move(program_dir)), m_credentials(credentials), m_clock(clock),
      m_log(std::move(log)) {}

SettingsStore::~SettingsStore() {
    if (m_read_link) {
        std::lock_guard lock(m_read_link->mutex);
        m_read_link->store = nullptr;
    }
}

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

    // A password found in the file (an earlier installation kept it there) wins, whatever its JSON
    // type: a number typed without quotes is still the password the user meant. It stays in the
    // file until the credential store has taken it. Otherwise the store is asked, later.
    std::optional<Json> password_in_file;
    const Json& in_file = map[password_key];
    if (!in_file.is_null() && !(in_file.is_string() && in_file.get<std::string>().empty())) {
        password_in_file = in_file;
        map[password_key] = json_text(in_file).toStdString();
    } else {
        map[password_key] = "";
    }
    const QString loaded_password = json_text(map[password_key]);

    std::shared_ptr<ReadLink> earlier_read;
    {
        std::scoped_lock lock(m_file_mutex, m_mutex);
        m_map = std::move(map);
        m_broken_file_pending = broken;
        m_stored_password.reset();
        m_loaded_password = loaded_password;
        m_password_pending = !password_in_file.has_value() && m_credentials != nullptr;
        m_password_in_file = std::move(password_in_file);
        m_password_read_started = false;
        earlier_read = std::exchange(m_read_link, nullptr);
        if (m_password_pending) {
            m_read_link = std::make_shared<ReadLink>();
            m_read_link->store = this;
        }
    }
    // An earlier load's read, should one still be out, no longer speaks for this map.
    if (earlier_read) {
        std::lock_guard lock(earlier_read->mutex);
        earlier_read->store = nullptr;
    }
    m_password_answered.notify_all();
}

void SettingsStore::start_password_read() {
    std::unique_lock lock(m_mutex);
    begin_password_read_locked(lock);
}

// With the settings lock held by `lock`: starts the read when it is due and not yet started. The
// lock is let go while the request is handed to the store's thread.
void SettingsStore::begin_password_read_locked(std::unique_lock<std::mutex>& lock) const {
    if (!m_password_pending || m_password_read_started)
        return;
    m_password_read_started = true;
    m_password_read_deadline = SteadyClock::now() + m_credentials->bound();
    const std::shared_ptr<ReadLink> link = m_read_link;
    lock.unlock();
    m_credentials->read_async(QString::fromStdString(password_key),
                              [link](const platform::CredentialStore::ReadResult& result) {
                                  std::lock_guard link_lock(link->mutex);
                                  if (!link->store)
                                      return;
                                  if (result.available)
                                      link->store->take_password_read(result.value.value_or(QString()));
                                  else
                                      link->store->take_password_read(std::nullopt);
                              });
    lock.lock();
}

// Runs on the credential store's thread. `stored` is what the store holds; none when it could
// not be read.
void SettingsStore::take_password_read(const std::optional<QString>& stored) {
    {
        std::lock_guard lock(m_mutex);
        if (!m_password_pending)
            return;
        m_password_pending = false;
        m_stored_password = stored;
        // A password typed meanwhile wins and is written by the next save; an empty one is no
        // reason to drop what the store holds.
        if (stored && json_text(m_map[password_key]).isEmpty()) {
            m_map[password_key] = stored->toStdString();
            m_loaded_password = *stored;
        }
    }
    m_password_answered.notify_all();
    if (!stored)
        warn_credentials_once(false); // a stored password may be out of reach
}

// How long one caller waits for the store: briefly on the UI thread, so a slow or prompting
// keyring never freezes the window for long; the store's whole bound elsewhere.
std::chrono::milliseconds SettingsStore::store_wait() const {
    const auto bound = m_credentials ? m_credentials->bound() : std::chrono::milliseconds(0);
    return on_ui_thread() ? std::min(ui_thread_store_wait, bound) : bound;
}

// With the settings lock held by `lock` (released while waiting): starts the store's read if it
// has not started, then true once it has answered, or when none is due; false when `deadline`
// came first.
bool SettingsStore::password_read_answered(std::unique_lock<std::mutex>& lock,
                                           SteadyClock::time_point deadline) const {
    begin_password_read_locked(lock);
    if (!m_password_pending)
        return true;
    const auto until = std::min(deadline, m_password_read_deadline + read_answer_grace);
    return m_password_answered.wait_until(lock, until, [this] { return !m_password_pending; });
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
    const std::optional<QString> store_error = sync_password_with_store();

    std::lock_guard file_lock(m_file_mutex);
    std::string text;
    {
        std::lock_guard lock(m_mutex);
        // An emptied password was cleared by the user: the file's copy goes with it.
        if (json_text(m_map[password_key]).isEmpty())
            m_password_in_file.reset();
        Json file_map = Json::object();
        for (const auto& [key, value] : m_map.items()) {
            if (key != password_key)
                file_map[key] = value;
            else if (m_password_in_file)
                file_map[key] = *m_password_in_file;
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

bool SettingsStore::password_write_needed_locked(const QString& password) const {
    if (m_stored_password == password)
        return false;
    // A store we could not read may hold a password; an empty one the user never changed is no
    // reason to remove it.
    return m_stored_password || !password.isEmpty() || !m_loaded_password.isEmpty();
}

// At most one wait per save, and a short one on the UI thread. A store that did not take the
// password fails this save; the next save asks it again.
std::optional<QString> SettingsStore::sync_password_with_store() {
    using namespace std::chrono;
    QString password;
    bool kept_in_file = false;
    {
        std::lock_guard lock(m_mutex);
        password = json_text(m_map[password_key]);
        // While the store's read is out, only a typed password needs it: an empty one leaves the
        // store as it is.
        if (!password_write_needed_locked(password))
            return std::nullopt;
        kept_in_file = m_password_in_file.has_value();
    }
    if (!m_credentials) {
        if (!password.isEmpty())
            warn_credentials_once(kept_in_file);
        return std::nullopt;
    }

    const auto deadline = steady_clock::now() + store_wait();
    const auto failed = [](const QString& why) {
        return QStringLiteral("資格情報ストアにアプリケーションパスワードを保存できませんでした: %1")
            .arg(why);
    };

    {
        // Compared with the store only once its read has answered: before that, what it holds is
        // unknown, and writing could replace or remove a password the user never saw.
        std::unique_lock lock(m_mutex);
        if (!password_read_answered(lock, deadline))
            return failed(QStringLiteral("the credential store has not yet answered the read of the "
                                         "stored password"));
    }
    std::unique_lock store_lock(m_store_mutex, std::defer_lock);
    if (!store_lock.try_lock_until(deadline))
        return failed(QStringLiteral("the credential store has not yet answered an earlier save"));
    {
        // Another save, or the store's read, may have settled it while this one waited.
        std::lock_guard lock(m_mutex);
        password = json_text(m_map[password_key]);
        if (!password_write_needed_locked(password))
            return std::nullopt;
    }
    const auto remaining = duration_cast<milliseconds>(deadline - steady_clock::now());
    platform::CredentialStore::WriteResult result;
    if (remaining.count() > 0) {
        result = m_credentials->write(QString::fromStdString(password_key), password, remaining);
    } else {
        result.error = QStringLiteral("the credential store did not answer in time");
        result.failure = platform::CredentialStore::Failure::TimedOut;
    }

    {
        std::lock_guard lock(m_mutex);
        if (result.ok) {
            m_stored_password = password;
            m_password_in_file.reset();
            return std::nullopt;
        }
        kept_in_file = m_password_in_file.has_value();
    }
    if (!password.isEmpty())
        warn_credentials_once(kept_in_file);
    // Where there is no store at all, the password lives in memory (or stays in the file).
    if (result.failure == platform::CredentialStore::Failure::NoStore)
        return std::nullopt;
    return failed(result.error);
}

void SettingsStore::warn_credentials_once(bool password_kept_in_file) {
    {
        std::lock_guard lock(m_mutex);
        if (m_warned_credentials)
            return;
        m_warned_credentials = true;
    }
    if (password_kept_in_file)
        m_log(
            QStringLiteral("⚠️ 資格情報ストアを利用できません。config.json "
                           "のアプリケーションパスワードは、資格情報ストアへ移せるまでファイルに残します。"));
    else
        m_log(QStringLiteral(
            "⚠️ "
            "資格情報ストアを利用できません。アプリケーションパスワードはこの実行中だけ保持され"
            "、保存されません。"));
}

bool SettingsStore::contains(const std::string& key) const {
    std::lock_guard lock(m_mutex);
    return m_map.contains(key);
}

SettingsStore::Json SettingsStore::value(const std::string& key) const {
    std::unique_lock lock(m_mutex);
    if (key == password_key)
        password_read_answered(lock, SteadyClock::now() + store_wait());
    auto it = m_map.find(key);
    return it == m_map.end() ? Json() : *it;
}

QString SettingsStore::text(const std::string& key, const QString& fallback) const {
    std::unique_lock lock(m_mutex);
    if (key == password_key)
        password_read_answered(lock, SteadyClock::now() + store_wait());
    auto it = m_map.find(key);
    return it == m_map.end() ? fallback : json_text(*it);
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
