// Group loads on their own, over a JSON file and the real reader and writer, the writer able to
// hold a write, fail it, and let its report come late: a reread or an unload replaces or drops
// the rows only once nothing of theirs waits to be written, and then does so without being
// asked again.

#include "editor/grouploads.h"

#include "editor/filesaves.h"
#include "editortestsupport.h"
#include "formats/fileiofactory.h"
#include "platform/runtime/queue.h"
#include "support/eventloop.h"
#include "support/tempdir.h"
#include "support/testfiles.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

namespace varnolt {
namespace {

using test::runUntil;

// Waits on this thread without running its queue: what the writer's thread does goes on.
bool runUntilWithoutEvents(const std::function<bool()> &done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QThread::msleep(1);
    }
    return true;
}

// A project of one group, German only, selected; its saves and loads, and what the loads did.
struct Loads {
    test::TempHome home;
    QString path = home.path() + QStringLiteral("/locales/de/app.json");
    FilePtr file = std::make_shared<File>(QStringLiteral("de-uuid"), FileType::json, Language::german(), path,
                                          home.path() + QStringLiteral("/locales"));
    FileGroupPtr group = std::make_shared<FileGroup>(QStringLiteral("app"), QStringLiteral("locales"),
                                                     QList<FilePtr>{file}, LocalizableStatus::unloaded);
    LocalizeProjectPtr project = std::make_shared<LocalizeProject>(
        QStringLiteral("p"), QStringLiteral("P"), LocalizeProjectType::json, std::nullopt, home.path(),
        QList<LocalizePath>{}, Language::english());
    FormatsFileIOFactory formats;
    std::shared_ptr<test::RecordingWriter> writer =
        std::make_shared<test::RecordingWriter>(formats.makeFileWriter(LocalizeProjectType::json));
    FileGroupPtr selected = group;
    QStringList events; // "stored", "unloaded", "error"
    std::unique_ptr<FileSaves> saves;
    std::unique_ptr<GroupLoads> loads;

    Loads()
    {
        EXPECT_TRUE(test::writeFileBytes(path, "{\n  \"title\": \"Titel\"\n}\n"));
        FileSaves::Hooks saveHooks;
        saveHooks.writerFor = [this](const LocalizeProject &) {
            return std::static_pointer_cast<LocalFileWriter>(writer);
        };
        saveHooks.sourceLanguage = [](const FileGroupPtr &) { return std::optional<Language>(Language::english()); };
        saveHooks.showError = [this](const Error &) { events.append(QStringLiteral("error")); };
        // As the editor does: a report lets a kept group be read again.
        saveHooks.reported = [this](const FileSaves::Owner &owner) { loads->replaceIfWritten(owner.group); };
        saves = std::make_unique<FileSaves>(20, std::move(saveHooks));
        GroupLoads::Hooks hooks;
        hooks.selectedGroup = [this] { return selected; };
        hooks.selectedProject = [this] { return project; };
        hooks.readerFor = [this](const LocalizeProject &) { return formats.makeFileReader(LocalizeProjectType::json); };
        hooks.writerFor = [this](const LocalizeProject &) {
            return std::static_pointer_cast<LocalFileWriter>(writer);
        };
        hooks.mayReplaceRows = [this](const FileGroup &g) { return !saves->hasUnwritten(g); };
        hooks.loadingChanged = [](bool) {};
        hooks.sortByDefault = [](const FileGroupPtr &) {};
        hooks.stored = [this](const FileGroupPtr &, const LocalizeProjectPtr &, const QList<VSSortDescriptor> &) {
            events.append(QStringLiteral("stored"));
        };
        hooks.unloaded = [this](const FileGroupPtr &) { events.append(QStringLiteral("unloaded")); };
        hooks.showError = [this](const Error &) { events.append(QStringLiteral("error")); };
        hooks.announce = [this](const QString &uuid) { saves->watch(uuid); };
        loads = std::make_unique<GroupLoads>(*saves, makeSerialQueue(QStringLiteral("test.grouploads")), std::move(hooks));
        load();
    }
    ~Loads()
    {
        writer->releaseAll();
        loads->abandon();
    }

    void load(bool force = false)
    {
        bool done = false;
        loads->load(group, force, [&done] { done = true; });
        EXPECT_TRUE(runUntil([&] { return done; }, 5000));
    }
    void readAgain()
    {
        bool done = false;
        loads->readAgain({group}, [&done] { done = true; });
        EXPECT_TRUE(runUntil([&] { return done; }, 5000));
    }
    /// A French file in the group, as a language added before; its path.
    QString addFrench()
    {
        const QString fr = home.path() + QStringLiteral("/locales/fr/app.json");
        EXPECT_TRUE(test::writeFileBytes(fr, "{\n  \"title\": \"Titre\"\n}\n"));
        group->files.append(std::make_shared<File>(QStringLiteral("fr-uuid"), FileType::json, Language::french(), fr,
                                                   home.path() + QStringLiteral("/locales")));
        return fr;
    }
    /// The stored documents that could not be read (the editor tells of each).
    QStringList unreadable() const
    {
        QStringList paths;
        for (const FileDocumentSlotPtr &slot : std::as_const(group->documents)) {
            if (const LocalFileDocumentPtr document = slot->document(); document && document->error)
                paths.append(document->path);
        }
        return paths;
    }
    FileValueSetPtr row() const { return group->valueSets.value(0); }
    QString shown() const
    {
        const FileLineValuePtr value = row() ? valueFor(row()->values, Language::german()) : nullptr;
        return value ? value->value : QString();
    }
    void edit(const QString &text)
    {
        row()->setValue(text, Language::german());
        saves->mark(file, {group, project, Language::german()});
    }
};

// A reread while the group's write is held keeps the rows, edit and all, and posts no stream of
// calls while it waits; once the write reports, the rows are read again, without anyone asking,
// and show what was written.
TEST(GroupLoads, AReadAgainOverAHeldWriteKeepsTheRowsAndReadsThemOnceTheWriteReports)
{
    Loads l;
    ASSERT_EQ(l.shown(), QStringLiteral("Titel"));
    l.writer->hold(l.path);
    l.edit(QStringLiteral("Mein Titel"));
    l.saves->flush([](const QString &) { return true; });
    ASSERT_TRUE(runUntil([&] { return l.writer->waitingAt(l.path) == 1; }, 5000));
    const FileValueSetPtr before = l.row();
    l.events.clear();
    bool done = false;
    {
        test::PostedCalls calls;
        l.loads->readAgain({l.group}, [&done] { done = true; });
        runUntil([] { return false; }, 200);
        EXPECT_LT(calls.count, 40);
    }
    EXPECT_EQ(l.row(), before) << "the rows were replaced while their write was held";
    EXPECT_EQ(l.shown(), QStringLiteral("Mein Titel"));
    l.writer->release(l.path);
    ASSERT_TRUE(runUntil([&] { return done && l.events.contains(QStringLiteral("stored")); }, 5000));
    EXPECT_NE(l.row(), before);
    EXPECT_EQ(l.shown(), QStringLiteral("Mein Titel"));
    EXPECT_TRUE(test::readFileBytes(l.path).contains("Mein Titel"));
}

// A write that fails keeps the rows through a reread and an unload: the edit stays shown and
// nothing is dropped. Once the disk has room and the user saves, it is written, and the kept
// group is dropped as the unload asked.
TEST(GroupLoads, AFailedWriteKeepsTheRowsThroughAReadAgainAndAnUnloadUntilItIsWritten)
{
    Loads l;
    l.writer->setFailing(l.path, true);
    l.edit(QStringLiteral("Servus"));
    l.saves->flush([](const QString &) { return true; });
    ASSERT_TRUE(runUntil([&] { return l.saves->hasFailed(l.file->uuid); }, 5000));
    l.readAgain();
    EXPECT_EQ(l.shown(), QStringLiteral("Servus"));
    // The user has gone to another group: the unload keeps what is not on disk.
    l.selected = nullptr;
    l.events.clear();
    l.loads->unload(l.group);
    runUntil([] { return false; }, 100);
    EXPECT_FALSE(l.events.contains(QStringLiteral("unloaded")));
    EXPECT_EQ(l.group->status, LocalizableStatus::ready);
    EXPECT_EQ(l.shown(), QStringLiteral("Servus"));

    l.writer->setFailing(l.path, false);
    l.saves->retryFailed([](const QString &) { return true; });
    l.saves->flush([](const QString &) { return true; });
    ASSERT_TRUE(runUntil([&] { return l.events.contains(QStringLiteral("unloaded")); }, 5000));
    EXPECT_EQ(l.group->status, LocalizableStatus::unloaded);
    EXPECT_TRUE(test::readFileBytes(l.path).contains("Servus"));
}

// An unload of a group whose write is held waits for it without a stream of calls; once the
// write is done on the writer's thread, it still waits for the write's report (which may find a
// question needing the rows), and then drops the rows.
TEST(GroupLoads, AnUnloadWaitsForTheWritesReportWithoutPolling)
{
    Loads l;
    l.writer->hold(l.path);
    l.edit(QStringLiteral("Spät"));
    l.saves->flush([](const QString &) { return true; });
    ASSERT_TRUE(runUntil([&] { return l.writer->waitingAt(l.path) == 1; }, 5000));
    l.selected = nullptr;
    {
        test::PostedCalls calls;
        l.loads->unload(l.group);
        runUntil([] { return false; }, 200);
        EXPECT_LT(calls.count, 40);
    }
    EXPECT_EQ(l.group->status, LocalizableStatus::ready);
    l.writer->release(l.path);
    // The write ends on its thread; its report waits on this thread's queue, not yet run.
    ASSERT_TRUE(runUntilWithoutEvents(
        [&] { return !l.writer->isWriting(l.path) && test::readFileBytes(l.path).contains("Spät"); }, 5000));
    QThread::msleep(20);
    EXPECT_EQ(l.group->status, LocalizableStatus::ready) << "dropped before the write reported";
    ASSERT_TRUE(runUntil([&] { return l.group->status == LocalizableStatus::unloaded; }, 5000));
    EXPECT_TRUE(l.group->valueSets.isEmpty());
}

// A reread the user leaves before it ends (another group selected while it waits for a write):
// the rows it was to replace are older than the file, so they go once written, and the group is
// read afresh when selected again, with what another program wrote meanwhile.
TEST(GroupLoads, AReadAgainTheUserLeavesDropsTheOldRowsSoTheNextSelectionReadsTheFile)
{
    Loads l;
    l.writer->hold(l.path);
    l.edit(QStringLiteral("Mein Titel"));
    l.saves->flush([](const QString &) { return true; });
    ASSERT_TRUE(runUntil([&] { return l.writer->waitingAt(l.path) == 1; }, 5000));
    bool done = false;
    l.loads->load(l.group, true, [&done] { done = true; });
    l.selected = nullptr;
    l.writer->release(l.path);
    ASSERT_TRUE(runUntil([&] { return done; }, 5000));
    ASSERT_TRUE(runUntil([&] { return l.group->status == LocalizableStatus::unloaded; }, 5000))
        << "the old rows stayed";
    QByteArray theirs = test::readFileBytes(l.path);
    theirs.replace("\n}", ",\n  \"more\": \"Mehr\"\n}");
    ASSERT_TRUE(test::writeFileBytes(l.path, theirs));
    l.selected = l.group;
    l.load();
    QStringList rows;
    for (const FileValueSetPtr &row : std::as_const(l.group->valueSets))
        rows.append(row->key + u'=' + valueFor(row->values, Language::german())->value);
    rows.sort();
    EXPECT_EQ(rows, (QStringList{QStringLiteral("more=Mehr"), QStringLiteral("title=Mein Titel")}));
}

// A language removed while a reread waits (its file gone from the group and the disk before the
// reread reads it): the reread reads the files the group has then. Rows read with the removed
// file would hold a document that could not be read, which the editor shows as a read error.
TEST(GroupLoads, AReadAgainOverALanguageRemovedMeanwhileReadsTheFilesLeft)
{
    Loads l;
    const QString frPath = l.addFrench();
    l.load(true);
    ASSERT_TRUE(valueFor(l.row()->values, Language::french()));
    l.writer->hold(l.path);
    l.edit(QStringLiteral("Mein Titel"));
    l.saves->flush([](const QString &) { return true; });
    ASSERT_TRUE(runUntil([&] { return l.writer->waitingAt(l.path) == 1; }, 5000));
    bool done = false;
    l.loads->load(l.group, true, [&done] { done = true; });
    l.group->files.removeLast();
    ASSERT_TRUE(QFile::remove(frPath));
    l.writer->release(l.path);
    ASSERT_TRUE(runUntil([&] { return done; }, 5000));
    EXPECT_EQ(l.unreadable(), QStringList());
    EXPECT_FALSE(valueFor(l.row()->values, Language::french()));
    EXPECT_EQ(l.shown(), QStringLiteral("Mein Titel"));
}

// A read that runs while a language change removes files on another thread (an answer's reread,
// say) may meet a file already gone: its rows are not stored. Once the change ends, the group is
// read again from the files it has then, none of them unreadable.
TEST(GroupLoads, ARowsReadWhileALanguageChangeRunsAreReadAgainWhenItEnds)
{
    Loads l;
    const QString frPath = l.addFrench();
    l.load(true);
    const FileValueSetPtr before = l.row();
    l.loads->changingFiles({l.group}, true);
    ASSERT_TRUE(QFile::remove(frPath));
    l.events.clear();
    l.load(true);
    EXPECT_FALSE(l.events.contains(QStringLiteral("stored")));
    EXPECT_EQ(l.row(), before);

    l.group->files.removeLast();
    l.loads->changingFiles({l.group}, false);
    ASSERT_TRUE(runUntil([&] { return l.events.contains(QStringLiteral("stored")); }, 5000));
    EXPECT_EQ(l.unreadable(), QStringList());
    EXPECT_FALSE(valueFor(l.row()->values, Language::french()));
}

} // namespace
} // namespace varnolt
