/*
 * Keeps secret bytes by item name, either in a locked hash or in the user's keychain through
 * QtKeychain. A keychain call packs the making of its job into a function, has the one keychain
 * thread build and start it, and blocks until the finished signal delivers an outcome or the time
 * runs out. The outcome then becomes a plain result or a SecretStoreError whose kind tells the
 * caller what went wrong. An item that is not there counts as success for both reading and
 * deleting.
 */
#include "core/storage/secretstore.h"

#include "platform/runtime/threadjobs.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <qt6keychain/keychain.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>

namespace varnolt {

// ---- Memory ----

Result<std::optional<QByteArray>> MemorySecretStore::read(const QString &name)
{
    std::lock_guard guard(m_lock);
    if (const auto it = m_items.constFind(name); it != m_items.cend())
        return std::optional<QByteArray>(*it);
    return std::optional<QByteArray>();
}

std::expected<void, Error> MemorySecretStore::write(const QString &name, const QByteArray &data)
{
    std::lock_guard guard(m_lock);
    m_items.insert(name, data);
    return {};
}

std::expected<void, Error> MemorySecretStore::remove(const QString &name)
{
    std::lock_guard guard(m_lock);
    m_items.remove(name);
    return {};
}

QStringList MemorySecretStore::names() const
{
    std::lock_guard guard(m_lock);
    return m_items.keys();
}

// ---- QtKeychain ----

namespace {

struct JobOutcome {
    QKeychain::Error error = QKeychain::NoError;
    QString errorString;
    QByteArray data;
};

// QtKeychain's jobs need an event loop, and its job executor belongs to the thread that first
// used it: every job of the process runs on this one thread.
class KeychainThread {
public:
    static KeychainThread &instance()
    {
        static KeychainThread *thread = new KeychainThread; // lives for the whole run
        return *thread;
    }

    /// Runs `makeJob` on the keychain thread, starts the job and waits for its end.
    std::optional<JobOutcome> run(std::function<QKeychain::Job *()> makeJob, int timeoutMs)
    {
        // Shared with the posted function and the signal handler, because both can still run after
        // this call has timed out and returned.
        auto promise = std::make_shared<std::promise<JobOutcome>>();
        auto settled = std::make_shared<std::atomic<bool>>(false);
        std::future<JobOutcome> future = promise->get_future();
        m_context->post([context = m_context, makeJob = std::move(makeJob), promise, settled] {
            QKeychain::Job *job = makeJob();
            job->setAutoDelete(true);
            job->setInsecureFallback(false);
            // Connected before start(), so the end cannot be missed; with context as the receiver,
            // the handler runs on the keychain thread.
            QObject::connect(job, &QKeychain::Job::finished, context, [promise, settled](QKeychain::Job *finished) {
                // A promise may be set only once and throws on a second try, so a repeated signal
                // is ignored.
                if (settled->exchange(true))
                    return;
                // Copied out here because the job deletes itself after finishing, while the
                // waiting thread reads the outcome later.
                JobOutcome outcome{finished->error(), finished->errorString(), {}};
                if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(finished))
                    outcome.data = read->binaryData();
                promise->set_value(outcome);
            });
            job->start();
        });
        // Giving up does not cancel the job: with the default 20000 ms the caller gets timedOut
        // after 20 seconds, yet a write may still take effect later. This must not be called on
        // the keychain thread, which would then be waiting for itself.
        if (future.wait_for(std::chrono::milliseconds(timeoutMs)) != std::future_status::ready)
            return std::nullopt;
        return future.get();
    }

private:
    KeychainThread()
    {
        m_thread.setObjectName(QStringLiteral("varnolt.keychain"));
        m_context = new ThreadJobs;
        // Moved before the thread starts, so posted jobs run in that thread's event loop and not
        // in the creating one's.
        m_context->moveToThread(&m_thread);
        m_thread.start();
    }
    QThread m_thread;
    ThreadJobs *m_context = nullptr;
};

Error outcomeError(const JobOutcome &outcome)
{
    using Kind = SecretStoreError::Kind;
    Kind kind = Kind::other;
    // The kind decides what Keychain::setData does after a failed write: unavailable and other
    // keep the value in memory for the run, denied leaves the session as it was. Errors not listed
    // here stay other.
    switch (outcome.error) {
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        kind = Kind::unavailable;
        break;
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        kind = Kind::denied;
        break;
    default:
        break;
    }
    return makeError<SecretStoreError>(kind, outcome.errorString.isEmpty() ? QStringLiteral("The keychain failed.") : outcome.errorString);
}

Error timeoutError()
{
    return makeError<SecretStoreError>(SecretStoreError::Kind::timedOut, QStringLiteral("The keychain did not answer in time."));
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service, int timeoutMs) : m_service(std::move(service)), m_timeoutMs(timeoutMs) {}

Result<std::optional<QByteArray>> KeychainSecretStore::read(const QString &name)
{
    // The job is made only once the function runs on the keychain thread, and everything is
    // captured by value since a timed-out call may have returned before then.
    std::optional<JobOutcome> outcome = KeychainThread::instance().run(
        [service = m_service, name]() -> QKeychain::Job * {
            auto *job = new QKeychain::ReadPasswordJob(service);
            job->setKey(name);
            return job;
        },
        m_timeoutMs);
    if (!outcome)
        return std::unexpected(timeoutError());
    // Tested before the general error check, so that a missing item is not reported as a failure.
    if (outcome->error == QKeychain::EntryNotFound)
        return std::optional<QByteArray>();
    if (outcome->error != QKeychain::NoError)
        return std::unexpected(outcomeError(*outcome));
    return std::optional<QByteArray>(outcome->data);
}

std::expected<void, Error> KeychainSecretStore::write(const QString &name, const QByteArray &data)
{
    std::optional<JobOutcome> outcome = KeychainThread::instance().run(
        [service = m_service, name, data]() -> QKeychain::Job * {
            auto *job = new QKeychain::WritePasswordJob(service);
            job->setKey(name);
            job->setBinaryData(data);
            return job;
        },
        m_timeoutMs);
    if (!outcome)
        return std::unexpected(timeoutError());
    if (outcome->error != QKeychain::NoError)
        return std::unexpected(outcomeError(*outcome));
    return {};
}

std::expected<void, Error> KeychainSecretStore::remove(const QString &name)
{
    std::optional<JobOutcome> outcome = KeychainThread::instance().run(
        [service = m_service, name]() -> QKeychain::Job * {
            auto *job = new QKeychain::DeletePasswordJob(service);
            job->setKey(name);
            return job;
        },
        m_timeoutMs);
    if (!outcome)
        return std::unexpected(timeoutError());
    // A missing entry is already the wanted end state, so deleting the same item twice succeeds.
    if (outcome->error != QKeychain::NoError && outcome->error != QKeychain::EntryNotFound)
        return std::unexpected(outcomeError(*outcome));
    return {};
}

} // namespace varnolt
