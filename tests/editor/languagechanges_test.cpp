// A language added or removed while edits are on their way to disk: through the view model, with
// the real readers and a writer that holds, fails, or ends a write whose report has not come yet.
// Each test is a session where the change crossed the saves: no question about the change's own
// deletion, nothing left marked, an edit in a new column written, a quit that waits for the
// change, a reread that ends while edits keep coming.

#include "editor/localizeviewmodel.h"

#include "jsonproject.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <functional>
#include <thread>

namespace varnolt {
namespace {

using test::JsonProject;
using test::readFileBytes;
using test::runUntil;
using test::spin;

const Language de = Language::german();
const Language fr = Language::french();
const Language it = Language::italian();
const Language en = Language::english();

// One language change asked through the view model, its result kept in `results` in the order
// the completions run.
struct AskedChange {
    Language language;
    bool add;
};

void ask(JsonProject &project, const AskedChange &change, QList<std::pair<int, std::expected<void, Error>>> &results,
         int index)
{
    auto done = [&results, index](const std::expected<void, Error> &r) { results.append({index, r}); };
    if (change.add)
        project.vm->addLanguage(change.language, done);
    else
        project.vm->removeLanguage(change.language, done);
}

QSet<Language> languagesOf(const FileGroupPtr &group)
{
    const QList<Language> languages = group->languages();
    return QSet<Language>(languages.begin(), languages.end());
}

QString codes(const QSet<Language> &languages)
{
    QStringList list;
    for (const Language &language : languages)
        list.append(language.code());
    list.sort();
    return list.join(u',');
}

// Nothing of the session waits: no question, no file marked, and a quit finds everything saved.
void expectNothingLeft(JsonProject &project)
{
    EXPECT_TRUE(project.deleted.isEmpty()) << project.deleted.join(u'\n').toStdString();
    EXPECT_TRUE(project.asked.isEmpty()) << project.asked.join(u'\n').toStdString();
    EXPECT_FALSE(project.vm->hasHeldSaves());
    EXPECT_TRUE(project.vm->dirtyFilesUUids().isEmpty()) << project.vm->dirtyFilesUUids().join(u' ').toStdString();
    EXPECT_FALSE(project.vm->hasPendingSaves());
    EXPECT_TRUE(project.vm->flushPendingSavesBlocking());
}

// German's disk is full and its edit of app_a failed once: the rule keeps the rows over a reread.
void failGermanSave(JsonProject &project, const FileGroupPtr &app)
{
    project.writer().setFailing(project.path(QStringLiteral("app"), QStringLiteral("de")), true);
    ASSERT_TRUE(project.vm->setValue(QStringLiteral("Servus"), JsonProject::row(app, QStringLiteral("app_a")),
                                     QStringLiteral("de"))
                    .isApplied());
    ASSERT_TRUE(runUntil([&] { return project.errorsNaming(QStringLiteral("de/app.json")) == 1; }));
}

// German's disk has room again and the user refreshes the group: the saves the rule kept rows
// for are written, and the rows read again.
void mendGermanAndRefresh(JsonProject &project, const FileGroupPtr &app)
{
    project.writer().setFailing(project.path(QStringLiteral("app"), QStringLiteral("de")), false);
    bool refreshed = false;
    project.vm->loadValueSets(app, true, [&] { refreshed = true; });
    ASSERT_TRUE(runUntil(
        [&] { return refreshed && !project.vm->hasPendingSaves() && !project.vm->isLoadingValueSets.value(); }));
    spin(100);
}

// German is removed while its column takes an edit (typed, or a translation result filling an
// empty cell); the write that edit would start is held until the removal has deleted the file.
// The cell takes no edit once the removal is asked for, so no write lands on the deleted file and
// no question is asked about the removal's own deletion.
TEST(LanguageChanges, AnEditOfALanguageBeingRemovedIsNotWrittenToItsDeletedFileNorAskedAbout)
{
    const std::pair<const char *, std::function<void(JsonProject &, const FileGroupPtr &)>> edits[] = {
        {"typed",
         [](JsonProject &project, const FileGroupPtr &app) {
             const EditResult result =
                 project.vm->setValue(QStringLiteral("Servus"), JsonProject::row(app, QStringLiteral("app_a")),
                                      QStringLiteral("de"));
             EXPECT_TRUE(result.isRefused());
         }},
        {"translation result",
         [](JsonProject &project, const FileGroupPtr &app) {
             project.vm->setColumnValues(app, {JsonProject::row(app, QStringLiteral("app_b"))}, QStringLiteral("de"),
                                         {QStringLiteral("Servus")});
         }},
    };
    for (const auto &[name, edit] : edits) {
        SCOPED_TRACE(name);
        JsonProject project;
        const FileGroupPtr app = project.select(QStringLiteral("app"));
        const QString deApp = project.path(QStringLiteral("app"), QStringLiteral("de"));
        // An empty cell for the translation to fill, written before the removal.
        ASSERT_TRUE(project.vm->clearValues(JsonProject::row(app, QStringLiteral("app_b")), {QStringLiteral("de")})
                        .isApplied());
        ASSERT_TRUE(project.vm->flushPendingSavesBlocking());

        project.writer().hold(deApp);
        project.writer().holdLanguageChanges();
        std::optional<std::expected<void, Error>> result;
        project.vm->removeLanguage(de, [&](const std::expected<void, Error> &r) { result = r; });
        ASSERT_TRUE(runUntil([&] { return project.writer().languageChangesWaiting() == 1; }));
        edit(project, app);
        spin(150); // the edit's save delay ends while the removal runs
        project.writer().releaseLanguageChanges();
        ASSERT_TRUE(runUntil([&] { return result.has_value() && !project.vm->isLoadingValueSets.value(); }, 10000));
        ASSERT_TRUE(result->has_value()) << result->error()->message().toStdString();
        project.writer().release(deApp);
        spin(200);

        EXPECT_FALSE(QFile::exists(deApp));
        EXPECT_FALSE(project.vm->selectGroup()->file(de));
        expectNothingLeft(project);
    }
}

// A write of German ended on the writer's thread, its report not yet run, and a save of a later
// edit deferred to that report, when German's removal is asked for: the removal waits for the
// reports of every write it starts, so the later edit is written before the file goes, and no
// question is asked about the removal's own deletion.
TEST(LanguageChanges, ARemovalAskedWhileAWriteHasEndedButNotReportedWaitsForTheReports)
{
    JsonProject project;
    const FileGroupPtr app = project.select(QStringLiteral("app"));
    const QString deApp = project.path(QStringLiteral("app"), QStringLiteral("de"));
    project.writer().hold(deApp);
    ASSERT_TRUE(project.vm->setValue(QStringLiteral("one"), JsonProject::row(app, QStringLiteral("app_a")),
                                     QStringLiteral("de"))
                    .isApplied());
    ASSERT_TRUE(runUntil([&] { return project.writer().waitingAt(deApp) == 1; }));
    ASSERT_TRUE(project.vm->setValue(QStringLiteral("two"), JsonProject::row(app, QStringLiteral("app_b")),
                                     QStringLiteral("de"))
                    .isApplied());
    spin(150); // the second save's delay ends while the first write is held: deferred to its report

    // The first write ends on its thread; this thread runs no event, so its report waits.
    project.writer().release(deApp);
    QElapsedTimer clock;
    clock.start();
    while (project.writer().countFor(deApp) < 1 && clock.elapsed() < 5000)
        std::this_thread::yield();
    ASSERT_EQ(project.writer().countFor(deApp), 1);
    project.writer().hold(deApp); // the deferred save's write, started by that report

    std::optional<std::expected<void, Error>> result;
    project.vm->removeLanguage(de, [&](const std::expected<void, Error> &r) { result = r; });
    spin(200);
    project.writer().release(deApp);
    ASSERT_TRUE(runUntil([&] { return result.has_value() && !project.vm->isLoadingValueSets.value(); }, 10000));
    ASSERT_TRUE(result->has_value()) << result->error()->message().toStdString();
    spin(100);

    const QList<test::WriteRecord> writes = project.writer().records();
    ASSERT_EQ(project.writer().countFor(deApp), 2);
    for (const test::WriteRecord &write : writes)
        EXPECT_FALSE(write.failed) << write.path.toStdString();
    EXPECT_FALSE(QFile::exists(deApp));
    expectNothingLeft(project);
}

// German's save fails (the disk full) and French is added: the rows are kept by the rule, and
// the new French file, made here, counts as read. An edit in its column reaches the file once the
// disk has room, with at most one message naming it.
TEST(LanguageChanges, AnEditInANewColumnOverKeptRowsIsWrittenOnceTheDiskHasRoom)
{
    JsonProject project;
    const FileGroupPtr app = project.select(QStringLiteral("app"));
    const QString deApp = project.path(QStringLiteral("app"), QStringLiteral("de"));
    const QString frApp = project.path(QStringLiteral("app"), QStringLiteral("fr"));
    ASSERT_NO_FATAL_FAILURE(failGermanSave(project, app));

    std::optional<std::expected<void, Error>> result;
    project.vm->addLanguage(fr, [&](const std::expected<void, Error> &r) { result = r; });
    ASSERT_TRUE(runUntil([&] { return result.has_value() && !project.vm->isLoadingValueSets.value(); }, 10000));
    ASSERT_TRUE(result->has_value()) << result->error()->message().toStdString();
    ASSERT_TRUE(app->file(fr));
    ASSERT_TRUE(project.vm->setValue(QStringLiteral("Bonjour"), JsonProject::row(app, QStringLiteral("app_a")),
                                     QStringLiteral("fr"))
                    .isApplied());
    spin(200);

    ASSERT_NO_FATAL_FAILURE(mendGermanAndRefresh(project, app));
    EXPECT_TRUE(readFileBytes(frApp).contains("\"app_a\": \"Bonjour\"")) << readFileBytes(frApp).toStdString();
    EXPECT_TRUE(readFileBytes(deApp).contains("\"app_a\": \"Servus\"")) << readFileBytes(deApp).toStdString();
    EXPECT_LE(project.errorsNaming(QStringLiteral("fr/app.json")), 1);
    EXPECT_EQ(JsonProject::cell(project.vm->selectGroup(), QStringLiteral("app_a"), fr), QStringLiteral("Bonjour"));
    expectNothingLeft(project);
}

// French added, written, removed and added again while German's failed save keeps the rows (the
// rule): the removed file's document and values leave the kept rows with it, so the new French
// file is written from what the user typed into the new column, with no question about the
// removal's own deletion and nothing of the old French brought back.
TEST(LanguageChanges, ALanguageAddedAgainOverKeptRowsStartsFromItsNewFile)
{
    JsonProject project;
    const FileGroupPtr app = project.select(QStringLiteral("app"));
    const QString deApp = project.path(QStringLiteral("app"), QStringLiteral("de"));
    const QString frApp = project.path(QStringLiteral("app"), QStringLiteral("fr"));
    ASSERT_NO_FATAL_FAILURE(failGermanSave(project, app));

    auto change = [&](bool add) {
        std::optional<std::expected<void, Error>> result;
        auto done = [&](const std::expected<void, Error> &r) { result = r; };
        if (add)
            project.vm->addLanguage(fr, done);
        else
            project.vm->removeLanguage(fr, done);
        ASSERT_TRUE(runUntil([&] { return result.has_value() && !project.vm->isLoadingValueSets.value(); }, 10000));
        ASSERT_TRUE(result->has_value()) << result->error()->message().toStdString();
    };
    // Written into the first French file, through the writer's report.
    auto typeFrench = [&](const QString &key, const QString &text) {
        const int written = project.writer().countFor(frApp);
        ASSERT_TRUE(project.vm->setValue(text, JsonProject::row(app, key), QStringLiteral("fr")).isApplied());
        ASSERT_TRUE(runUntil([&] {
            return project.writer().countFor(frApp) > written && !project.vm->dirtyFilesUUids().contains(app->file(fr)->uuid);
        }));
    };
    change(true);
    typeFrench(QStringLiteral("app_a"), QStringLiteral("Bonjour"));
    ASSERT_TRUE(readFileBytes(frApp).contains("Bonjour"));
    change(false);
    ASSERT_FALSE(QFile::exists(frApp));
    change(true);
    EXPECT_EQ(JsonProject::cell(app, QStringLiteral("app_a"), fr), QString()) << "the removed French came back";
    typeFrench(QStringLiteral("app_b"), QStringLiteral("Salut"));

    EXPECT_TRUE(project.asked.isEmpty()) << project.asked.join(u'\n').toStdString();
    EXPECT_TRUE(readFileBytes(frApp).contains("\"app_b\": \"Salut\"")) << readFileBytes(frApp).toStdString();
    EXPECT_FALSE(readFileBytes(frApp).contains("Bonjour")) << readFileBytes(frApp).toStdString();
    project.writer().setFailing(deApp, false);
    bool refreshed = false;
    project.vm->loadValueSets(app, true, [&] { refreshed = true; });
    ASSERT_TRUE(runUntil(
        [&] { return refreshed && !project.vm->hasPendingSaves() && !project.vm->isLoadingValueSets.value(); }));
    EXPECT_TRUE(readFileBytes(deApp).contains("\"app_a\": \"Servus\"")) << readFileBytes(deApp).toStdString();
    expectNothingLeft(project);
}

// Two language changes asked close together while a save is out (the first waits for its
// report): they run one after the other, each starting from the files the one before left. The
// groups, the menu, the files on disk and a reread agree afterwards, and the menu shows the
// second as asked while it waits.
TEST(LanguageChanges, TwoChangesAskedWhileAWriteIsOutRunInTurnAndAgree)
{
    const struct {
        const char *name;
        AskedChange first;
        AskedChange second;
    } cases[] = {
        {"add French, then Italian", {fr, true}, {it, true}},
        {"remove German, then add French", {de, false}, {fr, true}},
        {"add French, then remove it", {fr, true}, {fr, false}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        JsonProject project;
        const FileGroupPtr app = project.select(QStringLiteral("app"));
        const QString enApp = project.path(QStringLiteral("app"), QStringLiteral("en"));
        project.writer().hold(enApp);
        ASSERT_TRUE(project.vm->setValue(QStringLiteral("held"), JsonProject::row(app, QStringLiteral("app_a")),
                                         QStringLiteral("en"))
                        .isApplied());
        ASSERT_TRUE(runUntil([&] { return project.writer().waitingAt(enApp) == 1; }));

        QList<std::pair<int, std::expected<void, Error>>> results;
        ask(project, c.first, results, 0);
        ask(project, c.second, results, 1);
        QSet<Language> expected{en, de};
        for (const AskedChange &change : {c.first, c.second}) {
            if (change.add)
                expected.insert(change.language);
            else
                expected.remove(change.language);
        }
        // Both show as asked in the menu at once.
        project.vm->updateSupportLangs();
        EXPECT_EQ(codes(project.vm->supportLangs.value()), codes(expected));

        project.writer().release(enApp);
        // Between the two completions the menu still shows the second as asked.
        bool shownBetween = true;
        ASSERT_TRUE(runUntil([&] {
            if (results.size() == 1) {
                project.vm->updateSupportLangs();
                shownBetween = shownBetween && project.vm->supportLangs.value() == expected;
            }
            return results.size() == 2 && !project.vm->isChangingLanguage() && !project.vm->isLoadingValueSets.value();
        }, 10000));
        EXPECT_TRUE(shownBetween) << "the waiting change was not shown as asked";
        ASSERT_EQ(results[0].first, 0);
        ASSERT_EQ(results[1].first, 1);
        for (const auto &[index, result] : std::as_const(results))
            ASSERT_TRUE(result.has_value()) << index << ": " << result.error()->message().toStdString();

        project.vm->updateSupportLangs();
        EXPECT_EQ(codes(project.vm->supportLangs.value()), codes(expected));
        for (const FileGroupPtr &group : project.vm->fileGroups(project.vm->selectProj.value())) {
            SCOPED_TRACE(group->name.toStdString());
            EXPECT_EQ(codes(languagesOf(group)), codes(expected));
            for (const Language &language : {en, de, fr, it})
                EXPECT_EQ(QFile::exists(project.path(group->name, language.code())), expected.contains(language))
                    << language.code().toStdString();
        }
        // A reread finds every file the groups name, and an edit of each language is written.
        bool reread = false;
        project.vm->loadValueSets(app, true, [&] { reread = true; });
        ASSERT_TRUE(runUntil([&] { return reread && !project.vm->isLoadingValueSets.value(); }));
        EXPECT_TRUE(project.ui->shownErrors().isEmpty()) << project.ui->shownErrors().first()->message().toStdString();
        for (const Language &language : expected) {
            const EditResult edit = project.vm->setValue(QStringLiteral("typed ") + language.code(),
                                                         JsonProject::row(app, QStringLiteral("app_b")), language.code());
            EXPECT_TRUE(edit.isApplied()) << language.code().toStdString();
        }
        ASSERT_TRUE(runUntil([&] { return !project.vm->hasPendingSaves(); }));
        for (const Language &language : expected)
            EXPECT_TRUE(readFileBytes(project.path(QStringLiteral("app"), language.code()))
                            .contains((QStringLiteral("\"app_b\": \"typed ") + language.code() + u'"').toUtf8()))
                << language.code().toStdString();
        EXPECT_TRUE(readFileBytes(enApp).contains("\"app_a\": \"held\""));
        expectNothingLeft(project);
    }
}

// French is being added (its writer slow) and Italian waits its turn when a save of an edit made
// meanwhile finds the entry changed by another program: Italian's turn comes while that question
// is open, so it is refused in words the user sees, French completes, and the answer is then
// written.
TEST(LanguageChanges, AChangeWhoseTurnComesWhileAQuestionIsOpenIsRefused)
{
    JsonProject project;
    const FileGroupPtr other = project.select(QStringLiteral("other"));
    project.writer().holdLanguageChanges();
    QList<std::pair<int, std::expected<void, Error>>> results;
    ask(project, {fr, true}, results, 0);
    ask(project, {it, true}, results, 1);
    ASSERT_TRUE(runUntil([&] { return project.writer().languageChangesWaiting() == 1; }));
    const QString deOther = project.path(QStringLiteral("other"), QStringLiteral("de"));
    project.changeOutside(deOther, QStringLiteral("other_b"), QStringLiteral("THEIRS"));
    ASSERT_TRUE(project.vm->setValue(QStringLiteral("MINE"), JsonProject::row(other, QStringLiteral("other_b")),
                                     QStringLiteral("de"))
                    .isApplied());
    spin(150); // its save comes due while the writer runs: it waits for the writer
    project.writer().releaseLanguageChanges();
    ASSERT_TRUE(runUntil([&] { return results.size() == 2 && !project.vm->isLoadingValueSets.value(); }, 10000));

    ASSERT_EQ(results[0].first, 0);
    EXPECT_TRUE(results[0].second.has_value());
    ASSERT_EQ(results[1].first, 1);
    ASSERT_FALSE(results[1].second.has_value()) << "Italian's turn came over an open question";
    EXPECT_TRUE(errorAs<OpenQuestionError>(results[1].second.error()));
    EXPECT_FALSE(project.vm->isChangingLanguage());
    EXPECT_TRUE(other->file(fr));
    EXPECT_FALSE(other->file(it));
    EXPECT_FALSE(QFile::exists(project.path(QStringLiteral("other"), QStringLiteral("it"))));
    ASSERT_TRUE(project.vm->hasHeldSaves());
    project.vm->resolveConflicts(project.vm->heldSaves().value(0).fileUuid, true);
    ASSERT_TRUE(runUntil([&] { return !project.vm->hasPendingSaves() && !project.vm->isLoadingValueSets.value(); }));
    EXPECT_TRUE(readFileBytes(deOther).contains("\"other_b\": \"MINE\""));
}

// A language added where its file already is, while German's failed save keeps the rows: the
// file is read into them as a load would read it. One with entries shows them (and an entry
// only it holds), takes an edit, and is edited in place once the disk has room; one that does
// not parse is read-only with the reason, takes no edit, and is left as it is. Nothing stays
// marked either way.
TEST(LanguageChanges, ALanguageAddedWhereItsFileIsAlreadyThereIsReadOverKeptRows)
{
    const QByteArray withEntries = "{\n  \"app_a\": \"Bonjour fichier\",\n  \"app_c\": \"Seulement ici\"\n}\n";
    const QByteArray broken = "{\n  \"app_a\": \"Bonjour\n";
    for (const bool parses : {true, false}) {
        SCOPED_TRACE(parses ? "with entries" : "does not parse");
        JsonProject project;
        const FileGroupPtr app = project.select(QStringLiteral("app"));
        const QString deApp = project.path(QStringLiteral("app"), QStringLiteral("de"));
        const QString frApp = project.path(QStringLiteral("app"), QStringLiteral("fr"));
        ASSERT_NO_FATAL_FAILURE(failGermanSave(project, app));
        const QByteArray there = parses ? withEntries : broken;
        ASSERT_TRUE(test::writeFileBytes(frApp, there));

        std::optional<std::expected<void, Error>> result;
        project.vm->addLanguage(fr, [&](const std::expected<void, Error> &r) { result = r; });
        ASSERT_TRUE(runUntil([&] { return result.has_value() && !project.vm->isLoadingValueSets.value(); }, 10000));
        ASSERT_TRUE(result->has_value()) << result->error()->message().toStdString();
        ASSERT_TRUE(app->file(fr));
        EXPECT_EQ(JsonProject::cell(app, QStringLiteral("app_a"), de), QStringLiteral("Servus")) << "the kept edit went";

        const FileValueSetPtr appB = JsonProject::row(app, QStringLiteral("app_b"));
        if (parses) {
            EXPECT_EQ(JsonProject::cell(app, QStringLiteral("app_a"), fr), QStringLiteral("Bonjour fichier"));
            EXPECT_EQ(JsonProject::cell(app, QStringLiteral("app_c"), fr), QStringLiteral("Seulement ici"));
            EXPECT_FALSE(project.vm->readOnlyCell(*appB, QStringLiteral("fr")));
            EXPECT_TRUE(project.vm->setValue(QStringLiteral("Salut"), appB, QStringLiteral("fr")).isApplied());
        } else {
            EXPECT_EQ(JsonProject::cell(app, QStringLiteral("app_a"), fr), QString());
            const Error why = project.vm->readOnlyCell(*appB, QStringLiteral("fr"));
            ASSERT_TRUE(why) << "a cell of a file that does not parse took edits";
            EXPECT_TRUE(why->message().contains(QStringLiteral("fr/app.json"))) << why->message().toStdString();
            EXPECT_TRUE(project.vm->setValue(QStringLiteral("Salut"), appB, QStringLiteral("fr")).isRefused());
            EXPECT_GE(project.errorsNaming(QStringLiteral("fr/app.json")), 1) << "the user was not told why";
        }
        spin(200);

        ASSERT_NO_FATAL_FAILURE(mendGermanAndRefresh(project, app));
        EXPECT_TRUE(readFileBytes(deApp).contains("\"app_a\": \"Servus\"")) << readFileBytes(deApp).toStdString();
        if (parses) {
            const QByteArray bytes = readFileBytes(frApp);
            EXPECT_TRUE(bytes.contains("\"app_b\": \"Salut\"")) << bytes.toStdString();
            EXPECT_TRUE(bytes.contains("\"app_a\": \"Bonjour fichier\"")) << bytes.toStdString();
            EXPECT_TRUE(bytes.contains("\"app_c\": \"Seulement ici\"")) << bytes.toStdString();
            EXPECT_EQ(JsonProject::cell(project.vm->selectGroup(), QStringLiteral("app_b"), fr), QStringLiteral("Salut"));
            EXPECT_LE(project.errorsNaming(QStringLiteral("fr/app.json")), 0);
        } else {
            EXPECT_EQ(readFileBytes(frApp), there);
        }
        expectNothingLeft(project);
    }
}

// A quit while a language is being added: the quit's save waits for the change, so the groups
// and the files on disk agree when the program ends.
TEST(LanguageChanges, AQuitDuringALanguageChangeWaitsForIt)
{
    JsonProject project;
    const FileGroupPtr app = project.select(QStringLiteral("app"));
    project.writer().setSlowLanguageChanges(300);
    bool added = false;
    project.vm->addLanguage(fr, [&](const std::expected<void, Error> &r) { added = r.has_value(); });
    EXPECT_TRUE(project.vm->isChangingLanguage());
    bool finished = false;
    project.vm->whenLanguageChangeFinished([&] { finished = true; });

    EXPECT_TRUE(project.vm->flushPendingSavesBlocking());
    EXPECT_TRUE(added);
    EXPECT_TRUE(finished);
    EXPECT_FALSE(project.vm->isChangingLanguage());
    EXPECT_TRUE(app->file(fr));
    EXPECT_TRUE(QFile::exists(project.path(QStringLiteral("app"), QStringLiteral("fr"))));
    EXPECT_TRUE(QFile::exists(project.path(QStringLiteral("other"), QStringLiteral("fr"))));
}

// A quit while a language change waits for the answer to a question its saves found: the quit's
// first pass does not hang on it; once the question is answered, the second pass waits for the
// change.
TEST(LanguageChanges, AQuitDuringAChangeThatWaitsForAnAnswerWaitsOnceItIsAnswered)
{
    JsonProject project(60000);
    project.editOverAnOutsideChange();
    const QString deOther = project.path(QStringLiteral("other"), QStringLiteral("de"));
    bool added = false;
    project.vm->addLanguage(fr, [&](const std::expected<void, Error> &r) { added = r.has_value(); });
    ASSERT_TRUE(runUntil([&] { return project.vm->hasHeldSaves(); }));

    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(project.vm->flushPendingSavesBlocking());
    EXPECT_LT(clock.elapsed(), LocalizeViewModel::kLanguageChangeBoundMs / 2);
    EXPECT_TRUE(project.vm->isChangingLanguage());

    project.vm->resolveConflicts(project.vm->heldSaves().value(0).fileUuid, true);
    EXPECT_TRUE(project.vm->flushPendingSavesBlocking());
    EXPECT_TRUE(added);
    EXPECT_TRUE(QFile::exists(project.path(QStringLiteral("other"), QStringLiteral("fr"))));
    EXPECT_TRUE(readFileBytes(deOther).contains("\"other_b\": \"MINE\""));
}

// A Refresh while edits keep coming (a column being translated, a result at every turn of the
// event loop): the reread ends, the overlay goes while the results still come, and the rows keep
// every edit, all written once they pause.
TEST(LanguageChanges, AReadAgainWhileEditsKeepComingEndsAndKeepsTheEdits)
{
    JsonProject project(1000);
    const QString enApp = project.path(QStringLiteral("app"), QStringLiteral("en"));
    // Large enough that a read takes many turns of the event loop.
    QByteArray large = "{\n  \"app_a\": \"en a\"";
    for (int i = 0; i < 40000; ++i)
        large += ",\n  \"key_" + QByteArray::number(i) + "\": \"value " + QByteArray::number(i) + '"';
    ASSERT_TRUE(test::writeFileBytes(enApp, large + "\n}\n"));
    const FileGroupPtr app = project.select(QStringLiteral("app"));
    int edits = 0;
    QTimer results;
    results.setInterval(0);
    QObject::connect(&results, &QTimer::timeout, [&] {
        ++edits;
        project.vm->setValue(QStringLiteral("result ") + QString::number(edits),
                             JsonProject::row(project.vm->selectGroup(), QStringLiteral("app_a")), QStringLiteral("en"));
    });
    bool refreshed = false;
    project.vm->loadValueSets(app, true, [&] { refreshed = true; });
    results.start();
    // The bound is only for a reread that never ends: results come during the whole wait.
    EXPECT_TRUE(runUntil([&] { return refreshed && !project.vm->isLoadingValueSets.value(); }, 30000));
    EXPECT_TRUE(results.isActive());
    results.stop();

    EXPECT_TRUE(project.vm->flushPendingSavesBlocking());
    // The reread after the last write reads the large file again: slow under a sanitizer on a busy machine.
    ASSERT_TRUE(runUntil([&] { return !project.vm->hasPendingSaves() && !project.vm->isLoadingValueSets.value(); }, 30000));
    const QString last = QStringLiteral("result ") + QString::number(edits);
    EXPECT_EQ(JsonProject::cell(project.vm->selectGroup(), QStringLiteral("app_a"), Language::english()), last);
    EXPECT_TRUE(readFileBytes(enApp).contains((QStringLiteral("\"app_a\": \"") + last + u'"').toUtf8())) << readFileBytes(enApp).toStdString();
}

} // namespace
} // namespace varnolt
