#pragma once

#include "core/error.h"
#include "core/language.h"
#include "core/localfileio.h"
#include "core/localizable.h"
#include "editor/sortdescriptor.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace varnolt {

class Queue;

/// Whether `key` is its own NFC form without normalising it (nothing below U+0300 changes).
bool isOwnNormalForm(const QString &key);
/// The key rows are merged and compared by: canonically equivalent keys are one key.
QString normalizedKey(const QString &key);

/// A group without rows to edit or save: its load is still running or failed (`lines` > 0: its
/// files gave that many lines and the merge no row).
class GroupLoadError final : public AppError {
public:
    explicit GroupLoadError(QString group, qsizetype lines = 0) : m_group(std::move(group)), m_lines(lines) {}
    QString group() const { return m_group; }
    qsizetype lines() const { return m_lines; }
    QString message() const override;
    ToastWording toastWording() const override { return ToastWording::ownMessage; }

private:
    QString m_group;
    qsizetype m_lines;
};

/// One build of a file group's rows from its files: the files are read side by side on a
/// queue, merged by key in the group's file order as soon as each file and those before it are
/// read, and the rows sorted by the given descriptors.
///
/// One owner (the view model) starts it on the main thread and holds it; its completion runs
/// exactly once, on the main thread, unless the owner abandons the load first. The work in
/// flight holds everything it uses (the queue, the reader, copies of the files) and never the
/// owner: after `abandon()` returns, nothing of the load calls back into the owner.
class GroupLoad final : public std::enable_shared_from_this<GroupLoad> {
public:
    /// What the build reads, taken on the main thread.
    struct Source {
        /// Group name, for the error message.
        QString groupName;
        /// Copies of the group's files, in the group's order.
        QList<FilePtr> files;
        /// None, or no project: nothing is read; a project's files are still announced.
        std::shared_ptr<LocalFileReader> reader;
        bool hasProject = false;
        /// The language of an Android project's default folder.
        std::optional<Language> projectLanguage;
        QList<VSSortDescriptor> descriptors;
        /// The files a save may write, by path, and whether its lines carry base positions:
        /// a large one's lines are taken as the rows are built (FileDocumentSlot::savedLines).
        QHash<QString, bool> writtenWithBaseIndex;
        /// Their writer: it takes a large file's lines as written (documentOfReadLines()).
        std::shared_ptr<LocalFileWriter> writer;
        /// Sees the rows built before they are checked: where a test breaks a load on purpose.
        std::function<void(QList<FileValueSetPtr> &rows)> inspectRows;
    };
    struct Outcome {
        QList<FileValueSetPtr> rows;
        /// One document per path read.
        QHash<QString, FileDocumentSlotPtr> documents;
        /// Set when files that held entries gave no row; the rows are then not to be stored.
        Error error;
    };
    /// Called once per file as it is merged, on the merging thread, never after `abandon()`.
    using Announce = std::function<void(const QString &fileUuid)>;
    using Completion = std::function<void(Outcome)>;

    GroupLoad(Source source, std::shared_ptr<Queue> queue, Announce announce, Completion completion);
    ~GroupLoad();
    GroupLoad(const GroupLoad &) = delete;
    GroupLoad &operator=(const GroupLoad &) = delete;

    /// Starts reading. Main thread; once.
    void run();
    /// Main thread: from its return on, neither the announcement nor the completion runs. An
    /// announcement running on another thread is waited for.
    void abandon();

private:
    struct Build;
    void mergeReady();
    void finish();
    void readPaths();

    std::shared_ptr<Build> m_build;
};

} // namespace varnolt
