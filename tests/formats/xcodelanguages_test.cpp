/*
 * Checks what adding and removing a language does to an Xcode project, both on disk and in the
 * scanned groups. Each test copies a project into a temporary folder, lets XcodeFileReader turn it
 * into file groups, and hands those groups with the project path to XcodeFileWriter. The groups
 * are shared state: an add puts its new Files into them, and a following remove works from the
 * same list unless the test rescans first. Results are judged from outside the writer, by
 * comparing file bytes, diffing against the source tree or reopening the project from disk.
 */
#include "core/localizeproject.h"
#include "formats/xcode/xcodefilereader.h"
#include "formats/xcode/xcodefilewriteerror.h"
#include "formats/xcode/xcodefilewriter.h"
#include "platform/fs/files.h"
#include "platform/xcodeproj/xcodeproj.h"
#include "support/corpus.h"
#include "support/tempdir.h"
#include "support/testfiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

using namespace varnolt;

namespace {

// A copy of the Tiny fixture (variant groups, a storyboard with Base, a catalog, a synchronized
// folder), scanned as the editor scans it.
struct TinyCopy {
    // Deletes the copied tree when the struct goes out of scope. It also makes the struct
    // non-copyable, which is why helpers and lambdas take a TinyCopy by reference.
    QTemporaryDir dir;
    QString root;
    QString project;
    // Holds pointers, so a change made through group() or a loop over this list reaches the same
    // objects the writer is given.
    QList<FileGroupPtr> groups;

    TinyCopy()
    {
        root = test::copyFixture(QStringLiteral("xcode/Tiny"), dir.path());
        project = root + QStringLiteral("/Tiny.xcodeproj");
        rescan();
    }
    // Replaces the groups with what is on disk now, dropping in-memory edits. A failed scan is
    // recorded as a test failure and leaves an empty list, so the missing value is never
    // dereferenced.
    void rescan()
    {
        XcodeFileReader reader;
        auto scanned = reader.fileGroups(LocalizeProject(QStringLiteral("ID"), QStringLiteral("Tiny"),
                                                         LocalizeProjectType::ios, project, root, {}, std::nullopt));
        EXPECT_TRUE(scanned.has_value());
        groups = scanned ? *scanned : QList<FileGroupPtr>{};
    }
    // Gives the first group with exactly this name, or null when there is none. The lambdas that
    // spoil a group dereference the result directly, so the name they pass must exist in the
    // fixture.
    FileGroupPtr group(const QString &name) const
    {
        for (const auto &group : groups) {
            if (group->name == name)
                return group;
        }
        return nullptr;
    }
    QString path(const QString &relative) const { return root + u'/' + relative; }
    // Raw bytes of the project file, for checking that a refused call did not rewrite it. A file
    // that cannot be opened gives an empty array.
    QByteArray pbxproj() const
    {
        QFile file(project + QStringLiteral("/project.pbxproj"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Snapshot of the copy, keyed by path relative to root, such as
    // App/Resources/Catalog.xcstrings. Comparing two snapshots reveals changed bytes as well as
    // files that appeared or went away.
    QMap<QString, QByteArray> tree() const { return test::fileTree(root); }
};

// Dereferences the lookup without checking, so pass only codes that Language::fromCode knows.
Language lang(const char *code)
{
    return *Language::fromCode(QString::fromLatin1(code));
}

// Gives nullopt when the error is of another type, so comparing the result with an expected case
// fails the test instead of crashing it.
std::optional<XcodeFileWriteError::Case> caseOf(const Error &error)
{
    if (const auto *written = dynamic_cast<const XcodeFileWriteError *>(error.get()))
        return written->kind();
    return std::nullopt;
}

// Joins path and code, as in App/is.lproj/Main.strings:is. The code is needed because a catalog is
// one file for several languages, and its path alone would not tell which one a File stands for.
QStringList relativePaths(const TinyCopy &tiny, const QList<FilePtr> &files)
{
    QStringList paths;
    for (const auto &file : files)
        paths.append(QDir(tiny.root).relativeFilePath(file->path) + u':' + file->language.code());
    return paths;
}

} // namespace

// Adding a language makes each resource's file beside its siblings (a storyboard's next to
// Base.lproj, named .strings), references it by code, puts the File first, and registers the
// region; catalogs gain a File only.
TEST(XcodeLanguages, AddMakesFilesReferencesAndRegion)
{
    TinyCopy tiny;
    const QByteArray catalogBefore = tiny.tree().value(QStringLiteral("App/Resources/Catalog.xcstrings"));
    XcodeFileWriter writer;
    auto added = writer.addLanguage(lang("is"), tiny.groups, tiny.project, nullptr);
    ASSERT_TRUE(added.has_value()) << added.error()->message().toStdString();
    const QStringList paths = relativePaths(tiny, *added);
    EXPECT_TRUE(paths.contains(QStringLiteral("App/is.lproj/Localizable.strings:is"))) << paths.join(u' ').toStdString();
    EXPECT_TRUE(paths.contains(QStringLiteral("App/is.lproj/Main.strings:is")));
    EXPECT_TRUE(paths.contains(QStringLiteral("Synced/is.lproj/InfoPlist.strings:is")));
    EXPECT_TRUE(paths.contains(QStringLiteral("App/Resources/Catalog.xcstrings:is")));
    EXPECT_EQ(QFile(tiny.path(QStringLiteral("App/is.lproj/Main.strings"))).size(), 0);
    EXPECT_EQ(tiny.tree().value(QStringLiteral("App/Resources/Catalog.xcstrings")), catalogBefore);
    for (const auto &file : *added) {
        // Compares pointers, not paths: the returned File must be the very object at the front of
        // some group. The isEmpty check is needed because first() must not be called on an empty
        // list.
        bool first = false;
        for (const auto &group : tiny.groups)
            first = first || (!group->files.isEmpty() && group->files.first().get() == file.get());
        EXPECT_TRUE(first) << file->path.toStdString();
    }

    // Opened afresh from disk, so the checks below see what was written and not what the writer
    // holds in memory.
    auto project = xcodeproj::XcodeProject::open(tiny.project);
    ASSERT_TRUE(project.has_value());
    EXPECT_TRUE(project->rootObject().knownRegions().contains(QStringLiteral("is")));
    int named = 0;
    // Each match adds 1, and a reference without a name compares unequal. InfoPlist.strings in the
    // synchronized folder and the catalog also gain a File, yet neither adds to the count.
    for (const auto &reference : project->fileReferences())
        named += reference.name() == std::optional(QStringLiteral("is"));
    EXPECT_EQ(named, 3); // Localizable.strings, Main.storyboard, View.xib

    // A rescan finds the language in every group.
    tiny.rescan();
    for (const auto &group : tiny.groups)
        EXPECT_TRUE(group->languages().contains(lang("is"))) << group->name.toStdString();
}

// Adding then removing a language the project does not have leaves every byte as it was.
TEST(XcodeLanguages, AddThenRemoveIsByteIdentical)
{
    // The codes cover a bare language, a numeric region and a letter region. Each gets its own
    // copy, so one round cannot influence the next.
    for (const char *code : {"is", "es-419", "ko", "pt-BR"}) {
        SCOPED_TRACE(code);
        TinyCopy tiny;
        const auto before = tiny.tree();
        XcodeFileWriter writer;
        auto added = writer.addLanguage(lang(code), tiny.groups, tiny.project, nullptr);
        ASSERT_TRUE(added.has_value()) << added.error()->message().toStdString();
        // Without this, an add that did nothing would pass the round trip trivially.
        EXPECT_NE(tiny.tree(), before);
        // No rescan in between: the removal has to find the new Files in the groups that the add
        // has just updated.
        auto removed = writer.removeLanguage(lang(code), tiny.groups, tiny.project, nullptr);
        ASSERT_TRUE(removed.has_value()) << removed.error()->message().toStdString();
        EXPECT_EQ(removed->size(), added->size());
        const auto after = tiny.tree();
        // The loop below walks only the old paths, so a leftover new file would escape it;
        // comparing the keys catches that. Going file by file then names the one that differs.
        EXPECT_EQ(after.keys(), before.keys());
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();
    }
}

// A file already at the new path is taken as the language's file and keeps its bytes.
TEST(XcodeLanguages, AddKeepsAFileAlreadyThere)
{
    TinyCopy tiny;
    const QString existing = tiny.path(QStringLiteral("App/is.lproj/Localizable.strings"));
    // The file is planted after the constructor's scan, so the groups do not list it and the
    // writer can only come across it on disk.
    QDir().mkpath(fs::parent(existing));
    ASSERT_TRUE(fs::writeBytes("\"a\" = \"b\";\n", existing).has_value());
    XcodeFileWriter writer;
    ASSERT_TRUE(writer.addLanguage(lang("is"), tiny.groups, tiny.project, nullptr).has_value());
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("\"a\" = \"b\";\n"));
}

// Checks come first: a group that cannot be resolved or whose name would leave its folder
// fails before any file is made or the project written.
TEST(XcodeLanguages, AddRefusedBeforeAnyChange)
{
    struct Case {
        const char *what;
        // Edits only the scanned groups in memory; the files of the copy stay as they are.
        std::function<void(TinyCopy &)> spoil;
        XcodeFileWriteError::Case expected;
    };
    // The first two cases give View.xib a name that no longer matches the project on disk, one of
    // them also pointing out of its folder, and both expect noGroupName. The third leaves the
    // catalog group without a single File, hence without a language.
    const Case cases[] = {
        {"name with ..", [](TinyCopy &t) { t.group(QStringLiteral("View.xib"))->name = QStringLiteral("../../x.xib"); },
         XcodeFileWriteError::Case::noGroupName},
        {"renamed in Xcode", [](TinyCopy &t) { t.group(QStringLiteral("View.xib"))->name = QStringLiteral("Other.xib"); },
         XcodeFileWriteError::Case::noGroupName},
        {"empty catalog",
         [](TinyCopy &t) {
             for (const auto &g : t.groups)
                 if (g->fileType() == FileType::xcstrings)
                     g->files.clear();
         },
         XcodeFileWriteError::Case::atLeastOneLanguage},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TinyCopy tiny;
        c.spoil(tiny);
        // Covers the project file too, as it lies under root. Other groups are still valid here,
        // so a writer that checked and wrote group by group could leave their new files behind and
        // fail the comparison.
        const auto before = tiny.tree();
        XcodeFileWriter writer;
        auto added = writer.addLanguage(lang("is"), tiny.groups, tiny.project, nullptr);
        ASSERT_FALSE(added.has_value());
        EXPECT_EQ(caseOf(added.error()), c.expected);
        EXPECT_EQ(tiny.tree(), before);
    }
}

// Removing deletes the files the project knows and their references, a language folder only
// when it is then empty, and the region only when nothing of the project still has it.
TEST(XcodeLanguages, RemoveKeepsFoldersThatHoldOtherFiles)
{
    TinyCopy tiny;
    XcodeFileWriter writer;
    auto removed = writer.removeLanguage(lang("en"), tiny.groups, tiny.project, nullptr);
    // en is the catalog's source language: refused before anything changes.
    ASSERT_FALSE(removed.has_value());
    EXPECT_EQ(caseOf(removed.error()), XcodeFileWriteError::Case::deleteLanguageFail);

    // Base is refused with the same case as the source language. The zh-Hans removal further down
    // reuses this writer and these groups, so both refusals have to leave them intact.
    auto base = writer.removeLanguage(lang("Base"), tiny.groups, tiny.project, nullptr);
    ASSERT_FALSE(base.has_value());
    EXPECT_EQ(caseOf(base.error()), XcodeFileWriteError::Case::deleteLanguageFail);

    // A zh-Hans folder holding a file the project does not know stays, with that file.
    const QString stray = tiny.path(QStringLiteral("App/zh-Hans.lproj/Notes.txt"));
    ASSERT_TRUE(fs::writeBytes("keep", stray).has_value());
    auto zh = writer.removeLanguage(lang("zh-Hans"), tiny.groups, tiny.project, nullptr);
    ASSERT_TRUE(zh.has_value()) << zh.error()->message().toStdString();
    EXPECT_FALSE(QFile::exists(tiny.path(QStringLiteral("App/zh-Hans.lproj/Main.strings"))));
    EXPECT_TRUE(QFile::exists(stray));
    auto project = xcodeproj::XcodeProject::open(tiny.project);
    ASSERT_TRUE(project.has_value());
    // References without a name hold nullopt and pass; only one still named zh-Hans fails.
    for (const auto &reference : project->fileReferences())
        EXPECT_NE(reference.name(), std::optional(QStringLiteral("zh-Hans")));
}

// A catalog that does not decode fails the removal before the project file is written.
TEST(XcodeLanguages, UnreadableCatalogLeavesProjectUnwritten)
{
    TinyCopy tiny;
    // Broken after the scan, so the groups still list the catalog's languages and the failure
    // comes from the removal itself reading the file.
    ASSERT_TRUE(fs::writeBytes("{ not json", tiny.path(QStringLiteral("App/Resources/Catalog.xcstrings"))).has_value());
    const QByteArray project = tiny.pbxproj();
    XcodeFileWriter writer;
    auto removed = writer.removeLanguage(lang("de"), tiny.groups, tiny.project, nullptr);
    ASSERT_FALSE(removed.has_value());
    EXPECT_EQ(caseOf(removed.error()), XcodeFileWriteError::Case::readXcStrings);
    EXPECT_EQ(tiny.pbxproj(), project);
    // The catalog has to be read before files are deleted as well, or this one would already be
    // gone when the error comes back.
    EXPECT_TRUE(QFile::exists(tiny.path(QStringLiteral("App/de.lproj/Localizable.strings"))));
}

// Real projects (VARNOLT_CORPUS), on temporary copies.
namespace {

// Counterpart of TinyCopy for a corpus project. Build it only after checking that corpusPath() is
// not empty, since the source path is formed from it.
struct CorpusCopy {
    QTemporaryDir dir;
    // Source tree, used only to copy from and as the baseline for gitDiff; the writer is pointed
    // at the copy.
    QString original;
    QString root;
    QString project;
    QList<FileGroupPtr> groups;

    CorpusCopy(const QString &name, const QString &xcodeproj)
    {
        original = test::corpusPath() + QStringLiteral("/xcode/") + name;
        root = dir.path() + QStringLiteral("/copy");
        test::copyTree(original, root);
        project = root + u'/' + xcodeproj;
        rescan();
    }
    void rescan()
    {
        XcodeFileReader reader;
        auto scanned = reader.fileGroups(LocalizeProject(QStringLiteral("ID"), QStringLiteral("C"),
                                                         LocalizeProjectType::ios, project, root, {}, std::nullopt));
        // Leaves only this method on failure: groups keep their former value and the calling test
        // carries on.
        ASSERT_TRUE(scanned.has_value());
        groups = *scanned;
    }
};

} // namespace

TEST(XcodeLanguagesCorpus, ElementXAddsAndRemovesIcelandicAndKeepsVietnameseDictionaries)
{
    // GTEST_SKIP returns from the test body, so this has to come before the copy is made.
    if (test::corpusPath().isEmpty())
        GTEST_SKIP() << "VARNOLT_CORPUS is not set";
    CorpusCopy element(QStringLiteral("element-hq__element-x-ios"), QStringLiteral("ElementX.xcodeproj"));
    XcodeFileWriter writer;
    auto added = writer.addLanguage(lang("is"), element.groups, element.project, nullptr);
    ASSERT_TRUE(added.has_value()) << added.error()->message().toStdString();
    EXPECT_EQ(added->size(), 4);
    const auto diff = test::gitDiff(element.original, element.root);
    // An add may only insert lines; one removed line would mean existing project text was
    // rewritten. The four inserted name lines match the four Files returned.
    EXPECT_TRUE(diff.removedLines.isEmpty()) << diff.removedLines.join(u'\n').toStdString();
    EXPECT_EQ(diff.addedLines.filter(QStringLiteral("name = is;")).size(), 4);
    auto removed = writer.removeLanguage(lang("is"), element.groups, element.project, nullptr);
    ASSERT_TRUE(removed.has_value()) << removed.error()->message().toStdString();
    EXPECT_TRUE(test::gitDiff(element.original, element.root).changedFiles.isEmpty());

    // Reads the groups again from the restored tree, so the next removal does not depend on what
    // the add and remove left in memory.
    element.rescan();
    auto vi = writer.removeLanguage(lang("vi"), element.groups, element.project, nullptr);
    ASSERT_TRUE(vi.has_value()) << vi.error()->message().toStdString();
    EXPECT_EQ(vi->size(), 3);
    const QString folder = element.root + QStringLiteral("/ElementX/Resources/Localizations/vi.lproj");
    // The dictionary stays while the .strings file beside it goes. Something of the project is
    // then still in vi, which is why the region is expected to remain registered below.
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/Localizable.stringsdict")));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/Localizable.strings")));
    auto project = xcodeproj::XcodeProject::open(element.project);
    ASSERT_TRUE(project.has_value());
    EXPECT_TRUE(project->rootObject().knownRegions().contains(QStringLiteral("vi")));
}

TEST(XcodeLanguagesCorpus, IceCubesAddThenRemoveLeavesTheTreeClean)
{
    if (test::corpusPath().isEmpty())
        GTEST_SKIP() << "VARNOLT_CORPUS is not set";
    CorpusCopy ice(QStringLiteral("Dimillian__IceCubesApp"), QStringLiteral("IceCubesApp.xcodeproj"));
    XcodeFileWriter writer;
    auto added = writer.addLanguage(lang("is"), ice.groups, ice.project, nullptr);
    ASSERT_TRUE(added.has_value()) << added.error()->message().toStdString();
    // Makes sure the add had something to do; otherwise an empty diff at the end would prove
    // nothing.
    EXPECT_FALSE(added->isEmpty());
    auto removed = writer.removeLanguage(lang("is"), ice.groups, ice.project, nullptr);
    ASSERT_TRUE(removed.has_value()) << removed.error()->message().toStdString();
    EXPECT_TRUE(test::gitDiff(ice.original, ice.root).changedFiles.isEmpty());
}
