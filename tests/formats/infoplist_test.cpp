#include "formats/xcode/infoplist.h"
#include "formats/xcode/xcodefilereader.h"
#include "formats/xcode/xcodefilewriter.h"
#include "core/extraskeys.h"
#include "core/localizeproject.h"
#include "core/projectfiledocument.h"
#include "support/tempdir.h"
#include "support/testfiles.h"

#include <gtest/gtest.h>

#include <plist/plist.h>

#include <QProcess>

using namespace varnolt;
using namespace Qt::StringLiterals;

namespace {

const QByteArray xmlPlist = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>CFBundleDisplayName</key>
	<string>My App</string>
	<key>CFBundleVersion</key>
	<string>$(CURRENT_PROJECT_VERSION)</string>
	<key>UIRequiresFullScreen</key>
	<true/>
	<key>NSCameraUsageDescription</key>
	<string>$(PRODUCT_NAME) uses the camera &amp; more</string>
	<key>Odd</key>
	<string>$(A)-$(B)</string>
</dict>
</plist>
)";

QByteArray binaryOf(const QByteArray &xml)
{
    plist_t root = nullptr;
    plist_from_xml(xml.constData(), uint32_t(xml.size()), &root);
    char *out = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &out, &length);
    QByteArray bytes(out, qsizetype(length));
    std::free(out);
    plist_free(root);
    return bytes;
}

struct PlistCopy {
    test::TempHome home;
    QString path = home.filePath(QStringLiteral("App/en.lproj/InfoPlist.plist"));
    File file{QStringLiteral("P1"), FileType::plist, Language::fromCode(QStringLiteral("en")).value(), path,
              home.filePath(QStringLiteral("App.xcodeproj")), {}};
    XcodeFileWriter writer;

    explicit PlistCopy(const QByteArray &bytes) { EXPECT_TRUE(test::writeFileBytes(path, bytes)); }
    QByteArray bytes() const { return test::readFileBytes(path); }
};

QList<FileLineValueHolder> edited(QList<FileLineValueHolder> lines, const QString &key, const QString &value)
{
    for (auto &line : lines) {
        if (line.key == key)
            line.value = value;
    }
    return lines;
}

} // namespace

TEST(InfoPlist, ReadsTextValuesInFileOrderXmlAndBinary)
{
    for (const QByteArray &bytes : {xmlPlist, binaryOf(xmlPlist)}) {
        auto lines = infoplist::lines(bytes);
        ASSERT_TRUE(lines.has_value());
        ASSERT_EQ(lines->size(), 4);
        EXPECT_EQ((*lines)[0].key, QStringLiteral("CFBundleDisplayName"));
        EXPECT_EQ((*lines)[0].value, QStringLiteral("My App"));
        EXPECT_FALSE((*lines)[0].variableName);
        EXPECT_EQ((*lines)[1].value, QStringLiteral("$(CURRENT_PROJECT_VERSION)"));
        EXPECT_EQ((*lines)[1].variableName, QStringLiteral("CURRENT_PROJECT_VERSION"));
        EXPECT_EQ((*lines)[2].value, QStringLiteral("$(PRODUCT_NAME) uses the camera & more"));
        EXPECT_EQ((*lines)[3].variableName, QStringLiteral("A)-$(B"));
        EXPECT_EQ((*lines)[3].originalIndex, 3);
    }
    EXPECT_FALSE(infoplist::lines("<plist><array/></plist>").has_value());
    EXPECT_FALSE(infoplist::lines("not a plist").has_value());
}

TEST(InfoPlist, XmlIsEditedInPlace)
{
    struct Case {
        const char *name;
        std::function<QList<FileLineValueHolder>(QList<FileLineValueHolder>)> edit;
        std::function<QByteArray(QByteArray)> expected;
    };
    const QList<Case> cases{
        {"nothing edited", [](auto l) { return l; }, [](QByteArray b) { return b; }},
        {"one value",
         [](auto l) { return edited(l, QStringLiteral("CFBundleDisplayName"), QStringLiteral("Mein <App> & Co")); },
         [](QByteArray b) { return b.replace("<string>My App</string>", "<string>Mein &lt;App&gt; &amp; Co</string>"); }},
        {"text around a reference goes in as typed",
         [](auto l) { return edited(l, QStringLiteral("NSCameraUsageDescription"), QStringLiteral("$(PRODUCT_NAME) Beta")); },
         [](QByteArray b) {
             return b.replace("$(PRODUCT_NAME) uses the camera &amp; more", "$(PRODUCT_NAME) Beta");
         }},
        {"several references go in as typed",
         [](auto l) { return edited(l, QStringLiteral("Odd"), QStringLiteral("$(A)+$(B)")); },
         [](QByteArray b) { return b.replace("$(A)-$(B)", "$(A)+$(B)"); }},
        {"a removed row's lines go, the Boolean stays",
         [](auto l) {
             l.removeFirst();
             return l;
         },
         [](QByteArray b) { return b.replace("\t<key>CFBundleDisplayName</key>\n\t<string>My App</string>\n", ""); }},
        {"a new row before the dictionary's end",
         [](auto l) {
             FileLineValueHolder line;
             line.key = QStringLiteral("NSHumanReadableCopyright");
             line.value = QStringLiteral("© Us");
             l.append(line);
             return l;
         },
         [](QByteArray b) {
             return b.replace("</dict>", "\t<key>NSHumanReadableCopyright</key>\n\t<string>© Us</string>\n</dict>");
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PlistCopy copy(xmlPlist);
        const auto lines = XcodeFileReader().readValues(copy.file);
        ASSERT_TRUE(copy.writer.write(c.edit(lines), copy.file, {}, nullptr, {}).has_value());
        EXPECT_EQ(QString::fromUtf8(copy.bytes()), QString::fromUtf8(c.expected(xmlPlist)));
        EXPECT_TRUE(infoplist::lines(copy.bytes()).has_value());
    }
}

TEST(InfoPlist, BinaryStaysBinaryWithEveryOtherValue)
{
    PlistCopy copy(binaryOf(xmlPlist));
    const auto lines = XcodeFileReader().readValues(copy.file);
    ASSERT_TRUE(copy.writer.write(lines, copy.file, {}, nullptr, {}).has_value());
    EXPECT_EQ(copy.bytes(), binaryOf(xmlPlist)); // unedited: untouched

    auto changed = edited(lines, QStringLiteral("CFBundleDisplayName"), QStringLiteral("Other"));
    changed.removeLast();
    ASSERT_TRUE(copy.writer.write(changed, copy.file, {}, nullptr, {}).has_value());
    ASSERT_TRUE(copy.bytes().startsWith("bplist"));
    QByteArray expected = xmlPlist;
    expected.replace("My App", "Other").replace("\t<key>Odd</key>\n\t<string>$(A)-$(B)</string>\n", "");
    EXPECT_EQ(copy.bytes(), binaryOf(expected));
}

// The edit of a build setting's reference goes into the project; without one nothing changes.
TEST(InfoPlist, AnEditOfASettingReferenceWithoutItsProjectChangesNothing)
{
    PlistCopy copy(xmlPlist);
    copy.file.extras.insert(ExtrasKey::targetsUuids, QStringList{QStringLiteral("T1")});
    const auto lines = XcodeFileReader().readValues(copy.file);
    EXPECT_FALSE(copy.writer
                     .write(edited(lines, QStringLiteral("CFBundleVersion"), QStringLiteral("2.0")), copy.file, {},
                            nullptr, {})
                     .has_value());
    EXPECT_EQ(copy.bytes(), xmlPlist);

    ASSERT_TRUE(test::writeFileBytes(copy.path, "<plist><dict><key>a</key></plist>"));
    EXPECT_TRUE(XcodeFileReader().readValues(copy.file).isEmpty());
    EXPECT_FALSE(copy.writer.write(lines, copy.file, {}, nullptr, {}).has_value());
    EXPECT_EQ(copy.bytes(), "<plist><dict><key>a</key></plist>");
}

// A real Info.plist: written back unedited it keeps every byte; one edited string changes one line.
TEST(InfoPlist, CorpusFileKeepsItsBytes)
{
    VARNOLT_REQUIRE_CORPUS();
    const QByteArray original = test::readFileBytes(
        test::corpusPath() + QStringLiteral("/xcode/element-hq__element-x-ios/ElementX/SupportingFiles/Info.plist"));
    ASSERT_FALSE(original.isEmpty());
    PlistCopy copy(original);
    auto lines = XcodeFileReader().readValues(copy.file);
    ASSERT_FALSE(lines.isEmpty());
    ASSERT_TRUE(copy.writer.write(lines, copy.file, {}, nullptr, {}).has_value());
    EXPECT_EQ(copy.bytes(), original);

    auto plain = std::ranges::find_if(lines, [](const auto &line) { return !line.variableName; });
    ASSERT_NE(plain, lines.end());
    const QString before = plain->value;
    plain->value = QStringLiteral("Edited & changed");
    ASSERT_TRUE(copy.writer.write(lines, copy.file, {}, nullptr, {}).has_value());
    const auto a = original.split('\n');
    const auto b = copy.bytes().split('\n');
    ASSERT_EQ(a.size(), b.size());
    int differing = 0;
    for (qsizetype k = 0; k < a.size(); ++k)
        differing += a[k] != b[k];
    EXPECT_EQ(differing, 1);
}

namespace {

// A copy of a project whose localized property list is shipped by one of its two targets.
struct SettingsCopy {
    test::TempHome home;
    QString root = test::copyFixture(QStringLiteral("xcode/Settings"), home.path());
    QString project = root + QStringLiteral("/Settings.xcodeproj");
    QString pbxproj = project + QStringLiteral("/project.pbxproj");
    FilePtr file;

    SettingsCopy()
    {
        auto groups = XcodeFileReader().fileGroups(LocalizeProject(QStringLiteral("ID"), QStringLiteral("Settings"),
                                                                   LocalizeProjectType::ios, project, root, {},
                                                                   std::nullopt));
        EXPECT_TRUE(groups.has_value() && groups->size() == 1);
        if (groups && !groups->isEmpty())
            file = groups->first()->file(Language::english());
    }
};

// Lines of `after` that differ from `before` (same line count), as "-old" and "+new".
QStringList changedLines(const QByteArray &before, const QByteArray &after)
{
    const auto a = before.split('\n');
    const auto b = after.split('\n');
    if (a.size() != b.size())
        return {QStringLiteral("line count %1 -> %2").arg(a.size()).arg(b.size())};
    QStringList changed;
    for (qsizetype k = 0; k < a.size(); ++k) {
        if (a[k] != b[k])
            changed << u'-' + QString::fromUtf8(a[k]).trimmed() << u'+' + QString::fromUtf8(b[k]).trimmed();
    }
    return changed;
}

} // namespace

// Only an edited row read as exactly "$(NAME)" whose new text holds no reference sets NAME, in
// the configurations of the file's targets only; everything else goes into the list as typed,
// and the project is written only when a setting changed.
TEST(InfoPlist, BuildSettingsOfEditedReferences)
{
    struct Case {
        const char *what;
        const char *key;
        const char *value; // null: the row is removed
        QStringList plist; // changed lines of the list
        QStringList project; // changed lines of the project file
    };
    const Case cases[] = {
        {"unedited", "CFBundleDisplayName", "$(PRODUCT_NAME)", {}, {}},
        {"several references", "Odd", "1-2", {u"-<string>$(A)-$(B)</string>"_s, u"+<string>1-2</string>"_s}, {}},
        {"text around a reference", "CFBundleDisplayName", "$(PRODUCT_NAME) Beta",
         {u"-<string>$(PRODUCT_NAME)</string>"_s, u"+<string>$(PRODUCT_NAME) Beta</string>"_s}, {}},
        {"reference inside text", "NSCameraUsageDescription", "Camera",
         {u"-<string>$(PRODUCT_NAME) uses the camera</string>"_s, u"+<string>Camera</string>"_s}, {}},
        {"plain reference", "CFBundleShortVersionString", "2.0", {},
         {u"-MARKETING_VERSION = 1.0;"_s, u"+MARKETING_VERSION = 2.0;"_s, u"-MARKETING_VERSION = 1.0;"_s,
          u"+MARKETING_VERSION = 2.0;"_s}},
        {"same value as the setting", "CFBundleVersion", "7", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SettingsCopy copy;
        ASSERT_TRUE(copy.file);
        const QByteArray plistBefore = test::readFileBytes(copy.file->path);
        const QByteArray projectBefore = test::readFileBytes(copy.pbxproj);
        const auto lines = XcodeFileReader().readValues(*copy.file);
        ASSERT_EQ(lines.size(), 5);
        auto lane = std::make_shared<ProjectFileDocument>(copy.pbxproj);
        auto written = XcodeFileWriter().write(edited(lines, QString::fromLatin1(c.key), QString::fromUtf8(c.value)),
                                               *copy.file, {}, nullptr, {}, lane);
        ASSERT_TRUE(written.has_value()) << written.error()->message().toStdString();
        EXPECT_EQ(changedLines(plistBefore, test::readFileBytes(copy.file->path)), c.plist);
        EXPECT_EQ(changedLines(projectBefore, test::readFileBytes(copy.pbxproj)), c.project);
    }
}

// The project written for a setting stays a project file another reader loads; a removed row
// never removes a setting.
TEST(InfoPlist, SettingWrittenProjectLoadsAndRemovalsKeepSettings)
{
    SettingsCopy copy;
    ASSERT_TRUE(copy.file);
    auto lines = edited(XcodeFileReader().readValues(*copy.file), QStringLiteral("CFBundleShortVersionString"),
                        QStringLiteral("3.1"));
    lines.removeIf([](const FileLineValueHolder &line) { return line.key == u"CFBundleVersion"; });
    ASSERT_TRUE(XcodeFileWriter().write(lines, *copy.file, {}, nullptr, {}).has_value());
    const QByteArray project = test::readFileBytes(copy.pbxproj);
    EXPECT_EQ(project.count("MARKETING_VERSION = 3.1;"), 2);
    EXPECT_EQ(project.count("CURRENT_PROJECT_VERSION = 7;"), 2);
    const QByteArray plist = test::readFileBytes(copy.file->path);
    EXPECT_FALSE(plist.contains("CFBundleVersion"));
    EXPECT_TRUE(plist.contains("<string>$(MARKETING_VERSION)</string>"));

    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QStringLiteral("import sys\ntry:\n    import openstep_plist\nexcept ImportError:\n"
                                                       "    sys.exit(77)\nopenstep_plist.load(open(sys.argv[1]))\n"),
                  copy.pbxproj});
    if (!python.waitForStarted(10000))
        return;
    ASSERT_TRUE(python.waitForFinished(60000));
    if (python.exitCode() != 77) {
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    }
}

// A list in no target has no setting to set: the edit is the list's text. A list whose targets
// are gone from the project fails, and neither file changes.
TEST(InfoPlist, SettingReferencesOfFilesOutsideTargets)
{
    {
        PlistCopy copy(xmlPlist);
        const auto lines = XcodeFileReader().readValues(copy.file);
        ASSERT_TRUE(copy.writer
                        .write(edited(lines, QStringLiteral("CFBundleVersion"), QStringLiteral("2.0")), copy.file, {},
                               nullptr, {})
                        .has_value());
        QByteArray expected = xmlPlist;
        EXPECT_EQ(copy.bytes(), expected.replace("$(CURRENT_PROJECT_VERSION)", "2.0"));
    }
    SettingsCopy copy;
    ASSERT_TRUE(copy.file);
    copy.file->extras.insert(ExtrasKey::targetsUuids, QStringList{QStringLiteral("GONE")});
    const QByteArray plist = test::readFileBytes(copy.file->path);
    const QByteArray project = test::readFileBytes(copy.pbxproj);
    auto lines = edited(XcodeFileReader().readValues(*copy.file), QStringLiteral("CFBundleShortVersionString"),
                        QStringLiteral("2.0"));
    lines = edited(lines, QStringLiteral("Odd"), QStringLiteral("x"));
    EXPECT_FALSE(XcodeFileWriter().write(lines, *copy.file, {}, nullptr, {}).has_value());
    EXPECT_EQ(test::readFileBytes(copy.file->path), plist);
    EXPECT_EQ(test::readFileBytes(copy.pbxproj), project);
}
