// Damaged, odd and hostile localized property lists: never a crash, never a save that changes
// what was not edited; a file that cannot be written as edited is refused, naming why.

#include "bplist_builder.h"
#include "formats/xcode/infoplist.h"
#include "formats/xcode/stringsfile.h"
#include "formats/xcode/xcodefilereader.h"
#include "formats/xcode/xcodefilewriter.h"
#include "support/tempdir.h"
#include "support/testfiles.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace varnolt;

namespace {

// What the editor holds of a file it saves: the document of its read, just made.
LocalFileDocumentPtr readDocument(const File &file)
{
    return XcodeFileReader().read(file, nullptr).document;
}

// The .strings abort's 53 bytes: a dictionary whose key is the UTF-16 text "é" U+0000.
const QByteArray nulUtf16Key = QByteArray::fromHex(
    "62706c6973743030d101026200e900005178080b100000000000000101000000000000000300000000000000000000000000000012");

struct PlistCopy {
    test::TempHome home;
    QString path = home.filePath(QStringLiteral("App/en.lproj/InfoPlist.plist"));
    File file{QStringLiteral("P1"), FileType::plist, Language::fromCode(QStringLiteral("en")).value(), path,
              home.filePath(QStringLiteral("App.xcodeproj")), {}};

    explicit PlistCopy(const QByteArray &bytes) { EXPECT_TRUE(test::writeFileBytes(path, bytes)); }
    QByteArray bytes() const { return test::readFileBytes(path); }
    QList<FileLineValueHolder> lines() { return XcodeFileReader().readValues(file); }
    /// The write's failure message, or empty when it succeeded.
    QString write(const QList<FileLineValueHolder> &lines)
    {
        auto written = XcodeFileWriter().write(lines, file, {}, readDocument(file), {});
        return written ? QString() : written.error()->message();
    }
};

FileLineValueHolder line(const QString &key, const QString &value)
{
    FileLineValueHolder out;
    out.key = key;
    out.value = value;
    return out;
}

QList<FileLineValueHolder> editedValue(QList<FileLineValueHolder> lines, const QString &key, const QString &value)
{
    for (auto &l : lines) {
        if (l.key == key)
            l.value = value;
    }
    return lines;
}

QList<FileLineValueHolder> without(QList<FileLineValueHolder> lines, const QString &key)
{
    lines.removeIf([&](const FileLineValueHolder &l) { return l.key == key; });
    return lines;
}

} // namespace

// The key holding U+0000 tripped libplist's assertion while the Info.plist's entries were walked
// (every localized Info.plist is read when a project opens). Now it reads as no rows and is never
// written, as a .strings file or as an Info.plist; a NUL in an ASCII key (read as "a" before)
// alike.
TEST(HostilePlist, KeysHoldingNulAreRefusedWithoutAbort)
{
    const QByteArray nulAsciiKey = test::binaryPlist({test::dictObject({{1, 2}, {3, 4}}),
                                                      test::asciiObject(QByteArray("a\0b", 3)),
                                                      test::asciiObject("x"), test::asciiObject("c"),
                                                      test::asciiObject("y")});
    for (const QByteArray &bytes : {nulUtf16Key, nulAsciiKey}) {
        SCOPED_TRACE(bytes.toHex().toStdString());
        const auto read = infoplist::read(bytes);
        ASSERT_FALSE(read.has_value());
        EXPECT_TRUE(read.error().contains(QStringLiteral("NUL"))) << read.error().toStdString();
        EXPECT_FALSE(strings::load(bytes).has_value());

        PlistCopy copy(bytes);
        EXPECT_TRUE(copy.lines().isEmpty());
        EXPECT_FALSE(copy.write({line(QStringLiteral("a"), QStringLiteral("new"))}).isEmpty());
        EXPECT_EQ(copy.bytes(), bytes);
    }
}

// libplist re-encodes the whole file on a write: a text it cannot give back as stored (an
// ASCII-typed string holding a byte >= 0x80 or a NUL) would be cut or changed although the user
// edited another key. Such a file keeps its bytes and refuses the edit with the reason.
TEST(HostilePlist, BinaryTextsLibplistCannotGiveBackRefuseTheWrite)
{
    const struct {
        const char *name;
        QByteArray untouched;
        const char *reason;
    } cases[] = {
        {"byte 0xE9 in an ASCII-typed string", test::asciiObject("caf\xe9"), "ASCII"},
        {"NUL in an ASCII-typed string", test::asciiObject(QByteArray("a\0b", 3)), "NUL"},
        {"NUL in a UTF-16 string", test::utf16Object({u'a', 0, u'b'}), "NUL"},
        {"half a surrogate pair", test::utf16Object({u'a', 0xD800}), "surrogate"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes =
            test::binaryPlist({test::dictObject({{1, 2}, {3, 4}}), test::asciiObject("Name"), test::asciiObject("App"),
                               test::asciiObject("Other"), c.untouched});
        PlistCopy copy(bytes);
        const auto lines = copy.lines();
        ASSERT_EQ(lines.size(), 2);
        EXPECT_EQ(copy.write(lines), QString()); // unedited: nothing to write
        const QString refused = copy.write(editedValue(lines, QStringLiteral("Name"), QStringLiteral("Mine")));
        EXPECT_TRUE(refused.contains(QString::fromLatin1(c.reason))) << refused.toStdString();
        EXPECT_FALSE(copy.write(lines + QList{line(QStringLiteral("New"), QStringLiteral("n"))}).isEmpty());
        EXPECT_EQ(copy.bytes(), bytes);
    }
}

// A binary list that libplist can write back is re-encoded with every untouched item's value as
// it was, nested containers and other types included, and reads back as exactly the edit.
TEST(HostilePlist, BinaryRewriteKeepsEveryUntouchedValue)
{
    const QByteArray bytes = test::binaryPlist({
        test::dictObject({{1, 2}, {3, 4}, {5, 6}, {7, 8}}),
        test::asciiObject("Name"), test::asciiObject("App"),
        test::asciiObject("Flag"), QByteArray(1, char(0x09)),
        test::asciiObject("Wide"), test::utf16Object({u'\u00e9', 0xD83D, 0xDE00}),
        test::asciiObject("Nested"), test::dictObject({{1, 9}}),
        QByteArray(1, char(0x10)) + char(42),
    });
    PlistCopy copy(bytes);
    auto lines = copy.lines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[1].value, QString::fromUtf16(u"\u00e9\U0001F600"));
    lines = editedValue(lines, QStringLiteral("Name"), QStringLiteral("Mine \u00e9"));
    lines.append(line(QStringLiteral("Added"), QStringLiteral("new")));
    ASSERT_EQ(copy.write(lines), QString());
    ASSERT_TRUE(copy.bytes().startsWith("bplist"));
    const auto reread = infoplist::read(copy.bytes());
    ASSERT_TRUE(reread.has_value());
    QStringList shown;
    for (const auto &l : reread->lines)
        shown << l.key + u'=' + l.value;
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Name=Mine \u00e9"), QString::fromUtf16(u"Wide=\u00e9\U0001F600"),
                                  QStringLiteral("Added=new")}));
    EXPECT_TRUE(reread->writeRefusal.isEmpty());
}

// libplist gives back values, not how they were stored: a write re-encodes the whole file, and an
// item nobody edited must come out with its kind, width, encoding and bytes as stored, or the
// write is refused naming it. Each shape is the value of "Other" while "Name" is edited, in a
// binary Info.plist and a binary .strings file.
TEST(HostilePlist, BinaryRewriteKeepsEachUntouchedItemAsStoredOrIsRefused)
{
    auto be = [](quint64 v, int size) {
        QByteArray out(size, '\0');
        for (int k = size - 1; k >= 0; --k, v >>= 8)
            out[k] = char(v & 0xFF);
        return out;
    };
    auto bits = [&](double d) { quint64 v; std::memcpy(&v, &d, 8); return be(v, 8); };
    // Whether libplist keeps a shape is its own affair (it writes a real that a float holds
    // exactly in four bytes); the rule holds either way: as stored, or refused.
    enum Outcome { kept, refused, either };
    const struct {
        const char *name;
        QByteArray object;
        Outcome outcome;
    } cases[] = {
        {"one-byte integer", QByteArray(1, char(0x10)) + be(200, 1), kept},
        {"two-byte integer", QByteArray(1, char(0x11)) + be(300, 2), kept},
        {"negative integer", QByteArray(1, char(0x13)) + be(quint64(-7), 8), kept},
        {"small integer stored wide", QByteArray(1, char(0x13)) + be(5, 8), refused},
        {"eight-byte real", QByteArray(1, char(0x23)) + bits(0.1), either},
        {"eight-byte real a float holds exactly", QByteArray(1, char(0x23)) + bits(1.25), either},
        {"four-byte real", QByteArray(1, char(0x22)) + be(0x3FA00000, 4), either},
        {"date", QByteArray(1, char(0x33)) + bits(600000000.0), either},
        {"date with a fraction finer than a microsecond", QByteArray(1, char(0x33)) + bits(600000000.123456789),
         either},
        {"data", QByteArray(1, char(0x43)) + QByteArray("\x00\xff\x10", 3), kept},
        {"false", QByteArray(1, char(0x08)), kept},
        {"text of plain letters stored as UTF-16", test::utf16Object({u'a', u'b', u'c'}), refused},
        {"UTF-16 text", test::utf16Object({u'c', u'a', u'f', 0xE9}), kept},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = test::binaryPlist(
            {test::dictObject({{1, 2}, {3, 4}}), test::asciiObject("Name"), test::asciiObject("App"),
             test::asciiObject("Other"), c.object});
        PlistCopy copy(bytes);
        const auto lines = copy.lines();
        ASSERT_FALSE(lines.isEmpty());
        const QString written = copy.write(editedValue(lines, QStringLiteral("Name"), QStringLiteral("Mine")));
        QList<strings::WriteLine> stringsLines;
        const auto content = strings::load(bytes);
        ASSERT_TRUE(content.has_value());
        for (const auto &l : strings::lines(*content, {}))
            stringsLines.append({l.key, l.key == u"Name" ? QStringLiteral("Mine") : l.value, l.comment, l.index});
        const auto stringsWritten = strings::apply(*content, stringsLines, {});
        const Outcome outcome = c.outcome != either ? c.outcome : written.isEmpty() ? kept : refused;
        if (outcome == kept) {
            ASSERT_EQ(written, QString());
            // The item's stored form is in the new file as it was.
            EXPECT_TRUE(copy.bytes().contains(c.object)) << copy.bytes().toHex().toStdString();
            EXPECT_EQ(copy.lines().first().value, QStringLiteral("Mine"));
            ASSERT_TRUE(stringsWritten.has_value()) << stringsWritten.error().toStdString();
            EXPECT_TRUE(stringsWritten->contains(c.object));
        } else {
            EXPECT_TRUE(written.contains(QStringLiteral("\"Other\""))) << written.toStdString();
            EXPECT_EQ(copy.bytes(), bytes);
            ASSERT_FALSE(stringsWritten.has_value());
            EXPECT_TRUE(stringsWritten.error().contains(QStringLiteral("\"Other\"")));
        }
    }

    // Inside a container too; and the items keep their order.
    const QByteArray wide = QByteArray(1, char(0x13)) + be(5, 8);
    const QByteArray nested = test::binaryPlist({test::dictObject({{1, 2}, {3, 4}}), test::asciiObject("Name"),
                                                 test::asciiObject("App"), test::asciiObject("Other"),
                                                 QByteArray(1, char(0xA1)) + char(5), wide});
    PlistCopy copy(nested);
    EXPECT_TRUE(copy.write(editedValue(copy.lines(), QStringLiteral("Name"), QStringLiteral("Mine")))
                    .contains(QStringLiteral("\"Other\"")));
    EXPECT_EQ(copy.bytes(), nested);
}

// A top-level key twice: the row shows one pair, and a removal or an edit would reach the other
// (XML: the earlier pair came back after a removal; binary: the edit set the first item while the
// row showed the second). Such a file is refused for writing, naming the key.
TEST(HostilePlist, RepeatedTopLevelKeysRefuseTheWriteNamingTheKey)
{
    const QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                           "\t<key>Twice</key>\n\t<string>first</string>\n"
                           "\t<key>Other</key>\n\t<string>o</string>\n"
                           "\t<key>Twice</key>\n\t<string>second</string>\n</dict>\n</plist>\n";
    const QByteArray binary = test::binaryPlist({test::dictObject({{1, 2}, {3, 4}, {1, 5}}), test::asciiObject("Twice"),
                                                 test::asciiObject("first"), test::asciiObject("Other"),
                                                 test::asciiObject("o"), test::asciiObject("second")});
    // The same key as ASCII and as UTF-16 text is one key.
    const QByteArray mixed = test::binaryPlist({test::dictObject({{1, 2}, {3, 4}}), test::asciiObject("Twice"),
                                                test::asciiObject("first"), test::utf16Object({u'T', u'w', u'i', u'c', u'e'}),
                                                test::asciiObject("second")});
    for (const QByteArray &bytes : {xml, binary, mixed}) {
        SCOPED_TRACE(bytes.left(8).toStdString());
        const auto read = infoplist::read(bytes);
        ASSERT_TRUE(read.has_value());
        EXPECT_TRUE(read->writeRefusal.contains(QStringLiteral("\"Twice\""))) << read->writeRefusal.toStdString();

        PlistCopy copy(bytes);
        EXPECT_TRUE(XcodeFileReader().read(copy.file, nullptr).document->isReadOnly());
        const auto lines = copy.lines();
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(copy.write(lines), QString());
        for (const auto &attempt : {without(lines, QStringLiteral("Twice")),
                                    editedValue(lines, QStringLiteral("Twice"), QStringLiteral("edited")),
                                    editedValue(lines, QStringLiteral("Other"), QStringLiteral("edited"))}) {
            if (attempt == lines)
                continue;
            const QString refused = copy.write(attempt);
            EXPECT_TRUE(refused.contains(QStringLiteral("\"Twice\""))) << refused.toStdString();
            EXPECT_EQ(copy.bytes(), bytes);
        }
    }
}

// A binary .strings file holding a key first as a string, then as another type showed the string
// and an edit wrote a file without the key: it is refused for writing.
TEST(HostilePlist, BinaryStringsWithARepeatedKeyOfAnotherTypeIsRefused)
{
    const QByteArray bytes = test::binaryPlist({test::dictObject({{1, 2}, {3, 4}, {1, 5}}), test::asciiObject("k"),
                                                test::asciiObject("v"), test::asciiObject("b"),
                                                test::asciiObject("w"), QByteArray(1, char(0x09))});
    const auto content = strings::load(bytes);
    ASSERT_TRUE(content.has_value());
    EXPECT_TRUE(content->writeRefusal.contains(QStringLiteral("\"k\""))) << content->writeRefusal.toStdString();
    QList<strings::WriteLine> lines;
    for (const auto &l : strings::lines(*content, {}))
        lines.append({l.key, l.key == u"b" ? QStringLiteral("edited") : l.value, l.comment, l.index});
    const auto edited = strings::apply(*content, lines, {});
    ASSERT_FALSE(edited.has_value());
    EXPECT_TRUE(edited.error().contains(QStringLiteral("\"k\"")));
}

// An XML key holding a carriage return (a character reference) is found by the writer as the
// reader shows it: a removal removes it, an edit changes its value in place (a removal wrote
// nothing and reported success; an edit appended a second key).
TEST(HostilePlist, XmlKeyWithACarriageReturnIsOneKeyForReaderAndWriter)
{
    const QByteArray xml = "<plist version=\"1.0\">\n<dict>\n"
                           "\t<key>a&#13;b</key>\n\t<string>v</string>\n"
                           "\t<key>c</key>\n\t<string>w</string>\n</dict>\n</plist>\n";
    {
        PlistCopy copy(xml);
        const auto lines = copy.lines();
        ASSERT_EQ(lines.size(), 2);
        const QString key = lines[0].key;
        ASSERT_EQ(copy.write(editedValue(lines, key, QStringLiteral("edited"))), QString());
        QByteArray expected = xml;
        EXPECT_EQ(copy.bytes(), expected.replace("<string>v</string>", "<string>edited</string>"));
        EXPECT_EQ(copy.lines().size(), 2);
    }
    {
        PlistCopy copy(xml);
        const auto lines = copy.lines();
        ASSERT_EQ(copy.write(without(lines, lines[0].key)), QString());
        QByteArray expected = xml;
        EXPECT_EQ(copy.bytes(), expected.replace("\t<key>a&#13;b</key>\n\t<string>v</string>\n", ""));
    }
}

// An XML dictionary whose keys and values do not alternate (a key without its value, which the
// property-list reader accepts) took an added key for that key's value, and the written file no
// longer read: it is refused for writing.
TEST(HostilePlist, XmlKeyWithoutItsValueIsRefusedForWriting)
{
    const QByteArray xml = "<plist version=\"1.0\">\n<dict>\n\t<key>a</key>\n\t<string>v</string>\n"
                           "\t<key>NSCame</key>\n</dict>\n</plist>\n";
    const auto read = infoplist::read(xml);
    ASSERT_TRUE(read.has_value()) << read.error().toStdString();
    EXPECT_FALSE(read->writeRefusal.isEmpty());
    PlistCopy copy(xml);
    const auto lines = copy.lines();
    EXPECT_FALSE(copy.write(lines + QList{line(QStringLiteral("New"), QStringLiteral("n"))}).isEmpty());
    EXPECT_EQ(copy.bytes(), xml);
}

// A processing instruction holding a lone quote: the property-list library runs it on to a
// later "?>" and reads another dictionary than the one the in-place editor finds. The file is
// refused for writing, saying why, and no write (a row removed, added or edited) changes a
// byte. An instruction before the dictionary that both read alike changes nothing.
TEST(HostilePlist, MarkupTheTwoReadingsTakeApartIsRefusedForWriting)
{
    const QByteArray damaged = R"(<?l "?><s><dict><key>"</key><string/></dict>?><dict></dict></s>)";
    ASSERT_EQ(damaged.size(), 63);
    const auto read = infoplist::read(damaged);
    ASSERT_TRUE(read.has_value()) << read.error().toStdString();
    EXPECT_TRUE(read->writeRefusal.contains(QStringLiteral("two different sets of entries")))
        << read->writeRefusal.toStdString();
    PlistCopy copy(damaged);
    const LocalFileDocumentPtr document = readDocument(copy.file);
    ASSERT_TRUE(document);
    EXPECT_TRUE(document->isReadOnly());
    EXPECT_EQ(document->readOnlyReason(), read->writeRefusal);
    const QList<FileLineValueHolder> shown = copy.lines();
    const QList<QList<FileLineValueHolder>> writes{
        {}, {line(QStringLiteral("\""), QStringLiteral("edited"))}, shown + QList{line(QStringLiteral("New"), QStringLiteral("n"))}};
    for (const auto &lines : writes) {
        const QString refused = copy.write(lines);
        // Nothing to change (no row, as the library reads it) is no write at all.
        EXPECT_EQ(refused.isEmpty(), lines.isEmpty()) << refused.toStdString();
        EXPECT_EQ(copy.bytes(), damaged);
    }

    const QByteArray sound = "<?xml version=\"1.0\"?>\n<?l x?>\n<plist version=\"1.0\">\n<dict>\n"
                             "\t<key>a</key>\n\t<string>v</string>\n</dict>\n</plist>\n";
    const auto soundRead = infoplist::read(sound);
    ASSERT_TRUE(soundRead.has_value());
    EXPECT_TRUE(soundRead->writeRefusal.isEmpty()) << soundRead->writeRefusal.toStdString();
    ASSERT_EQ(soundRead->lines.size(), 1);
    EXPECT_EQ(soundRead->lines[0].value, QStringLiteral("v"));
}

// A row added to a dictionary whose first key shares its line with other markup takes only the
// blanks before that key as its indentation (it took the markup too, and the file no longer read).
TEST(HostilePlist, AddedRowTakesOnlyBlanksForIndentation)
{
    const QByteArray xml = "<plist version=\"1.0\">\n<dict\n>\t<key>a</key>\n\t<string>v</string>\n</dict>\n</plist>\n";
    PlistCopy copy(xml);
    ASSERT_EQ(copy.write(copy.lines() + QList{line(QStringLiteral("New"), QStringLiteral("n"))}), QString());
    QByteArray expected = xml;
    EXPECT_EQ(copy.bytes(), expected.replace("</dict>", "\t<key>New</key>\n\t<string>n</string>\n</dict>"));
    EXPECT_EQ(copy.lines().size(), 2);
}
