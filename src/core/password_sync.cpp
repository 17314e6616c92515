#include "password_sync.h"

#include "json_text.h"

#include "platform/credential_store.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <algorithm>

namespace {

using SteadyClock = std::chrono::steady_clock;

const QString password_key = QStringLiteral("APP_PASSWORD");
// The store's read answers by its bound on its own thread; that thread may be a moment late.
constexpr std::chrono::milliseconds read_answer_grace{250};

bool on_ui_thread() {
    const QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

} // namespace

struct PasswordSync::ReadLink {
    std::mutex mutex;
    PasswordSync* sync = nullptr;
};

PasswordSync::PasswordSync(platform::CredentialStore* credentials, LogFn log)
    : m_credentials(credentials), m_log(std::move(log)) {}

PasswordSync::~PasswordSync() {
    if (m_read_link) {
        std::lock_guard lock(m_read_link->mutex);
        m_read_link->sync = nullptr;
    }
}

void PasswordSync::load(const Json& in_file) {
    std::optional<Json> password_in_file;
    QString password;
    if (!in_file.is_null() && !(in_file.is_string() && in_file.get<std::string>().empty())) {
        password_in_file = in_file;
        password = json_text(in_file);
    }
    std::shared_ptr<ReadLink> earlier_read;
    {
        std::lock_guard lock(m_mutex);
        m_password = password;
        m_stored_password.reset();
        m_loaded_password = password;
        m_pending = !password_in_file.has_value() && m_credentials != nullptr;
        m_in_file = std::move(password_in_file);
        m_read_started = false;
        m_late_answer_watches.clear();
        earlier_read = std::exchange(m_read_link, nullptr);
        if (m_pending) {
            m_read_link = std::make_shared<ReadLink>();
            m_read_link->sync = this;
        }
    }
    // An earlier load's read, should one still be out, no longer speaks for this one.
    if (earlier_read) {
        std::lock_guard lock(earlier_read->mutex);
        earlier_read->sync = nullptr;
    }
    m_answered.notify_all();
}

void PasswordSync::start_read() {
    std::unique_lock lock(m_mutex);
    begin_read_locked(lock);
}

// With m_mutex held by `lock`: starts the read when it is due and not yet started. The lock is let
// go while the request is handed to the store's thread.
void PasswordSync::begin_read_locked(std::unique_lock<std::mutex>& lock) const {
    if (!m_pending || m_read_started)
        return;
    m_read_started = true;
    m_read_deadline = SteadyClock::now() + m_credentials->bound();
    const std::shared_ptr<ReadLink> link = m_read_link;
    lock.unlock();
    m_credentials->read_async(password_key, [link](const platform::CredentialStore::ReadResult& result) {
        std::lock_guard link_lock(link->mutex);
        if (!link->sync)
            return;
        if (result.available)
            link->sync->take_read(result.value.value_or(QString()));
        else
            link->sync->take_read(std::nullopt);
    });
    lock.lock();
}

// Runs on the credential store's thread. `stored` is what the store holds; none when it could
// not be read.
void PasswordSync::take_read(const std::optional<QString>& stored) {
    {
        std::lock_guard lock(m_mutex);
        if (!m_pending)
            return;
        m_pending = false;
        m_stored_password = stored;
        // A password typed meanwhile wins and is written by the next save; an empty one is no
        // reason to drop what the store holds.
        if (stored && m_password.isEmpty()) {
            m_password = *stored;
            m_loaded_password = *stored;
        }
        // Handed over under the lock: whoever sees the answer, and goes on to handle the UI
        // thread's events, finds the views' part among them. Posting calls nothing of ours. The
        // application object lives on the UI thread as long as any view does.
        QCoreApplication* application = QCoreApplication::instance();
        if (stored && application && !m_late_answer_watches.empty())
            QMetaObject::invokeMethod(
                application,
                [watches = std::exchange(m_late_answer_watches, {}), answer = *stored] {
                    for (const LateAnswerWatch& watch : watches)
                        if (watch.context)
                            watch.run(answer);
                },
                Qt::QueuedConnection);
        m_late_answer_watches.clear();
    }
    m_answered.notify_all();
    if (!stored)
        warn_once(false); // a stored password may be out of reach
}

// How long one caller waits for the store: briefly on the UI thread, so a slow or prompting
// keyring never freezes the window for long; the store's whole bound elsewhere.
std::chrono::milliseconds PasswordSync::store_wait() const {
    const auto bound = m_credentials ? m_credentials->bound() : std::chrono::milliseconds(0);
    return on_ui_thread() ? std::min(ui_thread_store_wait, bound) : bound;
}

// With m_mutex held by `lock` (released while waiting): starts the store's read if it has not
// started, then true once it has answered, or when none is due; false when `deadline` came first.
bool PasswordSync::read_answered(std::unique_lock<std::mutex>& lock, SteadyClock::time_point deadline) const {
    begin_read_locked(lock);
    if (!m_pending)
        return true;
    const auto until = std::min(deadline, m_read_deadline + read_answer_grace);
    return m_answered.wait_until(lock, until, [this] { return !m_pending; });
}

QString PasswordSync::current() const {
    std::unique_lock lock(m_mutex);
    read_answered(lock, SteadyClock::now() + store_wait());
    return m_password;
}

QString PasswordSync::current_or_later(QObject* context, std::function<void(const QString&)> late_answer) {
    std::unique_lock lock(m_mutex);
    read_answered(lock, SteadyClock::now() + store_wait());
    if (m_pending)
        m_late_answer_watches.push_back({QPointer<QObject>(context), std::move(late_answer)});
    return m_password;
}

void PasswordSync::set(const QString& password) {
    std::lock_guard lock(m_mutex);
    m_password = password;
}

std::optional<PasswordSync::Json> PasswordSync::value_for_file() {
    std::lock_guard lock(m_mutex);
    // An emptied password was cleared by the user: the file's copy goes with it.
    if (m_password.isEmpty())
        m_in_file.reset();
    return m_in_file;
}

bool PasswordSync::write_needed_locked() const {
    if (m_stored_password == m_password)
        return false;
    // A store we could not read may hold a password; an empty one the user never changed is no
    // reason to remove it.
    return m_stored_password || !m_password.isEmpty() || !m_loaded_password.isEmpty();
}

// At most one wait per save, and a short one on the UI thread. A store that did not take the
// password fails this save; the next save asks it again.
std::optional<QString> PasswordSync::sync_with_store() {
    using namespace std::chrono;
    QString password;
    bool kept_in_file = false;
    {
        std::lock_guard lock(m_mutex);
        password = m_password;
        // While the store's read is out, only a typed password needs it: an empty one leaves the
        // store as it is.
        if (!write_needed_locked())
            return std::nullopt;
        kept_in_file = m_in_file.has_value();
    }
    if (!m_credentials) {
        if (!password.isEmpty())
            warn_once(kept_in_file);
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
        if (!read_answered(lock, deadline))
            return failed(QStringLiteral("the credential store has not yet answered the read of the "
                                         "stored password"));
    }
    std::unique_lock store_lock(m_store_mutex, std::defer_lock);
    if (!store_lock.try_lock_until(deadline))
        return failed(QStringLiteral("the credential store has not yet answered an earlier save"));
    {
        // Another save, or the store's read, may have settled it while this one waited.
        std::lock_guard lock(m_mutex);
        password = m_password;
        if (!write_needed_locked())
            return std::nullopt;
    }
    const auto remaining = duration_cast<milliseconds>(deadline - steady_clock::now());
    platform::CredentialStore::WriteResult result;
    if (remaining.count() > 0) {
        result = m_credentials->write(password_key, password, remaining);
    } else {
        result.error = QStringLiteral("the credential store did not answer in time");
        result.failure = platform::CredentialStore::Failure::TimedOut;
    }

    {
        std::lock_guard lock(m_mutex);
        if (result.ok) {
            m_stored_password = password;
            m_in_file.reset();
            return std::nullopt;
        }
        kept_in_file = m_in_file.has_value();
    }
    if (!password.isEmpty())
        warn_once(kept_in_file);
    // Where there is no store at all, the password lives in memory (or stays in the file).
    if (result.failure == platform::CredentialStore::Failure::NoStore)
        return std::nullopt;
    return failed(result.error);
}

void PasswordSync::warn_once(bool password_kept_in_file) {
    {
        std::lock_guard lock(m_mutex);
        if (m_warned)
            return;
        m_warned = true;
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
