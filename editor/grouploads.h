#pragma once

#include "core/error.h"
#include "core/localfileio.h"
#include "core/localizable.h"
#include "core/localizeproject.h"
#include "editor/groupload.h"
#include "editor/sortdescriptor.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QUuid>

#include <deque>
#include <functional>
#include <memory>

namespace varnolt {

class FileSaves;
class Queue;

/// The default order of a group's rows: key, each language of the group, comment.
QList<VSSortDescriptor> defaultSortDescriptors(const QList<Language> &languages);

/// Every road that reads a group's rows, reads them again or drops them: a load (one at a time,
/// the latest selection winning), a reread after the group's files changed, an unload. Each
/// writes the group's waiting edits first, waits for its files' writes, and replaces or drops the
/// rows only where the one rule (`Hooks::mayReplaceRows`) allows; otherwise the rows are kept,
/// and replaced once the rule allows it (`replaceIfWritten`, at each write's report and each
/// answer). Main thread.
class GroupLoads {
public:
    struct Hooks {
        std::function<FileGroupPtr()> selectedGroup;
        std::function<LocalizeProjectPtr()> selectedProject;
        std::function<std::shared_ptr<LocalFileReader>(const LocalizeProject &)> readerFor;
        std::function<std::shared_ptr<LocalFileWriter>(const LocalizeProject &)> writerFor;
        /// Whether none of the group's edits waits to be written or answered.
        std::function<bool(const FileGroup &group)> mayReplaceRows;
        std::function<void(bool loading)> loadingChanged;
        /// A loaded group asked for without force: its rows sorted in the default order.
        std::function<void(const FileGroupPtr &group)> sortByDefault;
        /// New rows and documents of `group` are in, read through `project` and sorted by
        /// `descriptors`.
        std::function<void(const FileGroupPtr &group, const LocalizeProjectPtr &project,
                           const QList<VSSortDescriptor> &descriptors)>
            stored;
        /// Kept rows took the files they were never read with (a language added): their
        /// documents, as read.
        std::function<void(const FileGroupPtr &group, const QList<LocalFileDocumentPtr> &documents)> adopted;
        /// The group's rows were dropped.
        std::function<void(const FileGroupPtr &group)> unloaded;
        std::function<void(const Error &error)> showError;
        /// A file read, for its save delay.
        GroupLoad::Announce announce;
        std::function<void(QList<FileValueSetPtr> &rows)> inspectRows;
    };

    GroupLoads(FileSaves &saves, std::shared_ptr<Queue> queue, Hooks hooks);
    ~GroupLoads();
    GroupLoads(const GroupLoads &) = delete;
    GroupLoads &operator=(const GroupLoads &) = delete;

    /// Builds (first time or force) or re-sorts the group's rows; a request made while another
    /// load runs waits for it; the rows are stored only while the group is still selected.
    void load(const FileGroupPtr &group, bool force, std::function<void()> completion);
    /// The loaded ones of `groups` after their files changed: the selected one is read now
    /// (then `completion` runs), the others dropped, to be read when next selected.
    void readAgain(const QList<FileGroupPtr> &groups, std::function<void()> completion);
    /// Drops the group's rows and documents once its waiting edits are written and reported;
    /// one selected meanwhile is read again instead.
    void unload(const FileGroupPtr &group);
    /// A group whose rows were kept over a reread or an unload is read again or dropped once
    /// the rule allows it.
    void replaceIfWritten(const FileGroupPtr &group);
    /// The group's rows no longer show its files: read again (or dropped) by `replaceIfWritten`.
    void replaceWhenWritten(const FileGroupPtr &group)
    {
        if (group)
            m_replaceWhenWritten.insert(group->uuid);
    }
    /// The files of `groups` are being added or removed on another thread (a language change):
    /// a read meanwhile may meet them half changed, so its rows are not stored; once the change
    /// ends, such a group is read again by `replaceIfWritten`.
    void changingFiles(const QList<FileGroupPtr> &groups, bool changing);
    /// At teardown: the load running calls back no more.
    void abandon();

private:
    struct Request {
        FileGroupPtr group;
        bool force;
        std::function<void()> completion;
    };
    void start(Request request);
    void store(const FileGroupPtr &group, const LocalizeProjectPtr &project, const QList<FilePtr> &files,
               const QList<VSSortDescriptor> &descriptors, quint64 editsBefore, GroupLoad::Outcome outcome,
               std::function<void()> completion);
    void finish();
    void adoptNewFiles(const FileGroupPtr &group, const GroupLoad::Outcome &outcome);

    FileSaves &m_saves;
    std::shared_ptr<Queue> m_queue;
    Hooks m_hooks;
    bool m_loading = false;
    /// The load running, if any.
    std::shared_ptr<GroupLoad> m_load;
    std::deque<Request> m_pending;
    /// Groups whose reread or unload waits until their edits are written or answered.
    QSet<QUuid> m_replaceWhenWritten;
    /// Groups whose files a change is adding or removing, with how many changes run.
    QHash<QUuid, int> m_changingFiles;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace varnolt
