// Edits on their way to disk while other roads run over their group: a write held on the writer's
// thread, a write that fails, a question left open. The window's thread does not spin while it
// waits, a failure is told once and not retried in a loop, no reread drops an edit not yet
// written, a language change waits for an open question, and an entry changed outside while
// another write of its file was slow is asked about.

#include "editor/localizeviewmodel.h"

#include "editortestsupport.h"
#include "jsonproject.h"
#include "support/editorsetup.h"
#include "support/eventloop.h"
#include "support/tempdir.h"
#include "support/testfiles.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <functional>

namespace varnolt {
namespace {

using test::JsonProject;
using test::readFileBytes;
using test::runUntil;
using test::spin;
using test::writeFileBytes;


const Language de = Language::german();

// A write of one group's file held on the writer's thread while a language change reads the
// groups again: the other group's unload waits for its own writes' reports, without a stream of
// calls posted to the window's thread meanwhile. The write itself waited for the change's writer.
TEST(UnwrittenEdits, AnUnloadWaitingWhileAnotherFilesWriteIsHeldPostsNoStreamOfCalls)
{
    JsonProject project;
    project.select(QStringLiteral("other"));
    const FileGroupPtr app = project.select(QStringLiteral("app"));
    const QString deApp = project.path(QStringLiteral("app"), QStringLiteral("de"));

    project.writer().holdLanguageChanges();
    bool added = false;
    project.vm->addLanguage(Language::french(), [&](const std::expected<void, Error> &result) {
        EXPECT_TRUE(result.has_value());
        added = true;
    });
    ASSERT_TRUE(runUntil([&] { return project.writer().languageChangesWaiting() == 1; }));
    // An edit made while the writer adds the language: its write waits for the writer (no write
    // of the project's files runs beside it), and is then held.
    project.writer().hold(deApp);
    ASSERT_TRUE(project.vm->setValue(QStringLiteral("Servus"), JsonProject::row(app, QStringLiteral("app_a")),
                                     QStringLiteral("de"))
                    .isApplied());
    spin(150);
    EXPECT_EQ(project.writer().waitingAt(deApp), 0) << "a save was written while the writer changed the files";
    project.writer().releaseLanguageChanges();
    ASSERT_TRUE(runUntil([&] { return project.writer().waitingAt(deApp) == 1; }));
    spin(100);

    test::PostedCalls calls;
    spin(300);
    EXPECT_LT(calls.count, 150) << "calls posted in 300 ms while a write was held";

    project.writer().release(deApp);
    ASSERT_TRUE(runUntil([&] { return added && !project.vm->hasPendingSaves(); }, 10000));
    EXPECT_TRUE(readFileBytes(deApp).contains("Servus"));
    EXPECT_TRUE(QFile::exists(project.path(QStringLiteral("app"), QStringLiteral("fr"))));
}

// A save that fails while the user goes on: told once per attempt the user started, never tried
// in a loop; the edit stays in the table and reaches its file once the disk takes it.
TEST(UnwrittenEdits, AFailedSaveIsToldOnceAndTriedAgainOnlyWhenTheUserSavesNotInALoop)
{
    JsonProject project;
    const FileGroupPtr other = project.select(QStringLiteral("other"));
    const QString deOther = project.path(QStringLiteral("other"), QStringLiteral("de"));
    project.writer().setFailing(deOther, true);
    ASSERT_TRUE(project.vm->setValue(QStringLiteral("Servus"), JsonProject::row(other, QStringLiteral("other_a")),
                                     QStringLiteral("de"))
                    .isApplied());
    ASSERT_TRUE(runUntil([&] { return project.errorsNaming(QStringLiteral("other.json")) == 1; }));

    project.select(QStringLiteral("app"));
    bool added = false;
    project.vm->addLanguage(Language::french(), [&](const std::expected<void, Error> &) { added = true; });
    ASSERT_TRUE(runUntil([&] { return added; }, 10000));
    test::PostedCalls calls;
    spin(500);
    // The first failure, and at most one more for the save the language change started.
    EXPECT_LE(project.errorsNaming(QStringLiteral("other.json")), 2);
    EXPECT_LT(calls.count, 150) << "calls posted in 500 ms after the language change";

    // The disk takes it again: the user's next save writes the edit, which was kept.
    project.writer().setFailing(deOther, false);
    project.vm->flushPendingSavesBlocking();
    ASSERT_TRUE(runUntil([&] { return !project.vm->hasPendingSaves() && !project.vm->isLoadingValueSets.value(); }));
    EXPECT_TRUE(readFileBytes(deOther).contains("Servus"));
    const FileGroupPtr shown = project.select(QStringLiteral("other"));
    EXPECT_EQ(JsonProject::cell(shown, QStringLiteral("other_a"), de), QStringLiteral("Servus"));
}

// A reread over a save that failed keeps the edit: the cell still shows it, and once the disk has
// room the next save writes it. The same through a Refresh and through a language change.
TEST(UnwrittenEdits, AReadAgainOverAFailedSaveKeepsTheEditUntilItIsWritten)
{
    const std::pair<const char *, std::function<void(JsonProject &, const FileGroupPtr &)>> roads[] = {
        {"refresh",
         [](JsonProject &project, const FileGroupPtr &group) {
             bool done = false;
             project.vm->loadValueSets(group, true, [&] { done = true; });
             ASSERT_TRUE(runUntil([&] { return done && !project.vm->isLoadingValueSets.value(); }));
         }},
        {"language added",
         [](JsonProject &project, const FileGroupPtr &) {
             bool done = false;
             project.vm->addLanguage(Language::french(), [&](const std::expected<void, Error> &) { done = true; });
             ASSERT_TRUE(runUntil([&] { return done && !project.vm->isLoadingValueSets.value(); }, 10000));
         }},
    };
    for (const auto &[name, road] : roads) {
        SCOPED_TRACE(name);
        JsonProject project;
        const FileGroupPtr app = project.select(QStringLiteral("app"));
        const QString deApp = project.path(QStringLiteral("app"), QStringLiteral("de"));
        project.writer().setFailing(deApp, true);
        ASSERT_TRUE(project.vm->setValue(QStringLiteral("Servus"), JsonProject::row(app, QStringLiteral("app_a")),
                                         QStringLiteral("de"))
                        .isApplied());
        ASSERT_TRUE(runUntil([&] { return project.errorsNaming(QStringLiteral("app.json")) == 1; }));

        road(project, app);
        spin(100);
        EXPECT_EQ(JsonProject::cell(project.vm->selectGroup(), QStringLiteral("app_a"), de), QStringLiteral("Servus"));
        EXPECT_LE(project.errorsNaming(QStringLiteral("app.json")), 2);

        project.writer().setFailing(deApp, false);
        project.vm->flushPendingSavesBlocking();
        ASSERT_TRUE(
            runUntil([&] { return !project.vm->hasPendingSaves() && !project.vm->isLoadingValueSets.value(); }));
        EXPECT_TRUE(readFileBytes(deApp).contains("\"app_a\": \"Servus\"")) << readFileBytes(deApp).toStdString();
        EXPECT_EQ(JsonProject::cell(project.vm->selectGroup(), QStringLiteral("app_a"), de), QStringLiteral("Servus"));
    }
}

// A language ticked within the save delay of an edit whose save then finds the entry changed
// outside: the question comes, and once it is answered the language is added.
TEST(UnwrittenEdits, ALanguageChangeThatMeetsAQuestionRunsOnceItIsAnswered)
{
    JsonProject project(60000);
    const FileGroupPtr other = project.select(QStringLiteral("other"));
    const QString deOther = project.path(QStringLiteral("other"), QStringLiteral("de"));
    project.changeOutside(deOther, QStringLiteral("other_b"), QStringLiteral("THEIRS"));
    ASSERT_TRUE(project.vm->setValue(QStringLiteral("MINE"), JsonProject::row(other, QStringLiteral("other_b")),
                                     QStringLiteral("de"))
                    .isApplied());

    std::optional<std::expected<void, Error>> result;
    project.vm->addLanguage(Language::french(), [&](const std::expected<void, Error> &r) { result = r; });
    ASSERT_TRUE(runUntil([&] { return project.vm->hasHeldSaves(); }));
    spin(50);
    project.vm->resolveConflicts(project.vm->heldSaves().value(0).fileUuid, true);

    ASSERT_TRUE(runUntil([&] { return result.has_value() && !project.vm->isLoadingValueSets.value(); }, 10000));
    ASSERT_TRUE(result->has_value()) << result->error()->message().toStdString();
    EXPECT_TRUE(QFile::exists(project.path(QStringLiteral("other"), QStringLiteral("fr"))));
    EXPECT_TRUE(project.vm->selectGroup()->file(Language::french()));
    ASSERT_TRUE(runUntil([&] { return !project.vm->hasPendingSaves(); }));
    EXPECT_TRUE(readFileBytes(deOther).contains("\"other_b\": \"MINE\""));
}

// A language ticked while a question is already open is refused, in words that name the file
// the question is about, and changes nothing; once the question is answered, the same change
// goes through.
TEST(UnwrittenEdits, ALanguageChangeWhileAQuestionIsOpenIsRefusedInWordsAndRunsOnceAnswered)
{
    JsonProject project(60000);
    const FileGroupPtr other = project.select(QStringLiteral("other"));
    const QString deOther = project.path(QStringLiteral("other"), QStringLiteral("de"));
    project.changeOutside(deOther, QStringLiteral("other_b"), QStringLiteral("THEIRS"));
    ASSERT_TRUE(project.vm->setValue(QStringLiteral("MINE"), JsonProject::row(other, QStringLiteral("other_b")),
                                     QStringLiteral("de"))
                    .isApplied());
    project.vm->flushPendingSavesBlocking();
    ASSERT_TRUE(runUntil([&] { return project.vm->hasHeldSaves(); }));

    std::optional<std::expected<void, Error>> result;
    project.vm->addLanguage(Language::french(), [&](const std::expected<void, Error> &r) { result = r; });
    ASSERT_TRUE(runUntil([&] { return result.has_value(); }));
    ASSERT_FALSE(result->has_value());
    EXPECT_TRUE(result->error()->message().contains(QStringLiteral("other.json"))) << result->error()->message().toStdString();
    EXPECT_FALSE(QFile::exists(project.path(QStringLiteral("other"), QStringLiteral("fr"))));
    EXPECT_FALSE(project.vm->selectGroup()->file(Language::french()));
    EXPECT_EQ(JsonProject::cell(project.vm->selectGroup(), QStringLiteral("other_b"), de), QStringLiteral("MINE"));

    project.vm->resolveConflicts(project.vm->heldSaves().value(0).fileUuid, true);
    ASSERT_TRUE(runUntil([&] { return !project.vm->hasPendingSaves() && !project.vm->isLoadingValueSets.value(); }));
    result.reset();
    project.vm->addLanguage(Language::french(), [&](const std::expected<void, Error> &r) { result = r; });
    ASSERT_TRUE(runUntil([&] { return result.has_value() && !project.vm->isLoadingValueSets.value(); }, 10000));
    ASSERT_TRUE(result->has_value()) << result->error()->message().toStdString();
    EXPECT_TRUE(QFile::exists(project.path(QStringLiteral("other"), QStringLiteral("fr"))));
    EXPECT_TRUE(readFileBytes(deOther).contains("\"other_b\": \"MINE\""));
}

// The user keeps their value in a question and that write is slow; meanwhile they edit another
// entry of the file, which another program changes too: that entry is asked about, not written
// over.
TEST(UnwrittenEdits, AnEntryChangedOutsideWhileAnotherWriteOfItsFileIsHeldIsAskedAbout)
{
    JsonProject project;
    const FileGroupPtr app = project.select(QStringLiteral("app"));
    const QString deApp = project.path(QStringLiteral("app"), QStringLiteral("de"));
    project.changeOutside(deApp, QStringLiteral("app_a"), QStringLiteral("THEIRS A"));
    ASSERT_TRUE(project.vm->setValue(QStringLiteral("MINE A"), JsonProject::row(app, QStringLiteral("app_a")),
                                     QStringLiteral("de"))
                    .isApplied());
    ASSERT_TRUE(runUntil([&] { return project.vm->hasHeldSaves(); }));
    ASSERT_EQ(project.asked, QStringList{deApp + QStringLiteral(" app_a")});

    project.writer().hold(deApp);
    project.vm->resolveConflicts(project.vm->heldSaves().value(0).fileUuid, true);
    ASSERT_TRUE(runUntil([&] { return project.writer().waitingAt(deApp) == 1; }));
    ASSERT_TRUE(project.vm->setValue(QStringLiteral("MINE B"), JsonProject::row(app, QStringLiteral("app_b")),
                                     QStringLiteral("de"))
                    .isApplied());
    project.changeOutside(deApp, QStringLiteral("app_b"), QStringLiteral("THEIRS B"));
    project.writer().release(deApp);

    ASSERT_TRUE(runUntil([&] { return project.vm->hasHeldSaves() || !project.vm->hasPendingSaves(); }));
    spin(200);
    EXPECT_TRUE(project.asked.contains(deApp + QStringLiteral(" app_b"))) << project.asked.join(u'\n').toStdString();
    EXPECT_TRUE(readFileBytes(deApp).contains("\"app_b\": \"THEIRS B\"")) << readFileBytes(deApp).toStdString();
    EXPECT_TRUE(readFileBytes(deApp).contains("\"app_a\": \"MINE A\""));
}

// Another program changes an entry the user never touched while a write of its file runs; the
// user edits another entry meanwhile. The running write finds the change and the table takes it;
// the next save takes the rows after that, and leaves the other program's value in the file.
TEST(UnwrittenEdits, AChangeOutsideFoundByARunningWriteIsNotWrittenOverByTheNextSave)
{
    JsonProject project(20);
    const FileGroupPtr app = project.select(QStringLiteral("app"));
    const QString deApp = project.path(QStringLiteral("app"), QStringLiteral("de"));
    project.writer().hold(deApp);
    ASSERT_TRUE(project.vm->setValue(QStringLiteral("one"), JsonProject::row(app, QStringLiteral("app_b")),
                                     QStringLiteral("de"))
                    .isApplied());
    ASSERT_TRUE(runUntil([&] { return project.writer().waitingAt(deApp) == 1; }));
    project.changeOutside(deApp, QStringLiteral("app_a"), QStringLiteral("THEIRS"));
    ASSERT_TRUE(project.vm->setValue(QStringLiteral("two"), JsonProject::row(app, QStringLiteral("app_b")),
                                     QStringLiteral("de"))
                    .isApplied());
    spin(100); // the second save's delay ends while the first write runs
    project.writer().release(deApp);

    ASSERT_TRUE(runUntil([&] { return !project.vm->hasPendingSaves(); }));
    EXPECT_TRUE(project.asked.isEmpty()) << project.asked.join(u'\n').toStdString();
    const QByteArray bytes = readFileBytes(deApp);
    EXPECT_TRUE(bytes.contains("\"app_a\": \"THEIRS\"")) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains("\"app_b\": \"two\"")) << bytes.toStdString();
    EXPECT_EQ(JsonProject::cell(app, QStringLiteral("app_a"), de), QStringLiteral("THEIRS"));
}

} // namespace
} // namespace varnolt
