#pragma once

#include "core/error.h"
#include "core/language.h"
#include "core/localfileio.h"
#include "core/localizable.h"
#include "core/localizeproject.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace varnolt {

class FileSaves;
class GroupLoads;
class Queue;

/// A change of the project's files refused while the user has not answered a question about one
/// of them: the answer would have nothing left to act on. The message names the file.
class OpenQuestionError final : public AppError {
public:
    explicit OpenQuestionError(QString path) : m_path(std::move(path)) {}
    QString path() const { return m_path; }
    QString message() const override;
    ToastWording toastWording() const override { return ToastWording::ownMessage; }

private:
    QString m_path;
};

/// A language added to or removed from every group of a project, as one road of the save
/// rule. Changes run one at a time, in the order asked: one asked while another runs waits its
/// turn. When its turn comes, the waiting edits of the project's files are written first and
/// their writes' reports waited for; a question one of them finds, or one already open, is
/// answered before the files change; the writer changes them on the given queue while no save
/// of the project's files is written; the groups then take the files it added and lose those it
/// removed (as they are then, not as they were when it started), a removed file's edits go with
/// it, and the groups whose files changed are read again under the rule. From the moment a
/// removal is asked for until it ends, the language's cells take no edit (`isRemoving`). Main
/// thread.
class LanguageChanges {
public:
    using Completion = std::function<void(const std::expected<void, Error> &)>;

    struct Hooks {
        std::function<std::shared_ptr<LocalFileWriter>(const LocalizeProject &)> writerFor;
        std::function<QList<FileGroupPtr>(const LocalizeProjectPtr &)> fileGroups;
        /// The path of a save of `groups` that waits for the user's answer, if any.
        std::function<std::optional<QString>(const QList<FileGroupPtr> &groups)> heldPathIn;
        /// A file made or removed, for its save delay.
        std::function<void(const QString &fileUuid)> announce;
        std::function<void(const QString &text)> showWarning;
    };

    LanguageChanges(FileSaves &saves, GroupLoads &loads, std::shared_ptr<Queue> queue, Hooks hooks);
    ~LanguageChanges();
    LanguageChanges(const LanguageChanges &) = delete;
    LanguageChanges &operator=(const LanguageChanges &) = delete;

    /// Adds (`add`) or removes `language` in every group of `project`. Fails at once with noProj,
    /// noProjPath (Xcode projects), a writer missing, or OpenQuestionError while a save of the
    /// project waits for the user's answer; later with the writer's error.
    void change(bool add, Language language, const LocalizeProjectPtr &project, Completion completion);

    /// Whether a change was asked for and has not completed (running, or waiting its turn).
    bool isRunning() const { return !m_runs.isEmpty(); }
    /// Whether the change whose turn it is waits for the user's answer to a question (the
    /// others wait behind it).
    bool waitsForAnswers() const;
    /// The changes of `project` asked for and not completed, in the order asked: the language
    /// and whether it is added.
    QList<std::pair<Language, bool>> asked(const LocalizeProjectPtr &project) const;
    /// Each change asked for and not completed, in words ("adding French"), the running first.
    QStringList described() const;
    /// Forgets the changes that have not started (their completions are not called), and
    /// returns them in words: a quit that asks nothing lets only the running one end.
    QStringList dropNotStarted();
    /// Whether a removal of `language` from `group` is asked for or running.
    bool isRemoving(const QUuid &group, Language language) const;
    /// Runs `fn` on the main thread once no change runs (at once when none does).
    void whenFinished(std::function<void()> fn);
    /// Runs `fn` on the main thread once no change runs or every running one waits for the
    /// user's answer (at once when that holds now): what a wait that asks nothing itself needs.
    void whenSettled(std::function<void()> fn);
    /// Blocks, delivering the main thread's posted calls but no user input, until no change runs,
    /// every running one waits for an answer, or `boundMs` passed. True when none runs.
    bool waitUntilFinished(int boundMs);
    /// A question was answered: changes that waited for it go on.
    void answered();

private:
    struct Run;
    using RunPtr = std::shared_ptr<Run>;
    // By value: the list they are called with an element of changes under them.
    void begin(RunPtr run);
    void attempt(const RunPtr &run);
    void changeFiles(const RunPtr &run);
    /// The document of a file that lost a language and stays (a String Catalog), as the writer
    /// left the file.
    struct ChangedDocument {
        FileDocumentSlotPtr slot;
        LocalFileDocumentPtr from;
        LocalFileDocumentPtr to;
    };
    void applied(const RunPtr &run, const Result<QList<FilePtr>> &result, const QList<QList<FilePtr>> &before,
                 const QList<FileGroupPtr> &copies, const QList<ChangedDocument> &documents);
    void finish(RunPtr run, const std::expected<void, Error> &result);
    void wake();

    FileSaves &m_saves;
    GroupLoads &m_loads;
    std::shared_ptr<Queue> m_queue;
    Hooks m_hooks;
    QList<RunPtr> m_runs;
    QList<std::function<void()>> m_whenFinished;
    QList<std::function<void()>> m_whenSettled;
    /// Set while `waitUntilFinished` blocks: ends its wait.
    std::function<void()> m_wake;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace varnolt
