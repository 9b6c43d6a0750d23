// Saves held on the user's answer, on their own: what a save that found entries changed outside
// holds (edited in the save, or edited since it took its rows while its write was slow), what
// it takes without asking, and what each answer writes.

#include "editor/heldsaves.h"

#include "core/outsidechanges.h"
#include "editortestsupport.h"
#include "support/eventloop.h"

#include <gtest/gtest.h>

namespace varnolt {
namespace {

using test::runUntil;

const Language de = Language::german();

struct Held {
    FilePtr file = std::make_shared<File>(QStringLiteral("de-uuid"), FileType::json, de,
                                          QStringLiteral("/nowhere/de/app.json"), QStringLiteral("/nowhere"));
    FileGroupPtr group = std::make_shared<FileGroup>(QStringLiteral("app"), QStringLiteral("nowhere"),
                                                     QList<FilePtr>{file}, LocalizableStatus::ready);
    LocalizeProjectPtr project = std::make_shared<LocalizeProject>(
        QStringLiteral("p"), QStringLiteral("P"), LocalizeProjectType::json, std::nullopt, QStringLiteral("/nowhere"),
        QList<LocalizePath>{}, Language::english());
    std::shared_ptr<test::RecordingWriter> writer = std::make_shared<test::RecordingWriter>(nullptr);
    QStringList asked;
    QStringList answered;
    QStringList errors;
    std::unique_ptr<FileSaves> saves;
    std::unique_ptr<HeldSaves> held;

    Held()
    {
        for (const char *key : {"a", "b", "c", "d"}) {
            auto row = std::make_shared<FileValueSet>(QString::fromLatin1(key));
            row->setValue(QStringLiteral("read ") + QString::fromLatin1(key), de);
            group->valueSets.append(row);
        }
        FileSaves::Hooks hooks;
        hooks.writerFor = [this](const LocalizeProject &) { return std::static_pointer_cast<LocalFileWriter>(writer); };
        hooks.sourceLanguage = [](const FileGroupPtr &) { return std::optional<Language>(Language::english()); };
        hooks.showError = [this](const Error &error) { errors.append(error->message()); };
        saves = std::make_unique<FileSaves>(60000, std::move(hooks));
        HeldSaves::Hooks heldHooks;
        heldHooks.cellChanged = [](const QUuid &, const QUuid &, Language) {};
        heldHooks.rowsReplaced = [](const QUuid &) {};
        heldHooks.descriptorsFor = [](const FileGroupPtr &) { return QList<VSSortDescriptor>{{QStringLiteral("key"), true}}; };
        heldHooks.conflictFound = [this](const QString &, const QString &, const QStringList &keys) { asked += keys; };
        heldHooks.deletedFound = [this](const QString &, const QString &path) { asked.append(path); };
        heldHooks.answered = [this](const FileGroupPtr &g) { answered.append(g->name); };
        held = std::make_unique<HeldSaves>(*saves, std::move(heldHooks));
    }

    FileValueSetPtr row(const char *key) const
    {
        for (const FileValueSetPtr &r : group->valueSets) {
            if (r->key == QLatin1String(key))
                return r;
        }
        return nullptr;
    }
    QString cell(const char *key) const
    {
        const FileValueSetPtr r = row(key);
        const auto value = r ? valueFor(r->values, de) : nullptr;
        return value ? value->value : QString();
    }
    // The lines a save took now.
    FileLines lines() const { return FileLines(group->lineValueHolders(*file)); }
    FileSaves::Owner owner() const { return {group, project, de}; }
};

// Another program changed a, b, c and d. The save wrote "mine a" (a conflict, left as the file
// holds it); b was edited and d's row removed after the save took its rows, while the write ran;
// c was not edited. a, b and d are asked about and keep the user's values; c shows the file's.
TEST(HeldSaves, EntriesEditedInTheSaveOrSinceItTookItsRowsAreHeldOthersTakeTheFilesValues)
{
    Held h;
    h.row("a")->setValue(QStringLiteral("mine a"), de);
    const FileLines saved = h.lines();
    h.row("b")->setValue(QStringLiteral("mine b"), de);
    const FileValueSetPtr d = h.row("d");
    h.group->valueSets.removeAll(d);
    h.held->rowsRemoved(h.group->uuid, {d});
    h.saves->mark(h.file, h.owner());

    OutsideChanges outside;
    outside.values.insert(QStringLiteral("a"), QStringLiteral("theirs a"));
    outside.values.insert(QStringLiteral("b"), QStringLiteral("theirs b"));
    outside.values.insert(QStringLiteral("c"), QStringLiteral("theirs c"));
    outside.values.insert(QStringLiteral("d"), QStringLiteral("theirs d"));
    outside.conflicts = {QStringLiteral("a")};
    h.held->takeOutsideChanges(h.file->uuid, h.owner(), *h.file, saved, {}, outside);

    EXPECT_EQ(h.asked, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("d")}));
    EXPECT_TRUE(h.held->isHeld(h.file->uuid));
    EXPECT_TRUE(h.held->isConflicted(h.row("b")->uuid, de));
    EXPECT_EQ(h.cell("a"), QStringLiteral("mine a"));
    EXPECT_EQ(h.cell("b"), QStringLiteral("mine b"));
    EXPECT_EQ(h.cell("c"), QStringLiteral("theirs c"));
    EXPECT_TRUE(h.saves->isMarked(h.file->uuid));

    // Held: no save writes it until the answer.
    h.saves->flush([](const QString &) { return true; });
    runUntil([] { return false; }, 50);
    EXPECT_EQ(h.writer->count(), 0);
}

// The answers: Keep Mine writes the table's values; taking the file's sets the cells to the
// file's values, puts back a removed row whose entry was changed outside, and writes.
TEST(HeldSaves, EachAnswerDoesWhatItSays)
{
    for (const bool keepMine : {true, false}) {
        SCOPED_TRACE(keepMine ? "keep mine" : "take the file's");
        Held h;
        h.row("a")->setValue(QStringLiteral("mine a"), de);
        const FileValueSetPtr removed = h.row("c");
        h.group->valueSets.removeAll(removed);
        h.held->rowsRemoved(h.group->uuid, {removed});
        const FileLines saved = h.lines();
        h.saves->mark(h.file, h.owner());

        OutsideChanges outside;
        outside.values.insert(QStringLiteral("a"), QStringLiteral("theirs a"));
        outside.values.insert(QStringLiteral("c"), QStringLiteral("theirs c"));
        outside.conflicts = {QStringLiteral("a"), QStringLiteral("c")};
        h.held->takeOutsideChanges(h.file->uuid, h.owner(), *h.file, saved, {}, outside);
        ASSERT_EQ(h.asked, (QStringList{QStringLiteral("a"), QStringLiteral("c")}));

        h.held->resolveConflicts(h.file->uuid, keepMine);
        EXPECT_FALSE(h.held->isHeld(h.file->uuid));
        EXPECT_EQ(h.answered, QStringList{QStringLiteral("app")});
        EXPECT_EQ(h.cell("a"), keepMine ? QStringLiteral("mine a") : QStringLiteral("theirs a"));
        EXPECT_EQ(h.row("c") != nullptr, !keepMine) << "the removed row comes back with the file's value";
        if (!keepMine) {
            EXPECT_EQ(h.cell("c"), QStringLiteral("theirs c"));
        }
        ASSERT_TRUE(runUntil([&] { return !h.saves->hasPending(); }));
        EXPECT_EQ(h.writer->count(), 1);
        // A late answer to a question already answered does nothing.
        h.held->resolveConflicts(h.file->uuid, !keepMine);
        EXPECT_EQ(h.cell("a"), keepMine ? QStringLiteral("mine a") : QStringLiteral("theirs a"));
    }
}

// A file deleted outside: held; Write again writes it, dropping the edits leaves it unmarked
// and the cells empty.
TEST(HeldSaves, AFileDeletedOutsideIsHeldUntilTheUserChooses)
{
    for (const bool writeAgain : {true, false}) {
        SCOPED_TRACE(writeAgain ? "write again" : "drop the edits");
        Held h;
        h.row("a")->setValue(QStringLiteral("mine a"), de);
        h.saves->mark(h.file, h.owner());
        h.held->holdDeleted(h.file->uuid, h.owner(), *h.file);
        EXPECT_EQ(h.asked, QStringList{h.file->path});
        h.saves->flush([](const QString &) { return true; });
        runUntil([] { return false; }, 50);
        EXPECT_EQ(h.writer->count(), 0);

        h.held->resolveDeletedFile(h.file->uuid, writeAgain);
        ASSERT_TRUE(runUntil([&] { return !h.saves->hasPending(); }));
        EXPECT_EQ(h.writer->count(), writeAgain ? 1 : 0);
        EXPECT_EQ(h.cell("a"), writeAgain ? QStringLiteral("mine a") : QString());
    }
}

// Keep Mine, and its write held on the writer's thread: the group's edit counts as unwritten
// until the write reports, and an edit made meanwhile is no question. The write then fails:
// the answer stands (nothing is asked again), the user is told once, the cell keeps the value,
// and once the disk has room the user's save writes it.
TEST(HeldSaves, AKeepMineWhoseWriteIsHeldThenFailsIsToldOnceAndWrittenLater)
{
    Held h;
    h.row("a")->setValue(QStringLiteral("mine a"), de);
    const FileLines saved = h.lines();
    h.saves->mark(h.file, h.owner());
    OutsideChanges outside;
    outside.values.insert(QStringLiteral("a"), QStringLiteral("theirs a"));
    outside.conflicts = {QStringLiteral("a")};
    h.held->takeOutsideChanges(h.file->uuid, h.owner(), *h.file, saved, {}, outside);
    ASSERT_TRUE(h.held->isHeld(h.file->uuid));

    h.writer->hold(h.file->path);
    h.writer->setFailing(h.file->path, true);
    h.held->resolveConflicts(h.file->uuid, true);
    ASSERT_TRUE(runUntil([&] { return h.writer->waitingAt(h.file->path) == 1; }));
    EXPECT_FALSE(h.held->isHeld(h.file->uuid));
    EXPECT_TRUE(h.saves->hasUnwritten(*h.group));
    h.row("b")->setValue(QStringLiteral("mine b"), de);
    h.saves->mark(h.file, h.owner());

    h.writer->release(h.file->path);
    ASSERT_TRUE(runUntil([&] { return h.saves->hasFailed(h.file->uuid); }));
    runUntil([] { return false; }, 100);
    EXPECT_EQ(h.errors.size(), 1);
    EXPECT_EQ(h.asked, QStringList{QStringLiteral("a")});
    EXPECT_EQ(h.cell("a"), QStringLiteral("mine a"));
    EXPECT_TRUE(h.saves->hasUnwritten(*h.group));
    const int failedWrites = h.writer->count();

    h.writer->setFailing(h.file->path, false);
    h.saves->retryFailed([](const QString &) { return true; });
    h.saves->flush([](const QString &) { return true; });
    ASSERT_TRUE(runUntil([&] { return !h.saves->hasUnwritten(*h.group); }));
    const QList<test::WriteRecord> writes = h.writer->records();
    ASSERT_EQ(writes.size(), failedWrites + 1);
    EXPECT_FALSE(writes.last().failed);
    EXPECT_EQ(h.errors.size(), 1);
    EXPECT_EQ(h.asked, QStringList{QStringLiteral("a")});
}

} // namespace
} // namespace varnolt
