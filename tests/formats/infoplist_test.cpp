#include "formats/xcode/infoplist.h"
#include "formats/xcode/binaryplist.h"
#include "formats/xcode/xcodefilereader.h"
#include "formats/xcode/xcodefilewriter.h"
#include "core/extraskeys.h"
#include "core/localizeproject.h"
#include "core/projectfiledocument.h"
#include "bplist_builder.h"
#include "support/tempdir.h"
#include "support/testfiles.h"

#include <gtest/gtest.h>

#include <plist/plist.h>

#include <QProcess>

using namespace varnolt;
using namespace Qt::StringLiterals;

namespace {

// What the editor holds of a file it saves: the document of its read, just made.
LocalFileDocumentPtr readDocument(const File &file)
{
    return XcodeFileReader().read(file, nullptr).document;
}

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

// An object whose long length puts its content after the offset table: its bytes are not read
// beyond the file (found by fuzzing), and the list is refused as damaged.
TEST(InfoPlist, ABinaryObjectRunningPastItsTableIsDamaged)
{
    const QByteArray bytes = QByteArray::fromHex(
        "62706c697374f1726f62706c697374f1726f117065727479794c78080b100000000000000101000000000000000300"
        "000000000000000000000000000012117065727479794c78080b1000000000000001010000000000000003000000"
        "00000000000000000000000012");
    const auto read = infoplist::read(bytes);
    ASSERT_FALSE(read.has_value());
    EXPECT_TRUE(read.error().contains(u"damaged")) << read.error().toStdString();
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
        ASSERT_TRUE(copy.writer.write(c.edit(lines), copy.file, {}, readDocument(copy.file), {}).has_value());
        EXPECT_EQ(QString::fromUtf8(copy.bytes()), QString::fromUtf8(c.expected(xmlPlist)));
        EXPECT_TRUE(infoplist::lines(copy.bytes()).has_value());
    }
}

TEST(InfoPlist, BinaryStaysBinaryWithEveryOtherValue)
{
    PlistCopy copy(binaryOf(xmlPlist));
    const auto lines = XcodeFileReader().readValues(copy.file);
    ASSERT_TRUE(copy.writer.write(lines, copy.file, {}, readDocument(copy.file), {}).has_value());
    EXPECT_EQ(copy.bytes(), binaryOf(xmlPlist)); // unedited: untouched

    auto changed = edited(lines, QStringLiteral("CFBundleDisplayName"), QStringLiteral("Other"));
    changed.removeLast();
    ASSERT_TRUE(copy.writer.write(changed, copy.file, {}, readDocument(copy.file), {}).has_value());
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
                            readDocument(copy.file), {})
                     .has_value());
    EXPECT_EQ(copy.bytes(), xmlPlist);

    ASSERT_TRUE(test::writeFileBytes(copy.path, "<plist><dict><key>a</key></plist>"));
    EXPECT_TRUE(XcodeFileReader().readValues(copy.file).isEmpty());
    EXPECT_FALSE(copy.writer.write(lines, copy.file, {}, readDocument(copy.file), {}).has_value());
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
    ASSERT_TRUE(copy.writer.write(lines, copy.file, {}, readDocument(copy.file), {}).has_value());
    EXPECT_EQ(copy.bytes(), original);

    auto plain = std::ranges::find_if(lines, [](const auto &line) { return !line.variableName; });
    ASSERT_NE(plain, lines.end());
    const QString before = plain->value;
    plain->value = QStringLiteral("Edited & changed");
    ASSERT_TRUE(copy.writer.write(lines, copy.file, {}, readDocument(copy.file), {}).has_value());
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
                                               *copy.file, {}, readDocument(*copy.file), {}, lane);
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
    ASSERT_TRUE(XcodeFileWriter().write(lines, *copy.file, {}, readDocument(*copy.file), {}).has_value());
    const QByteArray project = test::readFileBytes(copy.pbxproj);
    EXPECT_EQ(project.count("MARKETING_VERSION = 3.1;"), 2);
    EXPECT_EQ(project.count("CURRENT_PROJECT_VERSION = 7;"), 2);
    const QByteArray plist = test::readFileBytes(copy.file->path);
    EXPECT_FALSE(plist.contains("CFBundleVersion"));
    EXPECT_TRUE(plist.contains("<string>$(MARKETING_VERSION)</string>"));

    const QString python = test::openstepPython();
    if (python.isEmpty())
        return;
    QProcess load;
    load.start(python, {QStringLiteral("-c"), QStringLiteral("import openstep_plist, sys\nopenstep_plist.load(open(sys.argv[1]))\n"),
                        copy.pbxproj});
    ASSERT_TRUE(load.waitForFinished(60000));
    EXPECT_EQ(load.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(load.exitCode(), 0) << load.readAllStandardError().toStdString();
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
                               readDocument(copy.file), {})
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
    EXPECT_FALSE(XcodeFileWriter().write(lines, *copy.file, {}, readDocument(*copy.file), {}).has_value());
    EXPECT_EQ(test::readFileBytes(copy.file->path), plist);
    EXPECT_EQ(test::readFileBytes(copy.pbxproj), project);
}

namespace {

// Entries written in ways the writer would not write them: references, CDATA, an empty element,
// a comment, two entries on one line.
const QByteArray oddPlist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<plist version=\"1.0\">\r\n<dict>\r\n"
                            "\t<!-- Shown under the icon -->\r\n"
                            "\t<key>Name</key>\r\n\t<string>Tom&apos;s &#x41;pp</string>\r\n"
                            "\t<key>Camera</key><string><![CDATA[Scans <codes> & more]]></string>\r\n"
                            "\t<key>Empty</key>\r\n\t<string/>\r\n"
                            "\t<key>Mark</key>\r\n\t<string>\xEF\xBB\xBFmarked</string>\r\n"
                            "\t<key>Full</key>\r\n\t<true/>\r\n"
                            "\r\n\t<!-- Photos -->\r\n\r\n"
                            "\t<key>Photos</key>\r\n\t<string>Photos &gt; albums</string>\r\n"
                            "</dict>\r\n</plist>\r\n";

struct PlistStep {
    QStringList absent; // keys whose rows are removed
    QStringList edited; // keys whose rows are edited
};

// Writes the rows read from `asRead`, without the absent ones and with the edited ones changed,
// over `bytes`; the result re-reads as exactly those rows.
QByteArray writeStep(const QByteArray &bytes, const QByteArray &asRead, const PlistStep &step, const QString &what)
{
    const auto read = infoplist::lines(asRead);
    EXPECT_TRUE(read.has_value());
    QList<FileLineValueHolder> rows;
    for (auto line : read.value_or(QList<FileLineValueHolder>{})) {
        if (step.absent.contains(line.key))
            continue;
        if (step.edited.contains(line.key))
            line.value = QStringLiteral("Edited <") + line.key + u'>';
        rows.append(line);
    }
    QStringList removed;
    for (const auto &line : infoplist::lines(bytes).value_or(QList<FileLineValueHolder>{})) {
        if (step.absent.contains(line.key))
            removed.append(line.key);
    }
    const auto written = binaryplist::isBinary(bytes) ? infoplist::applyBinary(bytes, rows, removed, asRead)
                                                      : infoplist::applyXml(bytes, rows, removed, asRead);
    EXPECT_TRUE(written.has_value()) << what.toStdString() << ": " << (written ? QString() : written.error()).toStdString();
    if (!written)
        return bytes;
    QStringList expected, now;
    for (const auto &row : rows)
        expected.append(row.key + u'=' + row.value);
    for (const auto &line : infoplist::lines(*written).value_or(QList<FileLineValueHolder>{}))
        now.append(line.key + u'=' + line.value);
    EXPECT_EQ(now, expected) << what.toStdString() << "\n" << written->toStdString();
    return *written;
}

} // namespace

// Entries removed or edited and then taken back (an undo) get their bytes as read, at their
// places, one at a time or together, in either order, in XML and binary lists: each step re-reads
// as its rows, and the last gives the file as read.
TEST(InfoPlist, EntriesTakenBackGetTheirBytesAtTheirPlaces)
{
    const QStringList all{u"Name"_s, u"Camera"_s, u"Empty"_s, u"Mark"_s, u"Photos"_s};
    const struct {
        const char *name;
        QList<PlistStep> steps;
    } cases[] = {
        {"an entity and a reference edited", {{{}, {u"Name"_s}}}},
        {"CDATA edited", {{{}, {u"Camera"_s}}}},
        {"an empty element edited", {{{}, {u"Empty"_s}}}},
        {"a text that starts with U+FEFF edited", {{{}, {u"Mark"_s}}}},
        {"every value edited, then one taken back", {{{}, all}, {{}, {u"Camera"_s}}}},
        {"the first entry, after its comment, removed", {{{u"Name"_s}, {}}}},
        {"an entry on its key's line removed", {{{u"Camera"_s}, {}}}},
        {"the last entry, after a comment and a blank line, removed", {{{u"Photos"_s}, {}}}},
        {"every entry removed", {{all, {}}, {{u"Name"_s, u"Photos"_s}, {}}}},
        {"two adjacent, the later first", {{{u"Camera"_s, u"Empty"_s}, {}}, {{u"Camera"_s}, {}}}},
        {"two adjacent, the earlier first", {{{u"Camera"_s, u"Empty"_s}, {}}, {{u"Empty"_s}, {}}}},
        {"one removed as another is edited", {{{u"Empty"_s}, {u"Name"_s}}, {{}, {u"Name"_s}}}},
        {"one removed as another comes back", {{{u"Camera"_s}, {}}, {{u"Empty"_s}, {}}}},
    };
    // Read as written in both forms: a leading U+FEFF is text.
    for (const QByteArray &bytes : {oddPlist, binaryOf(oddPlist)}) {
        const auto lines = infoplist::lines(bytes);
        ASSERT_TRUE(lines.has_value());
        ASSERT_EQ(lines->size(), 5);
        EXPECT_EQ((*lines)[3].value, u"\ufeffmarked"_s);
    }
    auto run = [](const QByteArray &asRead, const QList<PlistStep> &steps) {
        QByteArray now = asRead;
        for (qsizetype i = 0; i < steps.size(); ++i)
            now = writeStep(now, asRead, steps[i], u"step "_s + QString::number(i + 1));
        now = writeStep(now, asRead, {}, u"all taken back"_s);
        EXPECT_EQ(now.toStdString(), asRead.toStdString());
    };
    for (const QByteArray &asRead : {oddPlist, binaryOf(oddPlist)}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (binaryplist::isBinary(asRead) ? " (binary)" : " (XML)"));
            run(asRead, c.steps);
        }
    }
    // Blanks after the dictionary's start tag, before the only entry's line (found by fuzzing).
    SCOPED_TRACE("the only entry, after blanks on the start tag's line");
    run("<plist version=\"1.0\">\n<dict>\t\n<key>A</key>\n\t<string>a</string>\n</dict>\n</plist>\n", {{{u"A"_s}, {}}});
}

// Through the writer, as the editor saves: a value typed into a cell of a key the list did not
// have, and taken back, leaves the list as read; a row removed and put back comes back as read.
TEST(InfoPlist, TheWriterTakesEntriesBackToTheBytesAsRead)
{
    for (const QByteArray &asRead : {oddPlist, binaryOf(oddPlist)}) {
        SCOPED_TRACE(binaryplist::isBinary(asRead) ? "binary" : "XML");
        PlistCopy copy(asRead);
        const LocalFileRead read = XcodeFileReader().read(copy.file, nullptr);
        LocalFileDocumentPtr document = read.document;
        auto write = [&](const QList<FileLineValueHolder> &rows) {
            auto written = copy.writer.write(rows, copy.file, {}, document, {});
            EXPECT_TRUE(written.has_value()) << (written ? QString() : written.error()->message()).toStdString();
            if (written)
                document = *written;
        };
        FileLineValueHolder typed;
        typed.key = u"NSMicrophoneUsageDescription"_s;
        typed.value = u"Typed"_s;
        write(read.lines + QList{typed});
        EXPECT_TRUE(copy.bytes().contains("NSMicrophoneUsageDescription"));
        typed.value.clear();
        write(read.lines + QList{typed});
        EXPECT_EQ(copy.bytes(), asRead);

        write(read.lines.mid(1));
        EXPECT_NE(copy.bytes(), asRead);
        write(edited(read.lines.mid(1), u"Photos"_s, u"Other"_s) + read.lines.mid(0, 1));
        write(read.lines.mid(1) + read.lines.mid(0, 1));
        EXPECT_EQ(copy.bytes(), asRead);
    }
}

// An edit of a reference is written into its build setting; taken back to the reference it
// gives every configuration what it held, the project file its bytes as read: also after two
// edits, and where a configuration did not have the setting.
TEST(InfoPlist, AReferenceTakenBackGivesTheSettingBack)
{
    const struct {
        const char *what;
        const char *key;
        QStringList values; // written one after the other, then the row as read
    } cases[] = {
        {"a setting every configuration has", "CFBundleShortVersionString", {u"2.0"_s}},
        {"two edits", "CFBundleShortVersionString", {u"2.0"_s, u"3.0"_s}},
        {"a setting one configuration lacks", "CFBundleVersion", {u"8"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SettingsCopy copy;
        ASSERT_TRUE(copy.file);
        // The Debug configuration of the app target inherits the version.
        QByteArray project = test::readFileBytes(copy.pbxproj);
        qsizetype start = project.indexOf("CURRENT_PROJECT_VERSION = 7;");
        ASSERT_GE(start, 0);
        const qsizetype end = project.indexOf('\n', start) + 1;
        while (project[start - 1] == '\t')
            --start;
        project.remove(start, end - start);
        ASSERT_TRUE(test::writeFileBytes(copy.pbxproj, project));
        const QByteArray plist = test::readFileBytes(copy.file->path);
        const LocalFileRead read = XcodeFileReader().read(*copy.file, nullptr);
        LocalFileDocumentPtr document = read.document;
        auto lane = std::make_shared<ProjectFileDocument>(copy.pbxproj);
        for (const QString &value : c.values) {
            auto written = XcodeFileWriter().write(edited(read.lines, QString::fromLatin1(c.key), value), *copy.file, {},
                                                   document, {}, lane);
            ASSERT_TRUE(written.has_value()) << written.error()->message().toStdString();
            document = *written;
            EXPECT_TRUE(test::readFileBytes(copy.pbxproj).contains(" = " + value.toUtf8() + ';'));
        }
        auto back = XcodeFileWriter().write(read.lines, *copy.file, {}, document, {}, lane);
        ASSERT_TRUE(back.has_value()) << back.error()->message().toStdString();
        EXPECT_EQ(test::readFileBytes(copy.pbxproj).toStdString(), project.toStdString());
        EXPECT_EQ(test::readFileBytes(copy.file->path), plist);
    }
}

// One entry of a binary list taken back while others stay changed cannot get the bytes of the
// encoder that wrote the file, but it gets its place among the keys, its type, its exact text and
// the stored form of that text (ASCII or UTF-16) as read, or the write is refused as it is for an
// entry nobody edited. Here "ab" is stored as UTF-16, which libplist would store as ASCII.
TEST(InfoPlist, ABinaryEntryTakenBackKeepsItsStoredForm)
{
    using namespace varnolt::test;
    const QByteArray asRead = binaryPlist({dictObject({{4, 1}, {5, 2}, {6, 3}}), utf16Object({u'a', u'b'}),
                                           asciiObject("x"), utf16Object({u'\u00e9'}), asciiObject("Wide"),
                                           asciiObject("Plain"), asciiObject("Accent")});
    const auto lines = infoplist::lines(asRead);
    ASSERT_TRUE(lines.has_value());
    ASSERT_EQ(lines->size(), 3);
    auto rows = [&](const QStringList &editedKeys) {
        QList<FileLineValueHolder> out;
        for (auto line : *lines) {
            if (editedKeys.contains(line.key))
                line.value = u"Edited "_s + line.key;
            out.append(line);
        }
        return out;
    };
    auto keys = [](const QByteArray &bytes) {
        QStringList out;
        for (const auto &line : infoplist::lines(bytes).value_or(QList<FileLineValueHolder>{}))
            out.append(line.key + u'=' + line.value);
        return out;
    };
    const struct {
        const char *what;
        QStringList first, then; // edited keys of two saves
        bool refused;
    } cases[] = {
        {"a UTF-16 text of plain letters taken back, another edited", {u"Wide"_s, u"Plain"_s}, {u"Plain"_s}, true},
        {"a plain text taken back, another edited", {u"Wide"_s, u"Plain"_s}, {u"Wide"_s}, false},
        {"a UTF-16 text taken back, another edited", {u"Wide"_s, u"Accent"_s}, {u"Wide"_s}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto first = infoplist::applyBinary(asRead, rows(c.first), {}, asRead);
        ASSERT_TRUE(first.has_value()) << first.error().toStdString();
        auto then = infoplist::applyBinary(*first, rows(c.then), {}, asRead);
        EXPECT_EQ(!then.has_value(), c.refused);
        if (then) {
            // In place, with the text as read.
            EXPECT_EQ(keys(*then), keys(infoplist::applyBinary(asRead, rows(c.then), {}, asRead).value_or("")));
            const auto line = std::ranges::find_if(*lines, [&](const auto &l) { return !c.then.contains(l.key) && c.first.contains(l.key); });
            ASSERT_NE(line, lines->end());
            EXPECT_TRUE(keys(*then).contains(line->key + u'=' + line->value));
        }
        const auto back = infoplist::applyBinary(then.value_or(*first), *lines, {}, asRead);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->toHex().toStdString(), asRead.toHex().toStdString());
    }
}

// Rows referring to one setting (in two files of a group, or twice in one file), each edited,
// then taken back one after the other in either order: while an edit is in effect the setting
// holds it, and once all are taken back the project file is its bytes as read.
TEST(InfoPlist, RowsSharingASettingGiveItBackOnceAllAreTakenBack)
{
    const QByteArray twoRows = "<plist version=\"1.0\">\n<dict>\n\t<key>CFBundleShortVersionString</key>\n"
                               "\t<string>$(MARKETING_VERSION)</string>\n\t<key>Shown</key>\n"
                               "\t<string>$(MARKETING_VERSION)</string>\n</dict>\n</plist>\n";
    struct Step {
        int file; // 0: English, 1: German
        const char *key;
        const char *value; // empty: taken back
        const char *setting; // MARKETING_VERSION after the step; null: as read
    };
    const struct {
        const char *what;
        QList<Step> steps;
    } cases[] = {
        {"two files, the first edited taken back first",
         {{0, "CFBundleShortVersionString", "2.0", "2.0"}, {1, "CFBundleShortVersionString", "3.0", "3.0"},
          {0, "CFBundleShortVersionString", "", "3.0"}, {1, "CFBundleShortVersionString", "", nullptr}}},
        {"two files, the last edited taken back first",
         {{0, "CFBundleShortVersionString", "2.0", "2.0"}, {1, "CFBundleShortVersionString", "3.0", "3.0"},
          {1, "CFBundleShortVersionString", "", "2.0"}, {0, "CFBundleShortVersionString", "", nullptr}}},
        {"two rows of one file",
         {{1, "CFBundleShortVersionString", "2.0", "2.0"}, {1, "Shown", "3.0", "3.0"},
          {1, "CFBundleShortVersionString", "", "3.0"}, {1, "Shown", "", nullptr}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SettingsCopy copy;
        ASSERT_TRUE(copy.file);
        FilePtr german;
        {
            auto groups = XcodeFileReader().fileGroups(LocalizeProject(
                u"ID"_s, u"Settings"_s, LocalizeProjectType::ios, copy.project, copy.root, {}, std::nullopt));
            ASSERT_TRUE(groups.has_value() && groups->size() == 1);
            german = groups->first()->file(Language::fromCode(u"de"_s).value());
        }
        ASSERT_TRUE(german);
        ASSERT_TRUE(test::writeFileBytes(german->path, twoRows));
        const QByteArray project = test::readFileBytes(copy.pbxproj);
        auto lane = std::make_shared<ProjectFileDocument>(copy.pbxproj);
        struct Open {
            FilePtr file;
            LocalFileRead read;
            QList<FileLineValueHolder> rows;
            LocalFileDocumentPtr document;
        };
        QList<Open> files;
        for (const FilePtr &file : {copy.file, german}) {
            LocalFileRead read = XcodeFileReader().read(*file, nullptr);
            files.append({file, read, read.lines, read.document});
        }
        for (const Step &step : c.steps) {
            Open &open = files[step.file];
            const QString key = QString::fromLatin1(step.key);
            // Every row was read as the reference.
            const QString value = *step.value ? QString::fromLatin1(step.value) : u"$(MARKETING_VERSION)"_s;
            open.rows = edited(open.rows, key, value);
            auto written = XcodeFileWriter().write(open.rows, *open.file, {}, open.document, {}, lane);
            ASSERT_TRUE(written.has_value()) << written.error()->message().toStdString();
            open.document = *written;
            if (step.setting) {
                EXPECT_EQ(test::readFileBytes(copy.pbxproj).count("MARKETING_VERSION = " + QByteArray(step.setting) + ';'), 2);
            }
        }
        EXPECT_EQ(test::readFileBytes(copy.pbxproj).toStdString(), project.toStdString());
        EXPECT_EQ(test::readFileBytes(german->path), twoRows);
    }
}

// A value typed into a key the list lacks, then taken back, leaves the list as read whatever
// its layout: the dictionary's end on the line of the last value, an empty dictionary on one
// line, a comment before the end, no line end at the end.
TEST(InfoPlist, AValueTypedIntoAnAbsentKeyAndTakenBackLeavesTheListAsRead)
{
    const struct {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"one entry a line", "<plist version=\"1.0\">\n<dict>\n\t<key>A</key>\n\t<string>a</string>\n</dict>\n</plist>\n"},
        {"the end on the last value's line", "<plist version=\"1.0\">\n<dict>\n\t<key>A</key>\n\t<string>a</string></dict>\n</plist>\n"},
        {"an empty dictionary on one line", "<plist version=\"1.0\">\n<dict></dict>\n</plist>\n"},
        {"an empty dictionary's element", "<plist version=\"1.0\">\n<dict/>\n</plist>\n"},
        {"an empty dictionary over two lines", "<plist version=\"1.0\">\r\n<dict>\r\n</dict>\r\n</plist>"},
        {"everything on one line", "<plist version=\"1.0\"><dict><key>A</key><string>a</string></dict></plist>"},
        {"line ends of two kinds", "<?xml version=\"1.0\"?>\r\n<plist version=\"1.0\">\n<dict>\n\t<key>A</key>\n\t<string>a</string>\n</dict>\n</plist>\n"},
        {"carriage returns before the end", "<plist version=\"1.0\">\n<dict>\n\t<key>A</key>\n\t<string>a</string>\r\r</dict>\n</plist>\n"},
        {"a comment before the end", "<plist version=\"1.0\">\n<dict>\n\t<key>A</key>\n\t<string>a</string>\n\t<!-- end -->\n</dict>\n</plist>\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PlistCopy copy(c.bytes);
        const LocalFileRead read = XcodeFileReader().read(copy.file, nullptr);
        LocalFileDocumentPtr document = read.document;
        FileLineValueHolder typed;
        typed.key = u"Typed"_s;
        for (const QString &value : {u"Typed <value>"_s, QString()}) {
            typed.value = value;
            auto written = copy.writer.write(read.lines + QList{typed}, copy.file, {}, document, {});
            ASSERT_TRUE(written.has_value()) << written.error()->message().toStdString();
            document = *written;
            if (!value.isEmpty()) {
                const auto lines = infoplist::lines(copy.bytes());
                ASSERT_TRUE(lines.has_value() && !lines->isEmpty()) << copy.bytes().toStdString();
                EXPECT_EQ(lines->last().value, value);
            }
        }
        EXPECT_EQ(copy.bytes().toStdString(), c.bytes.toStdString());
    }
}
