#pragma once

#include "core/localfiledocument.h"

#include <QString>

#include <functional>
#include <memory>

namespace varnolt {

class Queue;

/// The project's own file (an Xcode project's "project.pbxproj") as a document of the project,
/// with one write lane: every writer that changes it (languages, build settings) hands its
/// change to the lane, which runs the changes one at a time in the order asked, each seeing the
/// state the one before left. The state lives on the lane only, so no lock guards it.
class ProjectFileDocument {
public:
    /// A change: takes the state the last change left (null before the first) and returns the
    /// state to keep (parsed project, bytes written).
    using Change = std::function<std::shared_ptr<const FormatState>(std::shared_ptr<const FormatState>)>;

    explicit ProjectFileDocument(QString path);
    ~ProjectFileDocument();
    ProjectFileDocument(const ProjectFileDocument &) = delete;
    ProjectFileDocument &operator=(const ProjectFileDocument &) = delete;

    const QString &path() const { return m_path; }

    /// Queues `change`; `done` (optional) runs on the lane right after it.
    void post(Change change, std::function<void()> done = {});
    /// Runs `change` on the lane after every change asked before it and returns once it ran.
    /// For the synchronous language operations; never call it from a change.
    void run(Change change);

private:
    QString m_path;
    std::shared_ptr<Queue> m_lane;
    // Touched by the lane's jobs only.
    std::shared_ptr<std::shared_ptr<const FormatState>> m_state;
};

using ProjectFileDocumentPtr = std::shared_ptr<ProjectFileDocument>;

} // namespace varnolt
