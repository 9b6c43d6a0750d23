// Reads and writes the JSON project of the corpus (VARNOLT_CORPUS); skipped without it.

#include "core/localizeproject.h"
#include "formats/json/jsonfilereader.h"
#include "formats/json/jsonfilewriter.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QDir>
#include <QDirIterator>
#include <QFile>

using namespace varnolt;

namespace {

// Relative to the folder VARNOLT_CORPUS names; the constructor below joins the two with a slash,
// so it starts with none.
const QString planeLocales = QStringLiteral("json/makeplane__plane/packages/i18n/src/locales");

// A file that cannot be opened gives the same empty array as an empty file. Comparing two results
// is therefore no proof that anything was read, which is why the round-trip test also checks that
// rows came back.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The corpus itself is never written: tests work on a copy.
QString copyFolder(const QString &source, const QString &destination)
{
    QDirIterator it(source, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    // QFile makes no folders, so the root has to exist before an entry directly under it is
    // written.
    QDir().mkpath(destination);
    while (it.hasNext()) {
        const QString path = it.next();
        // The place below the source is kept: source/de/x.json becomes destination/de/x.json.
        const QString target = destination + u'/' + QDir(source).relativeFilePath(path);
        if (QFileInfo(path).isDir()) {
            QDir().mkpath(target);
        } else {
            // Not QFile::copy, which syncs every file to disk.
            QFile out(target);
            if (out.open(QIODevice::WriteOnly))
                out.write(readAll(path));
        }
    }
    return destination;
}

// Members are built in the order declared, and that order matters: folder is copied into home, and
// groups is filled last, through reader and project().
struct PlaneCopy {
    test::TempHome home;
    QString folder;
    QStringList warnings;
    // The callback holds the address of this object, so a PlaneCopy must stay where it was built;
    // a copy's reader would still append to the first one's warnings.
    JSONFileReader reader{[this](const Error &error) { warnings.append(error->message()); }};
    JSONFileWriter writer;
    QList<FileGroupPtr> groups;

    explicit PlaneCopy(const QString &corpus)
        : folder(copyFolder(corpus + u'/' + planeLocales, home.filePath(QStringLiteral("locales"))))
    {
        // A failed scan becomes an empty list, which the tests notice as a wrong group count or a
        // null file.
        groups = reader.fileGroups(project()).value_or(QList<FileGroupPtr>());
    }

    // Both the project folder and its one localize path are the copy, which keeps reader and
    // writer out of the corpus.
    LocalizeProject project() const
    {
        return LocalizeProject(QStringLiteral("P"), QStringLiteral("plane"), LocalizeProjectType::json, std::nullopt,
                               folder, {LocalizePath(folder, QStringLiteral("P"))}, std::nullopt);
    }
};

// Declares `corpus` in the test's own scope, so it cannot be wrapped in a block. GTEST_SKIP
// returns from the function it stands in, so this belongs directly in a test body, and the
// caller's semicolon ends the statement.
#define REQUIRE_CORPUS()                                                                                           \
    const QString corpus = qEnvironmentVariable("VARNOLT_CORPUS");                                                 \
    if (corpus.isEmpty())                                                                                          \
    GTEST_SKIP() << "VARNOLT_CORPUS is not set"

} // namespace

TEST(JSONCorpus, PlaneReadsAsGroupsAndWritesBackByteForByte)
{
    REQUIRE_CORPUS();
    PlaneCopy plane(corpus);
    EXPECT_EQ(plane.groups.size(), 28);
    QSet<QString> languages;
    int files = 0;
    for (const auto &group : plane.groups) {
        for (const auto &file : group->files) {
            languages.insert(file->language.code());
            ++files;
            const QByteArray before = readAll(file->path);
            const LocalFileRead read = plane.reader.read(*file, nullptr);
            EXPECT_FALSE(read.lines.isEmpty()) << file->path.toStdString();
            // Every language is written with the extras of its group's first file, so the
            // structure of another file must not alter one that has no edits.
            ASSERT_TRUE(plane.writer.write(read.lines, *file, group->files.first()->extras, read.document, {}).has_value());
            EXPECT_EQ(readAll(file->path), before) << file->path.toStdString();
        }
    }
    // tr-TR and vi-VN read as Turkish and Vietnamese, the only folders of those languages.
    EXPECT_EQ(languages.size(), 18);
    // 504 files, the number there are when each of the 18 languages has a file in each of the 28
    // groups.
    EXPECT_EQ(files, 18 * 28);
    EXPECT_TRUE(languages.contains(QStringLiteral("tr")) && languages.contains(QStringLiteral("vi")));
    // "ua" is no language code of the table: said by the scan, not dropped silently.
    const auto scanned = plane.reader.scan(plane.project());
    ASSERT_TRUE(scanned);
    EXPECT_EQ(scanned->unrecognisedFolders, QStringList{QStringLiteral("ua")});
}

// A value nested ten levels deep: one line of the file changes, and the document differs in
// that value only.
TEST(JSONCorpus, PlaneDeepEditChangesOneLine)
{
    REQUIRE_CORPUS();
    PlaneCopy plane(corpus);
    FilePtr file;
    for (const auto &group : plane.groups) {
        if (group->name == QStringLiteral("work-item-type"))
            file = group->file(*Language::fromCode(QStringLiteral("de")));
    }
    // Still null when no group has that name, and the lines below dereference it.
    ASSERT_TRUE(file);
    const QByteArray before = readAll(file->path);
    const LocalFileRead read = plane.reader.read(*file, nullptr);
    auto lines = read.lines;
    const QString key =
        QStringLiteral("work_item_types.settings.properties.attributes.option.create_update.form.errors.name.required");
    const auto line = std::find_if(lines.begin(), lines.end(), [&](const auto &l) { return l.key == key; });
    ASSERT_NE(line, lines.end());
    line->value = QStringLiteral("Ein Name für die Option ist nötig.");
    ASSERT_TRUE(plane.writer.write(lines, *file, file->extras, read.document, {}).has_value());
    const QByteArray after = readAll(file->path);

    const QList<QByteArray> oldLines = before.split('\n');
    const QList<QByteArray> newLines = after.split('\n');
    // Must stop the test on failure: the loop below indexes both lists with the same i.
    ASSERT_EQ(oldLines.size(), newLines.size());
    int changed = 0;
    for (qsizetype i = 0; i < oldLines.size(); ++i)
        changed += oldLines[i] != newLines[i];
    EXPECT_EQ(changed, 1);

    auto expected = nlohmann::json::parse(before.toStdString());
    expected["/work_item_types/settings/properties/attributes/option/create_update/form/errors/name/required"_json_pointer] =
        "Ein Name für die Option ist nötig.";
    // nlohmann::json compares objects without regard to member order, so this proves the content
    // while the line count above proves the layout.
    EXPECT_EQ(nlohmann::json::parse(after.toStdString()), expected);
}
