#include "formats/xcode/interfacefile.h"
#include "formats/xcode/stringsfile.h"
#include "formats/xcode/xcodefilereader.h"
#include "formats/xcode/xcodefilewriter.h"
#include "formats/xml/xmlspans.h"
#include "platform/ibtool/ibtool.h"
#include "support/tempdir.h"
#include "support/testfiles.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace varnolt;

namespace {

FileLineValueHolder row(const char *key, const char *value)
{
    FileLineValueHolder line;
    line.key = QString::fromUtf8(key);
    line.value = QString::fromUtf8(value);
    return line;
}

const QByteArray storyboard = R"(<?xml version="1.0" encoding="UTF-8"?>
<document targetRuntime="iOS.CocoaTouch">
    <objects>
        <textField opaque="NO" text="Hello" placeholder="p" id="abc-12-xyz"/>
        <label opaque="NO"
            text="Across lines"
            id="lbl-2"/>
        <label id="lbl-3">
            <string key="text">Two
lines</string>
        </label>
        <button id="btn-1"><state key="normal" title="Tap"/></button>
        <tableColumn id="col-1"><tableHeaderCell key="headerCell" title='Name'/></tableColumn>
        <label text="Tom &amp; Jerry" id="lbl-4"/>
    </objects>
</document>
)";

} // namespace

TEST(InterfaceWriter, ChangesOnlyTheEditedValues)
{
    struct Case {
        const char *name;
        QList<FileLineValueHolder> rows;
        QList<std::pair<QByteArray, QByteArray>> replaced; // in the file, before and after
    };
    const QList<Case> cases{
        {"one attribute", {row("abc-12-xyz.text", "Hallo")}, {{R"(text="Hello")", R"(text="Hallo")"}}},
        {"two attributes of one line",
         {row("abc-12-xyz.text", "Hallo"), row("abc-12-xyz.placeholder", "q")},
         {{R"(text="Hello" placeholder="p")", R"(text="Hallo" placeholder="q")"}}},
        {"literal dollar and backslash",
         {row("abc-12-xyz.text", R"($1 a\\b)")},
         {{R"(text="Hello")", R"(text="$1 a\b")"}}},
        {"quote, ampersand, less-than, line break",
         {row("abc-12-xyz.text", R"(\"A\" & <B>\nC)")},
         {{R"(text="Hello")", R"(text="&quot;A&quot; &amp; &lt;B>&#10;C")"}}},
        {"attributes across lines", {row("lbl-2.text", "Über")}, {{R"(text="Across lines")", R"(text="Über")"}}},
        {"string child", {row("lbl-3.text", R"(One\n<two> & \"three\")")},
         {{"Two\nlines</string>", "One\n&lt;two&gt; &amp; \"three\"</string>"}}},
        {"button state", {row("btn-1.normalTitle", "Press")}, {{R"(title="Tap")", R"(title="Press")"}}},
        {"header cell in single quotes", {row("col-1.headerCell.title", "Bob's")},
         {{"title='Name'", "title='Bob&apos;s'"}}},
        {"unedited values keep their bytes",
         {row("lbl-4.text", "Tom & Jerry"), row("lbl-3.text", R"(Two\nlines)"), row("abc-12-xyz.text", "Hello")},
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto applied = interfacefile::apply(storyboard, c.rows);
        ASSERT_TRUE(applied.has_value()) << applied.error().toStdString();
        QByteArray expected = storyboard;
        for (const auto &[before, after] : c.replaced) {
            ASSERT_EQ(expected.count(before), 1);
            expected.replace(before, after);
        }
        EXPECT_EQ(applied->bytes, expected);
        EXPECT_TRUE(applied->missing.isEmpty());
        // The written file parses and reads back the rows' values.
        auto strings = ibtool::extractStrings(applied->bytes);
        ASSERT_TRUE(strings.has_value());
        for (const auto &r : c.rows)
            EXPECT_TRUE(strings->contains(QStringLiteral("\"%1\" = \"%2\";").arg(r.key, r.value).toUtf8()))
                << r.key.toStdString();
    }
}

TEST(InterfaceWriter, ReportsKeysThatNameNoPropertyAndNeverWritesABrokenFile)
{
    auto applied = interfacefile::apply(storyboard, {row("gone-1.text", "x"), row("abc-12-xyz.title", "y"),
                                                     row("abc-12-xyz.text", "Hallo"), row("new-key", "")});
    ASSERT_TRUE(applied.has_value());
    EXPECT_EQ(applied->missing, (QStringList{QStringLiteral("gone-1.text"), QStringLiteral("abc-12-xyz.title")}));
    EXPECT_TRUE(applied->bytes.contains(R"(text="Hallo")"));

    EXPECT_FALSE(interfacefile::apply("<document><label text=\"a\" id=\"x\"></document>",
                                      {row("x.text", "b")}).has_value());
}

TEST(InterfaceWriter, WritesTheFileInPlaceThroughTheXcodeWriter)
{
    test::TempHome home;
    const QString path = home.filePath(QStringLiteral("App/Base.lproj/Main.storyboard"));
    ASSERT_TRUE(test::writeFileBytes(path, storyboard));
    const File file(QStringLiteral("F1"), FileType::storyboard, Language::fromCode(QStringLiteral("en")).value(), path,
                    home.filePath(QStringLiteral("App.xcodeproj")), {});
    XcodeFileWriter writer;

    // Read back: the Base column as the extractor gives it, no file left beside the storyboard.
    const auto lines = XcodeFileReader().readValues(file);
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files), QStringList{QStringLiteral("Main.storyboard")});

    // Nothing edited: the file is not touched.
    ASSERT_TRUE(writer.writeInterfaceFile(file, lines).has_value());
    EXPECT_EQ(test::readFileBytes(path), storyboard);

    auto edited = lines;
    for (auto &line : edited) {
        if (line.key == u"lbl-2.text")
            line.value = QStringLiteral("Changed");
    }
    edited.append(row("zzz-new.text", "added in the table"));
    EXPECT_FALSE(writer.writeInterfaceFile(file, edited).has_value()); // the new row is reported
    QByteArray expected = storyboard;
    expected.replace(R"(text="Across lines")", R"(text="Changed")");
    EXPECT_EQ(test::readFileBytes(path), expected);

    // A file that no longer parses is left as it is.
    ASSERT_TRUE(test::writeFileBytes(path, "<document><label text=\"a\" id=\"x\">"));
    EXPECT_FALSE(writer.writeInterfaceFile(file, {row("x.text", "b")}).has_value());
    EXPECT_EQ(test::readFileBytes(path), "<document><label text=\"a\" id=\"x\">");
    EXPECT_TRUE(XcodeFileReader().readValues(file).isEmpty());
}

// Every key Xcode's tool gives for the fixtures' shapes (tool tips of AppKit controls with a
// cell, table sections' header and footer titles, localized run-time attributes, the text field
// cell's kinds, cells and header cells deep in table and outline views, items of the menus of
// pop-up buttons) is written into its own attribute or text, and reads back as that edit alone.
TEST(InterfaceWriter, EditsEveryXcodeKeyShapeInPlace)
{
    for (const char *name : {"Rows.storyboard", "Rows.xib", "XcodeKeys.storyboard", "XcodeKeys.xib",
                             "Nested.storyboard", "Nested.xib"}) {
        SCOPED_TRACE(name);
        const QByteArray bytes =
            test::readFileBytes(QStringLiteral(VARNOLT_FIXTURES "/ibtool/") + QString::fromLatin1(name));
        auto before = interfacefile::extractStrings(bytes);
        ASSERT_TRUE(before.has_value()) << before.error().toStdString();
        auto content = strings::load(*before);
        ASSERT_TRUE(content.has_value());
        const auto lines = strings::lines(*content, {});
        ASSERT_FALSE(lines.isEmpty());
        for (const auto &line : lines) {
            SCOPED_TRACE(line.key.toStdString());
            FileLineValueHolder edit;
            edit.key = line.key;
            edit.value = QStringLiteral("Edited \\\"%1\\\" & <more>").arg(line.key);
            auto applied = interfacefile::apply(bytes, {edit});
            ASSERT_TRUE(applied.has_value()) << applied.error().toStdString();
            EXPECT_TRUE(applied->missing.isEmpty());
            auto after = interfacefile::extractStrings(applied->bytes);
            ASSERT_TRUE(after.has_value());
            auto reread = strings::load(*after);
            ASSERT_TRUE(reread.has_value());
            const auto now = strings::lines(*reread, {});
            ASSERT_EQ(now.size(), lines.size());
            for (qsizetype k = 0; k < now.size(); ++k) {
                EXPECT_EQ(now[k].key, lines[k].key);
                EXPECT_EQ(now[k].value, lines[k].key == line.key ? edit.value : lines[k].value);
            }
        }
    }
}

// A property the file gives twice (an attribute and a <string key> child) is one row, the first,
// and the writer edits what the row shows; an empty <string key="..."/> opens to take its text
// (the text landed after the element, in its parent, and the row kept its old value).
TEST(InterfaceWriter, OneRowPerPropertyAndEmptyStringElementsOpen)
{
    const QByteArray bytes = R"(<?xml version="1.0" encoding="UTF-8"?>
<document targetRuntime="iOS.CocoaTouch"><objects>
    <label text="Attribute" id="lbl-1"><string key="text">Child</string></label>
    <button id="btn-1"><state key="normal"><string key="title"/></state></button>
    <searchBar id="sbr-1"><scopeButtonTitles><string>Title</string><string/></scopeButtonTitles></searchBar>
</objects></document>
)";
    auto extracted = interfacefile::extractStrings(bytes);
    ASSERT_TRUE(extracted.has_value());
    auto content = strings::load(*extracted);
    ASSERT_TRUE(content.has_value());
    // Empty values too: the empty <string> elements are rows.
    const strings::ReadFilter all{false};
    const auto lines = strings::lines(*content, all);
    QStringList shown;
    for (const auto &line : lines)
        shown << line.key + u'=' + line.value;
    EXPECT_EQ(shown, (QStringList{u"btn-1.normalTitle="_qs, u"lbl-1.text=Attribute"_qs,
                                  u"sbr-1.scopeButtonTitles[0]=Title"_qs, u"sbr-1.scopeButtonTitles[1]="_qs}));
    const struct {
        const char *key;
        QByteArray before;
        QByteArray after;
    } edits[] = {
        {"lbl-1.text", R"(text="Attribute")", R"(text="New")"},
        {"btn-1.normalTitle", R"(<string key="title"/>)", R"(<string key="title">New</string>)"},
        {"sbr-1.scopeButtonTitles[1]", R"(<string/>)", R"(<string>New</string>)"},
    };
    for (const auto &e : edits) {
        SCOPED_TRACE(e.key);
        auto applied = interfacefile::apply(bytes, {row(e.key, "New")});
        ASSERT_TRUE(applied.has_value());
        EXPECT_TRUE(applied->missing.isEmpty());
        QByteArray expected = bytes;
        EXPECT_EQ(applied->bytes, expected.replace(e.before, e.after));
        auto reread = strings::load(*interfacefile::extractStrings(applied->bytes));
        ASSERT_TRUE(reread.has_value());
        for (const auto &line : strings::lines(*reread, all)) {
            if (line.key == QString::fromLatin1(e.key)) {
                EXPECT_EQ(line.value, u"New"_qs);
            }
        }
    }
}

// The reader parses as the writer does: a storyboard whose XML declaration or processing
// instruction is malformed showed its rows and refused every edit; now it is refused for
// writing from the start, with the place, and its rows are still shown.
TEST(InterfaceReader, ReadsWithTheWritersParserAndRefusesWhatItWouldRefuse)
{
    const QByteArray good = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<document targetRuntime=\"iOS.CocoaTouch\"><objects>"
                            "<label text=\"Hello\" id=\"lbl-1\"/></objects></document>\n";
    const struct {
        const char *name;
        QByteArray bytes;
        bool refused;
    } cases[] = {
        {"well-formed", good, false},
        {"declaration with an unquoted value",
         QByteArray(good).replace("encoding=\"UTF-8\"", "encoding=UTF-8"), true},
        {"declaration with an attribute without value",
         QByteArray(good).replace("encoding=\"UTF-8\"", "standalone"), true},
        {"declaration inside an element", QByteArray(good).replace("<objects>", "<objects><?xml version=\"1.0\"?>"),
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        const QString path = home.filePath(QStringLiteral("Main.storyboard"));
        ASSERT_TRUE(test::writeFileBytes(path, c.bytes));
        const auto read = interfacefile::read(path, {});
        ASSERT_EQ(read.lines.size(), 1);
        EXPECT_EQ(read.lines[0].key, QStringLiteral("lbl-1.text"));
        EXPECT_EQ(!read.writeRefusal.isEmpty(), c.refused) << read.writeRefusal.toStdString();
        // The project's reader opens such a file read-only, so no edit waits for a save to fail.
        const File file{QStringLiteral("S1"), FileType::storyboard, Language::fromCode(QStringLiteral("en")).value(),
                        path, home.filePath(QStringLiteral("App.xcodeproj")), {}};
        EXPECT_EQ(XcodeFileReader().read(file, nullptr).document->isReadOnly(), c.refused);
        if (c.refused) {
            EXPECT_TRUE(read.writeRefusal.contains(QStringLiteral("line"))) << read.writeRefusal.toStdString();
            EXPECT_FALSE(interfacefile::apply(c.bytes, {row("lbl-1.text", "Hallo")}).has_value());
        }
    }
}

// A property kept as element text whose element holds another element (Interface Builder never
// writes one; a hand-edited or damaged file may): an edit replaced the element's whole content,
// deleting the inner element and its own row's text. Such a file opens read-only with the
// reason, its rows still shown; text with a CDATA section is text and is written.
TEST(InterfaceReader, RefusesATextThatHoldsAnElement)
{
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<document><objects><label id=\"t\">";
    const QByteArray tail = "</label></objects></document>\n";
    const QByteArray inner = head + "<string key=\"text\">Tip<label text=\"Other\" id=\"l\"/></string>" + tail;
    test::TempHome home;
    const QString path = home.filePath(QStringLiteral("Main.storyboard"));
    ASSERT_TRUE(test::writeFileBytes(path, inner));
    const auto read = interfacefile::read(path, {});
    QStringList keys;
    for (const auto &line : read.lines)
        keys.append(line.key);
    EXPECT_TRUE(keys.contains(QStringLiteral("t.text")) && keys.contains(QStringLiteral("l.text"))) << keys.join(u' ').toStdString();
    EXPECT_TRUE(read.writeRefusal.contains(QStringLiteral("\"t.text\""))) << read.writeRefusal.toStdString();
    const File file{QStringLiteral("S1"), FileType::storyboard, Language::fromCode(QStringLiteral("en")).value(),
                    path, home.filePath(QStringLiteral("App.xcodeproj")), {}};
    EXPECT_TRUE(XcodeFileReader().read(file, nullptr).document->isReadOnly());
    for (const char *key : {"t.text", "l.text"})
        EXPECT_FALSE(interfacefile::apply(inner, {row(key, "Hallo")}).has_value()) << key;
    EXPECT_FALSE(interfacefile::extractStrings(inner).has_value());

    const QByteArray cdata = head + "<string key=\"text\">Tip<![CDATA[ & more]]></string>" + tail;
    const auto applied = interfacefile::apply(cdata, {row("t.text", "Hallo")});
    ASSERT_TRUE(applied.has_value()) << applied.error().toStdString();
    EXPECT_EQ(applied->bytes, head + "<string key=\"text\">Hallo</string>" + tail);
}

// Values written in ways the writer would not write them (references it does not use, a quote
// it escapes, CDATA, an empty element) get their bytes as read when an edit is taken back, one
// at a time or all together, also through the writer with the document the reader made.
TEST(InterfaceWriter, ValuesTakenBackGetTheirBytesAsRead)
{
    const QByteArray odd = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<document>\n    <objects>\n"
                           "        <label text=\"Tom&apos;s &#x41;pp &gt; 1\" id=\"lbl-1\"/>\n"
                           "        <textField placeholder='Say \"hi\"&#10;twice' id=\"txt-1\"/>\n"
                           "        <label id=\"lbl-2\"><string key=\"text\"><![CDATA[a <b> & c]]></string></label>\n"
                           "        <label id=\"lbl-3\"><string key=\"text\"/></label>\n"
                           "    </objects>\n</document>\n";
    auto extracted = interfacefile::extractStrings(odd);
    ASSERT_TRUE(extracted.has_value());
    auto content = strings::load(*extracted);
    ASSERT_TRUE(content.has_value());
    QList<FileLineValueHolder> read;
    for (const auto &line : strings::lines(*content, {}))
        read.append(row(line.key.toUtf8().constData(), line.value.toUtf8().constData()));
    // An empty text shows no row; the cell of another language's row with its key stays editable.
    ASSERT_EQ(read.size(), 3);
    read.append(row("lbl-3.text", ""));
    const QList<QList<qsizetype>> cases{{0}, {1}, {2}, {3}, {0, 1, 2, 3}};
    for (const auto &edited : cases) {
        SCOPED_TRACE(read[edited.first()].key.toStdString());
        QList<FileLineValueHolder> rows = read;
        for (qsizetype k : edited)
            rows[k].value = QStringLiteral("Edited");
        auto changed = interfacefile::apply(odd, rows, odd);
        ASSERT_TRUE(changed.has_value());
        ASSERT_NE(changed->bytes, odd);
        auto back = interfacefile::apply(changed->bytes, read, odd);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->bytes.toStdString(), odd.toStdString());
    }

    test::TempHome home;
    const QString path = home.filePath(QStringLiteral("App/Base.lproj/Main.storyboard"));
    ASSERT_TRUE(test::writeFileBytes(path, odd));
    const File file(QStringLiteral("F1"), FileType::storyboard, Language::fromCode(QStringLiteral("en")).value(), path,
                    home.filePath(QStringLiteral("App.xcodeproj")), {});
    XcodeFileWriter writer;
    const LocalFileRead lines = XcodeFileReader().read(file, nullptr);
    ASSERT_EQ(lines.lines.size(), 3);
    QList<FileLineValueHolder> rows = lines.lines + QList{row("lbl-3.text", "")};
    for (auto &line : rows)
        line.value = QStringLiteral("Edited");
    auto written = writer.write(rows, file, {}, lines.document, {});
    ASSERT_TRUE(written.has_value());
    ASSERT_NE(test::readFileBytes(path), odd);
    ASSERT_TRUE(writer.write(lines.lines + QList{row("lbl-3.text", "")}, file, {}, *written, {}).has_value());
    EXPECT_EQ(test::readFileBytes(path), odd);
}
