// Xcode projects of the older style: references that spell their folders ("Resources/de.lproj/
// Localizable.strings") under groups of no path, two groups of one file name in different
// folders, a group under a group with a path of its own whose references are spelled from the
// source root or with "..", and languages whose only folder is a region form ("el_GR.lproj").

#include "core/localizeproject.h"
#include "formats/languagefolders.h"
#include "formats/xcode/xcodefilereader.h"
#include "formats/xcode/xcodefilewriteerror.h"
#include "formats/xcode/xcodefilewriter.h"
#include "platform/xcodeproj/xcodeproj.h"
#include "support/tempdir.h"
#include "support/testfiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using namespace varnolt;

namespace {

Language lang(const char *code)
{
    return *Language::fromCode(QString::fromLatin1(code));
}

// A copy of the Classic fixture, scanned as the editor scans it.
struct ClassicCopy {
    QTemporaryDir dir;
    QString root;
    QString project;
    ProjectScan scanned;

    ClassicCopy()
    {
        root = test::copyFixture(QStringLiteral("xcode/Classic"), dir.path());
        project = root + QStringLiteral("/Classic.xcodeproj");
        rescan();
    }
    void rescan()
    {
        XcodeFileReader reader;
        auto scan = reader.scan(LocalizeProject(QStringLiteral("ID"), QStringLiteral("Classic"),
                                                LocalizeProjectType::ios, project, root, {}, std::nullopt));
        EXPECT_TRUE(scan.has_value());
        scanned = scan ? *scan : ProjectScan{};
    }
    QString relative(const QString &path) const { return QDir(root).relativeFilePath(path); }
    // "parent name/name" of each group, with its files as "folder path:language".
    QMap<QString, QStringList> languages() const
    {
        QMap<QString, QStringList> out;
        for (const FileGroupPtr &group : scanned.groups) {
            QStringList files;
            for (const FilePtr &file : group->files)
                files.append(relative(fs_parent(file->path)) + u':' + file->language.code());
            files.sort();
            out.insert(group->parentName + u'/' + group->name, files);
        }
        return out;
    }
    static QString fs_parent(const QString &path) { return path.section(u'/', 0, -2); }
};

// The paths whose bytes (or being there) differ between two trees.
QStringList differences(const QMap<QString, QByteArray> &a, const QMap<QString, QByteArray> &b)
{
    QStringList out;
    for (auto it = a.cbegin(); it != a.cend(); ++it) {
        if (!b.contains(it.key()) || b.value(it.key()) != it.value())
            out.append(it.key());
    }
    for (auto it = b.cbegin(); it != b.cend(); ++it) {
        if (!a.contains(it.key()))
            out.append(it.key());
    }
    return out;
}

} // namespace

// A region form the table lacks is read as its language when no other folder of the group is
// that language (Greek, Slovak), and then is named in no warning; beside a folder of its language
// it is left out, and the warning says it is read as that folder's language.
TEST(XcodeOlderStyle, RegionOnlyFoldersReadAsTheirLanguage)
{
    ClassicCopy classic;
    const QMap<QString, QStringList> expected{
        {u"Resources/Localizable.strings"_qs,
         {u"Resources/de.lproj:de"_qs, u"Resources/el_GR.lproj:el"_qs, u"Resources/en.lproj:en"_qs}},
        {u"Resources/Statuses.strings"_qs,
         {u"Resources/de.lproj:de"_qs, u"Resources/en.lproj:en"_qs, u"Resources/nl.lproj:nl"_qs}},
        {u"Purple Service/Localizable.strings"_qs,
         {u"Plugins/Purple Service/Resources/de.lproj:de"_qs, u"Plugins/Purple Service/Resources/en.lproj:en"_qs,
          u"Plugins/Purple Service/Resources/sk_SK.lproj:sk"_qs}},
        {u"Frameworks/schema.strings"_qs,
         {u"Frameworks/Utilities/Other/Spotlight Importer/de.lproj:de"_qs,
          u"Frameworks/Utilities/Other/Spotlight Importer/en.lproj:en"_qs}},
        {u"Frameworks/InfoPlist.strings"_qs,
         {u"Frameworks/Utilities/Other/Spotlight Importer/de.lproj:de"_qs,
          u"Frameworks/Utilities/Other/Spotlight Importer/en.lproj:en"_qs}},
    };
    EXPECT_EQ(classic.languages(), expected);
    EXPECT_EQ(classic.scanned.unrecognisedFolders, QStringList());
    EXPECT_EQ(languagefolders::scanWarning(classic.scanned.unrecognisedFolders, classic.scanned.repeatedFolders),
              u"Language folders read as another folder's language: nl_BE.lproj left out, nl.lproj is read"_qs);
}

// A new language's file of each group goes beside that group's other languages, its reference
// spelled as its siblings' are, one file per group; removing the language gives every byte and
// folder back.
TEST(XcodeOlderStyle, NewFilesGoBesideTheirSiblingsAndGoAgain)
{
    struct Expected {
        QString path;       // relative to the copy
        QString reference;  // the new reference's path as written
        QString sourceTree;
    };
    const QMap<QString, Expected> expected{
        {u"Resources/Localizable.strings"_qs,
         {u"Resources/vi.lproj/Localizable.strings"_qs, u"Resources/vi.lproj/Localizable.strings"_qs, u"<group>"_qs}},
        {u"Resources/Statuses.strings"_qs,
         {u"Resources/vi.lproj/Statuses.strings"_qs, u"Resources/vi.lproj/Statuses.strings"_qs, u"<group>"_qs}},
        {u"Purple Service/Localizable.strings"_qs,
         {u"Plugins/Purple Service/Resources/vi.lproj/Localizable.strings"_qs,
          u"Plugins/Purple Service/Resources/vi.lproj/Localizable.strings"_qs, u"<group>"_qs}},
        {u"Frameworks/schema.strings"_qs,
         {u"Frameworks/Utilities/Other/Spotlight Importer/vi.lproj/schema.strings"_qs,
          u"Frameworks/Utilities/Other/Spotlight Importer/vi.lproj/schema.strings"_qs, u"SOURCE_ROOT"_qs}},
        {u"Frameworks/InfoPlist.strings"_qs,
         {u"Frameworks/Utilities/Other/Spotlight Importer/vi.lproj/InfoPlist.strings"_qs,
          u"../../Utilities/Other/Spotlight Importer/vi.lproj/InfoPlist.strings"_qs, u"<group>"_qs}},
    };
    // As the fixture is, and with the folder of a group's siblings gone from the disk: the
    // folders made for the new files go with them.
    for (const bool siblingsGone : {false, true}) {
        SCOPED_TRACE(siblingsGone ? "the siblings' folder gone" : "as the fixture is");
        ClassicCopy classic;
        if (siblingsGone)
            ASSERT_TRUE(QDir(classic.root + QStringLiteral("/Frameworks/Utilities")).removeRecursively());
        const QMap<QString, QByteArray> before = test::fileTree(classic.root);
        XcodeFileWriter writer;
        auto added = writer.addLanguage(lang("vi"), classic.scanned.groups, classic.project, nullptr);
        ASSERT_TRUE(added.has_value()) << added.error()->message().toStdString();
        ASSERT_EQ(added->size(), expected.size());

        auto project = xcodeproj::XcodeProject::open(classic.project);
        ASSERT_TRUE(project.has_value());
        QStringList paths;
        for (const FileGroupPtr &group : std::as_const(classic.scanned.groups)) {
            const QString name = group->parentName + u'/' + group->name;
            SCOPED_TRACE(name.toStdString());
            const FilePtr file = group->file(lang("vi"));
            ASSERT_TRUE(file);
            const Expected &want = expected.value(name);
            EXPECT_EQ(classic.relative(file->path), want.path);
            EXPECT_TRUE(QFile::exists(file->path));
            paths.append(file->path);
            const auto reference = project->object(file->uuid).as<xcodeproj::PBXFileReference>();
            ASSERT_TRUE(reference);
            EXPECT_EQ(reference.path(), std::optional(want.reference));
            EXPECT_EQ(reference.sourceTree(), std::optional(want.sourceTree));
            EXPECT_EQ(reference.name(), std::optional(u"vi"_qs));
        }
        paths.removeDuplicates();
        EXPECT_EQ(paths.size(), expected.size()) << "two groups share a new file";

        // Nothing else is made: the new files, their language folders (and the folders of
        // siblings gone), the project file changed.
        QMap<QString, QByteArray> after = test::fileTree(classic.root);
        for (const QString &path : std::as_const(paths)) {
            EXPECT_EQ(after.take(classic.relative(path)), QByteArray()) << path.toStdString();
            for (QString folder = classic.relative(path).section(u'/', 0, -2); !folder.isEmpty() && !before.contains(folder);
                 folder = folder.section(u'/', 0, -2))
                after.remove(folder);
        }
        after.remove(u"Classic.xcodeproj/project.pbxproj"_qs);
        QMap<QString, QByteArray> unchanged = before;
        unchanged.remove(u"Classic.xcodeproj/project.pbxproj"_qs);
        EXPECT_EQ(differences(after, unchanged).join(u", ").toStdString(), "");

        // A scan reads the language in every group, from the files made.
        XcodeFileReader reader;
        const auto again = reader.fileGroups(LocalizeProject(QStringLiteral("ID"), QStringLiteral("Classic"),
                                                             LocalizeProjectType::ios, classic.project, classic.root,
                                                             {}, std::nullopt));
        ASSERT_TRUE(again.has_value());
        for (const FileGroupPtr &group : *again) {
            const FilePtr file = group->file(lang("vi"));
            ASSERT_TRUE(file) << group->name.toStdString();
            EXPECT_TRUE(paths.contains(file->path)) << file->path.toStdString();
        }

        auto removed = writer.removeLanguage(lang("vi"), classic.scanned.groups, classic.project, nullptr);
        ASSERT_TRUE(removed.has_value()) << removed.error()->message().toStdString();
        EXPECT_EQ(removed->size(), expected.size());
        EXPECT_EQ(differences(test::fileTree(classic.root), before).join(u", ").toStdString(), "");
    }
}

// Two groups whose new files would land on one path (their references name no language folder
// to go beside) are refused before anything is made: neither may write over the other's values.
TEST(XcodeOlderStyle, TwoGroupsNeverShareANewFile)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    const QByteArray pbxproj = R"(// !$*UTF8*$!
{
	archiveVersion = 1;
	classes = {
	};
	objectVersion = 46;
	objects = {
		A1 = {isa = PBXGroup; children = (A2, A3, ); sourceTree = "<group>"; };
		A2 = {isa = PBXGroup; children = (B1, ); name = First; sourceTree = "<group>"; };
		A3 = {isa = PBXGroup; children = (B2, ); name = Second; sourceTree = "<group>"; };
		B1 = {isa = PBXVariantGroup; children = (C1, ); name = Localizable.strings; sourceTree = "<group>"; };
		B2 = {isa = PBXVariantGroup; children = (C2, ); name = Localizable.strings; sourceTree = "<group>"; };
		C1 = {isa = PBXFileReference; lastKnownFileType = text.plist.strings; name = en; path = First/Localizable.strings; sourceTree = "<group>"; };
		C2 = {isa = PBXFileReference; lastKnownFileType = text.plist.strings; name = en; path = Second/Localizable.strings; sourceTree = "<group>"; };
		P1 = {isa = PBXProject; knownRegions = (en, ); mainGroup = A1; targets = (); };
	};
	rootObject = P1;
}
)";
    ASSERT_TRUE(test::writeFileBytes(root + QStringLiteral("/Two.xcodeproj/project.pbxproj"), pbxproj));
    ASSERT_TRUE(test::writeFileBytes(root + QStringLiteral("/First/Localizable.strings"), "\"a\" = \"A\";\n"));
    ASSERT_TRUE(test::writeFileBytes(root + QStringLiteral("/Second/Localizable.strings"), "\"b\" = \"B\";\n"));
    XcodeFileReader reader;
    auto groups = reader.fileGroups(LocalizeProject(QStringLiteral("ID"), QStringLiteral("Two"), LocalizeProjectType::ios,
                                                    root + QStringLiteral("/Two.xcodeproj"), root, {}, std::nullopt));
    ASSERT_TRUE(groups.has_value());
    ASSERT_EQ(groups->size(), 2);
    const QMap<QString, QByteArray> before = test::fileTree(root);
    XcodeFileWriter writer;
    auto added = writer.addLanguage(lang("vi"), *groups, root + QStringLiteral("/Two.xcodeproj"), nullptr);
    ASSERT_FALSE(added.has_value());
    EXPECT_EQ(differences(test::fileTree(root), before).join(u", ").toStdString(), "");
    for (const FileGroupPtr &group : std::as_const(*groups))
        EXPECT_FALSE(group->file(lang("vi")));
}
