/*
 * Drives the editor's view model over a copied project on disk and checks the rows in memory, the
 * events announced and the bytes of the files. A test builds a view model on the fixture's store,
 * settings and recording services, opens a group, edits its rows and then looks at the outcome.
 * Loads and timed saves end on the event loop, so tests turn it with runUntil before they compare.
 * The save delay decides what is tested: a short one lets the timer write, 60000 ms leaves an edit
 * pending until something else writes it. Wrapped readers hold reads back, miscount lines or fail
 * scans.
 */
#include "editor/localizeviewmodel.h"

#include "core/extraskeys.h"
#include "core/storage/database.h"
#include "editor/databaseprojectstore.h"
#include "editortestsupport.h"
#include "formats/fileiofactory.h"
#include "formats/xcode/stringsdocument.h"
#include "formats/xcode/xcodefilewriteerror.h"
#include "platform/crypto/crypto.h"
#include "platform/fs/files.h"
#include "support/eventloop.h"
#include "support/tempdir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QScopeGuard>
#include <QUuid>

#include <condition_variable>
#include <mutex>

using namespace varnolt;
using namespace varnolt::test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

const Language en = Language::english();
const Language de = Language::german();

// An empty answer stands for an empty file as well as for one that cannot be opened. The bytes are
// decoded as UTF-8, so comparing two answers compares texts; tests that care about raw bytes
// convert back with toUtf8().
QString readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QString cell(const FileValueSetPtr &row, Language language)
{
    const auto value = valueFor(row->values, language);
    return value ? value->value : QStringLiteral("<none>");
}

// Keeps the order of the rows, so an ElementsAre on the result checks the sort as well as the set
// of keys.
QStringList keys(const QList<FileValueSetPtr> &rows)
{
    QStringList result;
    for (const auto &row : rows)
        result.append(row->key);
    return result;
}

/// Holds each file read, once done, until opened: what was read can then be overtaken by an edit.
class ReadGate {
public:
    // Reads that end after this call wait in pass(); one that is already through is not affected.
    // Nobody needs waking here, since closing cannot end a wait.
    void close()
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    void open()
    {
        {
            // The inner scope gives the mutex back before the notification, so a woken reader can
            // take it at once instead of blocking on it again.
            std::lock_guard lock(m_mutex);
            m_closed = false;
        }
        // All waiters are woken because a load may read several files on several threads, each
        // parked in pass().
        m_changed.notify_all();
    }
    // Polled from the test's thread. A count above zero proves that at least one read has finished
    // and is parked, which is the moment a test waits for before it edits, adds rows or destroys
    // the view model.
    int held() const
    {
        std::lock_guard lock(m_mutex);
        return m_held;
    }
    // Runs on the reading thread once the file has been read. With the gate open the predicate
    // holds at once and the mutex is not given up between the two count changes, so held() does
    // not see that read; with it closed the count stays raised for as long as the thread waits.
    void pass()
    {
        std::unique_lock lock(m_mutex);
        ++m_held;
        // The predicate form also covers spurious wake-ups: a thread that wakes while the gate is
        // still closed goes back to waiting.
        m_changed.wait(lock, [&] { return !m_closed; });
        --m_held;
    }

private:
    // Mutable so that the const held() can lock it. It guards both the flag and the count.
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_closed = false;
    int m_held = 0;
};

// Passes reads on to the inner reader and parks each finished result at the gate. Scans for file
// groups are not held, so a project can be added and its groups looked up while the gate is
// closed.
class GatedReader final : public LocalFileReader {
public:
    GatedReader(std::shared_ptr<LocalFileReader> inner, std::shared_ptr<ReadGate> gate)
        : m_inner(std::move(inner)), m_gate(std::move(gate))
    {
    }
    Result<QList<FileGroupPtr>> fileGroups(const LocalizeProject &project) override
    {
        return m_inner->fileGroups(project);
    }
    LocalFileRead read(const File &file, const LocalFileDocumentPtr &samePath) override
    {
        LocalFileRead read = m_inner->read(file, samePath);
        // The wait comes after the inner read, not before it. The lines in hand then date from
        // before whatever the test does next, so an edit saved meanwhile is not in them; waiting
        // first would let the read pick up that edit and hide the case under test.
        m_gate->pass();
        return read;
    }

private:
    std::shared_ptr<LocalFileReader> m_inner;
    std::shared_ptr<ReadGate> m_gate;
};

// The files of `inner`, their readers wrapped by `wrap`.
class ReaderWrappingIO final : public FileIOFactory {
public:
    using Wrap = std::function<std::shared_ptr<LocalFileReader>(std::shared_ptr<LocalFileReader>)>;
    // The wrap function runs once for each reader asked for, so a test can also use it to keep
    // track of the readers made.
    ReaderWrappingIO(std::shared_ptr<FileIOFactory> inner, Wrap wrap)
        : m_inner(std::move(inner)), m_wrap(std::move(wrap))
    {
    }
    std::shared_ptr<LocalFileReader> makeFileReader(LocalizeProjectType type) override
    {
        return m_wrap(m_inner->makeFileReader(type));
    }
    // Writers come from the inner factory as they are. With m_fileIO inside, the writes are
    // therefore still recorded and can be counted through writer().
    std::shared_ptr<LocalFileWriter> makeFileWriter(LocalizeProjectType type) override
    {
        return m_inner->makeFileWriter(type);
    }

private:
    std::shared_ptr<FileIOFactory> m_inner;
    Wrap m_wrap;
};

// Holds what outlives a single view model: the project copy, the database, the settings and the
// recording services. A test can destroy one view model and build a second on the same store and
// settings, which is how a restart of the editor is played through.
class ViewModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests write into the project, so they work on a copy in the temporary home and leave
        // the fixture folder as it is. Some of them read the fixture again later as the untouched
        // original.
        m_root = copyFixture(QStringLiteral("editor/Shop"), m_home.path());
        auto db = openAppDatabase(m_home.filePath(QStringLiteral("db/varnolt.sqlite")));
        // A fatal failure in SetUp keeps googletest from running the test body, so the tests can
        // use m_store without checking it.
        ASSERT_TRUE(db.has_value());
        m_store = std::make_shared<DatabaseProjectStore>(*db);
        m_settings = std::make_shared<MemoryEditorSettings>(QStringLiteral("en"));
        m_ui = std::make_shared<RecordingUiKitServices>();
        m_analytics = std::make_shared<RecordingAnalytics>();
        m_fileIO = std::make_shared<RecordingFileIO>(std::make_shared<FormatsFileIOFactory>());
    }

    // The default delay of 50 ms lets a test wait for the timer's write. Tests that must see an
    // edit still pending pass 60000, so that a write within their run can only come from a flush,
    // a close, a reload or another forced save.
    std::unique_ptr<LocalizeViewModel> makeViewModel(int saveDelayMs = 50, std::shared_ptr<FileIOFactory> fileIO = {})
    {
        LocalizeViewModel::Dependencies deps;
        deps.projectStore = m_store;
        deps.settings = m_settings;
        // A factory handed in replaces the recording one altogether, so writer() sees the writes
        // only if that factory wraps m_fileIO.
        deps.fileIO = fileIO ? fileIO : m_fileIO;
        deps.ui = m_ui;
        deps.analytics = m_analytics;
        deps.saveDelayMs = saveDelayMs;
        return std::make_unique<LocalizeViewModel>(std::move(deps));
    }

    // Each call gives a new id over the same folder and project file. Two calls thus make two
    // projects that share their files, which the tests on one file opened twice rely on.
    LocalizeProjectPtr makeProject(const QString &name = QStringLiteral("Shop"))
    {
        return std::make_shared<LocalizeProject>(QUuid::createUuid().toString(QUuid::WithoutBraces), name,
                                                 LocalizeProjectType::ios, m_root + QStringLiteral("/Shop.xcodeproj"),
                                                 m_root, QList<LocalizePath>{}, std::nullopt);
    }

    /// Adds the fixture project, selects the named group and waits for its rows.
    FileGroupPtr open(LocalizeViewModel &vm, const QString &groupName = QStringLiteral("Localizable.strings"))
    {
        // A project that is already selected is reused, so a second call with another name only
        // switches the group. After another project was appended, that one is selected and the
        // group is taken from it.
        if (!vm.selectProj.value())
            vm.appendProject(makeProject());
        const FileGroupPtr group = groupNamed(*vm.selectProj.value(), groupName);
        if (!group)
            return nullptr;
        vm.setSelectGroup(group);
        // Both conditions are needed. A group loaded earlier is ready at once while a load may
        // still run, and a lowered loading flag alone does not say that this group got its rows.
        EXPECT_TRUE(runUntil([&] { return group->status == LocalizableStatus::ready && !vm.isLoadingValueSets.value(); }));
        return group;
    }

    // Gives the first group of that name, or null when the project has none; the parent folder is
    // not compared.
    static FileGroupPtr groupNamed(const LocalizeProject &project, const QString &name)
    {
        for (const FileGroupPtr &group : project.fileGroups()) {
            if (group->name == name)
                return group;
        }
        return nullptr;
    }

    // Compares keys with QString's own equality, which does not normalize: a composed and a
    // decomposed spelling of one word are different here. The merge test uses that to check which
    // spelling a row kept. The answer is null when no row has the key.
    static FileValueSetPtr row(const FileGroupPtr &group, const QString &key)
    {
        for (const FileValueSetPtr &r : group->valueSets) {
            if (r->key == key)
                return r;
        }
        return nullptr;
    }

    QString path(const QString &relative) const { return m_root + QStringLiteral("/App/") + relative; }
    // Shared by every view model of a test, so its counts add up across them. A test that builds
    // several has to compare with the count it started from.
    RecordingWriter &writer() { return *m_fileIO->writer(); }
    // Writes are durable: on a machine busy with other disk work one can take seconds.
    bool waitForWrites(int n, int timeoutMs = 20000)
    {
        // Succeeds as soon as the count is reached and does not notice further writes. Tests that
        // need an exact number keep the loop running a little longer and then compare count().
        return runUntil([&] { return writer().count() >= n; }, timeoutMs);
    }

    // Declared first and therefore destroyed last: the store with its open database file and the
    // other services are gone before the folder is removed.
    TempHome m_home;
    QString m_root;
    std::shared_ptr<DatabaseProjectStore> m_store;
    std::shared_ptr<MemoryEditorSettings> m_settings;
    std::shared_ptr<RecordingUiKitServices> m_ui;
    std::shared_ptr<RecordingAnalytics> m_analytics;
    std::shared_ptr<RecordingFileIO> m_fileIO;
};

// Projects and selection ------------------------------------------------------------------------

TEST_F(ViewModelTest, AddedProjectIsStoredSelectedAndRestoredAtNextStart)
{
    QString projectId;
    {
        // The inner scope ends the first view model before the second is built, so whatever the
        // second one knows comes from the store and the settings.
        auto vm = makeViewModel();
        EXPECT_TRUE(vm->projects.value().isEmpty());
        const LocalizeProjectPtr project = makeProject();
        projectId = project->id;
        vm->appendProject(project);
        EXPECT_EQ(vm->selectProj.value(), project);
        // Checked without turning the event loop: appending has stored the project by the time the
        // call returns.
        ASSERT_EQ(m_store->fetchAllWithPaths().size(), 1);
        ASSERT_EQ(m_analytics->events.size(), 1);
        EXPECT_EQ(m_analytics->events[0].name, QStringLiteral("create_local"));
        EXPECT_EQ(m_analytics->events[0].parameters.value(QStringLiteral("bundleIds")).toString(),
                  QStringLiteral("com.example.shop"));

        const FileGroupPtr group = open(*vm);
        ASSERT_TRUE(group);
        // The id kept is the MD5 digest of "App" directly followed by "Localizable.strings". It
        // names a group and not a project, so at the next start the project is the one found to
        // hold a group with this digest.
        EXPECT_EQ(m_settings->localizeLastSelectedId(), crypto::md5Hex(QStringLiteral("AppLocalizable.strings")));
    }
    auto vm = makeViewModel();
    ASSERT_EQ(vm->projects.value().size(), 1);
    ASSERT_TRUE(vm->selectProj.value());
    EXPECT_EQ(vm->selectProj.value()->id, projectId);
    EXPECT_FALSE(vm->selectGroup()); // only the project comes back; the group waits for the user
}

TEST_F(ViewModelTest, StoredSelectionMatchingNoGroupSelectsNoProject)
{
    // Saved straight into the store, so the view model built below meets the project only through
    // its start-up read.
    m_store->saveWithPaths(*makeProject());
    // Has the form of a stored digest, 32 hex digits, but no group of the project gives it. The
    // project must still be listed; only the selection stays empty.
    m_settings->setLocalizeLastSelectedId(QStringLiteral("0123456789abcdef0123456789abcdef"));
    auto vm = makeViewModel();
    EXPECT_EQ(vm->projects.value().size(), 1);
    EXPECT_FALSE(vm->selectProj.value());
}

TEST_F(ViewModelTest, RowsMergeEveryLanguageByKeyInDefaultOrder)
{
    auto vm = makeViewModel();
    const FileGroupPtr group = open(*vm);
    ASSERT_TRUE(group);

    // Key order ignores case; a key present in one file only has a value in that language.
    EXPECT_THAT(keys(group->valueSets), ElementsAre(u"apple", u"Banana", u"cart_title", u"checkout", u"only_de"));
    EXPECT_EQ(cell(row(group, QStringLiteral("apple")), en), QStringLiteral("Apple"));
    EXPECT_EQ(cell(row(group, QStringLiteral("apple")), de), QStringLiteral("Apfel"));
    // Banana stands in the English file alone. Its row has no German value object at all, which is
    // not the same as an empty German text.
    EXPECT_EQ(cell(row(group, QStringLiteral("Banana")), de), QStringLiteral("<none>"));
    EXPECT_EQ(cell(row(group, QStringLiteral("only_de")), en), QStringLiteral("<none>"));
    EXPECT_EQ(row(group, QStringLiteral("cart_title"))->comment, QStringLiteral("Title of the cart screen"));
    EXPECT_EQ(vm->supportLangs.value(), (QSet<Language>{en, de}));

    // The default order sorts by key first, then by the language columns, here de before en, and
    // by the comment last. The later ones decide only where the earlier ones tie.
    QStringList descriptorKeys;
    for (const auto &d : vm->sortDescriptors())
        descriptorKeys.append(d.key);
    EXPECT_THAT(descriptorKeys, ElementsAre(u"key", u"de", u"en", u"comment"));
    // Rows built by a load are not edits, so nothing waits to be saved.
    EXPECT_TRUE(vm->dirtyFilesUUids().isEmpty());
}

// Rows are merged with a hash and a guess at the next key; they must be the rows a plain scan
// of the rows so far gives, whatever order the files list their keys in: inserted and missing
// keys, a reversed file, a key repeated in a file, two files of one language, and canonically
// equivalent spellings of one key.
TEST_F(ViewModelTest, RowsAreThoseOfAPlainMergeWhateverTheKeyOrderAndCellsStayApart)
{
    // Opening the ordinary group first gives the view model a selected project; the group under
    // test is built by hand further down and does not belong to it.
    auto vm = makeViewModel();
    ASSERT_TRUE(open(*vm));
    const Language fr = *Language::fromCode(QStringLiteral("fr"));
    const Language ja = *Language::fromCode(QStringLiteral("ja"));
    struct Source {
        QString folder;
        Language language;
        QString text;
    };
    // The first five files bring one difficulty each. German puts x between b and c and spells its
    // café decomposed; French runs backwards and spells it composed; the second German file has c
    // twice, so "3de" becomes "C2" and then "C3"; Japanese has both a and A, which stay two keys.
    // The generated files below then go over the same cells again.
    QList<Source> sources = {
        {QStringLiteral("en"), en,
         QStringLiteral("\"a\" = \"1\";\n\"b\" = \"2\";\n/* C */\n\"c\" = \"3\";\n\"d\" = \"4\";\n\"e\" = \"5\";\n")},
        {QStringLiteral("de"), de,
         QStringLiteral("\"a\" = \"1de\";\n\"b\" = \"2de\";\n\"x\" = \"x\";\n\"c\" = \"3de\";\n\"d\" = \"4de\";\n"
                        "\"cafe\u0301\" = \"Kaffee\";\n")},
        {QStringLiteral("fr"), fr,
         QStringLiteral("\"e\" = \"5fr\";\n\"d\" = \"4fr\";\n/* C fr */\n\"c\" = \"3fr\";\n\"b\" = \"2fr\";\n"
                        "\"a\" = \"1fr\";\n\"caf\u00e9\" = \"Caf\u00e9\";\n")},
        {QStringLiteral("de-extra"), de, QStringLiteral("\"c\" = \"C2\";\n\"c\" = \"C3\";\n\"y\" = \"Y\";\n\"a\" = \"A2\";\n")},
        {QStringLiteral("ja"), ja, QStringLiteral("/* A ja */\n\"a\" = \"1ja\";\n\"z\" = \"z\";\n\"A\" = \"big\";\n")},
    };
    // More files than reading threads, so that later ones are read after the first is merged
    // (their lines are then matched on their reading threads): keys in rotated orders, new ones
    // among them.
    const QStringList rotation = {QStringLiteral("e"), QStringLiteral("new"), QStringLiteral("a"), QStringLiteral("c"),
                                  QStringLiteral("b"), QStringLiteral("d"), QStringLiteral("caf\u00e9")};
    for (int k = 0; k < 12; ++k) {
        QString text;
        for (qsizetype i = 0; i < rotation.size(); ++i) {
            // Comments of later files: a row's first one wins, also over the first file's none.
            if ((i + k) % 3 == 0)
                text += QStringLiteral("/* note %1 %2 */\n").arg(k).arg(i);
            // File k starts the key list at position k: k = 0 begins with e, k = 1 with new and
            // ends with e. The value is the file and the position, so each one is unique. The
            // German c ends as "9 1": k = 9 is the last German file, and c, third in the list
            // counted from zero, stands there at i = 1, since 10 mod 7 is 3.
            text += QStringLiteral("\"%1\" = \"%2 %3\";\n").arg(rotation[(i + k) % rotation.size()]).arg(k).arg(i);
        }
        // The languages go round by k % 4, three files to each, so later files of a language
        // overwrite the cells of earlier ones.
        sources.append({QStringLiteral("extra%1").arg(k), QList<Language>{en, de, fr, ja}[k % 4], text});
    }
    QList<FilePtr> files;
    for (const Source &source : sources) {
        const QString file = path(source.folder + QStringLiteral(".lproj/Merge.strings"));
        QDir().mkpath(fs::parent(file));
        ASSERT_TRUE(fs::writeText(source.text, file));
        files.append(std::make_shared<File>(QUuid::createUuid().toString(QUuid::WithoutBraces), FileType::strings,
                                            source.language, file, m_root + QStringLiteral("/Shop.xcodeproj")));
    }

    // The merge as a plain scan: the first row whose key is canonically equal, else a new one.
    struct Cell {
        Language language;
        QString value;
        std::optional<int> originalIndex;
    };
    struct Row {
        QString key;
        QString comment;
        QList<Cell> cells;
    };
    QList<Row> expected;
    // The expected lines come through a reader of the same kind as the view model's. A difference
    // can then only come from the merging and not from how the files are parsed.
    const auto reader = FormatsFileIOFactory().makeFileReader(LocalizeProjectType::ios);
    for (const FilePtr &file : files) {
        for (const FileLineValueHolder &line : reader->read(*file, nullptr).lines) {
            // Composition brings both spellings of café to the same text for the comparison. The
            // row itself keeps the spelling met first, here the decomposed one of the German file.
            const QString key = line.key.normalized(QString::NormalizationForm_C);
            auto row = std::find_if(expected.begin(), expected.end(), [&](const Row &r) {
                return r.key.normalized(QString::NormalizationForm_C) == key;
            });
            if (row == expected.end()) {
                expected.append({line.key, {}, {}});
                // The iterator is taken anew because append() may move the list's storage and
                // leave the old one dangling.
                row = expected.end() - 1;
            }
            auto cell = std::find_if(row->cells.begin(), row->cells.end(),
                                     [&](const Cell &c) { return c.language == file->language; });
            // A repeated language replaces the value and its index but keeps the cell's place, so
            // the order of the cells is the order in which the languages first appeared in that
            // row.
            if (cell == row->cells.end())
                row->cells.append({file->language, line.value, line.originalIndex});
            else
                *cell = {file->language, line.value, line.originalIndex};
            // The first comment that is not empty stays. Row c takes "C" from English and ignores
            // "C fr"; row a has none in the first four files and takes "A ja" from the fifth.
            if (row->comment.isEmpty())
                row->comment = line.comment;
        }
    }

    // Files are merged in the order of this list, the same order the plain scan above went
    // through. Both the overwriting of cells and the choice of the comment depend on it.
    const auto group = std::make_shared<FileGroup>(QStringLiteral("Merge.strings"), QStringLiteral("Shop"), files);
    vm->setSelectGroup(group);
    ASSERT_TRUE(runUntil([&] { return group->status == LocalizableStatus::ready && !vm->isLoadingValueSets.value(); }));
    // Eleven rows: a to e, x, café, y, z, A and new. Folding case would give fewer, and telling
    // the two spellings of café apart would give more.
    ASSERT_EQ(group->valueSets.size(), expected.size());
    for (const Row &want : expected) {
        // An exact lookup, so it also fails if the merge kept another spelling of the key than the
        // one met first.
        const FileValueSetPtr got = row(group, want.key);
        ASSERT_TRUE(got) << want.key.toStdString();
        EXPECT_EQ(got->comment, want.comment) << want.key.toStdString();
        // What the writers tell a typed comment by: the comment the row was built with.
        EXPECT_EQ(got->extras.value(ExtrasKey::commentAsRead).toString(), want.comment) << want.key.toStdString();
        // Checked fatally before the loop, which indexes both lists by the same position and so
        // compares the order of the languages too.
        ASSERT_EQ(got->values.size(), want.cells.size()) << want.key.toStdString();
        for (qsizetype i = 0; i < want.cells.size(); ++i) {
            EXPECT_EQ(got->values[i]->language, want.cells[i].language) << want.key.toStdString();
            EXPECT_EQ(got->values[i]->value, want.cells[i].value) << want.key.toStdString();
            EXPECT_EQ(got->values[i]->originalIndex, want.cells[i].originalIndex) << want.key.toStdString();
        }
    }

    // In the default order, as a sort of the rows in order of first appearance gives it: ties
    // of keys that differ in case only ("a", "A") are ordered by the languages' values.
    QList<FileValueSetPtr> firstAppearance;
    for (const Row &want : expected)
        firstAppearance.append(row(group, want.key));
    // The lists hold shared pointers, so equality means the same row objects in the same places
    // and not just equal texts.
    EXPECT_EQ(group->valueSets, sortedRows(firstAppearance, vm->sortDescriptors()));

    // The values of one file share their storage: each is still a text of its own, ended by a
    // zero, and a change to one (in place, or to the last one left) reaches no other.
    QList<FileLineValuePtr> cells;
    // Copies of all texts taken before the changes below, to compare with afterwards.
    QStringList texts;
    for (const FileValueSetPtr &r : group->valueSets) {
        for (const FileLineValuePtr &cell : r->values) {
            cells.append(cell);
            // Built from pointer and length, which copies the characters. A plain assignment would
            // share the cell's storage, and a change that wrongly reached it would change the
            // expected text as well.
            texts.append(QString(cell->value.constData(), cell->value.size()));
            EXPECT_EQ(cell->value.utf16()[cell->value.size()], 0) << cell->value.toStdString();
        }
    }
    cells[0]->value.append(QStringLiteral(" and more"));
    // Writing through the index operator has to detach the string from whatever it shares. The
    // first cell grows and the second changes in place, the two ways in which a value can touch
    // its neighbours.
    cells[1]->value[0] = u'#';
    EXPECT_EQ(cells[0]->value, texts[0] + QStringLiteral(" and more"));
    EXPECT_EQ(cells[1]->value, u'#' + texts[1].mid(1));
    for (qsizetype c = 2; c < cells.size(); ++c)
        EXPECT_EQ(cells[c]->value, texts[c]);
    // All other cells get new texts first, so that this one is the last to use the file's common
    // storage. Growing it at both ends must then still work and leave the others alone.
    const FileLineValuePtr last = cells.last();
    for (qsizetype c = 0; c + 1 < cells.size(); ++c)
        cells[c]->value = QStringLiteral("edited");
    last->value.prepend(QStringLiteral("<<"));
    last->value.append(QString(300, u'x'));
    EXPECT_EQ(last->value, QStringLiteral("<<") + texts.last() + QString(300, u'x'));
    for (qsizetype c = 0; c + 1 < cells.size(); ++c)
        EXPECT_EQ(cells[c]->value, QStringLiteral("edited"));
}

// Rows that only later files bring, more of them than one thread completes alone: each still
// gets its comment as read and its place in the default order.
TEST_F(ViewModelTest, ManyRowsOfLaterFilesAreCompletedAndSorted)
{
    // Under a real locale, whose collation keys the rows are sorted by.
    const QLocale locale;
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    // The default locale belongs to the whole process. The guard puts the old one back on every
    // way out, also when an ASSERT returns early, so later tests sort as before.
    const auto restore = qScopeGuard([&] { QLocale::setDefault(locale); });
    auto vm = makeViewModel();
    ASSERT_TRUE(open(*vm));
    QString english = QStringLiteral("\"zzz\" = \"last\";\n");
    QString german;
    // The keys run from key999 down to key300. They all have the same length, so their order as
    // text is also their order as numbers.
    for (int k = 0; k < 700; ++k) {
        // Descending keys, so the order is the sort's, not the files'; every third one commented,
        // first by the later file alone.
        const QString key = QStringLiteral("key%1").arg(999 - k);
        if (k % 3 == 0)
            german += QStringLiteral("/* note %1 */\n").arg(k);
        german += QStringLiteral("\"%1\" = \"de %2\";\n").arg(key).arg(k);
        // 100 of the 700 keys also stand in the English file, which is read into the rows first;
        // the other 600 rows exist only because of the German one. English carries no comments, so
        // each comment comes from the later file.
        if (k % 7 == 0)
            english += QStringLiteral("\"%1\" = \"en %2\";\n").arg(key).arg(k);
    }
    QList<FilePtr> files;
    // English comes first in the list, so in a row with both languages the German value is the
    // last one, which the check of values.last() below relies on.
    for (const auto &[folder, language, text] : {std::tuple{QStringLiteral("en"), en, english},
                                                std::tuple{QStringLiteral("de"), de, german}}) {
        const QString file = path(folder + QStringLiteral(".lproj/Many.strings"));
        QDir().mkpath(fs::parent(file));
        ASSERT_TRUE(fs::writeText(text, file));
        files.append(std::make_shared<File>(QUuid::createUuid().toString(QUuid::WithoutBraces), FileType::strings,
                                            language, file, m_root + QStringLiteral("/Shop.xcodeproj")));
    }
    const auto group = std::make_shared<FileGroup>(QStringLiteral("Many.strings"), QStringLiteral("Shop"), files);
    vm->setSelectGroup(group);
    ASSERT_TRUE(runUntil([&] { return group->status == LocalizableStatus::ready && !vm->isLoadingValueSets.value(); }));
    // The 700 numbered keys and "zzz", which only English has.
    ASSERT_EQ(group->valueSets.size(), 701);
    EXPECT_EQ(group->valueSets.first()->key, QStringLiteral("key300"));
    EXPECT_EQ(group->valueSets.last()->key, QStringLiteral("zzz"));
    // Sorting rows that are already in order must change nothing. Together with the first and last
    // key above this shows that the whole list is sorted and not just its ends.
    EXPECT_EQ(group->valueSets, sortedRows(group->valueSets, vm->sortDescriptors()));
    for (int k = 0; k < 700; ++k) {
        const FileValueSetPtr got = row(group, QStringLiteral("key%1").arg(999 - k));
        ASSERT_TRUE(got);
        // For k = 21 the key is key978: 21 divides by 3 and by 7, so the row has the comment "note
        // 21" and two values, the last of them "de 21". For k = 1 it is key998, with no comment
        // and one value.
        const QString comment = k % 3 == 0 ? QStringLiteral("note %1").arg(k) : QString();
        EXPECT_EQ(got->comment, comment) << k;
        EXPECT_EQ(got->extras.value(ExtrasKey::commentAsRead).toString(), comment) << k;
        ASSERT_EQ(got->values.size(), k % 7 == 0 ? 2 : 1) << k;
        EXPECT_EQ(got->values.last()->value, QStringLiteral("de %1").arg(k));
    }
}

TEST_F(ViewModelTest, ReselectingTheSameGroupLoadsNothingAndClearingEmptiesLanguages)
{
    auto vm = makeViewModel();
    const FileGroupPtr group = open(*vm);
    ASSERT_TRUE(group);
    const FileValueSetPtr first = group->valueSets.first();
    // Counts only the changes to loading. A report of false, whenever it comes, adds nothing.
    int loads = 0;
    auto token = vm->isLoadingValueSets.subscribe([&](bool loading) { loads += loading ? 1 : 0; });
    vm->setSelectGroup(group);
    EXPECT_EQ(loads, 0);
    // The same row object as before: rows read again would be new objects even with equal texts.
    EXPECT_EQ(group->valueSets.first(), first);

    // Taking the selection away empties the languages but leaves the stored digest, so the next
    // start can still find the project that was open.
    const QString digest = m_settings->localizeLastSelectedId();
    vm->setSelectGroup(nullptr);
    EXPECT_TRUE(vm->supportLangs.value().isEmpty());
    EXPECT_EQ(m_settings->localizeLastSelectedId(), digest);
}

TEST_F(ViewModelTest, TheLastOfQuickSelectionsGetsItsRows)
{
    auto vm = makeViewModel();
    vm->appendProject(makeProject());
    const FileGroupPtr errors = groupNamed(*vm->selectProj.value(), QStringLiteral("Errors.strings"));
    const FileGroupPtr strings = groupNamed(*vm->selectProj.value(), QStringLiteral("Localizable.strings"));
    // The event loop does not turn between the two calls, so the second selection arrives before
    // the first one's result can be taken over.
    vm->setSelectGroup(errors);
    vm->setSelectGroup(strings); // asked while the first load runs: queued, not dropped
    ASSERT_TRUE(runUntil([&] { return strings->status == LocalizableStatus::ready && !vm->isLoadingValueSets.value(); }));
    EXPECT_EQ(vm->selectGroup(), strings);
    // The row count of Localizable.strings: the rows stored belong to the group selected last.
    EXPECT_EQ(strings->valueSets.size(), 5);
    // Rows built for a group the user already left are not stored.
    EXPECT_EQ(errors->status, LocalizableStatus::unloaded);
    EXPECT_TRUE(errors->valueSets.isEmpty());
}

TEST_F(ViewModelTest, LoadedGroupIsPublishedOnceLoadingEnds)
{
    auto vm = makeViewModel();
    vm->appendProject(makeProject());
    QList<FileGroupPtr> published;
    // The subscription is made before the group is selected, so that no publication can come too
    // early to be seen. The token is kept in a variable for as long as the test listens.
    auto token = vm->subscribeLoadedGroup([&](const FileGroupPtr &g) { published.append(g); });
    const FileGroupPtr group = groupNamed(*vm->selectProj.value(), QStringLiteral("Localizable.strings"));
    vm->setSelectGroup(group);
    ASSERT_TRUE(runUntil([&] { return !published.isEmpty(); }));
    EXPECT_EQ(published.last(), group);
    EXPECT_EQ(group->status, LocalizableStatus::ready);
}

TEST_F(ViewModelTest, ColumnSortsAreStableAndKeepRowsAddedMeanwhile)
{
    // With this delay no save falls into the test, so the rows change only through the sorts and
    // the added row.
    auto vm = makeViewModel(60000);
    const FileGroupPtr group = open(*vm);
    struct Case {
        QList<VSSortDescriptor> descriptors;
        QStringList order;
    };
    // The flag false sorts descending: "Zur Kasse" puts checkout first, and Banana, with no German
    // value, comes last. The cases run in turn on the same group, so the second one starts from
    // the order the first left behind and would not mean the same elsewhere in the list.
    const QList<Case> cases{
        // A missing value sorts as empty text.
        {{{QStringLiteral("de"), false}}, {u"checkout"_qs, u"cart_title"_qs, u"only_de"_qs, u"apple"_qs, u"Banana"_qs}},
        // "comment" tells no rows apart: the previous order stays.
        {{{QStringLiteral("comment"), true}}, {u"checkout"_qs, u"cart_title"_qs, u"only_de"_qs, u"apple"_qs, u"Banana"_qs}},
        {{{QStringLiteral("key"), true}}, {u"apple"_qs, u"Banana"_qs, u"cart_title"_qs, u"checkout"_qs, u"only_de"_qs}},
    };
    for (const Case &c : cases) {
        bool sorted = false;
        vm->sortValueSets(c.descriptors, [&] { sorted = true; });
        ASSERT_TRUE(runUntil([&] { return sorted; }));
        EXPECT_EQ(keys(group->valueSets), c.order);
        // The descriptors asked for become the view model's own, so rows added later are placed by
        // them.
        EXPECT_EQ(vm->sortDescriptors(), c.descriptors);
    }

    // A row added while the queue sorts is not lost when the sorted list comes back.
    bool sorted = false;
    vm->sortValueSets({{QStringLiteral("key"), false}}, [&] { sorted = true; });
    // Called before the event loop turns, that is, while the sort is on its way and works from a
    // list without this row. Taking over the sorted list as it comes back would drop it.
    vm->addValueSets({std::make_shared<FileValueSet>(QStringLiteral("zucchini"))});
    ASSERT_TRUE(runUntil([&] { return sorted; }));
    EXPECT_EQ(group->valueSets.size(), 6);
    // The new row is also put in its place: under a descending key order "zucchini" stands before
    // "only_de" and the rest.
    EXPECT_EQ(group->valueSets.first()->key, QStringLiteral("zucchini"));
}

TEST_F(ViewModelTest, ProjectListKeepsSelectionAndDatabaseInStep)
{
    auto vm = makeViewModel();
    const auto a = makeProject(QStringLiteral("A"));
    const auto b = makeProject(QStringLiteral("B"));
    const auto c = makeProject(QStringLiteral("C"));
    vm->appendProject(a);
    // Opened while A is the only project, so the selected group belongs to A for the steps below.
    const FileGroupPtr group = open(*vm);
    vm->appendProject(b);
    vm->appendProject(c);
    EXPECT_EQ(vm->selectProj.value(), c);
    EXPECT_EQ(vm->selectGroup(), group); // appending keeps the group of the previous project

    // An update whose folders still hold the selected group (same digest) keeps it.
    auto a2 = std::make_shared<LocalizeProject>(a->id, QStringLiteral("A2"), a->type, a->path, a->rootPath,
                                                a->paths, a->language);
    // The update goes by id: the new object takes the place of the old one in the list, and the
    // selected group survives since A2 still has one with its digest.
    vm->updateProject(a2);
    EXPECT_EQ(vm->projects.value().first(), a2);
    EXPECT_EQ(vm->selectGroup(), group);
    // An unknown id changes nothing.
    vm->updateProject(makeProject(QStringLiteral("X")));
    EXPECT_EQ(vm->projects.value().size(), 3);

    // B is in the list but not selected, so removing it leaves the selection at C.
    vm->removeProject(b);
    EXPECT_EQ(vm->selectProj.value(), c);
    // Another object with a removed project's id: nothing leaves the list, the row is deleted.
    auto cTwin = std::make_shared<LocalizeProject>(c->id, c->name, c->type, c->path, c->rootPath, c->paths, c->language);
    // The list is searched by object and the database by id, so here the two part ways: C stays
    // listed while its stored row goes.
    vm->removeProject(cTwin);
    EXPECT_EQ(vm->projects.value().size(), 2);
    vm->removeProject(a2);
    vm->removeProject(c);
    // With the last project gone, everything that hangs on a selection has to go too: the group,
    // the languages and the parameter view.
    EXPECT_FALSE(vm->selectProj.value());
    EXPECT_FALSE(vm->selectGroup());
    EXPECT_TRUE(vm->supportLangs.value().isEmpty());
    EXPECT_FALSE(vm->canShowParamView.value());
    // The list changes at once, but the deletions reach the database later, so the store is asked
    // until it is empty.
    EXPECT_TRUE(runUntil([&] { return m_store->fetchAllWithPaths().isEmpty(); }));
}

// Edits ----------------------------------------------------------------------------------------

TEST_F(ViewModelTest, CellEditsReturnPreviousTextsAndMarkTheirFile)
{
    auto vm = makeViewModel(60000);
    const FileGroupPtr group = open(*vm);
    const QString deUuid = group->file(de)->uuid;
    const QString enUuid = group->file(en)->uuid;

    // The cell already holds this text. The answer is still the text before the call, which is
    // what an undo would need.
    EXPECT_EQ(vm->setValue(QStringLiteral("Apfel"), row(group, QStringLiteral("apple")), QStringLiteral("de")).previousText(),
              QStringLiteral("Apfel"));
    EXPECT_TRUE(vm->dirtyFilesUUids().isEmpty()) << "an unchanged text marks nothing";

    // Banana had no German value; the edit creates one and answers with an empty previous text.
    EXPECT_EQ(vm->setValue(QStringLiteral("Banane"), row(group, QStringLiteral("Banana")), QStringLiteral("de")).previousText(),
              QString());
    EXPECT_EQ(cell(row(group, QStringLiteral("Banana")), de), QStringLiteral("Banane"));
    EXPECT_THAT(vm->dirtyFilesUUids(), ElementsAre(deUuid));

    EXPECT_EQ(vm->setValue(QStringLiteral("Fruit"), row(group, QStringLiteral("apple")), QStringLiteral("comment")).previousText(),
              QString());
    // A column that is neither a field nor a language of the group is answered with an empty text
    // and marks no file, as the list below shows.
    EXPECT_EQ(vm->setValue(QStringLiteral("x"), row(group, QStringLiteral("apple")), QStringLiteral("no-such")).previousText(),
              QString());
    // One entry for each mark, in order, repeats included: German from the Banana edit, then
    // English and German from the comment, which is written to every file of the group. The edit
    // of the unknown column adds none.
    EXPECT_THAT(vm->dirtyFilesUUids(), ElementsAre(deUuid, enUuid, deUuid));

    // Clearing skips the key and the comment column, so the answer has one text, the German one,
    // and not three.
    EXPECT_THAT(vm->clearValues(row(group, QStringLiteral("apple")),
                                {QStringLiteral("key"), QStringLiteral("comment"), QStringLiteral("de")}).previous,
                ElementsAre(u"Apfel"));
}

TEST_F(ViewModelTest, KeyRenamesAreCheckedLikeNewKeys)
{
    auto vm = makeViewModel(60000);
    const FileGroupPtr group = open(*vm);
    const FileValueSetPtr apple = row(group, QStringLiteral("apple"));
    struct Case {
        QString newKey;
        std::optional<KeyRenameError::Case> refusal;
    };
    // A refusal gives its reason, nullopt means accepted. "apple" is the row's own key and so no
    // duplicate of itself; "Checkout_2" is accepted although it begins like an existing key.
    const QList<Case> cases{
        {QString(), KeyRenameError::Case::empty},
        {QStringLiteral("green apple"), KeyRenameError::Case::whitespace},
        {QStringLiteral("tab\tkey"), KeyRenameError::Case::whitespace},
        {QStringLiteral("checkout"), KeyRenameError::Case::duplicate},
        {QStringLiteral("apple"), std::nullopt}, // unchanged
        {QStringLiteral("Checkout_2"), std::nullopt},
    };
    for (const Case &c : cases) {
        const auto checked = vm->validateEdit(*apple, QStringLiteral("key"), c.newKey);
        if (!c.refusal) {
            EXPECT_TRUE(checked.has_value()) << c.newKey.toStdString();
            continue;
        }
        ASSERT_FALSE(checked.has_value()) << c.newKey.toStdString();
        const auto *error = errorAs<KeyRenameError>(checked.error());
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), *c.refusal) << c.newKey.toStdString();
        // A refused rename does not happen even when asked directly.
        EXPECT_EQ(vm->setValue(c.newKey, apple, QStringLiteral("key")).previousText(), QStringLiteral("apple"));
        EXPECT_EQ(apple->key, QStringLiteral("apple"));
    }
    // Neither the checks nor the refused renames of the loop marked a file.
    EXPECT_TRUE(vm->dirtyFilesUUids().isEmpty());

    EXPECT_EQ(vm->setValue(QStringLiteral("green_apple"), apple, QStringLiteral("key")).previousText(), QStringLiteral("apple"));
    EXPECT_EQ(vm->dirtyFilesUUids().size(), 2); // the key lives in both files

    vm->setSelectGroup(nullptr);
    // Without a selected group even a plain value edit is refused, though the row object still
    // exists.
    EXPECT_FALSE(vm->validateEdit(*apple, QStringLiteral("de")).has_value());
}

TEST_F(ViewModelTest, CanonicallyEquivalentKeysAreOneRowAndOneKey)
{
    // "café" precomposed in English, decomposed in German: one key.
    const QString composed = QStringLiteral("caf\u00e9");
    const QString decomposed = QStringLiteral("cafe\u0301");
    QFile::remove(path(QStringLiteral("en.lproj/Errors.strings")));
    QFile::remove(path(QStringLiteral("de.lproj/Errors.strings")));
    ASSERT_TRUE(fs::writeText(QStringLiteral("\"%1\" = \"Coffee\";\n\"a\" = \"a\";\n").arg(composed),
                              path(QStringLiteral("en.lproj/Errors.strings"))));
    ASSERT_TRUE(fs::writeText(QStringLiteral("\"%1\" = \"Kaffee\";\n\"A\" = \"A\";\n").arg(decomposed),
                              path(QStringLiteral("de.lproj/Errors.strings"))));
    auto vm = makeViewModel();
    const FileGroupPtr group = open(*vm, QStringLiteral("Errors.strings"));
    // The composed and the decomposed spelling fold into one row, while a and A stay apart: case
    // makes two keys, canonical equivalence does not.
    ASSERT_EQ(group->valueSets.size(), 3); // "a" and "A" stay two keys
    const FileValueSetPtr coffee = row(group, composed);
    ASSERT_TRUE(coffee);
    EXPECT_EQ(cell(coffee, de), QStringLiteral("Kaffee"));
    // The proposed key differs from the existing one in its code units, since it is the German
    // file's spelling, and must still be found to be taken.
    const auto renamed = vm->validateEdit(*row(group, QStringLiteral("a")), QStringLiteral("key"), decomposed);
    ASSERT_FALSE(renamed.has_value());
    EXPECT_EQ(errorAs<KeyRenameError>(renamed.error())->kind(), KeyRenameError::Case::duplicate);
}

TEST_F(ViewModelTest, ColumnUndoAndRedoRestoreEveryText)
{
    auto vm = makeViewModel(60000);
    const FileGroupPtr group = open(*vm);
    // A copy of the list, so that the positions of rows and texts keep matching through all the
    // calls below.
    const QList<FileValueSetPtr> rows = group->valueSets;
    QStringList before;
    for (const auto &r : rows)
        before.append(cell(r, de) == QStringLiteral("<none>") ? QString() : cell(r, de));

    // The answer has one text for each row in row order, an empty one where the language had no
    // value. It can be handed back as it is to undo the clearing.
    const QStringList cleared = vm->clearColumnValues(rows, QStringLiteral("de")).previous;
    EXPECT_EQ(cleared, before);
    for (const auto &r : rows)
        EXPECT_TRUE(valueFor(r->values, de) == nullptr || valueFor(r->values, de)->value.isEmpty());

    // Undo: every old text comes back, empty ones included; the answer is what redo needs.
    const QStringList redo = vm->restoreColumnValues(rows, QStringLiteral("de"), cleared).previous;
    // A list of that many empty strings: just before the restore each cell was empty, and that is
    // what a redo has to bring back.
    EXPECT_EQ(redo, QStringList(rows.size()));
    for (qsizetype i = 0; i < rows.size(); ++i)
        EXPECT_EQ(before[i].isEmpty() ? QString() : cell(rows[i], de), before[i]);
    // Redo and then undo once more. Each call answers with the texts it replaced, so the two lists
    // can be swapped back and forth any number of times.
    EXPECT_EQ(vm->restoreColumnValues(rows, QStringLiteral("de"), redo).previous, before);
    EXPECT_EQ(vm->restoreColumnValues(rows, QStringLiteral("de"), before).previous, QStringList(rows.size()));

    // The fill-only form leaves filled cells alone and answers only for the cells it filled.
    const QList<FileValueSetPtr> three{row(group, QStringLiteral("Banana")), row(group, QStringLiteral("apple")),
                                       row(group, QStringLiteral("only_de"))};
    // Empties the third cell, so that of the three rows one has no value, one is filled and one
    // has an empty text.
    vm->setValue(QString(), three[2], QStringLiteral("de"));
    // B and O are filled in and X is passed over because apple already has "Apfel". The answer
    // holds two empty texts, one for each cell filled, and so is shorter than the list of rows.
    EXPECT_EQ(vm->setColumnValues(three, QStringLiteral("de"), {QStringLiteral("B"), QStringLiteral("X"), QStringLiteral("O")}).previous,
              QStringList(2));
    EXPECT_EQ(cell(three[0], de), QStringLiteral("B"));
    EXPECT_EQ(cell(three[1], de), QStringLiteral("Apfel"));
    EXPECT_EQ(cell(three[2], de), QStringLiteral("O"));
    // One text for three rows: the lengths do not match, so nothing is changed.
    EXPECT_TRUE(vm->setColumnValues(three, QStringLiteral("de"), {QStringLiteral("B")}).previous.isEmpty());
    // The key is not a column that can be restored in bulk, so the call changes nothing and
    // answers with an empty list.
    EXPECT_TRUE(vm->restoreColumnValues(three, QStringLiteral("key"), QStringList(3)).previous.isEmpty());

    // The file must show the end state only. "Zur Kasse" was cleared and restored twice on the
    // way, and none of that may be left on disk.
    vm->flushPendingSavesBlocking();
    const QString deText = readFile(path(QStringLiteral("de.lproj/Localizable.strings")));
    EXPECT_THAT(deText.toStdString(), HasSubstr("\"apple\" = \"Apfel\";"));
    EXPECT_THAT(deText.toStdString(), HasSubstr("\"checkout\" = \"Zur Kasse\";"));
    EXPECT_THAT(deText.toStdString(), HasSubstr("\"Banana\" = \"B\";"));
}

TEST_F(ViewModelTest, AddingAndRemovingRowsWritesTheirFiles)
{
    auto vm = makeViewModel();
    const FileGroupPtr group = open(*vm);
    auto added = std::make_shared<FileValueSet>(QStringLiteral("cherry"));
    added->setValue(QStringLiteral("Cherry"), en);
    added->setValue(QStringLiteral("Kirsche"), de);
    vm->addValueSets({added});
    // The order is apple, Banana, cart_title, checkout, cherry, only_de: "chec" comes before
    // "cher", which gives index 4.
    EXPECT_EQ(group->valueSets.indexOf(added), 4); // sorted into place, after "checkout"
    EXPECT_EQ(m_analytics->events.last().name, QStringLiteral("local_add_keyValuePairs"));
    // The new row has a value in two languages, so two files are written. The count of 4 further
    // down is these two and the two of the removal.
    ASSERT_TRUE(waitForWrites(2));
    EXPECT_THAT(readFile(path(QStringLiteral("de.lproj/Localizable.strings"))).toStdString(),
                HasSubstr("\"cherry\" = \"Kirsche\";"));

    // Removing every row still reaches the files.
    vm->removeValueSets(group->valueSets);
    EXPECT_TRUE(group->valueSets.isEmpty());
    ASSERT_TRUE(waitForWrites(4));
    EXPECT_THAT(readFile(path(QStringLiteral("en.lproj/Localizable.strings"))).toStdString(),
                ::testing::Not(HasSubstr("\"apple\"")));
}

TEST_F(ViewModelTest, CatalogVariationRowsKeepTheirKeysAndShareTheirComment)
{
    auto vm = makeViewModel(60000);
    const FileGroupPtr group = open(*vm, QStringLiteral("Catalog.xcstrings"));
    ASSERT_TRUE(group);
    // A catalog entry with variations becomes one row for each variation, its key extended by the
    // variation's name; a plain entry keeps its key.
    EXPECT_THAT(keys(group->valueSets), ElementsAre(u"greeting", u"items.one", u"items.other"));
    const FileValueSetPtr one = row(group, QStringLiteral("items.one"));
    const FileValueSetPtr other = row(group, QStringLiteral("items.other"));

    // The part of the key after the dot belongs to the catalog's structure, so renaming such a row
    // is refused with an error of the file writer and not as an invalid key.
    const auto refused = vm->validateEdit(*one, QStringLiteral("key"), QStringLiteral("items.few"));
    ASSERT_FALSE(refused.has_value());
    ASSERT_TRUE(errorAs<XcodeFileWriteError>(refused.error()));
    EXPECT_EQ(errorAs<XcodeFileWriteError>(refused.error())->kind(), XcodeFileWriteError::Case::modifyKeyNotSupport);
    EXPECT_TRUE(vm->validateEdit(*row(group, QStringLiteral("greeting")), QStringLiteral("key"),
                                 QStringLiteral("welcome"))
                    .has_value());
    EXPECT_TRUE(vm->validateEdit(*one, QStringLiteral("de")).has_value());

    // One comment per catalog entry: its variation rows take it together.
    vm->setValue(QStringLiteral("Number of items"), one, QStringLiteral("comment"));
    EXPECT_EQ(other->comment, QStringLiteral("Number of items"));
}

TEST_F(ViewModelTest, EditsOfTwoCatalogLanguagesGiveOneWriteWithAllRows)
{
    // Long enough for both edits to be made within one delay, so that their saves can be joined.
    auto vm = makeViewModel(200);
    const FileGroupPtr group = open(*vm, QStringLiteral("Catalog.xcstrings"));
    ASSERT_TRUE(group);
    vm->setValue(QStringLiteral("Hi"), row(group, QStringLiteral("greeting")), QStringLiteral("en"));
    vm->setValue(QStringLiteral("%lld Stück"), row(group, QStringLiteral("items.other")), QStringLiteral("de"));
    ASSERT_TRUE(waitForWrites(1));
    // Runs on for longer than the delay of 200 ms, so that a second write would have happened by
    // now.
    runFor(300);
    EXPECT_EQ(writer().count(), 1); // the languages of one catalog share one file
    const std::string text = readFile(path(QStringLiteral("Catalog.xcstrings"))).toStdString();
    EXPECT_THAT(text, HasSubstr("\"value\" : \"Hi\""));
    EXPECT_THAT(text, HasSubstr("\"value\" : \"%lld Stück\""));
    // The text of the row not edited is still there: the one write carried all rows of the catalog
    // and not just the two that changed.
    EXPECT_THAT(text, HasSubstr("\"value\" : \"%lld item\""));
}

// The last rows of a catalog group removed: the file keeps none of their entries.
TEST_F(ViewModelTest, RemovingEveryCatalogRowIsSaved)
{
    auto vm = makeViewModel(10);
    const FileGroupPtr group = open(*vm, QStringLiteral("Catalog.xcstrings"));
    ASSERT_TRUE(group);
    ASSERT_TRUE(vm->removeValueSets(group->valueSets).isApplied());
    ASSERT_TRUE(vm->flushPendingSavesBlocking());
    EXPECT_TRUE(m_ui->shownErrors().isEmpty());
    const std::string text = readFile(path(QStringLiteral("Catalog.xcstrings"))).toStdString();
    EXPECT_THAT(text, ::testing::Not(HasSubstr("\"greeting\"")));
    EXPECT_THAT(text, ::testing::Not(HasSubstr("\"items\"")));
    // The catalog stays a catalog: its entries are gone, but the head that names the source
    // language is kept.
    EXPECT_THAT(text, HasSubstr("\"sourceLanguage\""));
}

// Saving ---------------------------------------------------------------------------------------

TEST_F(ViewModelTest, TenEditsOfOneFileGiveOneWriteOneSecondAfterTheLast)
{
    auto vm = makeViewModel(1000);
    const FileGroupPtr group = open(*vm);
    const FileValueSetPtr apple = row(group, QStringLiteral("apple"));
    qint64 lastEdit = 0;
    for (int i = 1; i <= 10; ++i) {
        vm->setValue(QStringLiteral("Apfel %1").arg(i), apple, QStringLiteral("de"));
        // Taken from the writer's own clock, so that it can be compared with the time the writer
        // records for the write.
        lastEdit = writer().now();
    }
    ASSERT_TRUE(waitForWrites(1));
    const WriteRecord write = writer().records().first();
    EXPECT_EQ(write.path, path(QStringLiteral("de.lproj/Localizable.strings")));
    // The delay starts anew with each edit, so the time counts from the last one. The bound is 10
    // ms below the delay to leave room for rounding of timer and clock.
    EXPECT_GE(write.atMs - lastEdit, 990);
    runFor(300);
    EXPECT_EQ(writer().count(), 1);
    // Only the last of the ten texts is written; the nine before it were replaced while they
    // waited.
    EXPECT_THAT(readFile(write.path).toStdString(), HasSubstr("\"apple\" = \"Apfel 10\";"));
    EXPECT_TRUE(vm->dirtyFilesUUids().isEmpty());
}

TEST_F(ViewModelTest, EditsOfTwoFilesGiveTwoWrites)
{
    auto vm = makeViewModel();
    const FileGroupPtr group = open(*vm);
    vm->setValue(QStringLiteral("Green apple"), row(group, QStringLiteral("apple")), QStringLiteral("en"));
    vm->setValue(QStringLiteral("Grüner Apfel"), row(group, QStringLiteral("apple")), QStringLiteral("de"));
    ASSERT_TRUE(waitForWrites(2));
    // Three times the delay, enough for a surplus write of either file to show in the counts
    // below.
    runFor(150);
    EXPECT_EQ(writer().countFor(path(QStringLiteral("en.lproj/Localizable.strings"))), 1);
    EXPECT_EQ(writer().countFor(path(QStringLiteral("de.lproj/Localizable.strings"))), 1);
    EXPECT_THAT(readFile(path(QStringLiteral("de.lproj/Localizable.strings"))).toStdString(),
                HasSubstr("\"apple\" = \"Grüner Apfel\";"));
    // Only the edited entry changed.
    const QString original = readFile(QStringLiteral(VARNOLT_FIXTURES) + QStringLiteral("/editor/Shop/App/en.lproj/Localizable.strings"));
    // Compares the whole file: spacing, comments and order must be those of the original, with one
    // text exchanged.
    EXPECT_EQ(readFile(path(QStringLiteral("en.lproj/Localizable.strings"))),
              QString(original).replace(QStringLiteral("\"Apple\""), QStringLiteral("\"Green apple\"")));
}

TEST_F(ViewModelTest, AnEditIsWrittenAfterAnotherGroupWasSelected)
{
    auto vm = makeViewModel(200);
    const FileGroupPtr group = open(*vm);
    vm->setValue(QStringLiteral("Korb"), row(group, QStringLiteral("cart_title")), QStringLiteral("de"));
    // The other group is opened well before the 200 ms are over. The save must hold on to its own
    // file and rows and not look at what is selected when it runs.
    open(*vm, QStringLiteral("Errors.strings"));
    ASSERT_TRUE(waitForWrites(1));
    EXPECT_THAT(readFile(path(QStringLiteral("de.lproj/Localizable.strings"))).toStdString(),
                HasSubstr("\"cart_title\" = \"Korb\";"));
    EXPECT_TRUE(vm->dirtyFilesUUids().isEmpty());
}

TEST_F(ViewModelTest, QuittingWritesAPendingEdit)
{
    auto vm = makeViewModel(60000);
    const FileGroupPtr group = open(*vm);
    vm->setValue(QStringLiteral("Kasse"), row(group, QStringLiteral("checkout")), QStringLiteral("de"));
    vm->flushPendingSavesBlocking(); // returns once written
    // Asked directly after the call, without turning the loop, because the application may quit at
    // this point.
    EXPECT_EQ(writer().count(), 1);
    EXPECT_THAT(readFile(path(QStringLiteral("de.lproj/Localizable.strings"))).toStdString(),
                HasSubstr("\"checkout\" = \"Kasse\";"));
    EXPECT_TRUE(runUntil([&] { return !vm->hasPendingSaves(); })); // its outcome comes back
}

// While the first edit of a file waits for its save, the file's lane derives from the bytes read
// what the save needs (the parse, and what a write of the lines as read leaves), writing nothing.
TEST_F(ViewModelTest, TheFirstEditOfAFileIsPreparedForItsSaveWhileTheDelayRuns)
{
    auto vm = makeViewModel(60000);
    const FileGroupPtr group = open(*vm);
    const QString dePath = path(QStringLiteral("de.lproj/Localizable.strings"));
    const QString before = readFile(dePath);
    const FileDocumentSlotPtr slot = group->documents.value(dePath);
    ASSERT_TRUE(slot);
    // True once the document read for the file carries the prepared state. Both pointers are
    // checked first, since the slot may be asked while it has no document or no state of this
    // type.
    auto memo = [&] {
        const LocalFileDocumentPtr document = slot->document();
        const auto *state = document ? document->stateAs<StringsDocumentState>() : nullptr;
        return state && state->memo;
    };
    EXPECT_FALSE(memo());
    vm->setValue(QStringLiteral("Kasse"), row(group, QStringLiteral("checkout")), QStringLiteral("de"));
    ASSERT_TRUE(runUntil(memo));
    // The preparation only works in memory: no write is recorded and the file has its old text.
    EXPECT_EQ(writer().count(), 0);
    EXPECT_EQ(readFile(dePath), before);
    // A second edit after the preparation. The save has to use this text, so what was prepared may
    // depend on the bytes read but not on the first edit.
    vm->setValue(QStringLiteral("Bezahlen"), row(group, QStringLiteral("checkout")), QStringLiteral("de"));
    vm->flushPendingSavesBlocking();
    EXPECT_EQ(writer().count(), 1);
    EXPECT_EQ(readFile(dePath), QString(before).replace(QStringLiteral("\"Zur Kasse\""), QStringLiteral("\"Bezahlen\"")));
}

TEST_F(ViewModelTest, ClosingTheEditorWritesAPendingEdit)
{
    auto vm = makeViewModel(60000);
    const FileGroupPtr group = open(*vm);
    vm->setValue(QStringLiteral("Kasse"), row(group, QStringLiteral("checkout")), QStringLiteral("de"));
    // Starts the pending write without waiting for it, unlike a flush, so the test has to turn the
    // loop until the write is recorded.
    vm->cancelFileWatchers();
    ASSERT_TRUE(waitForWrites(1)) << "still to write: " << vm->hasPendingSaves();
    EXPECT_THAT(readFile(path(QStringLiteral("de.lproj/Localizable.strings"))).toStdString(),
                HasSubstr("\"checkout\" = \"Kasse\";"));
}

TEST_F(ViewModelTest, UnwatchingAFileWritesItsPendingEdit)
{
    auto vm = makeViewModel(60000);
    const FileGroupPtr group = open(*vm);
    const QString uuid = group->file(de)->uuid;
    vm->setValue(QStringLiteral("Kasse"), row(group, QStringLiteral("checkout")), QStringLiteral("de"));
    // The file is named by its uuid in the notification's user info, and the post goes through the
    // view model's own notification centre.
    vm->notificationCenter().post(LocalizeViewModel::fileUnWatchNotification(), {},
                                  {{QStringLiteral("uuid"), uuid}});
    ASSERT_TRUE(waitForWrites(1));
    EXPECT_THAT(readFile(path(QStringLiteral("de.lproj/Localizable.strings"))).toStdString(),
                HasSubstr("\"checkout\" = \"Kasse\";"));
}

TEST_F(ViewModelTest, TheSameFileEditedThroughTwoProjectsKeepsBothEdits)
{
    auto vm = makeViewModel(60000);
    const FileGroupPtr first = open(*vm);
    vm->setValue(QStringLiteral("Korb"), row(first, QStringLiteral("cart_title")), QStringLiteral("de"));
    // The first project's edit is still waiting, with a delay of a minute. Loading the same file
    // through the second project must bring it to disk first, or the new rows would hold the old
    // text.
    vm->appendProject(makeProject(QStringLiteral("Shop again")));
    const FileGroupPtr second = open(*vm);
    ASSERT_NE(first, second);
    vm->setValue(QStringLiteral("Kasse"), row(second, QStringLiteral("checkout")), QStringLiteral("de"));
    vm->flushPendingSavesBlocking();
    // The second group read the file after the first one's edit was written.
    const std::string text = readFile(path(QStringLiteral("de.lproj/Localizable.strings"))).toStdString();
    EXPECT_THAT(text, HasSubstr("\"cart_title\" = \"Korb\";"));
    EXPECT_THAT(text, HasSubstr("\"checkout\" = \"Kasse\";"));
}

TEST_F(ViewModelTest, AFailedWriteKeepsTheFileDirtyAndNamesIt)
{
    auto vm = makeViewModel();
    const FileGroupPtr group = open(*vm);
    const QString dePath = path(QStringLiteral("de.lproj/Localizable.strings"));
    const QString before = readFile(dePath);
    writer().setFailing(dePath, true);
    vm->setValue(QStringLiteral("Kasse"), row(group, QStringLiteral("checkout")), QStringLiteral("de"));
    // The toast marks the end of the failed attempt, so the state checked below is final and not
    // that of a write still running.
    ASSERT_TRUE(runUntil([&] { return !m_ui->shownErrors().isEmpty(); }));
    EXPECT_THAT(vm->dirtyFilesUUids(), ElementsAre(group->file(de)->uuid));
    EXPECT_THAT(m_ui->shownErrors().first()->message().toStdString(), HasSubstr("de.lproj/Localizable.strings"));
    EXPECT_EQ(readFile(dePath), before);

    // The next save of the file carries the failed edit along.
    writer().setFailing(dePath, false);
    // An edit of another cell of the same file. Its save writes the file from the rows, which
    // still hold the text that could not be saved before.
    vm->setValue(QStringLiteral("Korb"), row(group, QStringLiteral("cart_title")), QStringLiteral("de"));
    ASSERT_TRUE(runUntil([&] { return vm->dirtyFilesUUids().isEmpty() && !vm->hasPendingSaves(); }));
    const std::string after = readFile(dePath).toStdString();
    EXPECT_THAT(after, HasSubstr("\"checkout\" = \"Kasse\";"));
    EXPECT_THAT(after, HasSubstr("\"cart_title\" = \"Korb\";"));
}

// A file that cannot be parsed opens with none of its entries and one toast naming the file,
// its line and its column; the place reaches the toast as values, and the file is never written.
TEST_F(ViewModelTest, AnUnreadableFileIsReportedWithItsLineAndColumn)
{
    const QString dePath = path(QStringLiteral("de.lproj/Localizable.strings"));
    // The first line is complete; the second has no value. Its key with quotes takes columns 1 to
    // 12 and the equals sign column 14, so the parser stops at the semicolon in column 16.
    const QByteArray broken = "\"checkout\" = \"Kasse\";\n\"cart_title\" = ;\n";
    ASSERT_TRUE(fs::writeBytes(broken, dePath).has_value());
    auto vm = makeViewModel();
    const FileGroupPtr group = open(*vm);
    ASSERT_EQ(m_ui->shownErrors().size(), 1);
    const auto *error = errorAs<FileReadError>(m_ui->shownErrors().first());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->path(), dePath);
    EXPECT_EQ(error->where().line, 2);
    EXPECT_EQ(error->where().column, 16);
    EXPECT_THAT(error->message().toStdString(), HasSubstr("de.lproj/Localizable.strings: line 2, column 16: "));
    // The row exists through the English file, but its German cell is empty of any value although
    // that line was well formed: none of the broken file's entries are used.
    EXPECT_EQ(cell(row(group, QStringLiteral("checkout")), de), QStringLiteral("<none>"));

    // The file opens read-only: an edit of its cells is refused, saying why.
    const EditResult edit = vm->setValue(QStringLiteral("Korb"), row(group, QStringLiteral("checkout")), QStringLiteral("de"));
    ASSERT_TRUE(edit.isRefused());
    EXPECT_THAT(edit.refusal->message().toStdString(), HasSubstr("line 2, column 16"));
    // True because nothing waits to be written: the refused edit marked no file, and the bytes on
    // disk stay as they are.
    EXPECT_TRUE(vm->flushPendingSavesBlocking());
    EXPECT_EQ(readFile(dePath).toUtf8(), broken);
}

TEST_F(ViewModelTest, AWriteThatFailsAtQuitIsReportedBeforeTheFlushReturns)
{
    auto vm = makeViewModel(60000);
    const FileGroupPtr group = open(*vm);
    const QString dePath = path(QStringLiteral("de.lproj/Localizable.strings"));
    writer().setFailing(dePath, true);
    vm->setValue(QStringLiteral("Kasse"), row(group, QStringLiteral("checkout")), QStringLiteral("de"));

    // No event loop runs after this: the failure must be known already.
    EXPECT_FALSE(vm->flushPendingSavesBlocking());
    // The error has been shown by the time the flush returns, so a caller can still stop the quit
    // on the answer false.
    EXPECT_EQ(m_ui->shownErrors().size(), 1);
    EXPECT_THAT(vm->dirtyFilesUUids(), ElementsAre(group->file(de)->uuid));

    writer().setFailing(dePath, false);
    // No new edit is needed: the file stayed dirty, so a second flush tries the same text again.
    EXPECT_TRUE(vm->flushPendingSavesBlocking());
    EXPECT_THAT(readFile(dePath).toStdString(), HasSubstr("\"checkout\" = \"Kasse\";"));
}

TEST_F(ViewModelTest, AReloadDuringAPendingSaveLosesNothing)
{
    auto vm = makeViewModel(60000);
    const FileGroupPtr group = open(*vm);
    vm->setValue(QStringLiteral("Kasse"), row(group, QStringLiteral("checkout")), QStringLiteral("de"));
    bool reloaded = false;
    // The second argument asks for a read from disk although the group is loaded. The edit is at
    // that moment only in the rows that this load replaces.
    vm->loadValueSets(group, true, [&] { reloaded = true; });
    ASSERT_TRUE(runUntil([&] { return reloaded && !vm->isLoadingValueSets.value(); }));
    // The row is looked up again because the reload made new row objects.
    EXPECT_EQ(cell(row(group, QStringLiteral("checkout")), de), QStringLiteral("Kasse"));
    EXPECT_THAT(readFile(path(QStringLiteral("de.lproj/Localizable.strings"))).toStdString(),
                HasSubstr("\"checkout\" = \"Kasse\";"));
    EXPECT_TRUE(vm->dirtyFilesUUids().isEmpty());
}

// An edit made while a reload reads the files is neither dropped by the rows read nor undone on
// disk by them, whether its save falls before or after the read ends.
TEST_F(ViewModelTest, AnEditDuringAReloadIsKept)
{
    // With 60000 the edit is still unsaved when the read ends, and the rows read must not replace
    // it. With 20 it is already on disk, but the lines held at the gate are older than the file
    // and must not bring the old text back.
    for (const int saveDelayMs : {60000, 20}) {
        SCOPED_TRACE(saveDelayMs);
        const QString dePath = path(QStringLiteral("de.lproj/Localizable.strings"));
        auto gate = std::make_shared<ReadGate>();
        auto io = std::make_shared<ReaderWrappingIO>(m_fileIO, [gate](std::shared_ptr<LocalFileReader> inner) {
            return std::make_shared<GatedReader>(std::move(inner), gate);
        });
        auto vm = makeViewModel(saveDelayMs, io);
        const FileGroupPtr group = open(*vm);
        // The recording writer serves both rounds, so the wait below counts from here and not from
        // zero.
        const int writesBefore = writer().count();
        // Closed only now, because the first load inside open() has to run through.
        gate->close();
        bool reloaded = false;
        vm->loadValueSets(group, true, [&] { reloaded = true; });
        ASSERT_TRUE(runUntil([&] { return gate->held() > 0; }));
        // A text of its own for each round. The second round reads the file as the first left it,
        // and setting the same text again would count as no change and save nothing.
        const QString text = QStringLiteral("Kasse %1").arg(saveDelayMs);
        vm->setValue(text, row(group, QStringLiteral("checkout")), QStringLiteral("de"));
        if (saveDelayMs < 1000) {
            ASSERT_TRUE(waitForWrites(writesBefore + 1));
        }
        gate->open();
        ASSERT_TRUE(runUntil([&] { return reloaded && !vm->isLoadingValueSets.value(); }));
        EXPECT_EQ(cell(row(group, QStringLiteral("checkout")), de), text);
        vm->flushPendingSavesBlocking();
        EXPECT_THAT(readFile(dePath).toStdString(), HasSubstr("\"checkout\" = \"" + text.toStdString() + "\";"));
    }
}

// Rows added while the group's first load still reads would be saved as the whole file: they are
// refused, and nothing is written.
TEST_F(ViewModelTest, RowsAreNotAddedToAGroupWhoseRowsAreNotLoaded)
{
    const QString dePath = path(QStringLiteral("de.lproj/Localizable.strings"));
    const QString deBefore = readFile(dePath);
    auto gate = std::make_shared<ReadGate>();
    auto io = std::make_shared<ReaderWrappingIO>(m_fileIO, [gate](std::shared_ptr<LocalFileReader> inner) {
        return std::make_shared<GatedReader>(std::move(inner), gate);
    });
    auto vm = makeViewModel(20, io);
    // The steps of open() are done by hand because open() waits for the rows, and here the load
    // must still be running.
    vm->appendProject(makeProject());
    const FileGroupPtr group = groupNamed(*vm->selectProj.value(), QStringLiteral("Localizable.strings"));
    ASSERT_TRUE(group);
    gate->close();
    vm->setSelectGroup(group);
    ASSERT_TRUE(runUntil([&] { return gate->held() > 0; }));
    auto added = std::make_shared<FileValueSet>(QStringLiteral("new_key"));
    added->setValue(QStringLiteral("Neu"), de);
    // The group has no rows yet. Saved now, the file would be written from a group that holds
    // nothing but this one.
    const EditResult result = vm->addValueSets({added});
    EXPECT_TRUE(result.isRefused());
    ASSERT_TRUE(result.refusal);
    EXPECT_THAT(result.refusal->message().toStdString(), HasSubstr("Localizable.strings"));
    EXPECT_TRUE(vm->dirtyFilesUUids().isEmpty());
    gate->open();
    ASSERT_TRUE(runUntil([&] { return group->status == LocalizableStatus::ready && !vm->isLoadingValueSets.value(); }));
    // A refusal is final: the row is not kept back and added when the load ends.
    EXPECT_FALSE(row(group, QStringLiteral("new_key")));
    vm->flushPendingSavesBlocking();
    EXPECT_EQ(readFile(dePath), deBefore);
}

// The view model goes while its load reads: the load holds what it reads with and calls nothing
// of the view model (nor its queue or notification centre) when the reads end.
TEST_F(ViewModelTest, AViewModelDestroyedDuringALoadIsNotCalledBack)
{
    auto gate = std::make_shared<ReadGate>();
    // Weak references, so that the list does not itself keep a reader alive. Once they have
    // expired, the load has let go of everything it was reading with.
    auto readers = std::make_shared<std::vector<std::weak_ptr<LocalFileReader>>>();
    auto io = std::make_shared<ReaderWrappingIO>(m_fileIO, [gate, readers](std::shared_ptr<LocalFileReader> inner) {
        auto made = std::make_shared<GatedReader>(std::move(inner), gate);
        readers->push_back(made);
        return made;
    });
    // Repeated because the end of the view model and the end of the load race with each other, and
    // one run might meet only one order.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        readers->clear();
        auto vm = makeViewModel(20, io);
        vm->appendProject(makeProject());
        const FileGroupPtr group = groupNamed(*vm->selectProj.value(), QStringLiteral("Localizable.strings"));
        ASSERT_TRUE(group);
        gate->close();
        vm->setSelectGroup(group);
        ASSERT_TRUE(runUntil([&] { return gate->held() > 0; }));
        // The gate opens only after this line, so a destructor that waited for the parked read
        // would hang here.
        vm.reset();
        gate->open();
        // Everything the load held is released once its work has ended.
        ASSERT_TRUE(runUntil(
            [&] {
                return std::all_of(readers->begin(), readers->end(), [](const auto &r) { return r.expired(); });
            },
            20000));
        // Gives a callback that was posted all the same a chance to run; the status below would
        // then no longer be unloaded.
        runFor(5);
        EXPECT_EQ(group->status, LocalizableStatus::unloaded);
    }
}

} // namespace

namespace {

// A database that refuses every change, as a full disk or a read-only file would.
class RefusingProjectStore final : public ProjectStore {
public:
    // An empty list lets a view model start normally with no projects, so that only the changes
    // fail.
    QList<LocalizeProjectPtr> fetchAllWithPaths() override { return {}; }
    std::expected<void, Error> saveWithPaths(const LocalizeProject &) override { return refuse(); }
    std::expected<void, Error> saveReplacingPaths(const LocalizeProject &) override { return refuse(); }
    std::expected<void, Error> deleteProject(const LocalizeProject &) override { return refuse(); }

private:
    // All three changes fail with the same error, whose message the test compares with what the
    // user is shown.
    static std::expected<void, Error> refuse()
    {
        return std::unexpected(makeError<SystemError>(QStringLiteral("disk I/O error")));
    }
};

} // namespace

TEST_F(ViewModelTest, ProjectsTheDatabaseRefusesAreReportedToTheUser)
{
    // Put together by hand because makeViewModel() always uses the working store. The delay is
    // left at its default, since no row is edited here.
    LocalizeViewModel::Dependencies deps;
    deps.projectStore = std::make_shared<RefusingProjectStore>();
    deps.settings = m_settings;
    deps.fileIO = m_fileIO;
    deps.ui = m_ui;
    deps.analytics = m_analytics;
    LocalizeViewModel vm(std::move(deps));

    const LocalizeProjectPtr project = makeProject();
    vm.appendProject(project);
    // The failure to store a new project is reported before the call returns. Those of the update
    // and the removal below come through the event loop, so they are waited for.
    ASSERT_EQ(m_ui->shownErrors().size(), 1);
    EXPECT_EQ(m_ui->shownErrors().first()->message(), QStringLiteral("disk I/O error"));

    vm.updateProject(project);
    ASSERT_TRUE(runUntil([&] { return m_ui->shownErrors().size() == 2; }));
    vm.removeProject(project);
    ASSERT_TRUE(runUntil([&] { return m_ui->shownErrors().size() == 3; }));
}

namespace {

// A table model stand-in: records what the view model announces, as a model on it would.
struct TableStandIn {
    explicit TableStandIn(LocalizeViewModel &vm)
    {
        QObject::connect(&vm, &LocalizeViewModel::rowsReplaced, [this](const QUuid &) { ++replaced; });
        QObject::connect(&vm, &LocalizeViewModel::rowsInserted,
                         [this](const QUuid &, const QList<int> &positions) { inserted.append(positions); });
        QObject::connect(&vm, &LocalizeViewModel::rowsRemoved,
                         [this](const QUuid &, const QList<int> &positions) { removed.append(positions); });
        QObject::connect(&vm, &LocalizeViewModel::cellChanged,
                         [this](const QUuid &, const QUuid &row, const Language &language) {
                             cells.append({row, language.code()});
                         });
        QObject::connect(&vm, &LocalizeViewModel::rowChanged, [this](const QUuid &, const QUuid &row) { rows.append(row); });
    }
    // The sum over all kinds of events. If it is the same before and after a call, the call
    // announced nothing, of whatever kind.
    int events() const { return replaced + int(inserted.size() + removed.size() + cells.size() + rows.size()); }

    int replaced = 0;
    // One list of positions for each signal, so a test can tell one insertion of two rows from two
    // insertions of one.
    QList<QList<int>> inserted;
    QList<QList<int>> removed;
    QList<std::pair<QUuid, QString>> cells;
    QList<QUuid> rows;
};

} // namespace

// One "cell changed" per applied edit, none for an edit that changes nothing or is refused;
// rows replaced by a load and a reload, inserted and removed by adding and deleting rows.
TEST_F(ViewModelTest, ATableModelFollowsEveryEditThroughChangeEvents)
{
    auto vm = makeViewModel(60000);
    // Connected before the group is opened, so the first load is counted as the one replacement
    // expected below.
    TableStandIn table(*vm);
    const FileGroupPtr group = open(*vm);
    EXPECT_EQ(table.replaced, 1);
    const FileValueSetPtr checkout = row(group, QStringLiteral("checkout"));

    const EditResult applied = vm->setValue(QStringLiteral("Kasse"), checkout, QStringLiteral("de"));
    EXPECT_TRUE(applied.isApplied());
    ASSERT_EQ(table.cells.size(), 1);
    EXPECT_EQ(table.cells[0], std::make_pair(checkout->uuid, QStringLiteral("de")));

    const int before = table.events();
    EXPECT_EQ(vm->setValue(QStringLiteral("Kasse"), checkout, QStringLiteral("de")).outcome, EditResult::Outcome::unchanged);
    // Refused because of the space. The result carries the error and the key as it stands, so a
    // view can put the old text back.
    const EditResult refused = vm->setValue(QStringLiteral("two words"), checkout, QStringLiteral("key"));
    EXPECT_TRUE(refused.isRefused());
    ASSERT_NE(errorAs<KeyRenameError>(refused.refusal), nullptr);
    EXPECT_EQ(refused.previousText(), QStringLiteral("checkout"));
    EXPECT_EQ(table.events(), before);

    // A rename is a change of the row; a column fill one cell event per cell it filled.
    EXPECT_TRUE(vm->setValue(QStringLiteral("checkout_title"), checkout, QStringLiteral("key")).isApplied());
    EXPECT_THAT(table.rows, ElementsAre(checkout->uuid));
    table.cells.clear();
    // A copy, since the list has to stay as it is while the column is filled.
    const QList<FileValueSetPtr> column = group->valueSets;
    const EditResult filled = vm->setColumnValues(column, QStringLiteral("de"), QStringList(column.size(), QStringLiteral("X")));
    // The answer has one text for each cell filled, and each of them must have been announced
    // once; cells that already had a text appear in neither.
    EXPECT_EQ(table.cells.size(), filled.previous.size());
    EXPECT_EQ(vm->clearValues(checkout, {QStringLiteral("de")}).outcome, EditResult::Outcome::applied);

    auto added = std::make_shared<FileValueSet>(QStringLiteral("zzz_last"));
    added->setValue(QStringLiteral("Neu"), de);
    EXPECT_TRUE(vm->addValueSets({added}).isApplied());
    // An added row may be announced as an insertion or as a replacement of all rows; exactly one
    // of the two is accepted. The other 1 in the sum is the first load.
    ASSERT_EQ(table.inserted.size() + table.replaced, 2);
    if (!table.inserted.isEmpty()) {
        EXPECT_EQ(group->valueSets.value(table.inserted[0].value(0)), added);
    }
    // Taken before the removal, since the signal names the position the row had until then.
    const int index = int(group->valueSets.indexOf(added));
    EXPECT_TRUE(vm->removeValueSets({added}).isApplied());
    EXPECT_THAT(table.removed, ElementsAre(QList<int>{index}));
    // The row is no longer in the group, so a second removal changes nothing and is not an error.
    EXPECT_EQ(vm->removeValueSets({added}).outcome, EditResult::Outcome::unchanged);

    // The adding above may have raised the count, so the reload is measured against its present
    // value.
    const int replacedBefore = table.replaced;
    bool reloaded = false;
    vm->loadValueSets(group, true, [&] { reloaded = true; });
    ASSERT_TRUE(runUntil([&] { return reloaded && !vm->isLoadingValueSets.value(); }));
    EXPECT_EQ(table.replaced, replacedBefore + 1);
    vm->flushPendingSavesBlocking();
}

// Each loaded group holds the documents of its own files: the same files opened through two
// projects are two documents, and a write through the one read before the other's write does
// not undo that write (a change made outside, as far as its rows know).
TEST_F(ViewModelTest, GroupsHoldTheirOwnDocumentsAndAnOlderOneKeepsOutsideChanges)
{
    auto vm = makeViewModel(60000);
    const FileGroupPtr first = open(*vm);
    vm->appendProject(makeProject(QStringLiteral("Shop again")));
    const FileGroupPtr second = open(*vm);
    ASSERT_NE(first, second);
    const QString dePath = path(QStringLiteral("de.lproj/Localizable.strings"));
    // Held until the end of the writes below, so that the pointers can be compared: an object
    // still alive cannot share its address with a new one.
    const LocalFileDocumentPtr firstDocument = first->documentSlot(dePath)->document();
    const LocalFileDocumentPtr secondDocument = second->documentSlot(dePath)->document();
    ASSERT_NE(firstDocument, nullptr);
    ASSERT_NE(secondDocument, nullptr);
    EXPECT_NE(firstDocument, secondDocument);

    // The second project writes; the first one's document is now older than the file.
    vm->setValue(QStringLiteral("Kasse"), row(second, QStringLiteral("checkout")), QStringLiteral("de"));
    ASSERT_TRUE(vm->flushPendingSavesBlocking());
    EXPECT_EQ(first->documentSlot(dePath)->document(), firstDocument);
    // A write puts a new document into the slot of the group that wrote. The slot of the other
    // group is left alone, which makes its document the older one.
    EXPECT_NE(second->documentSlot(dePath)->document(), secondDocument);

    vm->setSelectGroup(first);
    ASSERT_TRUE(runUntil([&] { return !vm->isLoadingValueSets.value(); }));
    // This group's rows were read when checkout still said "Zur Kasse". The save may write only
    // what was changed here, cart_title, and has to take the other line from the file as it now
    // is.
    vm->setValue(QStringLiteral("Korb"), row(first, QStringLiteral("cart_title")), QStringLiteral("de"));
    ASSERT_TRUE(vm->flushPendingSavesBlocking());
    const std::string text = readFile(dePath).toStdString();
    EXPECT_THAT(text, HasSubstr("\"cart_title\" = \"Korb\";"));
    EXPECT_THAT(text, HasSubstr("\"checkout\" = \"Kasse\";"));
}

namespace {

// A reader whose project scan fails.
class FailingScanReader final : public LocalFileReader {
public:
    Result<QList<FileGroupPtr>> fileGroups(const LocalizeProject &) override
    {
        // Counted before failing, so the test can tell one failed scan from several.
        ++scans;
        return std::unexpected(makeError<SystemError>(QStringLiteral("cannot read project")));
    }
    LocalFileRead read(const File &, const LocalFileDocumentPtr &) override { return {}; }
    int scans = 0;
};

class FailingScanIO final : public FileIOFactory {
public:
    // The same reader is handed out each time, so its count covers every scan, whichever request
    // led to it.
    std::shared_ptr<LocalFileReader> makeFileReader(LocalizeProjectType) override { return reader; }
    std::shared_ptr<LocalFileWriter> makeFileWriter(LocalizeProjectType) override { return nullptr; }
    std::shared_ptr<FailingScanReader> reader = std::make_shared<FailingScanReader>();
};

} // namespace

namespace {

// Hands over the lines `read` gives but announces a single one, as a reader that cannot count
// its lines ahead might.
class UndercountingReader final : public LocalFileReader {
public:
    explicit UndercountingReader(std::shared_ptr<LocalFileReader> inner) : m_inner(std::move(inner)) {}

    Result<QList<FileGroupPtr>> fileGroups(const LocalizeProject &project) override
    {
        return m_inner->fileGroups(project);
    }
    LocalFileRead read(const File &file, const LocalFileDocumentPtr &samePath) override
    {
        return m_inner->read(file, samePath);
    }
    // Reads everything first and then feeds the sink line by line, so what the sink is told at the
    // start and what it gets can be made to differ.
    LocalFileDocumentPtr readInto(const File &file, const LocalFileDocumentPtr &samePath, LineSink &sink) override
    {
        LocalFileRead made = read(file, samePath);
        // An empty file announces 0 and any other 1: a file of five lines announces one and then
        // delivers five. A sink that reserved room by this number has to grow.
        sink.begin(std::min<qsizetype>(1, made.lines.size()));
        // Taken by reference and not const because each line is moved into the sink; the list is
        // not used again.
        for (FileLineValueHolder &line : made.lines)
            sink.take(std::move(line));
        return made.document;
    }

private:
    std::shared_ptr<LocalFileReader> m_inner;
};

} // namespace

// A reader that hands over more lines than it announced gives the rows it would otherwise.
TEST_F(ViewModelTest, RowsDoNotDependOnTheLineCountAReaderAnnounces)
{
    // The rows of an ordinary load serve as the expected ones, so the test does not depend on the
    // texts in the fixture.
    auto counted = makeViewModel();
    const FileGroupPtr expected = open(*counted);
    ASSERT_TRUE(expected);
    auto io = std::make_shared<ReaderWrappingIO>(std::make_shared<FormatsFileIOFactory>(),
                                                 [](std::shared_ptr<LocalFileReader> inner) {
                                                     return std::make_shared<UndercountingReader>(std::move(inner));
                                                 });
    auto vm = makeViewModel(50, io);
    // The second view model finds the project the first one stored, so open() picks the group from
    // it and adds no other.
    const FileGroupPtr group = open(*vm);
    ASSERT_TRUE(group);
    ASSERT_EQ(group->valueSets.size(), expected->valueSets.size());
    // Compared by position, so a difference in the order of the rows or of their languages fails
    // as well.
    for (qsizetype r = 0; r < expected->valueSets.size(); ++r) {
        const FileValueSet &want = *expected->valueSets[r];
        const FileValueSet &got = *group->valueSets[r];
        EXPECT_EQ(got.key, want.key);
        EXPECT_EQ(got.comment, want.comment);
        ASSERT_EQ(got.values.size(), want.values.size()) << want.key.toStdString();
        for (qsizetype v = 0; v < want.values.size(); ++v) {
            EXPECT_EQ(got.values[v]->language, want.values[v]->language);
            EXPECT_EQ(got.values[v]->value, want.values[v]->value);
            EXPECT_EQ(got.values[v]->originalIndex, want.values[v]->originalIndex);
        }
    }
}

// The editor asks the project's reader for its groups once and reports a failed scan once.
TEST_F(ViewModelTest, AFailedScanIsReportedOnceAndLeavesNoGroups)
{
    auto io = std::make_shared<FailingScanIO>();
    auto vm = makeViewModel(50, io);
    const LocalizeProjectPtr project = makeProject();
    vm->appendProject(project);
    // Asks for the groups twice more after the append, once through the view model and once
    // through the project. Neither may start another scan, which the count below confirms.
    EXPECT_TRUE(vm->fileGroups(project).isEmpty());
    EXPECT_TRUE(project->fileGroups().isEmpty());
    EXPECT_EQ(io->reader->scans, 1);
    ASSERT_EQ(m_ui->shownErrors().size(), 1);
    EXPECT_EQ(m_ui->shownErrors().first()->message(), QStringLiteral("cannot read project"));
}

// Languages of a project ----------------------------------------------------------------------

namespace {

// Runs a language operation and waits for its completion; the "Notification.FileWatch" uuids
// posted meanwhile are recorded.
struct LanguageRun {
    // Empty until the operation reports back; then it holds success or the error. The two levels
    // tell an operation still running from one that failed.
    std::optional<std::expected<void, Error>> result;
    QStringList posted;
};

LanguageRun runLanguage(LocalizeViewModel &vm, bool add, Language language)
{
    LanguageRun run;
    // Registered before the operation starts, so that no post is missed, and appending in the
    // order of arrival, which the tests compare.
    auto observer = vm.notificationCenter().addObserver(
        LocalizeViewModel::fileWatchNotification(),
        [&run](const Notification &n) { run.posted.append(n.userInfo.value(QStringLiteral("uuid")).toString()); });
    auto done = [&run](const std::expected<void, Error> &result) { run.result = result; };
    if (add)
        vm.addLanguage(language, done);
    else
        vm.removeLanguage(language, done);
    EXPECT_TRUE(runUntil([&] { return run.result.has_value(); }));
    return run;
}

// Gives nullopt for a success as well as for an error of another type, so a test for success has
// to look at the result itself.
std::optional<XcodeFileWriteError::Case> writeCase(const std::expected<void, Error> &result)
{
    if (result)
        return std::nullopt;
    const auto *error = dynamic_cast<const XcodeFileWriteError *>(result.error().get());
    return error ? std::optional(error->kind()) : std::nullopt;
}

} // namespace

TEST_F(ViewModelTest, LanguagesNeedAProjectAndXcodeProjectsAPath)
{
    // No project has been added and the store is empty, so the first request fails for want of a
    // project before any path matters.
    auto vm = makeViewModel();
    const auto none = runLanguage(*vm, true, Language::french());
    EXPECT_EQ(writeCase(*none.result), XcodeFileWriteError::Case::noProj);
    EXPECT_TRUE(none.posted.isEmpty());

    // A JSON project's writer works from its files: no path is no reason to refuse.
    vm->appendProject(std::make_shared<LocalizeProject>(QStringLiteral("J"), QStringLiteral("Json"),
                                                        LocalizeProjectType::json, std::nullopt, std::nullopt,
                                                        QList<LocalizePath>{}, std::nullopt));
    const auto json = runLanguage(*vm, true, Language::french());
    // Only these two reasons are ruled out. Whether the operation then succeeds is left open,
    // since this project has no files.
    EXPECT_NE(writeCase(*json.result), XcodeFileWriteError::Case::noProjPath);
    EXPECT_NE(writeCase(*json.result), XcodeFileWriteError::Case::noProj);

    // Appending selects the project, so the next request goes to this one. It differs from the
    // JSON project in its type but lacks a path in the same way.
    vm->appendProject(std::make_shared<LocalizeProject>(QStringLiteral("X"), QStringLiteral("Xcode"),
                                                        LocalizeProjectType::ios, std::nullopt, std::nullopt,
                                                        QList<LocalizePath>{}, std::nullopt));
    const auto xcode = runLanguage(*vm, true, Language::french());
    EXPECT_EQ(writeCase(*xcode.result), XcodeFileWriteError::Case::noProjPath);
    EXPECT_TRUE(xcode.posted.isEmpty());
}

TEST_F(ViewModelTest, AddedAndRemovedFilesArePostedOnceInOrder)
{
    auto vm = makeViewModel();
    open(*vm);
    const auto added = runLanguage(*vm, true, Language::french());
    ASSERT_TRUE(added.result->has_value()) << added.result->error()->message().toStdString();
    // The uuids are collected now because the removal below has to post the same ones, when the
    // files are no longer in the groups.
    QStringList frenchFiles;
    for (const FileGroupPtr &group : vm->selectProj.value()->fileGroups()) {
        if (const FilePtr file = group->file(Language::french()))
            frenchFiles.append(file->uuid);
    }
    EXPECT_EQ(frenchFiles.size(), 3);
    // The writer's files first, in its order; then the open group, read again as its files
    // changed, announces its files as every read does.
    auto groupFiles = [&] {
        // Read anew at each call, because the open group's files change: with French after the
        // addition, without it after the removal.
        QStringList uuids;
        for (const FilePtr &file : vm->selectGroup()->files)
            uuids.append(file->uuid);
        return uuids;
    };
    EXPECT_EQ(added.posted, frenchFiles + groupFiles());
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("fr.lproj/Localizable.strings"))));

    const auto removed = runLanguage(*vm, false, Language::french());
    ASSERT_TRUE(removed.result->has_value()) << removed.result->error()->message().toStdString();
    EXPECT_EQ(removed.posted, frenchFiles + groupFiles());
    // The whole language folder is gone and not just the files in it.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("fr.lproj"))));
    for (const FileGroupPtr &group : vm->selectProj.value()->fileGroups())
        EXPECT_FALSE(group->file(Language::french())) << group->name.toStdString();
}

TEST_F(ViewModelTest, APendingEditIsSavedBeforeItsFileIsRemoved)
{
    auto vm = makeViewModel(60000);
    const FileGroupPtr group = open(*vm);
    vm->setValue(QStringLiteral("Kasse"), row(group, QStringLiteral("checkout")), QStringLiteral("de"));
    const auto removed = runLanguage(*vm, false, de);
    ASSERT_TRUE(removed.result->has_value()) << removed.result->error()->message().toStdString();
    // One write although the delay is a minute: the removal saves the pending edit first and then
    // deletes the file.
    EXPECT_EQ(writer().countFor(path(QStringLiteral("de.lproj/Localizable.strings"))), 1);
    EXPECT_TRUE(vm->dirtyFilesUUids().isEmpty());
    // Time for a save that comes too late; it would create the file again.
    runFor(200);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("de.lproj/Localizable.strings"))));
}

TEST_F(ViewModelTest, AFailedLanguageChangePostsNothing)
{
    auto vm = makeViewModel();
    open(*vm);
    // Broken only after the group was opened, so the loading goes well and the error comes up in
    // the removal itself.
    ASSERT_TRUE(fs::writeBytes("{ broken", m_root + QStringLiteral("/App/Catalog.xcstrings")).has_value());
    const auto removed = runLanguage(*vm, false, de);
    EXPECT_EQ(writeCase(*removed.result), XcodeFileWriteError::Case::readXcStrings);
    EXPECT_TRUE(removed.posted.isEmpty());
    // The catalog that cannot be read stops the operation before any other file is touched: the
    // German strings file is still there.
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("de.lproj/Localizable.strings"))));
}
