/*
 * Runs XcodeFileReader over small Xcode projects, some kept as fixtures and some written by the
 * tests, and checks the groups, files, languages, targets, errors and warnings that come out. A
 * test usually wraps a project path and a root folder with makeProject and hands them to
 * fileGroups; scanProject takes the bundle path alone, and scan also returns the warnings. Results
 * are often compared by index, so the order the reader gives is part of what is checked. Fixtures
 * are read in place, and a test that has to change one works on a copy in a temporary home.
 */
#include "core/errors.h"
#include "core/extraskeys.h"
#include "core/localizeproject.h"
#include "formats/xcode/xcodefilereader.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace varnolt;

namespace {

// Shared by the tests and only read: a test that writes must take a copy, or it would change the
// fixture for the others. tinyProject is built from tinyRoot, so it has to stay below it, as
// globals of one file are initialised in order of definition.
const QString tinyRoot = QStringLiteral(VARNOLT_FIXTURES "/xcode/Tiny");
const QString tinyProject = tinyRoot + QStringLiteral("/Tiny.xcodeproj");

// Path and root are optional so that a test can leave either one out; the type defaults to ios,
// the one type here that yields groups.
LocalizeProject makeProject(std::optional<QString> path, std::optional<QString> root,
                            LocalizeProjectType type = LocalizeProjectType::ios)
{
    return LocalizeProject(QStringLiteral("ID"), QStringLiteral("Tiny"), type, std::move(path), std::move(root), {},
                           std::nullopt);
}

// Scans with a fresh reader on each call, so two calls share no reader state. A failed scan is
// reported by EXPECT, as ASSERT cannot be used in a function that returns a value, and gives an
// empty list; callers therefore check the size before they index.
QList<FileGroupPtr> scanTiny(XcodeFileReaderOptions options = {})
{
    XcodeFileReader reader(options);
    auto groups = reader.fileGroups(makeProject(tinyProject, tinyRoot));
    EXPECT_TRUE(groups.has_value());
    return groups ? *groups : QList<FileGroupPtr>{};
}

// Puts language, type and path into one string, so a mismatch prints readably: the German strings
// file becomes "de:strings:App/de.lproj/Localizable.strings". The path is made relative to
// tinyRoot, so this suits files of the Tiny fixture only.
QString describe(const File &file)
{
    return file.language.code() + u':' + rawValue(file.type) + u':' + QDir(tinyRoot).relativeFilePath(file.path);
}

} // namespace

// Variant groups, a referenced catalog and a synchronized folder, sorted by parent name + name.
TEST(XcodeScan, GroupsAndFiles)
{
    const auto groups = scanTiny();
    // Rows are matched to groups by index, and the files of a row by their order, so both orders
    // are checked along with the contents.
    struct Expected {
        const char *name;
        const char *parentName;
        QStringList files;
    };
    // The sort key is the parent name joined to the name, which is why "Synced/Strings" comes
    // before "Synced": "Synced/StringsSynced.xcstrings" and "SyncedInfoPlist.strings" first differ
    // at "/" and "I", and "/" is the smaller. Sorting by parent name alone would swap the last two
    // rows.
    const Expected expected[] = {
        {"Localizable.strings", "App",
         {QStringLiteral("en:strings:App/en.lproj/Localizable.strings"),
          QStringLiteral("de:strings:App/de.lproj/Localizable.strings")}},
        // The storyboard itself belongs to the group; its languages are .strings files.
        {"Main.storyboard", "App",
         {QStringLiteral("Base:storyboard:App/Base.lproj/Main.storyboard"),
          QStringLiteral("en:strings:App/en.lproj/Main.strings"),
          QStringLiteral("zh-Hans:strings:App/zh-Hans.lproj/Main.strings")}},
        // xib files are left out, their .strings stay.
        {"View.xib", "App", {QStringLiteral("en:strings:App/en.lproj/View.strings")}},
        // Known regions without Base, then the catalog's own languages.
        {"Catalog.xcstrings", "Resources",
         {QStringLiteral("en:xcstrings:App/Resources/Catalog.xcstrings"),
          QStringLiteral("de:xcstrings:App/Resources/Catalog.xcstrings"),
          QStringLiteral("fr:xcstrings:App/Resources/Catalog.xcstrings"),
          QStringLiteral("ja:xcstrings:App/Resources/Catalog.xcstrings")}},
        {"Synced.xcstrings", "Synced/Strings",
         {QStringLiteral("en:xcstrings:Synced/Strings/Synced.xcstrings"),
          QStringLiteral("de:xcstrings:Synced/Strings/Synced.xcstrings"),
          QStringLiteral("fr:xcstrings:Synced/Strings/Synced.xcstrings"),
          QStringLiteral("it:xcstrings:Synced/Strings/Synced.xcstrings")}},
        {"InfoPlist.strings", "Synced",
         {QStringLiteral("en:strings:Synced/en.lproj/InfoPlist.strings"),
          QStringLiteral("fr:strings:Synced/fr.lproj/InfoPlist.strings")}},
    };
    // Stops the test on a wrong count, as the loop below would otherwise read past the end of the
    // table.
    ASSERT_EQ(groups.size(), std::size(expected));
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const auto &group = *groups[i];
        SCOPED_TRACE(group.name.toStdString());
        EXPECT_EQ(group.name, QString::fromUtf8(expected[i].name));
        EXPECT_EQ(group.parentName, QString::fromUtf8(expected[i].parentName));
        // A scan only finds files. The values are not read yet, so the group is unloaded and has
        // no value sets.
        EXPECT_EQ(group.status, LocalizableStatus::unloaded);
        EXPECT_TRUE(group.isAutoLoaded);
        EXPECT_TRUE(group.valueSets.isEmpty());
        QStringList files;
        for (const auto &file : group.files) {
            files.append(describe(*file));
            // Each file carries the path of its project bundle in cleaned form, so the expected
            // value is cleaned as well.
            EXPECT_EQ(file->projectPath, QDir::cleanPath(tinyProject));
        }
        EXPECT_EQ(files, expected[i].files);
    }
    // The Base storyboard sets the type of the group, although its other two files are .strings.
    EXPECT_EQ(groups[1]->fileType(), FileType::storyboard);
    // For a catalog the local path is the catalog file itself; for strings found in a synchronized
    // folder it is the folder that holds the .lproj folders, as the next check shows.
    EXPECT_EQ(groups[3]->localPath, QDir::cleanPath(tinyRoot + QStringLiteral("/App/Resources/Catalog.xcstrings")));
    EXPECT_EQ(groups[5]->localPath, QDir::cleanPath(tinyRoot + QStringLiteral("/Synced")));
}

// Identifiers tie a file to its entry in the project file. The languages of a catalog have no
// entries of their own, so they repeat one identifier, and an identifier alone does not tell them
// apart.
TEST(XcodeScan, FileIdentifiers)
{
    const auto groups = scanTiny();
    ASSERT_EQ(groups.size(), 6);
    // A file is its reference in the project file; a catalog's files share the catalog's.
    EXPECT_EQ(groups[0]->files[0]->uuid, QStringLiteral("A50000000000000000000001"));
    EXPECT_EQ(groups[0]->files[1]->uuid, QStringLiteral("A50000000000000000000002"));
    for (const auto &file : groups[3]->files)
        EXPECT_EQ(file->uuid, QStringLiteral("A40000000000000000000001"));
    // Files found on disk get stable identifiers of their own.
    EXPECT_NE(groups[5]->files[0]->uuid, groups[5]->files[1]->uuid);
    // A second scan with a new reader must give the same identifier, so it cannot be random or
    // depend on the state of one reader.
    EXPECT_EQ(scanTiny()[5]->files[0]->uuid, groups[5]->files[0]->uuid);
}

// Checks that target membership reaches the file's extras by each route: a variant group, a single
// build file and a synchronized folder with or without an exclusion.
TEST(XcodeScan, Targets)
{
    const auto groups = scanTiny();
    ASSERT_EQ(groups.size(), 6);
    // The group and file numbers index the sorted result of scanTiny, in the order GroupsAndFiles
    // checks: {5, 1} is the French InfoPlist.strings. A change to the fixture that moves a group
    // needs new numbers here.
    struct Expected {
        int group;
        int file;
        QStringList names;
    };
    const QString app = QStringLiteral("Tiny"), extension = QStringLiteral("TinyExtension");
    const Expected expected[] = {
        {0, 0, {app, extension}}, // through the variant group in both resources phases
        {1, 1, {app}},
        {3, 0, {app}},            // the catalog's own build file
        {4, 0, {app}},            // synchronized, excluded from the extension
        {5, 1, {app, extension}}, // synchronized
    };
    for (const auto &e : expected) {
        const auto &file = *groups[e.group]->files[e.file];
        SCOPED_TRACE(describe(file).toStdString());
        EXPECT_EQ(file.extras.value(ExtrasKey::targetsNames).toStringList(), e.names);
        const QStringList ids = file.extras.value(ExtrasKey::targetsUuids).toStringList();
        // Names and identifiers are two lists of equal length. The app target comes first in each
        // row, so the first identifier is the same throughout; the size check also guards that
        // access.
        ASSERT_EQ(ids.size(), e.names.size());
        EXPECT_EQ(ids[0], QStringLiteral("D10000000000000000000001"));
    }
}

// The option drops the storyboard file but keeps its group and the group's name. Of the three
// files of Main.storyboard, Base goes and the English and Chinese .strings stay, so the group's
// type becomes strings.
TEST(XcodeScan, StoryboardOption)
{
    XcodeFileReaderOptions options;
    options.ignoreStoryboardFile = true;
    const auto groups = scanTiny(options);
    ASSERT_EQ(groups.size(), 6);
    EXPECT_EQ(groups[1]->name, QStringLiteral("Main.storyboard"));
    EXPECT_EQ(groups[1]->files.size(), 2);
    EXPECT_EQ(groups[1]->fileType(), FileType::strings);
}

// A project with nothing to scan is no error: the call succeeds with an empty list. The cases are
// a missing root, a missing path and two types other than ios.
TEST(XcodeScan, NoGroupsWithoutIosProjectOrPaths)
{
    XcodeFileReader reader;
    for (const auto &project : {makeProject(tinyProject, std::nullopt), makeProject(std::nullopt, tinyRoot),
                                makeProject(tinyProject, tinyRoot, LocalizeProjectType::xml),
                                makeProject(tinyProject, tinyRoot, LocalizeProjectType::json)}) {
        auto groups = reader.fileGroups(project);
        ASSERT_TRUE(groups.has_value());
        EXPECT_TRUE(groups->isEmpty());
    }
}

// A project file that cannot be parsed and a bundle that does not exist must end in the same
// error, with the same kind, code and message.
TEST(XcodeScan, UnreadableProjectFails)
{
    test::TempHome home;
    const QString broken = home.filePath(QStringLiteral("Broken.xcodeproj"));
    QDir().mkpath(broken);
    QFile file(broken + QStringLiteral("/project.pbxproj"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The text breaks off inside the objects dictionary, so the file opens and reads but cannot be
    // parsed.
    file.write("// !$*UTF8*$!\n{ objects = { ");
    // QFile buffers what is written, so the file is closed before the reader opens it.
    file.close();
    XcodeFileReader reader;
    for (const QString &path : {broken, home.filePath(QStringLiteral("Missing.xcodeproj"))}) {
        auto groups = reader.fileGroups(makeProject(path, home.path()));
        ASSERT_FALSE(groups.has_value());
        // errorAs gives a null pointer for an error of another type, so the pointer is checked
        // before it is used.
        const auto *error = errorAs<BookError>(groups.error());
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->kind(), BookError::Case::business);
        ASSERT_TRUE(error->code().has_value());
        EXPECT_EQ(error->code()->kind(), BookErrorCode::Case::localizeReadXcodeProjFail);
        EXPECT_EQ(error->message(), QStringLiteral("Failed to read xcodeproj file"));
        // bundleValues reports no error; for the same unreadable paths it returns an empty set.
        EXPECT_TRUE(reader.bundleValues(false, path).isEmpty());
    }
}

// The flag chooses what is collected from the targets: false gives the bundle identifiers, true
// the app names. The result is a set, so neither order nor repeats matter.
TEST(XcodeScan, BundleValues)
{
    XcodeFileReader reader;
    // The "<name>Tests" target is skipped; empty values are not collected.
    EXPECT_EQ(reader.bundleValues(false, tinyProject),
              QSet<QString>({QStringLiteral("com.example.tiny"), QStringLiteral("com.example.tiny.extension")}));
    EXPECT_EQ(reader.bundleValues(true, tinyProject), QSet<QString>({QStringLiteral("Tiny App")}));
}

// Goes through the two steps from a type string of the project file to a FileType: fileKind names
// the kind, then fileType maps it. Case is ignored in the string.
TEST(XcodeScan, FileKinds)
{
    struct Case {
        const char *type;
        // Empty for a kind that is recognised but has no FileType. Such a string still passes the
        // kind check below, as stringsdict and Swift sources do.
        std::optional<FileType> fileType;
    };
    const Case cases[] = {
        {"text.plist.strings", FileType::strings},
        {"text.plist.stringsdict", std::nullopt},
        {"file.storyboard", FileType::storyboard},
        {"file.xib", FileType::xib},
        {"text.plist.xml", FileType::plist},
        {"text.json.xcstrings", FileType::xcstrings},
        {"file.intentdefinition", FileType::intentdefinition},
        {"sourcecode.swift", std::nullopt},
        {"TEXT.PLIST.STRINGS", FileType::strings},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        const auto kind = XcodeFileReader::fileKind(QString::fromUtf8(c.type), std::nullopt);
        ASSERT_TRUE(kind.has_value());
        EXPECT_EQ(XcodeFileReader::fileType(*kind), c.fileType);
    }
    // With neither string there is no kind; with only the second, that one decides.
    EXPECT_FALSE(XcodeFileReader::fileKind(std::nullopt, std::nullopt).has_value());
    EXPECT_EQ(XcodeFileReader::fileKind(std::nullopt, QStringLiteral("text.plist.strings")), XcodeFileKind::strings);
}

// Parent names walk up through groups with a path; a language folder nested in another one
// collapses to the inner one.
TEST(XcodeScan, ParentNamesAndNestedLanguageFolders)
{
    test::TempHome home;
    const QString bundle = home.filePath(QStringLiteral("Nest.xcodeproj"));
    QDir().mkpath(bundle);
    QFile file(bundle + QStringLiteral("/project.pbxproj"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Holds two chains below the unnamed main group: App > Resources > Localizable.strings, where
    // both groups have a path, and Virtual > Other.strings, where the group has a name only.
    file.write(R"(// !$*UTF8*$!
{
	archiveVersion = 1;
	objectVersion = 56;
	objects = {
		000000000000000000000001 = {isa = PBXGroup; children = (000000000000000000000002, 000000000000000000000005); sourceTree = "<group>"; };
		000000000000000000000002 /* App */ = {isa = PBXGroup; children = (000000000000000000000003); path = App; sourceTree = "<group>"; };
		000000000000000000000003 /* Resources */ = {isa = PBXGroup; children = (000000000000000000000004); path = Resources; sourceTree = "<group>"; };
		000000000000000000000004 /* Localizable.strings */ = {isa = PBXVariantGroup; children = (000000000000000000000010); name = Localizable.strings; sourceTree = "<group>"; };
		000000000000000000000005 /* Virtual */ = {isa = PBXGroup; children = (000000000000000000000006); name = Virtual; sourceTree = "<group>"; };
		000000000000000000000006 /* Other.strings */ = {isa = PBXVariantGroup; children = (000000000000000000000011); name = Other.strings; sourceTree = "<group>"; };
		000000000000000000000010 /* de */ = {isa = PBXFileReference; lastKnownFileType = text.plist.strings; name = de; path = "Nested.lproj/Sub/de.lproj/Localizable.strings"; sourceTree = "<group>"; };
		000000000000000000000011 /* fr */ = {isa = PBXFileReference; lastKnownFileType = text.plist.strings; name = fr; path = "fr.lproj/Other.strings"; sourceTree = "<group>"; };
		000000000000000000000020 /* Project object */ = {isa = PBXProject; knownRegions = (en, Base); mainGroup = 000000000000000000000001; targets = (); };
	};
	rootObject = 000000000000000000000020 /* Project object */;
}
)");
    file.close();
    XcodeFileReader reader;
    // scanProject gets no root, and the paths checked below are resolved from the folder that
    // holds the bundle.
    auto groups = reader.scanProject(bundle);
    ASSERT_TRUE(groups.has_value());
    ASSERT_EQ(groups->size(), 2);
    // Resources has a path, so the walk goes on to App, the last named group below the main group.
    // Virtual has no path and gives its own name.
    EXPECT_EQ((*groups)[0]->parentName, QStringLiteral("App"));
    // App and Resources add their folders, then "Nested.lproj/Sub/de.lproj" shrinks to "de.lproj":
    // the outer language folder and everything between it and the inner one are dropped.
    EXPECT_EQ((*groups)[0]->files[0]->path, home.filePath(QStringLiteral("App/Resources/de.lproj/Localizable.strings")));
    EXPECT_EQ((*groups)[1]->parentName, QStringLiteral("Virtual"));
    // Virtual has no path, so it adds no folder and the file lies directly beside the bundle.
    EXPECT_EQ((*groups)[1]->files[0]->path, home.filePath(QStringLiteral("fr.lproj/Other.strings")));
    // The project lists no targets, and the file then has an empty list of names.
    EXPECT_TRUE((*groups)[1]->files[0]->extras.value(ExtrasKey::targetsNames).toStringList().isEmpty());
}

// When a catalog cannot be decoded its group stays, with the project's known regions as languages.
// Japanese, which the intact fixture gets from the catalog itself, is gone from the list.
TEST(XcodeScan, UndecodableCatalogListsTheProjectRegions)
{
    test::TempHome home;
    // Copied first, as the catalog is truncated below.
    const QString root = test::copyFixture(QStringLiteral("xcode/Tiny"), home.path());
    QFile catalog(root + QStringLiteral("/App/Resources/Catalog.xcstrings"));
    ASSERT_TRUE(catalog.open(QIODevice::WriteOnly | QIODevice::Truncate));
    catalog.write("{\"strings\": {}}");
    catalog.close();
    XcodeFileReader reader;
    auto groups = reader.scanProject(root + QStringLiteral("/Tiny.xcodeproj"));
    ASSERT_TRUE(groups.has_value());
    for (const auto &group : *groups) {
        if (group->name != QStringLiteral("Catalog.xcstrings"))
            continue;
        QStringList codes;
        for (const auto &file : group->files)
            codes.append(file->language.code());
        EXPECT_EQ(codes, QStringList({QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("fr")}));
        // Leaves once the catalog is checked, so the FAIL below is reached only when no group has
        // that name.
        return;
    }
    FAIL() << "no catalog group";
}

// Region folders written with an underscore are the regions of their hyphenated codes; a name
// that is still no language stays out.
TEST(XcodeScan, UnderscoreRegionFolders)
{
    test::TempHome home;
    const QString root = test::copyFixture(QStringLiteral("xcode/Tiny"), home.path());
    // The files are put into the synchronized folder without touching the project file, as the
    // reader finds its contents on disk. "pt_PT" must come out as pt-PT and "zh_CN" as zh-CN,
    // while "xx_Nope" must not appear.
    for (const auto *folder : {"pt_PT", "zh_CN", "xx_Nope"}) {
        QDir().mkpath(root + QStringLiteral("/Synced/%1.lproj").arg(QString::fromLatin1(folder)));
        // Opened anew in each round and closed by its destructor at the end of it, so the text is
        // on disk before the scan.
        QFile file(root + QStringLiteral("/Synced/%1.lproj/InfoPlist.strings").arg(QString::fromLatin1(folder)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("\"CFBundleName\" = \"App\";\n");
    }
    XcodeFileReader reader;
    auto groups = reader.fileGroups(makeProject(root + QStringLiteral("/Tiny.xcodeproj"), root));
    ASSERT_TRUE(groups.has_value());
    QStringList files;
    for (const auto &group : *groups) {
        if (group->name != u"InfoPlist.strings")
            continue;
        for (const auto &file : group->files)
            files.append(file->language.code() + u':' + QDir(root).relativeFilePath(file->path));
    }
    // Sorted because only the set of files matters here, not the order in which the reader lists
    // them.
    files.sort();
    EXPECT_EQ(files, (QStringList{QStringLiteral("en:Synced/en.lproj/InfoPlist.strings"),
                                  QStringLiteral("fr:Synced/fr.lproj/InfoPlist.strings"),
                                  QStringLiteral("pt-PT:Synced/pt_PT.lproj/InfoPlist.strings"),
                                  QStringLiteral("zh-CN:Synced/zh_CN.lproj/InfoPlist.strings")}));
}

// Catalogs in a group that only has a name, an interface catalog beside a storyboard's Base
// and underscore region folders: every file appears in its group.
TEST(XcodeScan, CatalogsOfPathlessGroupsAndUnderscoreRegions)
{
    const QString root = QStringLiteral(VARNOLT_FIXTURES "/xcode/Named");
    XcodeFileReader reader;
    auto groups = reader.fileGroups(makeProject(root + QStringLiteral("/Named.xcodeproj"), root));
    ASSERT_TRUE(groups.has_value());
    // One line for each group, "parent/name = code:path code:path", kept in the reader's order, so
    // one comparison covers the order of groups and files too.
    QStringList found;
    for (const auto &group : *groups) {
        QStringList files;
        for (const auto &file : group->files)
            files.append(file->language.code() + u':' + QDir(root).relativeFilePath(file->path));
        found.append(group->parentName + u'/' + group->name + QStringLiteral(" = ") + files.join(u' '));
    }
    // A catalog appears once for each language with the same path: first the project's regions en,
    // en-GB and pt-PT, then languages only the catalog has, such as de or fr. The folder
    // "mul.lproj" adds no language of its own. The interface catalog forms a separate group whose
    // parent name is the storyboard.
    EXPECT_EQ(found, (QStringList{
                         QStringLiteral("App/Localizable.strings = en:App/en.lproj/Localizable.strings "
                                        "en-GB:App/en_GB.lproj/Localizable.strings pt-PT:App/pt_PT.lproj/Localizable.strings"),
                         QStringLiteral("App/Main.storyboard = Base:App/Base.lproj/Main.storyboard"),
                         QStringLiteral("Main.storyboard/Main.xcstrings = en:App/mul.lproj/Main.xcstrings "
                                        "en-GB:App/mul.lproj/Main.xcstrings pt-PT:App/mul.lproj/Main.xcstrings "
                                        "de:App/mul.lproj/Main.xcstrings"),
                         QStringLiteral("Texts/InfoPlist.xcstrings = en:Shared/InfoPlist.xcstrings "
                                        "en-GB:Shared/InfoPlist.xcstrings pt-PT:Shared/InfoPlist.xcstrings "
                                        "fr:Shared/InfoPlist.xcstrings"),
                         QStringLiteral("Texts/Localizable.xcstrings = en:Shared/Localizable.xcstrings "
                                        "en-GB:Shared/Localizable.xcstrings pt-PT:Shared/Localizable.xcstrings "
                                        "de:Shared/Localizable.xcstrings"),
                     }))
        << found.join(u'\n').toStdString();
}

// A hand-edited project file whose groups hold themselves: a group listed inside itself and by
// its folder, a folder that lists the main group, and two groups that hold each other and that
// nothing else holds. What another group holds is read; the user is told of each cycle and of
// what only the cut-off pair held.
TEST(XcodeScan, GroupsThatHoldThemselvesAreToldAndWhatTheyLeaveOutIsNamed)
{
    // The self-holding group and the folder come before the main group in the file, so each
    // is listed first by a group of its cycle.
    const QString root = QStringLiteral(VARNOLT_FIXTURES "/xcode/Cycles");
    XcodeFileReader reader;
    // Uses scan instead of fileGroups, as the warnings come with its result.
    const auto scanned = reader.scan(makeProject(root + QStringLiteral("/Cycles.xcodeproj"), root));
    ASSERT_TRUE(scanned.has_value());
    QStringList read;
    for (const FileGroupPtr &group : scanned->groups) {
        // One file each: a group that can be reached again through its cycle must not have its
        // file listed twice. It also guards the access to the first file below.
        ASSERT_EQ(group->files.size(), 1) << group->name.toStdString();
        read.append(group->parentName + u':' + group->name + u':'
                    + QDir(root).relativeFilePath(group->files[0]->path));
    }
    EXPECT_EQ(read, (QStringList{QStringLiteral("App:Localizable.strings:App/Assets/de.lproj/Localizable.strings"),
                                 QStringLiteral("App:Settings.strings:App/de.lproj/Settings.strings")}));
    // Each warning spells the chain from a group back to itself, so "Assets > Assets" lists itself
    // directly and "Loop1 > Loop2 > Loop1" goes through another group. Only the loop pair names a
    // file left out, as nothing outside that cycle leads to it; the contents of the other two
    // cycles are read above.
    EXPECT_EQ(scanned->warnings,
              (QStringList{QStringLiteral("A group of the project file holds itself: Assets > Assets"),
                           QStringLiteral("A group of the project file holds itself: Loop1 > Loop2 > Loop1; left out, as they "
                                          "lie only inside it: InfoPlist.strings"),
                           QStringLiteral("A group of the project file holds itself: Cycles > App > Cycles")}));
}
