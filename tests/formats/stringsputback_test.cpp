// Rows removed from a .strings file and put back (an undo): the entries come back at their
// places with the text they took (comments, separators, line ends), so that the last undo
// gives the file as read, while whatever else changed meanwhile stays.

#include "core/extraskeys.h"
#include "core/localizeproject.h"
#include "formats/fileiofactory.h"
#include "formats/xcode/xcodeextraskeys.h"
#include "platform/fs/files.h"

#include "bplist_builder.h"
#include "editorio.h"
#include "support/tempdir.h"
#include "support/testfiles.h"

#include <gtest/gtest.h>

using namespace varnolt;
using varnolt::test::EditorIO;

namespace {

File stringsFileIn(const QString &root)
{
    Extras extras;
    extras.insert(XcodeExtrasKey::projectRoots, QStringList{root});
    return File(QStringLiteral("F1"), FileType::strings, Language::fromCode(QStringLiteral("en")).value(),
                root + QStringLiteral("/App/en.lproj/Localizable.strings"), root + QStringLiteral("/App.xcodeproj"),
                extras);
}

// One .strings file of a project, read as the editor reads it.
struct StringsFile {
    test::TempHome home;
    File file = stringsFileIn(home.filePath(QStringLiteral("project")));
    FormatsFileIOFactory factory;
    EditorIO io;
    QList<FileLineValueHolder> read;

    explicit StringsFile(const QByteArray &bytes,
                         LocalFileWriteOptions options = LocalFileWriteOptions::projectDefault())
        : io(factory.makeFileReader(LocalizeProjectType::ios), std::make_shared<XcodeFileWriter>(options))
    {
        EXPECT_TRUE(test::writeFileBytes(file.path, bytes));
        read = io.readValues(file);
        EditorIO::builtWith(read);
    }

    QByteArray bytes() const { return test::readFileBytes(file.path); }

    // The rows as a reader shows them: key = value, in file order.
    QStringList reread()
    {
        EditorIO fresh(factory);
        QStringList out;
        for (const auto &line : fresh.readValues(file))
            out.append(line.key + u'=' + line.value);
        return out;
    }

    // Saves the rows read but those whose keys `absent` names, rows put back last (as the editor
    // appends a row its undo brings back), with `edit` applied to them first.
    void save(const QStringList &absent, const std::function<void(QList<FileLineValueHolder> &)> &edit = {})
    {
        QList<FileLineValueHolder> lines;
        for (const auto &line : std::as_const(read)) {
            if (!absent.contains(line.key))
                lines.append(line);
        }
        if (edit)
            edit(lines);
        std::stable_partition(lines.begin(), lines.end(), [&](const FileLineValueHolder &line) {
            return !m_absent.contains(line.key);
        });
        m_absent = absent;
        const auto written = io.write(lines, file);
        ASSERT_TRUE(written.has_value()) << written.error()->debugDescription().toStdString();
    }

private:
    QStringList m_absent;
};

QStringList without(const QStringList &rows, const QStringList &absent)
{
    QStringList out;
    for (const QString &row : rows) {
        if (!absent.contains(row.section(u'=', 0, 0)))
            out.append(row);
    }
    return out;
}

QByteArray utf16(const char *text, bool crlf)
{
    QString s = QString::fromUtf8(text);
    if (crlf)
        s.replace(u"\n"_qs, u"\r\n"_qs);
    return fs::encodeText(s, fs::TextEncoding::utf16LE, true);
}

} // namespace

// Every step re-reads as the rows it wrote, in the order they were read, and the last (all rows
// back) gives the file as read.
TEST(StringsPutBack, RemovedEntriesComeBackWithTheirBytesAtTheirPlaces)
{
    const QByteArray commented = "/* Header */\n\n\"a\" = \"A\";\n\n// About b\n\"b\" = \"B\";\n\"c\" = \"C\";\n\n"
                                 "/* Block\n   about d */\n\"d\" = \"D\";\n";
    const QByteArray noLastNewline = "\"a\" = \"A\";\n\"b\" = \"B\";\n\"c\" = \"C\";";
    const QByteArray oneLine = "\"a\" = \"A\"; /* b */ \"b\" = \"B\";\t\"c\" = \"C\";\n";
    const QByteArray repeated = "\"a\" = \"1\";\n\"b\" = \"B\";\n\"a\" = \"2\";\n\"c\" = \"C\";\n";
    const QByteArray interleaved = "\"a\" = \"1\";\n\"b\" = \"1\";\n\"a\" = \"2\";\n\"b\" = \"2\";\n\"c\" = \"C\";\n";
    const QByteArray turns = "/* a, first */\n\"a\" = \"1\";\n\n/* b, first */\n\"b\" = \"1\";\n\n/* a */\n\"a\" = \"2\";\n\n"
                             "/* b */\n\"b\" = \"2\";\n\n/* c */ \"c\" = \"C\";\n";
    const QByteArray bare = "a = A;\n  b;\nc=\"C\" ;   // after c\n\n\n";
    // A block comment before an entry on its line belongs to no entry: it stands above the next
    // entry once its own goes, and must not go with that one.
    const QByteArray orphan = "\"a\" = \"A\";\n/* of no entry */ \"b\" = \"B\";\n\"c\" = \"C\"; // after c\n\"d\" = \"D\";\n";
    const QByteArray wide = utf16("/* H\u00e9 */\n\"a\" = \"\u00c4\";\n\n// b\n\"b\" = \"\U0001F600\";\n\"c\" = \"C\";\n", true);
    const struct {
        const char *name;
        QByteArray bytes;
        QList<QStringList> steps; // rows absent at each save; a save of every row follows
    } cases[] = {
        {"first entry, below a header", commented, {{u"a"_qs}}},
        {"an entry with a comment before it", commented, {{u"b"_qs}}},
        {"last entry, with a trailing newline", commented, {{u"d"_qs}}},
        {"last entry, without a trailing newline", noLastNewline, {{u"c"_qs}}},
        {"first entry, nothing above", noLastNewline, {{u"a"_qs}}},
        {"two neighbours, the later put back first", commented, {{u"b"_qs, u"c"_qs}, {u"b"_qs}}},
        {"two neighbours, the earlier put back first", commented, {{u"b"_qs, u"c"_qs}, {u"c"_qs}}},
        {"two neighbours removed apart, put back together", commented, {{u"c"_qs}, {u"b"_qs, u"c"_qs}}},
        {"two neighbours removed apart, put back apart", commented, {{u"b"_qs}, {u"b"_qs, u"c"_qs}, {u"b"_qs}}},
        {"every entry", commented, {{u"a"_qs, u"b"_qs, u"c"_qs, u"d"_qs}}},
        {"every entry, the middle ones first", commented, {{u"a"_qs, u"b"_qs, u"c"_qs, u"d"_qs}, {u"a"_qs, u"d"_qs}}},
        {"the middle of three", commented, {{u"a"_qs, u"b"_qs, u"c"_qs}, {u"a"_qs, u"c"_qs}}},
        {"one removed as another comes back", commented, {{u"b"_qs}, {u"c"_qs}}},
        {"entries sharing a line", oneLine, {{u"b"_qs}, {u"a"_qs, u"b"_qs}, {u"c"_qs}}},
        {"a key repeated in the file", repeated, {{u"a"_qs}}},
        {"a key repeated, its neighbour too", repeated, {{u"a"_qs, u"b"_qs}, {u"b"_qs}}},
        {"keys repeated in turn, one after the other", interleaved, {{u"c"_qs}, {u"b"_qs, u"c"_qs}}},
        {"keys repeated in turn, together", interleaved, {{u"a"_qs, u"b"_qs}}},
        {"keys repeated in turn with comments, the later one first", turns, {{u"b"_qs}, {u"a"_qs, u"b"_qs}}},
        {"keys repeated in turn with comments, the earlier one first", turns, {{u"a"_qs}, {u"a"_qs, u"b"_qs}}},
        {"keys repeated in turn with comments, put back apart", turns, {{u"b"_qs}, {u"a"_qs, u"b"_qs}, {u"a"_qs}}},
        {"a key holding a raw line break", "\"a\" = \"A\";\n\"line\nbreak\" = \"B\";\n\"c\" = \"C\";\n", {{u"line\nbreak"_qs}}},
        {"the entry after another on its line, then that one", "a;\"b\" = \"B\" ;\nc=C;d=D;\n", {{u"b"_qs}, {u"a"_qs, u"b"_qs}}},
        {"what is left begins as a binary list does", "a = A;\nbplist = B;\n", {{u"a"_qs}}},
        {"bare keys and values", bare, {{u"b"_qs}, {u"a"_qs, u"b"_qs, u"c"_qs}, {u"c"_qs}}},
        {"a comment of no entry, its entry and the next removed apart, put back together", orphan,
         {{u"b"_qs}, {u"b"_qs, u"c"_qs}}},
        {"a comment of no entry, its entry put back first", orphan, {{u"b"_qs}, {u"b"_qs, u"c"_qs}, {u"c"_qs}}},
        {"a comment of no entry, the entry below put back first", orphan, {{u"b"_qs}, {u"b"_qs, u"c"_qs}, {u"b"_qs}}},
        {"a comment of no entry, the entry below removed first", orphan, {{u"c"_qs}, {u"b"_qs, u"c"_qs}, {u"b"_qs}}},
        {"UTF-16 with a byte order mark and CRLF", wide, {{u"a"_qs}, {u"a"_qs, u"c"_qs}}},
        {"UTF-16 with CRLF, neighbours", wide, {{u"b"_qs, u"c"_qs}, {u"b"_qs}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        StringsFile strings(c.bytes);
        const QStringList asRead = strings.reread();
        for (const QStringList &absent : c.steps) {
            strings.save(absent);
            EXPECT_EQ(strings.reread(), without(asRead, absent)) << strings.bytes().toStdString();
        }
        strings.save({});
        EXPECT_EQ(strings.bytes().toStdString(), c.bytes.toStdString());
        // Each row still reaches its own entry afterwards.
        strings.save({}, [](QList<FileLineValueHolder> &lines) {
            for (auto &line : lines)
                line.value += u'!';
        });
        QStringList edited;
        for (const QString &row : asRead)
            edited.append(row + u'!');
        EXPECT_EQ(strings.reread(), edited) << strings.bytes().toStdString();
    }
}

// What changed beside a removed entry before it is put back stays changed; the entry finds its
// place by the neighbour whose text beside it is as it was, and is written as a new entry (at
// the end) where no neighbour is, or where its row no longer holds what the entry held.
TEST(StringsPutBack, ChangesMadeMeanwhileStay)
{
    const QByteArray bytes = "\"a\" = \"A\";\n\n/* About b */\n\"b\" = \"B\";\n/* About c */\n\"c\" = \"C\";\n\"d\" = \"D\";\n";
    auto set = [](const QString &key, const QString &value) {
        return [key, value](QList<FileLineValueHolder> &lines) {
            for (auto &line : lines) {
                if (line.key == key)
                    line.value = value;
            }
        };
    };
    auto rename = [](const QString &from, const QString &to) {
        return [from, to](QList<FileLineValueHolder> &lines) {
            for (auto &line : lines) {
                if (line.key == from)
                    line.key = to;
            }
        };
    };
    auto comment = [](const QString &key, const QString &text) {
        return [key, text](QList<FileLineValueHolder> &lines) {
            for (auto &line : lines) {
                if (line.key == key)
                    line.comment = text;
            }
        };
    };
    using Edit = std::function<void(QList<FileLineValueHolder> &)>;
    const struct {
        const char *name;
        QString removed;
        Edit meanwhile;          // saved with the row still removed
        QByteArray outside;      // written over the file before the put-back, when set
        Edit withPutBack;        // saved with the row put back
        QByteArray expected;
    } cases[] = {
        {"the next neighbour's value edited", u"b"_qs, set(u"c"_qs, u"C2"_qs), {}, {},
         "\"a\" = \"A\";\n\n/* About b */\n\"b\" = \"B\";\n/* About c */\n\"c\" = \"C2\";\n\"d\" = \"D\";\n"},
        {"the next neighbour renamed", u"b"_qs, rename(u"c"_qs, u"c2"_qs), {}, {},
         "\"a\" = \"A\";\n\n/* About b */\n\"b\" = \"B\";\n/* About c */\n\"c2\" = \"C\";\n\"d\" = \"D\";\n"},
        {"the previous neighbour renamed, the next one's comment edited", u"b"_qs,
         [&](QList<FileLineValueHolder> &lines) {
             rename(u"a"_qs, u"a2"_qs)(lines);
             comment(u"c"_qs, u"Now about c"_qs)(lines);
         },
         {}, {},
         "\"a2\" = \"A\";\n\n/* About b */\n\"b\" = \"B\";\n/* Now about c */\n\"c\" = \"C\";\n\"d\" = \"D\";\n"},
        {"other values edited with the put-back", u"c"_qs, set(u"a"_qs, u"A2"_qs), {}, set(u"d"_qs, u"D2"_qs),
         "\"a\" = \"A2\";\n\n/* About b */\n\"b\" = \"B\";\n/* About c */\n\"c\" = \"C\";\n\"d\" = \"D2\";\n"},
        {"put back with another value", u"b"_qs, {}, {}, set(u"b"_qs, u"Other"_qs),
         "\"a\" = \"A\";\n\n/* About b */\n\"b\" = \"Other\";\n/* About c */\n\"c\" = \"C\";\n\"d\" = \"D\";\n"},
        {"put back with a comment typed", u"b"_qs, {}, {}, comment(u"b"_qs, u"Typed"_qs),
         "\"a\" = \"A\";\n\n/* About c */\n\"c\" = \"C\";\n\"d\" = \"D\";\n\n// Typed\n\"b\" = \"B\";\n"},
        {"a value changed outside elsewhere", u"b"_qs, {},
         "\"a\" = \"A\";\n\n/* About c */\n\"c\" = \"C\";\n\"d\" = \"Theirs\";\n", {},
         "\"a\" = \"A\";\n\n/* About b */\n\"b\" = \"B\";\n/* About c */\n\"c\" = \"C\";\n\"d\" = \"Theirs\";\n"},
        {"both neighbours changed outside", u"b"_qs, {},
         "\"a\" = \"A\";   \n\n/* About c */\n\n\"c\" = \"C\";\n\"d\" = \"D\";\n", {},
         "\"a\" = \"A\";   \n\n/* About c */\n\n\"c\" = \"C\";\n\"d\" = \"D\";\n\n// About b\n\"b\" = \"B\";\n"},
        {"the key added outside meanwhile", u"b"_qs, {},
         "\"a\" = \"A\";\n\n/* About c */\n\"c\" = \"C\";\n\"d\" = \"D\";\n\"b\" = \"Theirs\";\n", {},
         "\"a\" = \"A\";\n\n/* About c */\n\"c\" = \"C\";\n\"d\" = \"D\";\n\"b\" = \"Theirs\";\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        StringsFile strings(bytes);
        strings.save({c.removed});
        if (c.meanwhile)
            strings.save({c.removed}, c.meanwhile);
        if (!c.outside.isEmpty()) {
            ASSERT_TRUE(test::writeFileBytes(strings.file.path, c.outside));
        }
        strings.save({}, [&](QList<FileLineValueHolder> &lines) {
            if (c.meanwhile)
                c.meanwhile(lines);
            if (c.withPutBack)
                c.withPutBack(lines);
        });
        EXPECT_EQ(strings.bytes().toStdString(), c.expected.toStdString());
    }
}

// A row put back with another value than its entry held comes back at its place with that
// value written as an edit writes it; the rest of its text (and an earlier entry of its key)
// as it was.
TEST(StringsPutBack, ARowPutBackWithAnotherValueComesBackAtItsPlace)
{
    const struct {
        const char *name;
        QByteArray bytes;
        QString key, value;
        QByteArray expected;
    } cases[] = {
        {"a quoted value, a comment above", "\"a\" = \"A\";\n/* b */\n\"b\" = \"B\"; // after\n\"c\" = \"C\";\n", u"b"_qs,
         u"Say \"hi\"\nthen"_qs, "\"a\" = \"A\";\n/* b */\n\"b\" = \"Say \\\"hi\\\"\\nthen\"; // after\n\"c\" = \"C\";\n"},
        {"a bare value", "a = A;\nb = B;\nc = C;\n", u"b"_qs, u"B2"_qs, "a = A;\nb = B2;\nc = C;\n"},
        {"a bare value that needs quotes", "a = A;\nb = B;\nc = C;\n", u"b"_qs, u"B 2"_qs, "a = A;\nb = \"B 2\";\nc = C;\n"},
        {"a key standing for itself", "\"a\" = \"A\";\n\"b\";\n\"c\" = \"C\";\n", u"b"_qs, u"B2"_qs,
         "\"a\" = \"A\";\n\"b\" = \"B2\";\n\"c\" = \"C\";\n"},
        {"a repeated key", "\"b\" = \"1\";\n\"a\" = \"A\";\n\"b\" = \"2\";\n", u"b"_qs, u"3"_qs,
         "\"b\" = \"1\";\n\"a\" = \"A\";\n\"b\" = \"3\";\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        StringsFile strings(c.bytes);
        strings.save({c.key});
        strings.save({}, [&](QList<FileLineValueHolder> &lines) {
            for (auto &line : lines) {
                if (line.key == c.key)
                    line.value = c.value;
            }
        });
        EXPECT_EQ(strings.bytes().toStdString(), c.expected.toStdString());
    }
}

// A value typed into a row the file does not hold, then taken back (undone, or emptied back),
// leaves the file as read, whatever its last line end, line ends, encoding and blank lines, in
// each layout new entries are written in; so do several such values taken back in any order.
TEST(StringsPutBack, AnAddedEntryTakenBackLeavesTheFileAsRead)
{
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"a single line feed at the end", "\"a\" = \"A\";\n\"b\" = \"B\";\n"},
        {"no line end at the end", "\"a\" = \"A\";\n\"b\" = \"B\";"},
        {"a blank line at the end", "\"a\" = \"A\";\n\"b\" = \"B\";\n\n"},
        {"a blank line after every entry", "\"a\" = \"A\";\n\n\"b\" = \"B\";\n\n"},
        {"a blank line after every entry, CRLF", "/* a */\r\n\"a\" = \"A\";\r\n\r\n\"b\" = \"B\";\r\n\r\n"},
        {"a comment at the end", "\"a\" = \"A\";\n// last\n"},
        {"CRLF", "\"a\" = \"A\";\r\n\"b\" = \"B\";\r\n"},
        {"UTF-16 with CRLF", utf16("\"a\" = \"\u00c4\";\n\"b\" = \"B\";\n", true)},
        {"UTF-16 without a line end at the end", utf16("\"a\" = \"\u00c4\";\n\"b\" = \"B\";", false)},
        {"UTF-16, a blank line after every entry", utf16("\"a\" = \"\u00c4\";\n\n\"b\" = \"B\";\n\n", true)},
        {"an empty file", ""},
    };
    const struct {
        const char *name;
        EmptyLines emptyLines;
    } layouts[] = {
        {"a blank line before comments", EmptyLines::beforeComments},
        {"a blank line after every entry", EmptyLines::always},
        {"no blank lines", EmptyLines::never},
    };
    auto added = [](const QString &key, const QString &value, const QString &comment) {
        FileLineValueHolder line;
        line.key = key;
        line.value = value;
        line.comment = comment;
        return line;
    };
    for (const auto &layout : layouts)
    for (const auto &c : cases) {
        LocalFileWriteOptions options;
        options.emptyLines = layout.emptyLines;
        for (const bool undo : {true, false})
        for (const QString &comment : {QString(), u"About new (the base file's)"_qs}) {
            SCOPED_TRACE(std::string(c.name) + ", " + layout.name + (undo ? ", undone" : ", emptied back")
                         + (comment.isEmpty() ? "" : ", with a comment"));
            StringsFile strings(c.bytes, options);
            strings.save({}, [&](QList<FileLineValueHolder> &lines) { lines.append(added(u"new"_qs, u"New"_qs, comment)); });
            if (undo) {
                strings.save({});
            } else {
                strings.save({}, [&](QList<FileLineValueHolder> &lines) { lines.append(added(u"new"_qs, {}, comment)); });
            }
            EXPECT_EQ(strings.bytes().toStdString(), c.bytes.toStdString());
        }
        // Two rows typed one save after the other (the second with a comment), then taken back:
        // the later first, the earlier first, or both in one save.
        const QList<QStringList> orders[] = {
            {{u"second"_qs}, {}},
            {{u"first"_qs}, {}},
            {{}},
        };
        for (const auto &order : orders) {
            SCOPED_TRACE(std::string(c.name) + ", " + layout.name + ", two added entries, left at each step: "
                         + order.front().join(u',').toStdString());
            StringsFile strings(c.bytes, options);
            const auto keep = [&](const QStringList &kept) {
                return [&, kept](QList<FileLineValueHolder> &lines) {
                    if (kept.contains(u"first"_qs))
                        lines.append(added(u"first"_qs, u"1"_qs, {}));
                    if (kept.contains(u"second"_qs))
                        lines.append(added(u"second"_qs, u"2"_qs, u"About second"_qs));
                };
            };
            strings.save({}, keep({u"first"_qs}));
            strings.save({}, keep({u"first"_qs, u"second"_qs}));
            for (const QStringList &kept : order)
                strings.save({}, keep(kept));
            EXPECT_EQ(strings.bytes().toStdString(), c.bytes.toStdString());
        }
    }
}

// What is left of a UTF-16 file without a byte order mark may no longer look like UTF-16
// (CJK text whose bytes are ASCII letters, or not even valid UTF-8, or no text at all): later
// saves still read and write it in UTF-16.
TEST(StringsPutBack, AFileKeepsTheEncodingItWasReadIn)
{
    const struct {
        const char *name;
        fs::TextEncoding encoding;
        QChar wide;
    } cases[] = {
        {"UTF-16LE whose rest reads as UTF-8", fs::TextEncoding::utf16LE, QChar(0x4141)},
        {"UTF-16BE whose rest is no UTF-8", fs::TextEncoding::utf16BE, QChar(0x3088)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString text = u"\"a\" = \"A\";\n\"b\" = \""_qs + QString(20, c.wide) + u"\";\n"_qs;
        const QByteArray bytes = fs::encodeText(text, c.encoding, false);
        ASSERT_EQ(fs::decodeText(bytes)->encoding, c.encoding);
        const QByteArray left = fs::encodeText(text.mid(text.indexOf(u"\"b\"")), c.encoding, false);
        const auto guessed = fs::decodeText(left);
        ASSERT_TRUE(!guessed || guessed->encoding != c.encoding); // the fault's condition
        {
            SCOPED_TRACE("removed, then put back");
            StringsFile strings(bytes);
            strings.save({u"a"_qs});
            EXPECT_EQ(strings.bytes().toStdString(), left.toStdString());
            strings.save({});
            EXPECT_EQ(strings.bytes().toStdString(), bytes.toStdString());
        }
        {
            SCOPED_TRACE("every row removed, then put back");
            StringsFile strings(bytes);
            strings.save({u"a"_qs, u"b"_qs});
            EXPECT_EQ(strings.bytes().toStdString(), "");
            strings.save({});
            EXPECT_EQ(strings.bytes().toStdString(), bytes.toStdString());
        }
        {
            SCOPED_TRACE("removed, then another value edited");
            StringsFile strings(bytes);
            strings.save({u"a"_qs});
            strings.save({u"a"_qs}, [](QList<FileLineValueHolder> &lines) { lines.front().value = u"B"_qs; });
            EXPECT_EQ(strings.bytes().toStdString(), fs::encodeText(u"\"b\" = \"B\";\n"_qs, c.encoding, false).toStdString());
        }
    }
}

// The comment a row shows for a repeated key is its last entry's; removals and put-backs of other
// rows and of the key leave every entry of it its own comment.
TEST(StringsPutBack, ARepeatedKeyKeepsItsComments)
{
    const QByteArray bytes = "/* b, first */\n\"b\" = \"1\";\n/* b */\n\"b\" = \"2\";\n\"c\" = \"C\";\n\"d\" = \"D\";\n";
    const QList<QStringList> cases[] = {
        {{u"d"_qs}, {u"d"_qs}},
        {{u"b"_qs}, {}},
        {{u"b"_qs}, {u"b"_qs, u"c"_qs}, {u"c"_qs}},
    };
    const auto editC = [](QList<FileLineValueHolder> &lines) {
        for (auto &line : lines) {
            if (line.key == u"c"_qs)
                line.value = u"C2"_qs;
        }
    };
    for (const auto &steps : cases) {
        StringsFile strings(bytes);
        for (const QStringList &absent : steps) {
            SCOPED_TRACE(absent.join(u',').toStdString());
            strings.save(absent, editC);
            EXPECT_EQ(strings.reread(), without({u"b=2"_qs, u"c=C2"_qs, u"d=D"_qs}, absent))
                << strings.bytes().toStdString();
        }
        strings.save({}, editC);
        QByteArray expected = bytes;
        expected.replace("\"C\"", "\"C2\"");
        EXPECT_EQ(strings.bytes().toStdString(), expected.toStdString());
    }
}

// A .strings file that is a binary property list, in a layout libplist would not write (the
// values' objects before the keys'): rows removed and put back, values edited and taken back,
// come back at their places, and the file is its bytes as read once every row is back.
TEST(StringsPutBack, BinaryListsGiveEntriesBackAsRead)
{
    using namespace varnolt::test;
    // Objects: the dictionary, the values, then the keys.
    const QByteArray bytes = binaryPlist({dictObject({{5, 1}, {6, 2}, {7, 3}, {8, 4}}), asciiObject("A"),
                                          utf16Object({u'\u00c4'}), asciiObject("C"), asciiObject("D"),
                                          asciiObject("a"), asciiObject("b"), asciiObject("c"), asciiObject("d")});
    auto set = [](const QString &key, const QString &value) {
        return [key, value](QList<FileLineValueHolder> &lines) {
            for (auto &line : lines) {
                if (line.key == key)
                    line.value = value;
            }
        };
    };
    using Edit = std::function<void(QList<FileLineValueHolder> &)>;
    struct Step {
        QStringList absent;
        Edit edit;
    };
    const struct {
        const char *name;
        QList<Step> steps; // a save of every row as read follows
    } cases[] = {
        {"a middle entry", {{{u"b"_qs}, {}}}},
        {"the first entry", {{{u"a"_qs}, {}}}},
        {"two apart, the later put back first", {{{u"a"_qs, u"c"_qs}, {}}, {{u"a"_qs}, {}}}},
        {"neighbours, the earlier put back first", {{{u"b"_qs, u"c"_qs}, {}}, {{u"c"_qs}, {}}}},
        {"every entry", {{{u"a"_qs, u"b"_qs, u"c"_qs, u"d"_qs}, {}}, {{u"a"_qs, u"d"_qs}, {}}}},
        {"a value edited", {{{}, set(u"b"_qs, u"B2"_qs)}}},
        {"put back while another value stays edited",
         {{{u"b"_qs}, set(u"c"_qs, u"C2"_qs)}, {{}, set(u"c"_qs, u"C2"_qs)}}},
        {"taken back while another row stays removed", {{{u"d"_qs}, set(u"a"_qs, u"A2"_qs)}, {{u"d"_qs}, {}}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        StringsFile strings(bytes);
        const QStringList asRead = strings.reread();
        ASSERT_EQ(asRead, (QStringList{u"a=A"_qs, u"b=\u00c4"_qs, u"c=C"_qs, u"d=D"_qs}));
        for (const Step &step : c.steps) {
            strings.save(step.absent, step.edit);
            ASSERT_TRUE(strings.bytes().startsWith("bplist00"));
            QList<FileLineValueHolder> rows = strings.read;
            if (step.edit)
                step.edit(rows);
            QStringList expected;
            for (const auto &row : rows)
                expected.append(row.key + u'=' + row.value);
            EXPECT_EQ(strings.reread(), without(expected, step.absent));
        }
        strings.save({});
        EXPECT_EQ(strings.bytes().toHex().toStdString(), bytes.toHex().toStdString());
    }
}

// Sessions of saves (values emptied, edited, rows removed), then every step taken back, last
// first, each its own save: the file as read. An entry emptied and given back goes where it
// was read, before the neighbours it was read before; a value back to its text as read is
// written in its form as read (a raw line break, a key standing for itself, a bare value).
TEST(StringsPutBack, SessionsTakenBackGiveTheBytesAsRead)
{
    enum class Do { edit, empty, remove };
    struct Step {
        Do what;
        QString key;
    };
    const QByteArray two = "\"a\" = \"A\";\n\"b\" = \"B\";\n";
    const QByteArray commented = "/* about a */\n\"a\" = \"A\";\n\"b\" = \"B\";\n";
    const QByteArray three = "\"a\" = \"A\";\n\"b\" = \"B\";\n\"c\" = \"C\";\n";
    const struct {
        const char *name;
        QByteArray bytes;
        QList<Step> steps;
    } cases[] = {
        {"emptied, its neighbour removed, typed into", two, {{Do::empty, u"a"_qs}, {Do::remove, u"b"_qs}, {Do::edit, u"a"_qs}}},
        {"emptied, its neighbour emptied, typed into", two, {{Do::empty, u"a"_qs}, {Do::empty, u"b"_qs}, {Do::edit, u"a"_qs}}},
        {"with its comment", commented, {{Do::empty, u"a"_qs}, {Do::remove, u"b"_qs}, {Do::edit, u"a"_qs}}},
        {"of three", three, {{Do::empty, u"a"_qs}, {Do::remove, u"b"_qs}, {Do::edit, u"a"_qs}}},
        {"the middle of three", three, {{Do::empty, u"b"_qs}, {Do::remove, u"c"_qs}, {Do::edit, u"b"_qs}}},
        {"a raw line break", "\"a\" = \"x\ny\";\n\"b\" = \"B\";\n", {{Do::edit, u"a"_qs}}},
        {"a raw line break, removed after the edit", "\"a\" = \"x\ny\";\n\"b\" = \"B\";\n",
         {{Do::edit, u"a"_qs}, {Do::remove, u"a"_qs}}},
        {"a key standing for itself", "\"a\";\n\"b\" = \"B\";\n", {{Do::edit, u"a"_qs}}},
        {"a bare value", "a = A;\nb = B;\n", {{Do::edit, u"a"_qs}}},
        {"a bare value emptied, then typed into", "a = A;\nb = B;\n", {{Do::empty, u"a"_qs}, {Do::edit, u"a"_qs}}},
        {"a repeated key emptied, its neighbour removed, typed into", "\"s\" = \"3\";\n\"b\" = \"2\";\n\"s\" = \"3\";\n",
         {{Do::empty, u"s"_qs}, {Do::remove, u"b"_qs}, {Do::edit, u"s"_qs}}},
        // Entries of a repeated key given back together where every neighbour is gone come
        // back in their order as read, so the entry read last stays the one in effect.
        {"two repeated keys, one emptied, the other removed, typed into", "\"s\" = \"1\";\n\"b\" = \"2\";\n\"b\" = \"3\";\n\"s\" = \"4\";\n",
         {{Do::empty, u"s"_qs}, {Do::remove, u"b"_qs}, {Do::edit, u"s"_qs}}},
        {"a key written thrice around its neighbour", "\"b\" = \"1\";\n\"c\" = \"C\";\n\"b\" = \"2\";\n\"b\" = \"3\";\n",
         {{Do::empty, u"b"_qs}, {Do::remove, u"c"_qs}, {Do::edit, u"b"_qs}}},
        {"a repeated key standing for itself, edited and removed", "\"9\" /* c */ ;\n\"a\" = \"A\";\n\"9\" /* c */ ;\n",
         {{Do::edit, u"9"_qs}, {Do::remove, u"9"_qs}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        StringsFile strings(c.bytes);
        QList<FileLineValueHolder> rows = strings.read;
        QList<QList<FileLineValueHolder>> states{rows};
        for (const Step &step : c.steps) {
            const auto at = std::find_if(rows.begin(), rows.end(), [&](const auto &row) { return row.key == step.key; });
            ASSERT_NE(at, rows.end());
            if (step.what == Do::remove)
                rows.erase(at);
            else
                at->value = step.what == Do::edit ? u"X Y"_qs : QString(); // a bare value takes quotes
            states.append(rows);
        }
        // Taken back: a removed row comes back last, as an undo appends it to the rows.
        for (qsizetype s = c.steps.size(); s-- > 0;) {
            const Step &step = c.steps[s];
            const auto asBefore = std::find_if(states[s].cbegin(), states[s].cend(),
                                               [&](const auto &row) { return row.key == step.key; });
            if (step.what == Do::remove) {
                rows.append(*asBefore);
            } else {
                for (auto &row : rows) {
                    if (row.key == step.key)
                        row.value = asBefore->value;
                }
            }
            states.append(rows);
        }
        for (qsizetype s = 1; s < states.size(); ++s) {
            const auto written = strings.io.write(states[s], strings.file);
            ASSERT_TRUE(written.has_value()) << written.error()->debugDescription().toStdString();
            // Each save reads back with the values its rows hold.
            const QStringList reread = strings.reread();
            for (const auto &row : states[s]) {
                if (!row.value.isEmpty())
                    EXPECT_TRUE(reread.contains(row.key + u'=' + row.value))
                        << "save " << s << ": " << row.key.toStdString() << "\n" << strings.bytes().toStdString();
            }
        }
        EXPECT_EQ(strings.bytes().toStdString(), c.bytes.toStdString());
    }
}
