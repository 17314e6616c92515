/*
 * Runs the keychain jobs on one lazily started thread while callers wait a bounded time for the
 * answer. read() is a blocking wrapper over read_async(), and write() waits through run_bounded().
 * Both paths queue a lambda to the context object's thread; it creates the job there, and the
 * job's finished signal carries the result back through a shared promise or a callback. The
 * callback of read_async() must not call read() or write(): they would block the thread that has
 * to run their own job.
 */
#include "credential_store.h"

#include <QObject>
#include <QThread>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <future>
#include <memory>
#include <utility>

namespace platform {

namespace {

// QtKeychain keeps per-thread state (its D-Bus and libsecret contexts): a second thread in the
// same process may never hear back. Every store of the process therefore uses one thread, which
// lives until the process ends. It starts with the first call, not with the program.
QObject* keychain_context() {
    // Neither object is ever deleted. The context has no parent, because Qt does not move an
    // object with a parent to another thread. Calls queued before the thread's event loop runs are
    // kept and delivered once it does.
    static QObject* context = [] {
        auto* thread = new QThread;
        thread->setObjectName(QStringLiteral("credential-store"));
        auto* object = new QObject;
        object->moveToThread(thread);
        thread->start();
        return object;
    }();
    return context;
}

// `start` receives the promise and must fulfil it once. The promise is shared because the wait may
// end first: the job then still holds a live promise to set, and its late result is dropped with
// the last reference.
template <typename Result, typename Start>
Result run_bounded(QObject* context, std::chrono::milliseconds bound, Start start, Result timed_out) {
    auto promise = std::make_shared<std::promise<Result>>();
    auto future = promise->get_future();
    QMetaObject::invokeMethod(
        context, [promise, start] { start(promise); }, Qt::QueuedConnection);
    if (future.wait_for(bound) != std::future_status::ready)
        return timed_out;
    return future.get();
}

// An absent entry maps to None because the store did answer. A caller for whom absence is a
// failure has to replace that value, as write() does.
CredentialStore::Failure failure_of(QKeychain::Error error) {
    switch (error) {
    case QKeychain::NoError:
    case QKeychain::EntryNotFound:
        return CredentialStore::Failure::None;
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
    case QKeychain::CouldNotDeleteEntry:
        return CredentialStore::Failure::Refused;
    default:
        // QtKeychain reports an unreachable bus or service as OtherError.
        return CredentialStore::Failure::NoStore;
    }
}

CredentialStore::ReadResult timed_out_read() {
    CredentialStore::ReadResult result;
    result.error = QStringLiteral("the credential store did not answer in time");
    result.failure = CredentialStore::Failure::TimedOut;
    return result;
}

} // namespace

CredentialStore::CredentialStore(QString service, std::chrono::milliseconds bound)
    : m_service(std::move(service)), m_bound(bound) {}

// This wait starts before the read is queued, the timer in read_async() only when the keychain
// thread gets to it, so this one can run out first. The promise is then set later with nobody
// waiting.
CredentialStore::ReadResult CredentialStore::read(const QString& key) {
    auto promise = std::make_shared<std::promise<ReadResult>>();
    auto future = promise->get_future();
    read_async(key, [promise](const ReadResult& result) { promise->set_value(result); });
    if (future.wait_for(m_bound) != std::future_status::ready)
        return timed_out_read();
    return future.get();
}

void CredentialStore::read_async(const QString& key, std::function<void(const ReadResult&)> done) {
    // Copies, so that the queued lambda does not hold `this`: the store object may be destroyed
    // while a read is still pending.
    const QString service = m_service;
    const auto bound = m_bound;
    QObject* context = keychain_context();
    auto start = [service, key, bound, context, done = std::move(done)] {
        // The job's answer and the time-out both arrive on this thread; the first one counts.
        auto answered = std::make_shared<bool>(false);
        // std::exchange returns the old flag: the first caller sees false and passes its result
        // on, the second sees true and stops. A plain bool is enough because both run on one
        // thread.
        auto answer = [answered, done](const ReadResult& result) {
            if (std::exchange(*answered, true))
                return;
            done(result);
        };
        auto* job = new QKeychain::ReadPasswordJob(service);
        job->setAutoDelete(true);
        job->setKey(key);
        QObject::connect(job, &QKeychain::Job::finished, job, [answer, job] {
            ReadResult result;
            switch (job->error()) {
            case QKeychain::NoError:
                result.available = true;
                result.value = job->textData();
                break;
            case QKeychain::EntryNotFound:
                result.available = true;
                break;
            default:
                result.error = job->errorString();
                result.failure = failure_of(job->error());
                break;
            }
            answer(result);
        });
        // Started before the job, so the bound also covers the job's start. The time-out only
        // answers the caller; the job itself goes on.
        QTimer::singleShot(bound, Qt::PreciseTimer, context, [answer] { answer(timed_out_read()); });
        job->start();
    };
    QMetaObject::invokeMethod(keychain_context(), std::move(start), Qt::QueuedConnection);
}

CredentialStore::WriteResult CredentialStore::write(const QString& key, const QString& secret) {
    return write(key, secret, m_bound);
}

CredentialStore::WriteResult CredentialStore::write(const QString& key, const QString& secret,
                                                    std::chrono::milliseconds wait) {
    const QString service = m_service;
    auto start = [service, key, secret](std::shared_ptr<std::promise<WriteResult>> promise) {
        QKeychain::Job* job = nullptr;
        if (secret.isEmpty()) {
            auto* remove = new QKeychain::DeletePasswordJob(service);
            remove->setKey(key);
            job = remove;
        } else {
            auto* store = new QKeychain::WritePasswordJob(service);
            store->setKey(key);
            store->setTextData(secret);
            job = store;
        }
        job->setAutoDelete(true);
        const bool removing = secret.isEmpty();
        // `removing` is captured because the same handler serves both kinds of job, and a missing
        // entry is a success only for a removal.
        QObject::connect(job, &QKeychain::Job::finished, job, [promise, job, removing] {
            WriteResult result;
            // Removing an entry that is not there leaves the store as wanted.
            result.ok =
                job->error() == QKeychain::NoError || (removing && job->error() == QKeychain::EntryNotFound);
            // Without the replacement below, a write that ends in EntryNotFound would have ok
            // false and yet Failure::None.
            if (!result.ok) {
                result.error = job->errorString();
                result.failure = failure_of(job->error());
                if (result.failure == Failure::None) // an absent entry that was to be written
                    result.failure = Failure::Refused;
            }
            promise->set_value(result);
        });
        job->start();
    };
    WriteResult timed_out;
    timed_out.error = QStringLiteral("the credential store did not answer in time");
    timed_out.failure = Failure::TimedOut;
    return run_bounded<WriteResult>(keychain_context(), wait, start, timed_out);
}

} // namespace platform
