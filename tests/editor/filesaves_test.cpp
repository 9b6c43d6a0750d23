// Edits on their way to disk, on their own: the state of each file (waiting, being written,
// failed), a failure told once and tried again only at an edit or a save the user starts, and
// the wait for given paths' writes, which is their report arriving, never a poll.

#include "editor/filesaves.h"

#include "editortestsupport.h"
#include "support/eventloop.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QThread>

namespace varnolt {
namespace {

using test::runUntil;


// A group of one German file with one row, written through a writer that holds, fails and
// records; the saves' errors, reports and held files are recorded.
struct Saves {
    FilePtr file = std::make_shared<File>(QStringLiteral("de-uuid"), FileType::json, Language::german(),
                                          QStringLiteral("/nowhere/de/app.json"), QStringLiteral("/nowhere"));
    FileGroupPtr group = std::make_shared<FileGroup>(QStringLiteral("app"), QStringLiteral("nowhere"),
                                                     QList<FilePtr>{file}, LocalizableStatus::ready);
    LocalizeProjectPtr project = std::make_shared<LocalizeProject>(
        QStringLiteral("p"), QStringLiteral("P"), LocalizeProjectType::json, std::nullopt, QStringLiteral("/nowhere"),
        QList<LocalizePath>{}, Language::english());
    std::shared_ptr<test::RecordingWriter> writer = std::make_shared<test::RecordingWriter>(nullptr);
    QStringList errors;
    QStringList events; // "reported", and what the test's waits add
    QStringList deleted; // the paths the saves found deleted outside
    std::unique_ptr<FileSaves> saves;

    explicit Saves(int delayMs = 20)
    {
        auto row = std::make_shared<FileValueSet>(QStringLiteral("title"));
        row->setValue(QStringLiteral("Titel"), Language::german());
        group->valueSets.append(row);
        FileSaves::Hooks hooks;
        hooks.writerFor = [this](const LocalizeProject &) { return std::static_pointer_cast<LocalFileWriter>(writer); };
        hooks.sourceLanguage = [](const FileGroupPtr &) { return std::optional<Language>(Language::english()); };
        hooks.showError = [this](const Error &error) { errors.append(error->message()); };
        hooks.reported = [this](const FileSaves::Owner &) { events.append(QStringLiteral("reported")); };
        hooks.deletedOutside = [this](const QString &, const FileSaves::Owner &, const File &file) {
            deleted.append(file.path);
        };
        saves = std::make_unique<FileSaves>(delayMs, std::move(hooks));
        saves->watch(file->uuid);
    }
    ~Saves() { writer->releaseAll(); }

    void edit(const QString &text)
    {
        group->valueSets.first()->setValue(text, Language::german());
        saves->mark(file, {group, project, Language::german()});
    }
    bool settled()
    {
        return runUntil([&] { return !saves->hasPending() || saves->hasFailed(file->uuid); }, 5000);
    }
};

// A write that fails: the file stays marked, the user is told once, and nothing tries it again
// until the file is edited or the user starts a save; then it is written.
TEST(FileSaves, AFailedWriteIsToldOnceAndTriedAgainOnlyAtAnEditOrAUsersSave)
{
    Saves s;
    s.writer->setFailing(s.file->path, true);
    s.edit(QStringLiteral("eins"));
    ASSERT_TRUE(s.settled());
    EXPECT_TRUE(s.saves->isMarked(s.file->uuid));
    EXPECT_TRUE(s.saves->hasFailed(s.file->uuid));
    EXPECT_TRUE(s.saves->hasUnwritten(*s.group));
    ASSERT_EQ(s.errors.size(), 1);
    EXPECT_TRUE(s.errors.first().contains(QStringLiteral("de/app.json"))) << s.errors.first().toStdString();

    // Flushes of the roads that read or drop rows leave it alone: no loop of writes or messages.
    for (int i = 0; i < 5; ++i)
        s.saves->flush([](const QString &) { return true; });
    runUntil([] { return false; }, 100);
    EXPECT_EQ(s.writer->count(), 1);
    EXPECT_EQ(s.errors.size(), 1);

    // A save the user starts tries it once more.
    s.saves->retryFailed([](const QString &) { return true; });
    s.saves->flush([](const QString &) { return true; });
    ASSERT_TRUE(runUntil([&] { return s.writer->count() == 2 && s.saves->hasFailed(s.file->uuid); }));
    EXPECT_EQ(s.errors.size(), 2);

    // The disk has room again; the next edit writes every edit of the file.
    s.writer->setFailing(s.file->path, false);
    s.edit(QStringLiteral("zwei"));
    EXPECT_FALSE(s.saves->hasFailed(s.file->uuid));
    ASSERT_TRUE(runUntil([&] { return !s.saves->hasPending(); }));
    EXPECT_EQ(s.writer->count(), 3);
    EXPECT_FALSE(s.saves->hasUnwritten(*s.group));
    EXPECT_EQ(s.errors.size(), 2);
}

// A wait for given paths ends when their writes have reported: not while a write is held, not
// when the writer thread is done but the report has not run, and with nothing posted meanwhile.
// Paths with nothing out are answered at once.
TEST(FileSaves, AWaitForWritesEndsWithTheirReportsAndPostsNothingMeanwhile)
{
    Saves s(60000);
    s.writer->hold(s.file->path);
    s.edit(QStringLiteral("eins"));
    s.saves->flush([](const QString &) { return true; });
    ASSERT_TRUE(runUntil([&] { return s.writer->waitingAt(s.file->path) == 1; }));
    EXPECT_TRUE(s.saves->hasUnwritten(*s.group)) << "being written";
    EXPECT_FALSE(s.saves->isMarked(s.file->uuid));

    bool otherDone = false;
    s.saves->whenReported({QStringLiteral("/nowhere/en/app.json")}, [&] { otherDone = true; });
    EXPECT_TRUE(otherDone) << "nothing out for that path";
    s.saves->whenReported({s.file->path}, [&] { s.events.append(QStringLiteral("waited")); });
    {
        test::PostedCalls calls;
        runUntil([] { return false; }, 200);
        EXPECT_LT(calls.count, 20);
    }
    EXPECT_TRUE(s.events.isEmpty());

    // The write ends on its thread; its report is still to run on the main thread.
    s.writer->release(s.file->path);
    QElapsedTimer clock;
    clock.start();
    while (!s.saves->writes().isIdle() && clock.elapsed() < 5000)
        QThread::msleep(1);
    ASSERT_TRUE(s.saves->writes().isIdle());
    EXPECT_TRUE(s.events.isEmpty()) << "the lane is idle, the report has not run";
    ASSERT_TRUE(runUntil([&] { return !s.events.isEmpty(); }));
    EXPECT_EQ(s.events, (QStringList{QStringLiteral("waited"), QStringLiteral("reported")}));
    EXPECT_FALSE(s.saves->hasUnwritten(*s.group));
}

// Each state of a file counts as unwritten, and nothing else does.
TEST(FileSaves, EveryStateOfAnEditNotOnDiskIsUnwritten)
{
    const struct {
        const char *state;
        std::function<void(Saves &)> reach;
        bool unwritten;
    } cases[] = {
        {"never edited", [](Saves &) {}, false},
        {"waiting for the delay", [](Saves &s) { s.edit(QStringLiteral("x")); }, true},
        {"held on the user's answer",
         [](Saves &s) { s.saves->hold(s.file->uuid, {s.group, s.project, Language::german()}); },
         true},
        {"written",
         [](Saves &s) {
             s.edit(QStringLiteral("x"));
             s.saves->flush([](const QString &) { return true; });
             ASSERT_TRUE(runUntil([&] { return !s.saves->hasPending(); }));
         },
         false},
        {"dropped",
         [](Saves &s) {
             s.edit(QStringLiteral("x"));
             s.saves->unmark(s.file->uuid);
         },
         false},
        {"refused before a write (rows never loaded)",
         [](Saves &s) {
             s.group->status = LocalizableStatus::unloaded;
             s.edit(QStringLiteral("x"));
             s.saves->flush([](const QString &) { return true; });
         },
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.state);
        Saves s(60000);
        c.reach(s);
        EXPECT_EQ(s.saves->hasUnwritten(*s.group), c.unwritten);
    }
}

// An edit made while the file's write runs keeps the file marked: the write in flight took the
// rows before it, and the next save writes it.
TEST(FileSaves, AnEditWhileItsFileIsWrittenIsWrittenByTheNextSave)
{
    Saves s(60000);
    s.writer->hold(s.file->path);
    s.edit(QStringLiteral("eins"));
    s.saves->flush([](const QString &) { return true; });
    ASSERT_TRUE(runUntil([&] { return s.writer->waitingAt(s.file->path) == 1; }));
    s.edit(QStringLiteral("zwei"));
    s.writer->release(s.file->path);
    ASSERT_TRUE(runUntil([&] { return s.writer->count() == 1; }));
    EXPECT_TRUE(s.saves->isMarked(s.file->uuid));
    s.saves->flush([](const QString &) { return true; });
    ASSERT_TRUE(runUntil([&] { return !s.saves->hasPending(); }));
    ASSERT_EQ(s.writer->count(), 2);
}

// One write of a file at a time: a save asked for while its write runs waits for that write's
// report, then takes the rows. After a failed write it still runs once (it is for an edit made
// meanwhile), and once it succeeds nothing is left marked or failed.
TEST(FileSaves, ASaveAskedForWhileItsFileIsWrittenRunsAfterTheReport)
{
    for (const bool firstFails : {false, true}) {
        SCOPED_TRACE(firstFails ? "the first write fails" : "the first write succeeds");
        Saves s(60000);
        s.writer->hold(s.file->path);
        if (firstFails)
            s.writer->failOnce(s.file->path);
        s.edit(QStringLiteral("eins"));
        s.saves->flush([](const QString &) { return true; });
        ASSERT_TRUE(runUntil([&] { return s.writer->waitingAt(s.file->path) == 1; }));
        s.edit(QStringLiteral("zwei"));
        s.saves->flush([](const QString &) { return true; });
        EXPECT_EQ(s.writer->waitingAt(s.file->path), 1) << "no second write while the first runs";
        EXPECT_TRUE(s.saves->isMarked(s.file->uuid));
        s.writer->release(s.file->path);
        ASSERT_TRUE(runUntil([&] { return !s.saves->hasPending(); }));
        ASSERT_EQ(s.writer->count(), 2);
        EXPECT_EQ(s.writer->records().first().failed, firstFails);
        EXPECT_FALSE(s.writer->records().last().failed);
        EXPECT_FALSE(s.saves->hasUnwritten(*s.group));
        EXPECT_FALSE(s.saves->hasFailed(s.file->uuid));
        EXPECT_EQ(s.errors.size(), firstFails ? 1 : 0);
    }
}

// A save the user starts while a write is on its way: when that write fails, the save tries the
// file again rather than leaving it failed.
TEST(FileSaves, ASaveTheUserStartsTriesAgainAWriteThatFailsOnItsWay)
{
    Saves s(60000);
    s.writer->failOnce(s.file->path);
    s.writer->setSlow(s.file->path, 100);
    s.edit(QStringLiteral("eins"));
    s.saves->flush([](const QString &) { return true; });
    EXPECT_FALSE(s.saves->isMarked(s.file->uuid)) << "on its way";
    EXPECT_TRUE(s.saves->flushAndWait());
    ASSERT_EQ(s.writer->count(), 2);
    EXPECT_TRUE(s.writer->records().first().failed);
    EXPECT_FALSE(s.writer->records().last().failed);
    EXPECT_FALSE(s.saves->hasUnwritten(*s.group));
}

// A file's way to disk, one state at each step: waiting, being written, deferred to the report
// of its running write, failed, refused, held and let go by an answer; written and reported, it
// has none.
TEST(FileSaves, EachStepOfAFileIsOneState)
{
    using S = SaveState;
    Saves s(60000);
    const QString uuid = s.file->uuid;
    const FileSaves::Owner owner{s.group, s.project, Language::german()};
    auto flush = [&] { s.saves->flush([](const QString &) { return true; }); };
    EXPECT_EQ(s.saves->state(uuid), std::nullopt);

    s.writer->hold(s.file->path);
    s.edit(QStringLiteral("eins"));
    EXPECT_EQ(s.saves->state(uuid), S::waiting);
    flush();
    EXPECT_EQ(s.saves->state(uuid), S::writing);
    s.edit(QStringLiteral("zwei"));
    EXPECT_EQ(s.saves->state(uuid), S::waiting);
    flush();
    EXPECT_EQ(s.saves->state(uuid), S::deferred);
    EXPECT_EQ(s.saves->markedFiles(), QStringList{uuid});
    s.writer->release(s.file->path);
    ASSERT_TRUE(runUntil([&] { return !s.saves->hasPending(); }));
    EXPECT_EQ(s.saves->state(uuid), std::nullopt);
    EXPECT_EQ(s.writer->count(), 2);

    s.writer->setFailing(s.file->path, true);
    s.edit(QStringLiteral("drei"));
    flush();
    ASSERT_TRUE(s.settled());
    EXPECT_EQ(s.saves->state(uuid), S::failed);
    flush();
    EXPECT_EQ(s.saves->state(uuid), S::failed) << "a flush leaves a failed file alone";
    s.saves->hold(uuid, owner);
    EXPECT_EQ(s.saves->state(uuid), S::held);
    flush();
    EXPECT_EQ(s.writer->count(), 3) << "nothing written while held";
    s.writer->setFailing(s.file->path, false);
    s.saves->markAgain(uuid, owner);
    EXPECT_EQ(s.saves->state(uuid), S::waiting) << "let go by the answer";
    flush();
    ASSERT_TRUE(runUntil([&] { return !s.saves->hasPending(); }));
    EXPECT_EQ(s.saves->state(uuid), std::nullopt);

    s.group->status = LocalizableStatus::unloaded;
    s.edit(QStringLiteral("vier"));
    flush();
    EXPECT_EQ(s.saves->state(uuid), S::refused);
    EXPECT_TRUE(s.saves->hasFailed(uuid));
}

// A file dropped while its write is out (its language removed): the write's report, failed or
// gone, marks nothing, tells nothing and asks nothing.
TEST(FileSaves, AFileDroppedWhileItsWriteIsOutIsNotMarkedOrAskedAboutByItsReport)
{
    for (const bool gone : {false, true}) {
        SCOPED_TRACE(gone ? "the file gone" : "the write failed");
        Saves s(60000);
        s.writer->hold(s.file->path);
        if (gone)
            s.writer->goneOnce(s.file->path);
        else
            s.writer->failOnce(s.file->path);
        s.edit(QStringLiteral("eins"));
        s.saves->flush([](const QString &) { return true; });
        ASSERT_TRUE(runUntil([&] { return s.writer->waitingAt(s.file->path) == 1; }));
        s.saves->unmark(s.file->uuid);
        s.writer->release(s.file->path);
        ASSERT_TRUE(runUntil([&] { return !s.saves->hasPending(); }));
        EXPECT_TRUE(s.deleted.isEmpty());
        EXPECT_TRUE(s.errors.isEmpty()) << s.errors.join(u'\n').toStdString();
        EXPECT_FALSE(s.saves->isMarked(s.file->uuid));
        EXPECT_FALSE(s.saves->hasUnwritten(*s.group));
    }
}

} // namespace
} // namespace varnolt
