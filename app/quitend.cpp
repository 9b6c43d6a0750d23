#include "app/quitend.h"

#include "platform/runtime/queue.h"

#include <atomic>
#include <cstdio>
#include <thread>

namespace varnolt {

struct QuitEnd::Shared {
    std::atomic<bool> settingsDone{false};
    std::atomic<bool> databaseDone{false};
    /// Read and cleared on the main thread only.
    QuitEnd *owner = nullptr;
};

QuitEnd::QuitEnd(Work work, int boundMs, QObject *parent)
    : QObject(parent), m_work(std::move(work)), m_shared(std::make_shared<Shared>())
{
    m_shared->owner = this;
    m_bound.setSingleShot(true);
    m_bound.setInterval(boundMs);
    connect(&m_bound, &QTimer::timeout, this, &QuitEnd::end);
}

QuitEnd::~QuitEnd()
{
    m_shared->owner = nullptr;
}

void QuitEnd::start()
{
    m_bound.start();
    // Apart: a settings file on a disk that holds a sync must not keep the database open.
    runAside(std::move(m_work.commitSettings), &Shared::settingsDone);
    runAside(std::move(m_work.closeDatabase), &Shared::databaseDone);
}

void QuitEnd::runAside(std::function<void()> work, std::atomic<bool> Shared::*done)
{
    // The work may outlive this object (a disk that never answers): it reports through the
    // main queue to whatever owner is left.
    std::weak_ptr<Shared> weak = m_shared;
    std::thread([work = std::move(work), done, weak] {
        if (work)
            work();
        const std::shared_ptr<Shared> alive = weak.lock();
        if (!alive)
            return;
        ((*alive).*done).store(true);
        mainQueue().post([weak] {
            if (const std::shared_ptr<Shared> shared = weak.lock(); shared && shared->owner)
                shared->owner->check();
        });
    }).detach();
}

void QuitEnd::hurry()
{
    m_hurried = true;
    check();
}

bool QuitEnd::leftWritesRunning() const
{
    return !m_shared->settingsDone.load() || !m_shared->databaseDone.load();
}

void QuitEnd::check()
{
    if (m_ended || !m_bound.isActive())
        return;
    if (m_shared->databaseDone.load() && (m_hurried || m_shared->settingsDone.load()))
        end();
}

void QuitEnd::end()
{
    if (m_ended)
        return;
    m_ended = true;
    m_bound.stop();
    if (!m_shared->settingsDone.load())
        std::fprintf(stderr, "Varnolt: the window's size and place were not saved; the settings file's disk did not answer.\n");
    if (!m_shared->databaseDone.load())
        std::fprintf(stderr, "Varnolt: the project database was not closed; its disk did not answer. It is made whole at the next start.\n");
    std::fflush(stderr);
    emit ended();
}

} // namespace varnolt
