// Reads and writes the real projects of the corpus (VARNOLT_CORPUS); skipped without it.

#include "core/extraskeys.h"
#include "core/localizeproject.h"
#include "editorio.h"
#include "formats/xcode/xcodeextraskeys.h"
#include "formats/xcode/xcodefilewriter.h"
#include "sfparse.h"
#include "support/tempdir.h"
#include "support/testfiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

using namespace varnolt;
using varnolt::test::EditorIO;

namespace {


// Empty when the variable is unset or set to nothing, and REQUIRE_CORPUS treats both alike.
QString corpus()
{
    return qEnvironmentVariable("VARNOLT_CORPUS");
}

// Both paths are relative to corpus(). copyProject keeps only their last component, so the two
// names must differ for both copies to fit in one folder.
const QString elementX = QStringLiteral("xcode/element-hq__element-x-ios");
const QString iceCubes = QStringLiteral("xcode/Dimillian__IceCubesApp");

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would end only the helper and the test would go on with an empty corpus path.
#define REQUIRE_CORPUS()                                                                                           \
    if (corpus().isEmpty())                                                                                        \
    GTEST_SKIP() << "VARNOLT_CORPUS is not set"

// A file that cannot be opened gives the same empty array as an empty file.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Reads the project's file groups as the app would. The check is EXPECT rather than ASSERT because
// ASSERT needs a function returning void; after a failed read the empty list lets the caller's own
// counts fail too.
QList<FileGroupPtr> scan(const QString &root, const QString &xcodeproj)
{
    XcodeFileReader reader;
    LocalizeProject project(QStringLiteral("ID"), QStringLiteral("corpus"), LocalizeProjectType::ios,
                            root + u'/' + xcodeproj, root, {}, std::nullopt);
    auto groups = reader.fileGroups(project);
    EXPECT_TRUE(groups.has_value());
    return groups ? *groups : QList<FileGroupPtr>{};
}

// The pattern must match the whole file name, so .stringsdict files are left out. Sorting gives a
// fixed order, which QDirIterator does not promise.
QStringList stringsFiles(const QString &folder)
{
    QStringList paths;
    QDirIterator it(folder, {QStringLiteral("*.strings")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.append(it.next());
    paths.sort();
    return paths;
}

// Copies a corpus project into `destination` (the corpus itself is never written).
QString copyProject(const QString &project, const QString &destination)
{
    const QString source = corpus() + u'/' + project;
    const QString target = destination + u'/' + QFileInfo(source).fileName();
    // Hidden files are asked for explicitly, since QDir::Files alone passes over them.
    QDirIterator it(source, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The path below the project is kept: a/b.strings in the source becomes a/b.strings under
        // target. WriterLeavesUneditedFilesByteIdentical relies on this to find the original of
        // each copy.
        const QString copy = target + u'/' + QDir(source).relativeFilePath(path);
        // QFile::copy does not create missing folders, so the parent must exist first.
        QDir().mkpath(QFileInfo(copy).path());
        QFile::copy(path, copy);
    }
    return target;
}

} // namespace

TEST(XcodeCorpus, ElementXVariantGroups)
{
    REQUIRE_CORPUS();
    const auto groups = scan(corpus() + u'/' + elementX, QStringLiteral("ElementX.xcodeproj"));
    int strings = 0;
    for (const auto &group : groups) {
        for (const auto &file : group->files) {
            SCOPED_TRACE(file->path.toStdString());
            EXPECT_EQ(file->type, FileType::strings);
            EXPECT_FALSE(file->path.endsWith(QStringLiteral(".stringsdict")));
            EXPECT_TRUE(QFile::exists(file->path));
            ++strings;
        }
    }
    // The six variant groups name 103 .strings files; the groups of .stringsdict files are empty.
    EXPECT_EQ(strings, 103);
}

TEST(XcodeCorpus, IceCubesSynchronizedFolders)
{
    REQUIRE_CORPUS();
    const auto groups = scan(corpus() + u'/' + iceCubes, QStringLiteral("IceCubesApp.xcodeproj"));
    // Groups are searched by name and type together, so the test depends neither on their order
    // nor on how many others the scan finds.
    bool catalog = false, infoPlist = false;
    for (const auto &group : groups) {
        if (group->name == QStringLiteral("Localizable.xcstrings") && group->fileType() == FileType::xcstrings) {
            catalog = true;
            EXPECT_GE(group->files.size(), 19);
        }
        if (group->name == QStringLiteral("InfoPlist.strings") && group->fileType() == FileType::strings) {
            infoPlist = true;
            EXPECT_EQ(group->files.size(), 12);
        }
    }
    EXPECT_TRUE(catalog);
    EXPECT_TRUE(infoPlist);
}

TEST(XcodeCorpus, EveryStringsFileReadsLikeTheReferenceAndWritesBackUnchanged)
{
    REQUIRE_CORPUS();
    // The tool is optional: without it the write-back check still runs for each file and only the
    // entry counts go uncompared.
    const bool reference = !test::referenceTool(QStringLiteral("sfparse")).isEmpty();
    const QStringList files = stringsFiles(corpus() + u'/' + elementX) + stringsFiles(corpus() + u'/' + iceCubes);
    EXPECT_GE(files.size(), 145);
    int compared = 0;
    for (const QString &path : files) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray bytes = readAll(path);
        if (reference) {
            if (const auto count = test::sfparseCount(path)) {
                // Where the reference rejects a file, our count must be -1, so both parsers have
                // to refuse the same files as well as agree on the entries.
                EXPECT_EQ(test::ourCount(bytes), count->parsed ? count->entries : -1);
                ++compared;
            }
        }
        auto content = strings::load(bytes);
        ASSERT_TRUE(content.has_value());
        QList<strings::WriteLine> lines;
        for (const auto &line : strings::lines(*content, {}))
            lines.append({line.key, line.value, line.comment, line.index});
        // The lines carry exactly what was read, index included, so nothing counts as an edit and
        // the bytes must come back as they were.
        auto out = strings::apply(*content, lines, {});
        ASSERT_TRUE(out.has_value());
        EXPECT_TRUE(*out == bytes);
    }
    if (reference)
        test::expectCompared(QStringLiteral("sfparse"), compared, 140);
}

TEST(XcodeCorpus, WriterLeavesUneditedFilesByteIdentical)
{
    REQUIRE_CORPUS();
    test::TempHome home;
    const QString root = copyProject(elementX, home.path());
    EditorIO writer;
    int written = 0;
    for (const auto &group : scan(root, QStringLiteral("ElementX.xcodeproj"))) {
        for (const auto &file : group->files) {
            SCOPED_TRACE(file->path.toStdString());
            // Unlike the test above, which calls the strings functions directly, this goes through
            // the reader and writer and really saves to disk, hence the copy.
            ASSERT_TRUE(writer.write(writer.readValues(*file), *file).has_value());
            const QString original = corpus() + u'/' + elementX + u'/' + QDir(root).relativeFilePath(file->path);
            EXPECT_TRUE(readAll(file->path) == readAll(original));
            ++written;
        }
    }
    // Without this count an empty scan would pass, as the loop would check nothing.
    EXPECT_EQ(written, 103);
}

// `git diff` of an edited file shows the edited entry's line and nothing else.
TEST(XcodeCorpus, OneEditIsOneLineOfDiff)
{
    REQUIRE_CORPUS();
    const QString git = QStandardPaths::findExecutable(QStringLiteral("git"));
    if (git.isEmpty())
        GTEST_SKIP() << "git is not installed";
    test::TempHome home;
    const QString elementRoot = copyProject(elementX, home.path());
    const QString iceRoot = copyProject(iceCubes, home.path());
    const QString files[] = {
        elementRoot + QStringLiteral("/ElementX/Resources/Localizations/en.lproj/Localizable.strings"),
        elementRoot + QStringLiteral("/ElementX/Resources/Localizations/de.lproj/Localizable.strings"),
        iceRoot + QStringLiteral("/IceCubesActionExtension/en.lproj/InfoPlist.strings"),
    };
    EditorIO writer;
    for (const QString &path : files) {
        SCOPED_TRACE(path.toStdString());
        const QString original = home.filePath(QStringLiteral("original.strings"));
        // QFile::copy refuses to overwrite, and the name is reused for each path. On the first
        // pass there is nothing to remove.
        QFile::remove(original);
        ASSERT_TRUE(QFile::copy(path, original));
        File file(QStringLiteral("F"), FileType::strings, Language::fromCode(QStringLiteral("en")).value(), path,
                  QString());
        auto lines = writer.readValues(file);
        ASSERT_FALSE(lines.isEmpty());
        // The middle entry has neighbours that must stay untouched in longer files: 5 lines give
        // index 2, and a single line gives 0, which is still valid.
        const qsizetype edited = lines.size() / 2;
        // The quotes and the line break both need escaping; a raw break would spread the entry
        // over two lines and add a second one to the diff.
        lines[edited].value = QStringLiteral("Edited \"value\" with a\nline break");
        // This File is built by hand with an empty project path, so the folders that writes may
        // reach are given here. The temporary home covers both copies.
        file.extras.insert(XcodeExtrasKey::projectRoots, QStringList{home.path()});
        ASSERT_TRUE(writer.write(lines, file).has_value());

        QProcess diff;
        // With --no-index git compares two plain files outside a repository, and -U0 leaves out
        // context lines. It exits with 1 when they differ, so the exit code is not checked.
        diff.start(git, {QStringLiteral("diff"), QStringLiteral("--no-index"), QStringLiteral("--no-color"),
                         QStringLiteral("-U0"), QStringLiteral("--"), original, path});
        ASSERT_TRUE(diff.waitForFinished(60000));
        QStringList removed, added;
        for (const QString &line : QString::fromUtf8(diff.readAllStandardOutput()).split(u'\n')) {
            // The file headers also start with - and +, so they must be skipped before the
            // single-character tests or they would count as changes.
            if (line.startsWith(QStringLiteral("---")) || line.startsWith(QStringLiteral("+++")))
                continue;
            if (line.startsWith(u'-'))
                removed.append(line);
            else if (line.startsWith(u'+'))
                added.append(line);
        }
        // These two stop the test on a mismatch because added[0] is read next.
        ASSERT_EQ(removed.size(), 1);
        ASSERT_EQ(added.size(), 1);
        EXPECT_TRUE(added[0].contains(QStringLiteral("\"") + lines[edited].key + QStringLiteral("\"")));
        EXPECT_TRUE(added[0].contains(QStringLiteral(R"(Edited \"value\" with a\nline break)")));
        // And the file still reads, with the escaped value.
        const auto reread = writer.readValues(file);
        ASSERT_EQ(reread.size(), lines.size());
        // Reading does not undo the escapes: the value comes back with a backslash and an n, not
        // with the break that was typed.
        EXPECT_EQ(reread[edited].value, QStringLiteral(R"(Edited \"value\" with a\nline break)"));
    }
}
