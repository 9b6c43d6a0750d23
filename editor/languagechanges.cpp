#include "editor/languagechanges.h"

#include "core/projectfiledocument.h"
#include "editor/filesaves.h"
#include "editor/grouploads.h"
#include "formats/xcode/xcodefilewriteerror.h"
#include "platform/fs/files.h"
#include "platform/runtime/queue.h"
#include "text/uitext.h"

#include <QEventLoop>
#include <QSet>
#include <QTimer>

#include <algorithm>

namespace varnolt {

QString OpenQuestionError::message() const
{
    return UIText::format(u"answer_open_question_first", shownFileName(m_path));
}

struct LanguageChanges::Run {
    bool add = false;
    Language language;
    LocalizeProjectPtr project;
    std::shared_ptr<LocalFileWriter> writer;
    QList<FileGroupPtr> groups;
    ProjectFileDocumentPtr projectFile;
    QString path;
    Completion completion;
    QSet<QString> uuids;
    QStringList paths;
    QSet<QUuid> groupUuids;
    /// Waits for the user's answer to a question about one of the groups' files.
    bool waitsForAnswer = false;
};

LanguageChanges::LanguageChanges(FileSaves &saves, GroupLoads &loads, std::shared_ptr<Queue> queue, Hooks hooks)
    : m_saves(saves), m_loads(loads), m_queue(std::move(queue)), m_hooks(std::move(hooks))
{
}

LanguageChanges::~LanguageChanges()
{
    *m_alive = false;
}

void LanguageChanges::change(bool add, Language language, const LocalizeProjectPtr &project, Completion completion)
{
    auto fail = [&completion](Error error) {
        if (completion)
            completion(std::unexpected(std::move(error)));
    };
    if (!project)
        return fail(makeError<XcodeFileWriteError>(XcodeFileWriteError::Case::noProj));
    // Only the Xcode writer needs the path; the others work from the groups' files.
    const bool ios = project->type == LocalizeProjectType::ios;
    const std::optional<QString> path = project->resolvedPath();
    if (ios && !path)
        return fail(makeError<XcodeFileWriteError>(XcodeFileWriteError::Case::noProjPath));
    std::shared_ptr<LocalFileWriter> writer = m_hooks.writerFor(*project);
    if (!writer)
        return fail(makeError<SystemError>(UIText::text(u"request_fail")));
    const QList<FileGroupPtr> groups = m_hooks.fileGroups(project);
    // The files change and their groups are read again: an edit waiting for the user's answer
    // would have nothing left to go to.
    if (const std::optional<QString> open = m_hooks.heldPathIn(groups))
        return fail(makeError<OpenQuestionError>(*open));

    auto run = std::make_shared<Run>();
    run->add = add;
    run->language = language;
    run->project = project;
    run->writer = std::move(writer);
    run->groups = groups;
    run->projectFile = ios ? project->projectFile() : nullptr;
    run->path = path.value_or(QString());
    run->completion = std::move(completion);
    for (const FileGroupPtr &group : groups) {
        run->groupUuids.insert(group->uuid);
        for (const FilePtr &file : group->files) {
            run->uuids.insert(file->uuid);
            run->paths.append(file->path);
        }
    }
    m_runs.append(run);
    // A save that failed is tried again: the user started one.
    const QSet<QString> uuids = run->uuids;
    m_saves.retryFailed([&uuids](const QString &uuid) { return uuids.contains(uuid); });
    attempt(run);
}

void LanguageChanges::attempt(const RunPtr &run)
{
    // Waiting saves go first, and their reports are waited for: a write still out (or deferred
    // to the report of one ended) would otherwise land on a removed file, or make it again.
    run->waitsForAnswer = false;
    const QSet<QString> uuids = run->uuids;
    m_saves.flush([&uuids](const QString &uuid) { return uuids.contains(uuid); });
    std::weak_ptr<bool> alive = m_alive;
    m_saves.whenReported(run->paths, [this, alive, run] {
        if (!alive.lock())
            return;
        // One of those saves may have found a question: answered before the files change.
        if (m_hooks.heldPathIn(run->groups)) {
            run->waitsForAnswer = true;
            wake();
            return;
        }
        changeFiles(run);
    });
}

void LanguageChanges::answered()
{
    const QList<RunPtr> runs = m_runs;
    for (const RunPtr &run : runs) {
        if (run->waitsForAnswer && !m_hooks.heldPathIn(run->groups))
            attempt(run);
    }
}

void LanguageChanges::changeFiles(const RunPtr &run)
{
    // The writer changes copies of the groups off the main thread; the groups themselves
    // change here, on the main thread.
    QList<FileGroupPtr> copies;
    for (const FileGroupPtr &group : std::as_const(run->groups)) {
        copies.append(std::make_shared<FileGroup>(*group));
        // The writer grows its list while this thread reads the group's: they share no buffer.
        copies.last()->files.detach();
    }
    m_loads.changingFiles(run->groups, true);
    std::weak_ptr<bool> alive = m_alive;
    m_queue->post([this, alive, run, copies] {
        auto result = run->add ? run->writer->addLanguage(run->language, copies, run->path, run->projectFile)
                               : run->writer->removeLanguage(run->language, copies, run->path, run->projectFile);
        mainQueue().post([this, alive, run, copies, result = std::move(result)] {
            if (alive.lock())
                applied(run, result, copies);
        });
    });
}

void LanguageChanges::applied(const RunPtr &run, const Result<QList<FilePtr>> &result,
                              const QList<FileGroupPtr> &copies)
{
    // What the writer did on disk before a failure stays done: the groups follow it.
    QList<FileGroupPtr> changed;
    for (qsizetype i = 0; i < run->groups.size(); ++i) {
        if (run->groups[i]->files != copies[i]->files)
            changed.append(run->groups[i]);
        run->groups[i]->files = copies[i]->files;
    }
    m_loads.changingFiles(run->groups, false);
    std::weak_ptr<bool> alive = m_alive;
    if (!result) {
        const Error error = result.error();
        return m_loads.readAgain(changed, [this, alive, run, error] {
            if (alive.lock())
                finish(run, std::unexpected(error));
        });
    }
    if (!run->add) {
        // A removed file's edits go with it: no write of it was out (its reports were waited
        // for, and its cells took no edit since), and none is made after.
        QSet<QString> remaining;
        QSet<QString> remainingPaths;
        for (const FileGroupPtr &group : std::as_const(run->groups)) {
            for (const FilePtr &file : group->files) {
                remaining.insert(file->uuid);
                remainingPaths.insert(file->path);
            }
        }
        for (const FilePtr &file : *result) {
            if (!remaining.contains(file->uuid))
                m_saves.unmark(file->uuid);
        }
        // Rows the rule keeps over the reread keep no document of a deleted file: a file made
        // again for the language is then read as new, and the old values leave the rows with it
        // instead of being written into it (or asked about as removed by another program).
        for (const FileGroupPtr &group : std::as_const(run->groups)) {
            for (const FilePtr &file : *result) {
                if (!remainingPaths.contains(file->path))
                    group->documents.remove(file->path);
            }
        }
    }
    for (const FilePtr &file : *result)
        m_hooks.announce(file->uuid);
    if (!run->add) {
        // Folders left out as repeats of the language were never the groups' files: they stay,
        // and the user learns so. A folder left out at the scan but read since (the language
        // was added back into it) went with the removal.
        QSet<QString> removedFolders;
        for (const FilePtr &file : *result)
            removedFolders.insert(fs::lastComponent(fs::parent(file->path)));
        QStringList kept;
        for (const RepeatedLanguageFolder &folder : run->project->repeatedLanguageFolders()) {
            if (folder.language == run->language && !removedFolders.contains(folder.name))
                kept.append(folder.name);
        }
        if (!kept.isEmpty())
            m_hooks.showWarning(UIText::format(u"language_folders_left_in_place", kept.join(QStringLiteral(", "))));
    }
    // A file added is read before its column shows, and a removed language's values leave the
    // rows: the groups whose files changed are read again.
    m_loads.readAgain(changed, [this, alive, run] {
        if (alive.lock())
            finish(run, {});
    });
}

void LanguageChanges::finish(const RunPtr &run, const std::expected<void, Error> &result)
{
    m_runs.removeAll(run);
    if (run->completion)
        run->completion(result);
    if (!isRunning()) {
        const QList<std::function<void()>> ready = std::exchange(m_whenFinished, {});
        for (const auto &fn : ready)
            fn();
    }
    wake();
}

bool LanguageChanges::waitsForAnswers() const
{
    return std::all_of(m_runs.cbegin(), m_runs.cend(), [](const RunPtr &run) { return run->waitsForAnswer; });
}

bool LanguageChanges::isRemoving(const QUuid &group, Language language) const
{
    return std::any_of(m_runs.cbegin(), m_runs.cend(), [&](const RunPtr &run) {
        return !run->add && run->language == language && run->groupUuids.contains(group);
    });
}

void LanguageChanges::whenFinished(std::function<void()> fn)
{
    if (!isRunning())
        return fn();
    m_whenFinished.append(std::move(fn));
}

void LanguageChanges::whenSettled(std::function<void()> fn)
{
    if (!isRunning() || waitsForAnswers())
        return fn();
    m_whenSettled.append(std::move(fn));
}

void LanguageChanges::wake()
{
    if (!m_whenSettled.isEmpty() && (!isRunning() || waitsForAnswers())) {
        const QList<std::function<void()>> ready = std::exchange(m_whenSettled, {});
        for (const auto &fn : ready)
            fn();
    }
    if (m_wake)
        m_wake();
}

bool LanguageChanges::waitUntilFinished(int boundMs)
{
    if (!isRunning() || waitsForAnswers())
        return !isRunning();
    // The change's steps arrive as calls posted to this thread: they are delivered here, user
    // input is not.
    QEventLoop loop;
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    const std::function<void()> outer = std::exchange(m_wake, [this, &loop] {
        if (!isRunning() || waitsForAnswers())
            loop.quit();
    });
    bound.start(boundMs);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    m_wake = outer;
    return !isRunning();
}

} // namespace varnolt
