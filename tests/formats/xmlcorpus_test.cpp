// The Android reader and writer on thunderbird's 50 res folders (VARNOLT_CORPUS); skipped without it.

#include "core/localizeproject.h"
#include "formats/xml/resourcefile.h"
#include "formats/xml/resourcepatch.h"
#include "formats/xml/xmlfilereader.h"
#include "support/testfiles.h"
#include "xmlspans_check.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace varnolt;

namespace {

const QString kThunderbird = QStringLiteral("android/thunderbird__thunderbird-android");

using test::corpusPath;
using test::readFileBytes;

QStringList resFolders()
{
    QStringList folders;
    QDirIterator it(corpusPath() + u'/' + kThunderbird, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).fileName() == u"res")
            folders.append(path);
    }
    folders.sort();
    return folders;
}

QList<FileGroupPtr> scan(const QStringList &folders)
{
    QList<LocalizePath> paths;
    for (const QString &folder : folders)
        paths.append(LocalizePath(folder, QStringLiteral("P")));
    LocalizeProject project(QStringLiteral("P"), QStringLiteral("thunderbird"), LocalizeProjectType::xml, std::nullopt,
                            corpusPath() + u'/' + kThunderbird, paths, Language::english());
    XMLFileReader reader;
    auto groups = reader.fileGroups(project);
    EXPECT_TRUE(groups);
    return groups ? *groups : QList<FileGroupPtr>{};
}

/// Copies one res folder of the corpus into `destination` (the corpus is never written).
QString copyFolder(const QString &folder, const QString &destination)
{
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString copy = destination + u'/' + QDir(folder).relativeFilePath(path);
        QDir().mkpath(QFileInfo(copy).path());
        QFile::copy(path, copy);
        QFile(copy).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    return destination;
}

/// Edits the first German value that `pick` accepts, writes it, and checks that one line
/// changed and that Android's compiler still takes the res folder.
/// `compiled` counts the language folders the compiler took.
void setOneValue(const QString &relativeFolder, const std::function<bool(const QString &)> &pick,
                 const std::function<QString(const QString &)> &change, int &compiled)
{
    QTemporaryDir dir;
    const QString original = corpusPath() + u'/' + kThunderbird + u'/' + relativeFolder;
    const QString res = copyFolder(original, dir.filePath(QStringLiteral("res")));
    const QString german = res + QStringLiteral("/values-de/strings.xml");
    const QByteArray before = readFileBytes(german);
    auto read = resources::read(before);
    ASSERT_TRUE(read);
    QList<FileLineValueHolder> lines;
    bool edited = false;
    for (const auto &entry : read->entries) {
        lines.append(entry.line);
        if (!edited && pick(entry.line.value)) {
            lines.last().value = change(entry.line.value);
            edited = true;
        }
    }
    ASSERT_TRUE(edited);
    resources::KnownComments known;
    resources::addKnownComments(*read, known);
    auto patched = resources::patch(before, resources::snapshotOf(before, *read), known, lines, {});
    ASSERT_TRUE(patched) << patched.error().toStdString();
    ASSERT_TRUE(test::writeFileBytes(german, patched->bytes));

    QProcess diff;
    diff.start(QStringLiteral("git"), {QStringLiteral("diff"), QStringLiteral("--no-index"), QStringLiteral("--numstat"),
                                       original + QStringLiteral("/values-de/strings.xml"), german});
    ASSERT_TRUE(diff.waitForFinished(30000));
    EXPECT_TRUE(diff.readAllStandardOutput().startsWith("1\t1\t")) << relativeFolder.toStdString();

    const QString aapt2 = test::referenceTool(QStringLiteral("aapt2"));
    if (aapt2.isEmpty())
        return;
    QProcess compile;
    compile.start(aapt2, {QStringLiteral("compile"), QStringLiteral("--dir"), res, QStringLiteral("-o"),
                          dir.filePath(QStringLiteral("compiled.zip"))});
    ASSERT_TRUE(compile.waitForFinished(60000));
    EXPECT_EQ(compile.exitCode(), 0) << compile.readAllStandardError().toStdString();
    if (compile.exitCode() == 0)
        compiled += int(QDir(res).entryList({QStringLiteral("values*")}, QDir::Dirs).size());
}

} // namespace

// 50 res folders, 41 of them with strings; the five arrays files whose elements span lines count.
TEST(XMLCorpus, Groups)
{
    VARNOLT_REQUIRE_CORPUS();
    const QStringList folders = resFolders();
    ASSERT_EQ(folders.size(), 50);
    const auto groups = scan(folders);
    QSet<QString> withGroups;
    QSet<QString> names;
    for (const auto &group : groups) {
        withGroups.insert(group->parentName);
        names.insert(QDir(corpusPath() + u'/' + kThunderbird).relativeFilePath(group->parentName) + u'/' + group->name);
    }
    EXPECT_EQ(withGroups.size(), 41);
    for (const char *name : {"legacy/ui/legacy/src/main/res/arrays", "legacy/ui/legacy/src/main/res/arrays_account_settings_strings",
                             "legacy/ui/legacy/src/main/res/arrays_general_settings_strings",
                             "legacy/core/src/main/res/arrays_account_settings_values",
                             "legacy/core/src/main/res/arrays_general_settings_values"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(name))) << name;
}

// Every file reads, its index agrees with pugixml, and written back without an edit it stays
// byte-identical.
TEST(XMLCorpus, EveryFileReadsAndRewritesUnchanged)
{
    VARNOLT_REQUIRE_CORPUS();
    int files = 0;
    int rows = 0;
    for (const auto &group : scan(resFolders())) {
        for (const auto &file : group->files) {
            const QByteArray bytes = readFileBytes(file->path);
            auto read = resources::read(bytes);
            ASSERT_TRUE(read) << file->path.toStdString();
            const auto mismatch = test::mismatchWithPugixml(bytes, read->document);
            EXPECT_FALSE(mismatch) << file->path.toStdString() << ": " << mismatch.value_or(QString()).toStdString();
            QList<FileLineValueHolder> lines;
            for (const auto &entry : read->entries)
                lines.append(entry.line);
            resources::KnownComments known;
            resources::addKnownComments(*read, known);
            auto patched = resources::patch(bytes, resources::snapshotOf(bytes, *read), known, lines,
                                            {QFileInfo(file->path).dir().dirName() == u"values"});
            ASSERT_TRUE(patched) << file->path.toStdString() << ": " << patched.error().toStdString();
            EXPECT_FALSE(patched->changed) << file->path.toStdString();
            ++files;
            rows += int(lines.size());
        }
    }
    EXPECT_GT(files, 1000);
    EXPECT_GT(rows, 10000);
}

// A German value with placeholders, then one in CDATA: one line changes, and the app still builds.
TEST(XMLCorpus, SetValuesChangeOneLine)
{
    VARNOLT_REQUIRE_CORPUS();
    int compiled = 0;
    setOneValue(QStringLiteral("feature/account/oauth/src/main/res"),
                [](const QString &value) { return value.contains(u"<xliff:g"); },
                [](const QString &value) { return u"Neu: "_qs + value + u" (geändert, isn't it)"_qs; }, compiled);
    setOneValue(QStringLiteral("feature/mail/message/list/internal/src/main/res"),
                [](const QString &value) { return value.startsWith(u"Neuen Ordner"); },
                [](const QString &value) { return value + u" & sofort verwenden"_qs; }, compiled);
    // Android's compiler took each edited res folder: every language folder of both.
    if (!QStandardPaths::findExecutable(QStringLiteral("aapt2")).isEmpty())
        test::expectCompared(QStringLiteral("aapt2"), compiled, 40);
}
