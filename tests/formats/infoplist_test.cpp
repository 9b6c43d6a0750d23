#include "formats/xcode/infoplist.h"
#include "formats/xcode/xcodefilereader.h"
#include "formats/xcode/xcodefilewriter.h"
#include "support/tempdir.h"
#include "support/testfiles.h"

#include <gtest/gtest.h>

#include <plist/plist.h>

using namespace varnolt;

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

TEST(InfoPlist, AnEditOfASettingReferenceIsRefusedNotWrittenOverIt)
{
    PlistCopy copy(xmlPlist);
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
