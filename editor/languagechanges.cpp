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
    /// The groups' files when its turn came.
    QSet<QString> uuids;
    QStringList paths;
    QSet<QUuid> groupUuids;
    /// Its turn came.
    bool started = false;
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
    for (const FileGroupPtr &group : groups)
        run->groupUuids.insert(group->uuid);
    m_runs.append(run);
    // One at a time: the files a change starts from are those the one before it left.
    if (m_runs.size() == 1)
        begin(run);
}

void LanguageChanges::begin(RunPtr run)
{
    run->started = true;
    if (const std::optional<QString> open = m_hooks.heldPathIn(run->groups))
        return finish(run, std::unexpected(makeError<OpenQuestionError>(*open)));
    for (const FileGroupPtr &group : std::as_const(run->groups)) {
        for (const FilePtr &file : group->files) {
            run->uuids.insert(file->uuid);
            run->paths.append(file->path);
        }
    }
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
    if (m_runs.isEmpty())
        return;
    const RunPtr run = m_runs.first();
    if (run->waitsForAnswer && !m_hooks.heldPathIn(run->groups))
        attempt(run);
}

void LanguageChanges::changeFiles(const RunPtr &run)
{
    // The writer changes copies of the groups off the main thread; the groups themselves
    // change here, on the main thread, by what the writer added and removed.
    QList<QList<FilePtr>> before;
    QList<FileGroupPtr> copies;
    for (const FileGroupPtr &group : std::as_const(run->groups)) {
        before.append(group->files);
        copies.append(std::make_shared<FileGroup>(*group));
        // The writer grows its list while this thread reads the group's: they share no buffer.
        copies.last()->files.detach();
    }
    m_loads.changingFiles(run->groups, true);
    // The writer reads and writes the project's files and project file: no save of them runs
    // beside it, and those that come due wait for it.
    m_saves.pause(run->uuids);
    std::weak_ptr<bool> alive = m_alive;
    m_queue->post([this, alive, run, before, copies] {
        auto result = run->add ? run->writer->addLanguage(run->language, copies, run->path, run->projectFile)
                               : run->writer->removeLanguage(run->language, copies, run->path, run->projectFile);
        // A file that holds other languages too (a String Catalog) lost one: rows kept over the
        // reread measure their next save against a document of the file as the writer left it,
        // or they would take the removal for a change of others. Made here: it reads the file's
        // whole document.
        QList<ChangedDocument> documents;
        for (qsizetype i = 0; i < copies.size(); ++i) {
            const QList<FilePtr> &after = copies[i]->files;
            for (const FilePtr &file : before[i]) {
                const bool stays = !after.contains(file) && std::any_of(after.cbegin(), after.cend(), [&](const FilePtr &kept) {
                    return kept->path == file->path;
                });
                const FileDocumentSlotPtr slot = stays ? copies[i]->documents.value(file->path) : nullptr;
                const LocalFileDocumentPtr document = slot ? slot->document() : nullptr;
                if (LocalFileDocumentPtr without = document ? run->writer->documentWithoutLanguage(document, *file) : nullptr)
                    documents.append({slot, document, std::move(without)});
            }
        }
        mainQueue().post([this, alive, run, before, copies, documents, result = std::move(result)] {
            if (alive.lock())
                applied(run, result, before, copies, documents);
        });
    });
}

void LanguageChanges::applied(const RunPtr &run, const Result<QList<FilePtr>> &result,
                              const QList<QList<FilePtr>> &before, const QList<FileGroupPtr> &copies,
                              const QList<ChangedDocument> &documents)
{
    // What the writer did on disk, also before a failure, stays done: each group gains the files
    // it made and loses those it took out, kept in the writer's order, and keeps any other
    // change of its list since.
    QList<FileGroupPtr> changed;
    QList<FilePtr> added;
    QList<FilePtr> removed;
    for (qsizetype i = 0; i < run->groups.size(); ++i) {
        const FileGroupPtr &group = run->groups[i];
        const QList<FilePtr> &after = copies[i]->files;
        QList<FilePtr> gained;
        QList<FilePtr> lost;
        for (const FilePtr &file : after)
            if (!before[i].contains(file))
                gained.append(file);
        for (const FilePtr &file : before[i])
            if (!after.contains(file))
                lost.append(file);
        if (gained.isEmpty() && lost.isEmpty())
            continue;
        QList<FilePtr> files;
        for (const FilePtr &file : after)
            if (gained.contains(file) || group->files.contains(file))
                files.append(file);
        for (const FilePtr &file : std::as_const(group->files))
            if (!before[i].contains(file) && !files.contains(file))
                files.append(file);
        group->files = files;
        // A language taken out of a file that stays (a String Catalog holds every language)
        // leaves the rows too: a save of the file takes every language the rows hold, and would
        // write it back.
        for (const FilePtr &file : std::as_const(lost)) {
            const bool pathStays = std::any_of(files.cbegin(), files.cend(),
                                               [&](const FilePtr &kept) { return kept->path == file->path; });
            if (!pathStays || group->file(file->language))
                continue;
            for (const FileValueSetPtr &row : std::as_const(group->valueSets))
                row->values.removeIf([&](const FileLineValuePtr &value) { return value->language == file->language; });
        }
        changed.append(group);
        added.append(gained);
        removed.append(lost);
    }
    m_loads.changingFiles(run->groups, false);

    // A removed file's edits go with it: no write of it was out (its reports were waited for,
    // and its cells took no edit since), and none is made after. Done for a removal that failed
    // half way too: the files it deleted are gone.
    QSet<QString> remaining;
    QSet<QString> remainingPaths;
    for (const FileGroupPtr &group : std::as_const(run->groups)) {
        for (const FilePtr &file : group->files) {
            remaining.insert(file->uuid);
            remainingPaths.insert(file->path);
        }
    }
    for (const FilePtr &file : std::as_const(removed)) {
        if (!remaining.contains(file->uuid))
            m_saves.unmark(file->uuid);
    }
    // Rows the rule keeps over the reread keep no document of a deleted file: a file made
    // again for the language is then read as new, and the old values leave the rows with it
    // instead of being written into it (or asked about as removed by another program).
    for (const FileGroupPtr &group : std::as_const(run->groups)) {
        for (const FilePtr &file : std::as_const(removed)) {
            if (!remainingPaths.contains(file->path))
                group->documents.remove(file->path);
        }
    }
    // Unless a load replaced it meanwhile.
    for (const ChangedDocument &document : documents)
        document.slot->replaceDocument(document.from, document.to);
    // The saves that came due meanwhile go now, those of removed files excepted.
    m_saves.resume(run->uuids);
    std::weak_ptr<bool> alive = m_alive;
    if (!result) {
        for (const FilePtr &file : std::as_const(added))
            m_hooks.announce(file->uuid);
        const Error error = result.error();
        return m_loads.readAgain(changed, [this, alive, run, error] {
            if (alive.lock())
                finish(run, std::unexpected(error));
        });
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

void LanguageChanges::finish(RunPtr run, const std::expected<void, Error> &result)
{
    m_runs.removeAll(run);
    if (run->completion)
        run->completion(result);
    // The next change starts from the files this one left.
    if (!m_runs.isEmpty() && !m_runs.first()->started)
        begin(m_runs.first());
    if (!isRunning()) {
        const QList<std::function<void()>> ready = std::exchange(m_whenFinished, {});
        for (const auto &fn : ready)
            fn();
    }
    wake();
}

bool LanguageChanges::waitsForAnswers() const
{
    return m_runs.isEmpty() || m_runs.first()->waitsForAnswer;
}

QList<std::pair<Language, bool>> LanguageChanges::asked(const LocalizeProjectPtr &project) const
{
    QList<std::pair<Language, bool>> changes;
    for (const RunPtr &run : m_runs)
        if (run->project == project)
            changes.append({run->language, run->add});
    return changes;
}

namespace {

QString describe(bool add, Language language)
{
    return UIText::format(add ? u"language_change_adding" : u"language_change_removing", language.localizedName());
}

} // namespace

QStringList LanguageChanges::described() const
{
    QStringList texts;
    for (const RunPtr &run : m_runs)
        texts.append(describe(run->add, run->language));
    return texts;
}

QStringList LanguageChanges::dropNotStarted()
{
    QStringList texts;
    const QList<RunPtr> runs = m_runs;
    for (const RunPtr &run : runs) {
        if (run->started)
            continue;
        texts.append(describe(run->add, run->language));
        m_runs.removeAll(run);
    }
    if (!isRunning()) {
        const QList<std::function<void()>> ready = std::exchange(m_whenFinished, {});
        for (const auto &fn : ready)
            fn();
    }
    wake();
    return texts;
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
