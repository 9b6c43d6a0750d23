// The Android reader and writer on thunderbird's 50 res folders (VARNOLT_CORPUS); skipped without it.

#include "core/extraskeys.h"
#include "core/localizeproject.h"
#include "formats/xml/resourcefile.h"
#include "formats/xml/resourcepatch.h"
#include "formats/xml/xmlfilereader.h"
#include "resource_sequence.h"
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

// Sessions of saves taken back last first give every default and German file of the corpus its
// bytes as read (its shapes are those every real file has): a value emptied, an edited row
// removed, an emptied one removed, two rows removed in turn, a value added beside a removal,
// each on the first, a middle and the last row.
TEST(XMLCorpus, SessionsTakenBackGiveTheBytesAsRead)
{
    VARNOLT_REQUIRE_CORPUS();
    using Step = test::SessionStep;
    using Kind = Step::Kind;
    int files = 0;
    for (const auto &group : scan(resFolders())) {
        for (const auto &file : group->files) {
            const QString folder = QFileInfo(file->path).dir().dirName();
            if (folder != u"values" && folder != u"values-de")
                continue;
            const QByteArray bytes = readFileBytes(file->path);
            const auto read = resources::read(bytes);
            ASSERT_TRUE(read) << file->path.toStdString();
            const qsizetype last = std::max<qsizetype>(read->entries.size() - 1, 0);
            for (const qsizetype a : {qsizetype(0), last / 2, last}) {
                const QList<QList<Step>> sessions = {
                    {{Kind::empty, a}},
                    {{Kind::edit, a}, {Kind::remove, a}},
                    {{Kind::empty, a}, {Kind::remove, a}},
                    {{Kind::remove, a}, {Kind::remove, a + 1}},
                    {{Kind::add, 0}, {Kind::remove, a}, {Kind::removeAdded, 0}},
                };
                for (const auto &steps : sessions) {
                    QString why;
                    EXPECT_TRUE(test::resourceSequenceTakenBack(bytes, steps, folder == u"values", &why))
                        << file->path.toStdString() << "\n" << why.toStdString();
                }
            }
            ++files;
        }
    }
    EXPECT_GT(files, 50);
}

// Of three comments before two rows, only the last is the first row's own: removing that row,
// then the next in another save, leaves the two others, as the next row never owned them.
TEST(XMLCorpus, ASecondRemovalLeavesTheCommentsOfNoRow)
{
    VARNOLT_REQUIRE_CORPUS();
    const QByteArray bytes =
        readFileBytes(corpusPath() + u'/' + kThunderbird + u"/legacy/ui/legacy/src/main/res/values-de/strings.xml"_qs);
    const auto read = resources::read(bytes);
    ASSERT_TRUE(read);
    QList<FileLineValueHolder> lines;
    for (const auto &entry : read->entries) {
        FileLineValueHolder line = entry.line;
        line.extras.insert(ExtrasKey::commentAsRead, line.comment);
        lines.append(line);
    }
    resources::Snapshot snapshot = resources::snapshotOf(bytes, *read);
    QByteArray now = bytes;
    for (const char *key : {"about_app_authors_k9", "source_code"}) {
        lines.removeIf([&](const FileLineValueHolder &line) { return line.key == QLatin1StringView(key); });
        auto patched = resources::patch(now, snapshot, {}, lines, {});
        ASSERT_TRUE(patched) << key;
        now = patched->bytes;
        snapshot = patched->snapshot;
    }
    EXPECT_TRUE(now.contains("    <!--This should make it easier for forks to change the branding-->\n"
                             "    <!--Used in AndroidManifest.xml-->\n"
                             "    <string name=\"app_license\">"))
        << now.left(600).toStdString();
    EXPECT_FALSE(now.contains("<!--Used in the about dialog-->"));
}
