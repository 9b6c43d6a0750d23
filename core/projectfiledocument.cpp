/*
 * Each change goes to one serial lane as a job that replaces the kept state with what the change
 * returns; run() is post() plus a wait for the done callback.
 */
#include "core/projectfiledocument.h"

#include "platform/runtime/queue.h"

#include <future>

namespace varnolt {

ProjectFileDocument::ProjectFileDocument(QString path)
    : m_path(std::move(path)),
      m_lane(makeSerialQueue(QStringLiteral("project file ") + m_path, QoS::userInitiated)),
      m_state(std::make_shared<std::shared_ptr<const FormatState>>())
{
}

ProjectFileDocument::~ProjectFileDocument() = default;

void ProjectFileDocument::post(Change change, std::function<void()> done)
{
    m_lane->post([state = m_state, change = std::move(change), done = std::move(done)] {
        *state = change(*state);
        if (done)
            done();
    });
}

void ProjectFileDocument::run(Change change)
{
    std::promise<void> finished;
    auto future = finished.get_future();
    post(std::move(change), [&finished] { finished.set_value(); });
    // Called from a change this would never return: the job would wait for one queued behind it.
    future.wait();
}

} // namespace varnolt
