// Writing rows into Android string resource files: one fixture per case, whole files compared.
// VARNOLT_UPDATE_FIXTURES=1 writes the expected files afresh (review the diff before committing).

#include "core/extraskeys.h"
#include "formats/xml/resourcepatch.h"
#include "support/testfiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <functional>

using namespace varnolt;
using namespace varnolt::resources;

namespace {

const QString kFixtures = QStringLiteral(VARNOLT_FIXTURES "/android/write");

QByteArray readFixture(const QString &name)
{
    QFile file(kFixtures + u'/' + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

/// The rows and snapshot of a read of `bytes`.
struct Read {
    QList<FileLineValueHolder> lines;
    Snapshot snapshot;
    KnownComments known;
};

Read readRows(const QByteArray &bytes)
{
    Read read;
    auto file = resources::read(bytes);
    if (!file) {
        read.snapshot = unreadableSnapshot(file.error().description);
        return read;
    }
    for (const auto &entry : file->entries)
        read.lines.append(entry.line);
    read.snapshot = snapshotOf(bytes, *file);
    addKnownComments(*file, read.known);
    return read;
}

FileLineValueHolder &line(QList<FileLineValueHolder> &lines, const QString &key)
{
    for (auto &line : lines) {
        if (line.key == key)
            return line;
    }
    ADD_FAILURE() << "no line " << key.toStdString();
    static FileLineValueHolder none;
    return none;
}

void removeLine(QList<FileLineValueHolder> &lines, const QString &key)
{
    lines.removeIf([&](const FileLineValueHolder &line) { return line.key == key; });
}

/// A line of a row the default file gave: kind and attributes in its extras, no read position.
FileLineValueHolder newLine(const QString &key, const QString &value, const QString &kind = u"string"_qs,
                            QVariantMap attributes = {}, QVariantMap parentAttributes = {}, const QString &comment = {})
{
    FileLineValueHolder line{key, value, comment, std::nullopt, std::nullopt, std::nullopt, {}};
    line.extras.insert(XMLExtrasKey::XMLStringNodeName, kind);
    line.extras.insert(ExtrasKey::XMLAttributes, attributes);
    if (!parentAttributes.isEmpty())
        line.extras.insert(ExtrasKey::XMLParentAttributes, parentAttributes);
    return line;
}

QString shortDiff(const QByteArray &expected, const QByteArray &actual)
{
    const QList<QByteArray> a = expected.split('\n');
    const QList<QByteArray> b = actual.split('\n');
    QString out;
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const QByteArray left = a.value(i);
        const QByteArray right = b.value(i);
        if (left != right)
            out += QStringLiteral("line %1\n  - %2\n  + %3\n").arg(i + 1).arg(QString::fromUtf8(left), QString::fromUtf8(right));
    }
    return out;
}

/// Compiles `bytes` as a resource file of `folder` with Android's own compiler, when installed.
void expectCompiles(const QByteArray &bytes, const QString &folder, const QString &what)
{
    const QString aapt2 = test::referenceTool(QStringLiteral("aapt2"));
    if (aapt2.isEmpty())
        return;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("res/") + folder + QStringLiteral("/strings.xml"));
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    QDir().mkpath(dir.filePath(QStringLiteral("out")));
    QProcess process;
    process.start(aapt2, {QStringLiteral("compile"), QStringLiteral("-o"), dir.filePath(QStringLiteral("out")), path});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << what.toStdString() << ": "
                                     << process.readAllStandardError().toStdString();
}

struct WriteCase {
    const char *name;
    const char *before;
    bool defaultFolder;
    std::function<void(QList<FileLineValueHolder> &)> edit;
};

} // namespace

TEST(XMLWriter, Cases)
{
    const WriteCase cases[] = {
        {"plain_value", "de.xml", false,
         [](auto &l) { line(l, u"hello"_qs).value = u"Hallo & \"Welt\" <3 it's"_qs; }},
        {"xliff_kept", "de.xml", false,
         [](auto &l) { line(l, u"welcome"_qs).value = u"Hallo, <xliff:g id=\"name\" example=\"Anna\">%1$s</xliff:g>! Schön, dass du da bist"_qs; }},
        {"xliff_reordered", "de.xml", false,
         [](auto &l) {
             line(l, u"count"_qs).value =
                 u"Von <xliff:g id=\"sender\">%2$s</xliff:g>: <xliff:g id=\"n\">%1$d</xliff:g> neue Nachrichten & mehr"_qs;
         }},
        {"malformed_tag", "de.xml", false,
         [](auto &l) { line(l, u"welcome"_qs).value = u"Willkommen, <xliff:g id=\"name\">%1$s!"_qs; }},
        {"cdata", "de.xml", false,
         [](auto &l) { line(l, u"folder"_qs).value = u"Neuen Ordner <erstellen> ]]> jetzt"_qs; }},
        {"quoted", "de.xml", false, [](auto &l) { line(l, u"quoted"_qs).value = u"\"Don't do it\""_qs; }},
        {"new_string", "de.xml", false,
         [](auto &l) {
             l.append(newLine(u"bye"_qs, u"Tschüss"_qs, u"string"_qs,
                              {{u"name"_qs, u"bye"_qs}, {u"translatable"_qs, u"true"_qs}, {u"formatted"_qs, u"false"_qs}},
                              {}, u" Said when leaving "_qs));
             l.append(newLine(u"app_name"_qs, u"Varnolt"_qs, u"string"_qs,
                              {{u"name"_qs, u"app_name"_qs}, {u"translatable"_qs, u"false"_qs}}));
             l.append(newLine(u"added_by_user"_qs, u"Neu"_qs, {}, {}));
         }},
        {"new_items", "de.xml", false,
         [](auto &l) {
             l.append(newLine(u"colors_2"_qs, u"Blau"_qs, u"string-array"_qs, {}, {{u"name"_qs, u"colors"_qs}}));
             l.append(newLine(u"months_other"_qs, u"%d Monate"_qs, u"plurals"_qs, {{u"quantity"_qs, u"other"_qs}},
                              {{u"name"_qs, u"months"_qs}}));
             l.append(newLine(u"months_one"_qs, u"%d Monat"_qs, u"plurals"_qs, {{u"quantity"_qs, u"one"_qs}},
                              {{u"name"_qs, u"months"_qs}}));
         }},
        {"deleted_row", "de.xml", false,
         [](auto &l) {
             removeLine(l, u"hello"_qs);
             removeLine(l, u"days_one"_qs);
             removeLine(l, u"days_other"_qs);
         }},
        {"emptied", "de.xml", false,
         [](auto &l) {
             line(l, u"hello"_qs).value.clear();
             line(l, u"colors_0"_qs).value.clear();
         }},
        {"emptied_default", "de.xml", true, [](auto &l) { line(l, u"hello"_qs).value.clear(); }},
        {"renamed", "de.xml", false,
         [](auto &l) {
             line(l, u"hello"_qs).key = u"greeting"_qs;
             line(l, u"colors_0"_qs).key = u"shades_0"_qs; // refused by the editor; never written
         }},
        {"comments", "de.xml", false,
         [](auto &l) {
             line(l, u"hello"_qs).comment = u" Greeting -- main -"_qs;
             line(l, u"folder"_qs).comment = u" Button "_qs;
             line(l, u"colors_1"_qs).comment = u" Second colour "_qs;
         }},
        {"comment_cleared", "de.xml", false, [](auto &l) { line(l, u"hello"_qs).comment.clear(); }},
        {"blank", "blank.xml", false,
         [](auto &l) {
             l.append(newLine(u"hello"_qs, u"Hallo"_qs));
             l.append(newLine(u"days_one"_qs, u"%d Tag"_qs, u"plurals"_qs, {{u"quantity"_qs, u"one"_qs}},
                              {{u"name"_qs, u"days"_qs}}));
         }},
        {"crlf", "crlf.xml", false,
         [](auto &l) {
             line(l, u"body"_qs).value = u"Zwei\nZeilen"_qs;
             line(l, u"title"_qs).comment = u" Heading "_qs;
             l.append(newLine(u"more"_qs, u"Mehr"_qs));
         }},
    };
    QDir().mkpath(kFixtures + QStringLiteral("/expected"));
    for (const WriteCase &c : cases) {
        const QString name = QString::fromLatin1(c.name);
        const QByteArray before = readFixture(QString::fromLatin1(c.before));
        Read read = readRows(before);
        c.edit(read.lines);
        auto patched = patch(before, read.snapshot, read.known, read.lines, {c.defaultFolder});
        ASSERT_TRUE(patched) << c.name << ": " << patched.error().toStdString();
        EXPECT_TRUE(patched->changed) << c.name;
        const QString expectedPath = kFixtures + QStringLiteral("/expected/") + name + QStringLiteral(".xml");
        if (qEnvironmentVariableIsSet("VARNOLT_UPDATE_FIXTURES")) {
            QFile out(expectedPath);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(patched->bytes);
        }
        const QByteArray expected = readFixture(QStringLiteral("expected/") + name + QStringLiteral(".xml"));
        EXPECT_EQ(patched->bytes, expected) << c.name << "\n" << shortDiff(expected, patched->bytes).toStdString();
        expectCompiles(patched->bytes, c.defaultFolder ? u"values"_qs : u"values-de"_qs, name);

        // Written again with the same rows and what the write returned: nothing more to do.
        auto again = patch(patched->bytes, patched->snapshot, read.known, read.lines, {c.defaultFolder});
        ASSERT_TRUE(again) << c.name;
        EXPECT_FALSE(again->changed) << c.name << "\n" << shortDiff(patched->bytes, again->bytes).toStdString();
    }
}

// Rows read and written back without an edit: the file is not written.
TEST(XMLWriter, UnchangedFileIsNotWritten)
{
    for (const char *name : {"de.xml", "crlf.xml", "blank.xml"}) {
        const QByteArray bytes = readFixture(QString::fromLatin1(name));
        const Read read = readRows(bytes);
        auto patched = patch(bytes, read.snapshot, read.known, read.lines, {});
        ASSERT_TRUE(patched) << name;
        EXPECT_FALSE(patched->changed) << name;
        EXPECT_EQ(patched->bytes, bytes) << name;
    }
}

// A file that did not parse, when read or now, is never written; nor one with a key twice.
TEST(XMLWriter, Refusals)
{
    const QByteArray good = readFixture(u"de.xml"_qs);
    const QByteArray broken = readFixture(u"unparsable.xml"_qs);
    Read read = readRows(good);
    line(read.lines, u"hello"_qs).value = u"Hi"_qs;
    EXPECT_FALSE(patch(broken, read.snapshot, read.known, read.lines, {})); // broken since the read

    const Read unreadable = readRows(broken);
    EXPECT_FALSE(unreadable.snapshot.readable);
    auto refused = patch(good, unreadable.snapshot, {}, {newLine(u"a"_qs, u"b"_qs)}, {}); // fixed since
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().contains(u"could not be read"_qs));

    const QByteArray twice = "<resources><string name=\"a\">1</string><string name=\"a\">2</string></resources>";
    Read repeated = readRows(twice);
    repeated.lines.first().value = u"x"_qs;
    EXPECT_FALSE(patch(twice, repeated.snapshot, {}, repeated.lines, {}));
    EXPECT_FALSE(patch("<manifest/>", std::nullopt, {}, {newLine(u"a"_qs, u"b"_qs)}, {}));
}

// Changes others made since the read survive a write of our edits.
TEST(XMLWriter, OutsideChangesSurvive)
{
    Read read = readRows(readFixture(u"de.xml"_qs));
    line(read.lines, u"welcome"_qs).value = u"Willkommen!"_qs;
    const QByteArray outside = readFixture(u"outside.xml"_qs);
    auto patched = patch(outside, read.snapshot, read.known, read.lines, {});
    ASSERT_TRUE(patched);
    QByteArray expected = outside;
    expected.replace("<string name=\"welcome\">Willkommen, <xliff:g id=\"name\" example=\"Anna\">%1$s</xliff:g>!</string>",
                     "<string name=\"welcome\">Willkommen!</string>");
    EXPECT_EQ(patched->bytes, expected) << shortDiff(expected, patched->bytes).toStdString();
}

// Random edits of values, keys and comments, then their reversal, give the original bytes.
TEST(XMLWriter, EditsThenReversalGiveTheOriginal)
{
    const QString texts[] = {u"x"_qs, u""_qs, u"it's \"q\""_qs, u"a & b < c > d"_qs, u"<b>bold</b> & it's"_qs,
                             u"<xliff:g id=\"a\">%1$s</xliff:g> vor <xliff:g id=\"b\">%2$s</xliff:g>"_qs,
                             u"<broken"_qs, u"]]>"_qs, u"line\nbreak"_qs, u"\"quoted 'all'\""_qs};
    QRandomGenerator random(12);
    for (const char *name : {"de.xml", "crlf.xml"}) {
        const QByteArray original = readFixture(QString::fromLatin1(name));
        const Read read = readRows(original);
        for (int round = 0; round < 60; ++round) {
            QList<FileLineValueHolder> edited = read.lines;
            for (auto &l : edited) {
                switch (random.bounded(5)) {
                case 0: l.value = texts[random.bounded(int(std::size(texts)))]; break;
                case 1: l.comment = texts[random.bounded(int(std::size(texts)))]; break;
                case 2:
                    if (l.extras.value(XMLExtrasKey::XMLStringNodeName).toString() == u"string")
                        l.key += u"_renamed"_qs;
                    break;
                default: break;
                }
            }
            auto forward = patch(original, read.snapshot, read.known, edited, {true});
            ASSERT_TRUE(forward) << name << " round " << round;
            auto back = patch(forward->bytes, forward->snapshot, read.known, read.lines, {true});
            ASSERT_TRUE(back) << name << " round " << round;
            ASSERT_EQ(back->bytes, original) << name << " round " << round << "\n"
                                             << shortDiff(original, back->bytes).toStdString();
        }
    }
}

// Escaping of typed text.
TEST(XMLWriter, Escaping)
{
    struct Case {
        QString typed;
        QByteArray text;
    };
    const Case cases[] = {
        {u"Tom & Jerry <3 >"_qs, "Tom &amp; Jerry &lt;3 &gt;"},
        {u"Don't"_qs, "Don\\'t"},
        {u"Don\\'t"_qs, "Don\\'t"},
        {u"a \\\\'b"_qs, "a \\\\\\'b"}, // an escaped backslash does not escape the quote
        {u"\"wrapped 'whole' value\""_qs, "\"wrapped 'whole' value\""},
        {u"%1$s @string/x ?attr \\n"_qs, "%1$s @string/x ?attr \\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(escapeText(c.typed), c.text) << c.typed.toStdString();
    EXPECT_EQ(escapeComment(u"a -- b --- c-"_qs), "a - - b - - - c- ");
    EXPECT_EQ(markupContent(u"it's <b a=\"x'y\">R&D &amp; co</b>"_qs), QByteArray("it\\'s <b a=\"x'y\">R&amp;D &amp; co</b>"));
    EXPECT_FALSE(markupContent(u"<b>open"_qs));
    EXPECT_FALSE(markupContent(u"a < b"_qs));
}

// Where new and edited elements land in files of every shape.
TEST(XMLWriter, Shapes)
{
    struct Case {
        const char *what;
        QByteArray before;
        QByteArray after;
    };
    const Case cases[] = {
        {"self-closing root", "<resources/>\n", "<resources>\n    <string name=\"n\">N</string>\n</resources>\n"},
        {"empty root on one line", "<resources></resources>",
         "<resources>\n    <string name=\"n\">N</string>\n</resources>"},
        {"root with only another resource", "<resources>\n  <color name=\"c\">#fff</color>\n</resources>\n",
         "<resources>\n  <color name=\"c\">#fff</color>\n  <string name=\"n\">N</string>\n</resources>\n"},
        {"one line with a string", "<resources><string name=\"a\">A</string></resources>",
         "<resources><string name=\"a\">E</string>\n    <string name=\"n\">N</string>\n</resources>"},
        {"self-closing string edited", "<resources>\n\t<string name=\"a\" />\n</resources>",
         "<resources>\n\t<string name=\"a\">E</string>\n\t<string name=\"n\">N</string>\n</resources>"},
        {"byte order mark kept", "\xEF\xBB\xBF<resources>\n    <string name=\"a\">A</string>\n</resources>",
         "\xEF\xBB\xBF<resources>\n    <string name=\"a\">E</string>\n    <string name=\"n\">N</string>\n</resources>"},
    };
    for (const Case &c : cases) {
        Read read = readRows(c.before);
        for (auto &l : read.lines)
            l.value = u"E"_qs;
        read.lines.append(newLine(u"n"_qs, u"N"_qs));
        auto patched = patch(c.before, read.snapshot, read.known, read.lines, {});
        ASSERT_TRUE(patched) << c.what << ": " << patched.error().toStdString();
        EXPECT_EQ(patched->bytes, c.after) << c.what << "\n" << shortDiff(c.after, patched->bytes).toStdString();
    }
}

// The row shows the comment of one file; every other file keeps its own (or none) through any
// edit of a value, and changes it only when the user edits the row's comment.
TEST(XMLWriter, EachFileKeepsItsOwnComments)
{
    const QString res = QStringLiteral(VARNOLT_FIXTURES "/android/roundtrip/res/");
    QFile germanFile(res + u"values-de/strings.xml"_qs);
    ASSERT_TRUE(germanFile.open(QIODevice::ReadOnly));
    const QByteArray german = germanFile.readAll();
    Read read = readRows(german);
    // The rows as the editor builds them: the default file's comment (or none) shown.
    const QHash<QString, QString> shown{{u"greeting"_qs, u" Shown on the start screen "_qs},
                                        {u"feed_update_receiver_name"_qs, u""_qs},
                                        {u"title"_qs, u" Title "_qs}};
    for (auto &l : read.lines) {
        l.comment = shown.value(l.key);
        l.extras.insert(ExtrasKey::commentAsRead, l.comment);
    }
    line(read.lines, u"subtitle"_qs).value = u"Neu"_qs;
    auto edited = patch(german, read.snapshot, read.known, read.lines, {});
    ASSERT_TRUE(edited);
    QByteArray expected = german;
    expected.replace("Untertitel", "Neu");
    EXPECT_EQ(edited->bytes, expected) << shortDiff(expected, edited->bytes).toStdString();

    // The user's own comment is written; back to the one shown, the file's own returns.
    line(read.lines, u"feed_update_receiver_name"_qs).comment = u" Receiver "_qs;
    line(read.lines, u"greeting"_qs).comment.clear();
    auto typed = patch(edited->bytes, edited->snapshot, read.known, read.lines, {});
    ASSERT_TRUE(typed);
    expected.replace("<!--Activity and fragment titles-->", "<!-- Receiver -->");
    expected.replace("    <!-- Auf dem Startbildschirm -->\n", "");
    EXPECT_EQ(typed->bytes, expected) << shortDiff(expected, typed->bytes).toStdString();
    line(read.lines, u"feed_update_receiver_name"_qs).comment.clear();
    line(read.lines, u"greeting"_qs).comment = shown.value(u"greeting"_qs);
    line(read.lines, u"subtitle"_qs).value = u"Untertitel"_qs;
    auto back = patch(typed->bytes, typed->snapshot, read.known, read.lines, {});
    ASSERT_TRUE(back);
    EXPECT_EQ(back->bytes, german) << shortDiff(german, back->bytes).toStdString();
}

// A removed row, or a value emptied outside the default folder, takes its own comment (the one
// right before its element) along, instead of leaving it to head the next row; an element that
// stays keeps it. A comment before another element (a color) is that element's: it stays.
TEST(XMLWriter, ARemovedRowTakesItsComment)
{
    const QByteArray bytes = "<resources>\n"
                             "    <!-- Title -->\n"
                             "    <string name=\"title\">Titel</string>\n"
                             "    <string name=\"subtitle\">Untertitel</string>\n"
                             "    <!-- Section -->\n"
                             "    <color name=\"c\">#fff</color>\n"
                             "    <string name=\"after\">Nach</string>\n"
                             "</resources>\n";
    for (const bool removeRow : {true, false}) {
        Read read = readRows(bytes);
        if (removeRow) {
            removeLine(read.lines, u"title"_qs);
            removeLine(read.lines, u"after"_qs);
        } else {
            line(read.lines, u"title"_qs).value.clear();
            line(read.lines, u"after"_qs).value.clear();
        }
        auto patched = patch(bytes, read.snapshot, read.known, read.lines, {});
        ASSERT_TRUE(patched);
        EXPECT_EQ(patched->bytes, QByteArray("<resources>\n"
                                             "    <string name=\"subtitle\">Untertitel</string>\n"
                                             "    <!-- Section -->\n"
                                             "    <color name=\"c\">#fff</color>\n"
                                             "</resources>\n"))
            << patched->bytes.constData();
        auto reread = resources::read(patched->bytes);
        ASSERT_TRUE(reread);
        EXPECT_TRUE(reread->entries.first().line.comment.isEmpty());
    }
    Read read = readRows(bytes);
    line(read.lines, u"title"_qs).value.clear();
    auto kept = patch(bytes, read.snapshot, read.known, read.lines, {true});
    ASSERT_TRUE(kept);
    QByteArray expected = bytes;
    expected.replace("Titel", "");
    EXPECT_EQ(kept->bytes, expected);
}

// A comment that heads no row (another comment follows it) stays when the row after it goes
// with its own comment; the next row then reads with it, as the reader gives a row the last
// comment before it.
TEST(XMLWriter, ARemovedRowLeavesACommentThatHeadedNoRow)
{
    const QByteArray bytes = "<resources>\n"
                             "    <!-- Settings -->\n"
                             "    <!-- Screen title -->\n"
                             "    <string name=\"title\">Titel</string>\n"
                             "    <string name=\"after\">Nach</string>\n"
                             "</resources>\n";
    Read read = readRows(bytes);
    removeLine(read.lines, u"title"_qs);
    auto patched = patch(bytes, read.snapshot, read.known, read.lines, {});
    ASSERT_TRUE(patched);
    EXPECT_EQ(patched->bytes, QByteArray("<resources>\n"
                                         "    <!-- Settings -->\n"
                                         "    <string name=\"after\">Nach</string>\n"
                                         "</resources>\n"))
        << patched->bytes.constData();
}

namespace {

/// A file as the writer leaves it, with the snapshot for the next write.
struct Written {
    QByteArray bytes;
    Snapshot snapshot;
};

/// Writes the read lines whose keys `absent` does not name (lines put back last, as an undo
/// appends its rows) and checks that the file re-reads as those rows.
Written writeWithout(const Written &now, const Read &read, const QStringList &absent, const std::string &what)
{
    QList<FileLineValueHolder> lines;
    for (const auto &line : read.lines) {
        if (!absent.contains(line.key))
            lines.append(line);
    }
    std::stable_partition(lines.begin(), lines.end(),
                          [&](const auto &line) { return now.snapshot.byIndex.contains(*line.originalIndex); });
    auto patched = patch(now.bytes, now.snapshot, read.known, lines, {});
    EXPECT_TRUE(patched) << what << ": " << (patched ? "" : patched.error().toStdString());
    if (!patched)
        return now;
    // Array items take the keys of their places: they are compared by value.
    auto seen = [](const QList<FileLineValueHolder> &of) {
        QString out;
        for (const auto &line : of) {
            const bool item = line.extras.value(XMLExtrasKey::XMLStringNodeName).toString() == u"string-array";
            out += (item ? QString() : line.key) + u'=' + line.value + QStringLiteral(" /*") + line.comment + QStringLiteral("*/\n");
        }
        return out.toStdString();
    };
    QList<FileLineValueHolder> expected;
    for (const auto &line : read.lines) {
        if (!absent.contains(line.key))
            expected.append(line);
    }
    const Read reread = readRows(patched->bytes);
    EXPECT_EQ(seen(reread.lines), seen(expected)) << what << "\n" << patched->bytes.toStdString();
    return {patched->bytes, patched->snapshot};
}

const QByteArray kPutBack = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                            "<resources xmlns:tools=\"http://schemas.android.com/tools\">\n"
                            "    <!-- Screen title -->\n"
                            "    <string name=\"title\">Titel</string>\n"
                            "    <string name=\"subtitle\">Untertitel</string>\n"
                            "\n"
                            "    <!-- Actions -->\n"
                            "\n"
                            "    <string name=\"open\">\u00d6ffnen &amp; <b>los</b></string>\n"
                            "    <color name=\"c\">#fff</color>\n"
                            "    <string name=\"close\"   >Schlie\u00dfen</string>\n"
                            "    <string-array name=\"days\">\n"
                            "        <item>Mo</item>\n"
                            "        <!-- midweek -->\n"
                            "        <item>Di</item>\n"
                            "        <item>Mi</item>\n"
                            "    </string-array>\n"
                            "    <plurals name=\"files\">\n"
                            "        <item quantity=\"one\">%d Datei</item>\n"
                            "        <item quantity=\"other\">%d Dateien</item>\n"
                            "    </plurals>\n"
                            "    <string name=\"last\"/>\n"
                            "</resources>";

} // namespace

// Rows removed and put back (an undo) get their elements back at their places with their bytes
// as read, each with the comment the reader gave it: one at a time or together, in either
// order; every step re-reads as the rows it wrote, and the last gives the file as read.
TEST(XMLWriter, RemovedRowsPutBackGetTheirBytesAtTheirPlaces)
{
    const struct {
        const char *name;
        QList<QStringList> steps; // keys absent at each write; the whole file follows
    } cases[] = {
        {"first, with its comment", {{u"title"_qs}}},
        {"middle", {{u"subtitle"_qs}}},
        {"last, self-closing", {{u"last"_qs}}},
        {"two adjacent, the later first", {{u"title"_qs, u"subtitle"_qs}, {u"title"_qs}}},
        {"two adjacent, the earlier first", {{u"title"_qs, u"subtitle"_qs}, {u"subtitle"_qs}}},
        {"two adjacent together", {{u"title"_qs, u"subtitle"_qs}}},
        {"comment with blank lines between", {{u"open"_qs}}},
        {"after an element of no row", {{u"close"_qs}}},
        {"the middle of three", {{u"subtitle"_qs, u"open"_qs, u"close"_qs}, {u"subtitle"_qs, u"close"_qs}}},
        {"one removed as another comes back", {{u"title"_qs}, {u"subtitle"_qs}}},
        {"first item", {{u"days_0"_qs}}},
        {"item with its comment", {{u"days_1"_qs}}},
        {"every item, back one by one", {{u"days_0"_qs, u"days_1"_qs, u"days_2"_qs}, {u"days_0"_qs, u"days_2"_qs}, {u"days_2"_qs}}},
        {"every item together", {{u"days_0"_qs, u"days_1"_qs, u"days_2"_qs}}},
        {"plural form", {{u"files_one"_qs}}},
        {"every plural form", {{u"files_one"_qs, u"files_other"_qs}, {u"files_other"_qs}}},
    };
    const Read read = readRows(kPutBack);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Written now{kPutBack, read.snapshot};
        for (qsizetype i = 0; i < c.steps.size(); ++i)
            now = writeWithout(now, read, c.steps[i], "step " + std::to_string(i + 1));
        now = writeWithout(now, read, {}, "all put back");
        EXPECT_EQ(now.bytes.toStdString(), kPutBack.toStdString());
        // Every row still reaches its own element.
        QList<FileLineValueHolder> edited = read.lines;
        for (auto &l : edited)
            l.value = l.key + u'!';
        auto patched = patch(now.bytes, now.snapshot, read.known, edited, {});
        ASSERT_TRUE(patched);
        QString values;
        for (const auto &l : readRows(patched->bytes).lines)
            values += l.value + u' ';
        QString expected;
        for (const auto &l : edited)
            expected += l.value + u' ';
        EXPECT_EQ(values.toStdString(), expected.toStdString());
    }
}

// A row put back while another row's value was edited: only the edit's line differs from the
// file as read. A row put back with another value goes back to its place with that value, its
// comment and attributes as read; an array item so put back takes its own place again, never
// that of the item that moved into it.
TEST(XMLWriter, ARowPutBackBesideAnEditKeepsTheEditAlone)
{
    const Read read = readRows(kPutBack);
    QList<FileLineValueHolder> lines = read.lines;
    removeLine(lines, u"subtitle"_qs);
    removeLine(lines, u"days_0"_qs);
    auto removed = patch(kPutBack, read.snapshot, read.known, lines, {});
    ASSERT_TRUE(removed);

    lines = read.lines;
    line(lines, u"open"_qs).value = u"Auf"_qs;
    auto back = patch(removed->bytes, removed->snapshot, read.known, lines, {});
    ASSERT_TRUE(back);
    QByteArray expected = kPutBack;
    expected.replace("\u00d6ffnen &amp; <b>los</b>", "Auf");
    EXPECT_EQ(back->bytes.toStdString(), expected.toStdString());

    lines = read.lines;
    line(lines, u"days_0"_qs).value = u"Montag"_qs;
    auto other = patch(removed->bytes, removed->snapshot, read.known, lines, {});
    ASSERT_TRUE(other);
    expected = kPutBack;
    expected.replace("<item>Mo</item>", "<item>Montag</item>");
    EXPECT_EQ(other->bytes.toStdString(), expected.toStdString());
}

// A value added to a file and taken back (its value emptied, or its row removed) leaves the
// file's bytes as they were: also where the first value made the root span lines, where the
// last element shared its line with the root's end tag (the new value's line end goes again),
// and where a comment the file held stands right before the new value (it stays).
TEST(XMLWriter, AnAddedValueTakenBackLeavesTheBytesAsRead)
{
    const QByteArray files[] = {
        "<resources></resources>",
        "<resources/>\n",
        "<?xml version=\"1.0\"?>\r\n<resources>\r\n</resources>\r\n",
        "<resources><string name=\"a\">x</string></resources>",
        "<resources>\n    <string name=\"a\">x</string> </resources>\n",
        "<resources>\r\n    <string name=\"a\">x</string><!-- c --></resources>\r\n",
        "<resources>\n    <string-array name=\"l\">\n        <item>x</item></string-array></resources>\n",
        "<resources>\n    <!-- c -->\n    <plurals name=\"p\">\n        <item quantity=\"one\">d</item>\n"
        "    </plurals>\n</resources>\n",
        "<resources>\n    <!-- c -->\n    <color name=\"k\">#fff</color>\n</resources>\n",
        "<resources>\n    <!-- c -->\n</resources>\n",
        "<resources>\n    <string name=\"a\">x</string>\tmore text\n</resources>\n",
        "<resources>\r\n    <string>x</string>more text</resources>\r\n",
        "<resources>\r\n    <string name=\"a\">x</string>\rmore text</resources>\r\n",
        "<resources>\r\n    <string name=\"a\">x</string>\r\r<!-- c --></resources>\r\n",
        "\t<resources><string name=\"a\">x</string>\tmore text</resources>\n",
        "<?xml version=\"1.0\"?>\n<resources>\r\n    <string name=\"a\">x</string>\r\n</resources>\r\n",
    };
    for (const QByteArray &bytes : files) {
        for (const bool defaultFolder : {false, true}) {
            for (const bool removeRow : {false, true}) {
                SCOPED_TRACE(bytes.toStdString() + (defaultFolder ? " in values/" : "") + (removeRow ? ", row removed" : ""));
                Read read = readRows(bytes);
                const QList<FileLineValueHolder> asRead = read.lines;
                read.lines.append(newLine(u"hello"_qs, u"Hallo"_qs));
                auto added = patch(bytes, read.snapshot, read.known, read.lines, {defaultFolder});
                ASSERT_TRUE(added);
                ASSERT_TRUE(added->changed);
                if (removeRow)
                    read.lines = asRead;
                else
                    line(read.lines, u"hello"_qs).value.clear();
                auto back = patch(added->bytes, added->snapshot, read.known, read.lines, {defaultFolder});
                ASSERT_TRUE(back);
                EXPECT_EQ(back->bytes, bytes) << added->bytes.constData() << " -> " << back->bytes.constData();
            }
        }
    }
}

// A comment right before a string-array or plurals heads it and belongs to no row: the string
// after it shows none, and removing that string leaves the comment. One before another element
// (a color, an element without a name) still shows on the next string, but is not the string's
// own: removing the string leaves it as well.
TEST(XMLWriter, ACommentBeforeAnotherElementStaysWhenTheNextRowGoes)
{
    const struct {
        const char *what;
        QByteArray before; // what stands before the string z
        QString comment;   // what z reads
    } cases[] = {
        {"plurals", "    <!-- c -->\n    <plurals name=\"p\">\n        <item quantity=\"one\">d</item>\n    </plurals>\n", {}},
        {"string-array", "    <!-- c -->\n    <string-array name=\"l\">\n        <item>d</item>\n    </string-array>\n", {}},
        {"color", "    <!-- c -->\n    <color name=\"k\">#fff</color>\n", u" c "_qs},
        {"string without a name", "    <!-- c -->\n    <string>d</string>\n", u" c "_qs},
    };
    for (const auto &c : cases) {
        for (const bool removeRow : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (removeRow ? ", row removed" : ", value emptied"));
            const QByteArray bytes = "<resources>\n" + c.before + "    <string name=\"z\">z</string>\n</resources>\n";
            Read read = readRows(bytes);
            EXPECT_EQ(line(read.lines, u"z"_qs).comment, c.comment);
            if (removeRow)
                removeLine(read.lines, u"z"_qs);
            else
                line(read.lines, u"z"_qs).value.clear();
            auto patched = patch(bytes, read.snapshot, read.known, read.lines, {});
            ASSERT_TRUE(patched);
            EXPECT_EQ(patched->bytes.toStdString(), ("<resources>\n" + c.before + "</resources>\n").toStdString());
        }
    }
}

// An element read empty, given a value and then its empty value back, is empty again, as read:
// the rule that removes a value emptied outside the default folder is for values the user empties.
TEST(XMLWriter, AnEmptyElementGivenItsValueBackStays)
{
    // Read with content, self-closing (a string, an array item), in a translation file and in
    // the default folder: each gets its bytes as read.
    const QByteArray files[] = {
        "<resources>\n    <string name=\"empty\"></string>\n    <string name=\"b\">B</string>\n</resources>\n",
        "<resources>\n    <string name=\"empty\" />\n    <string name=\"b\">B</string>\n</resources>\n",
        "<resources>\n    <string-array name=\"empty\">\n        <item\n/>\n        <item>B</item>\n"
        "    </string-array>\n</resources>\n",
    };
    for (const QByteArray &bytes : files) {
        for (const bool defaultFolder : {false, true}) {
            SCOPED_TRACE(bytes.toStdString() + (defaultFolder ? " in values/" : ""));
            Read read = readRows(bytes);
            FileLineValueHolder &empty = read.lines.first();
            ASSERT_TRUE(empty.value.isEmpty());
            empty.value = u"Jetzt voll"_qs;
            auto filled = patch(bytes, read.snapshot, read.known, read.lines, {defaultFolder});
            ASSERT_TRUE(filled && filled->changed);
            empty.value.clear();
            auto back = patch(filled->bytes, filled->snapshot, read.known, read.lines, {defaultFolder});
            ASSERT_TRUE(back);
            EXPECT_EQ(back->bytes, bytes) << back->bytes.constData();
        }
    }
}

// A translation file may hold the row's element already, empty and plain: it has no shape of its
// own, so a value for a row whose source holds markup is written as markup (not as escaped tags),
// as a new element is; also when that element was added by an earlier write and is edited again.
// An element read with plain text keeps deciding by what it held, and text that is no well-formed
// markup is still escaped.
TEST(XMLWriter, AnEmptyTargetOfAMarkupSourceIsWrittenAsMarkup)
{
    const QByteArray head = "<resources xmlns:xliff=\"urn:oasis:names:tc:xliff:document:1.2\">\n";
    const struct {
        const char *what;
        QByteArray element;
        QString value;
        QByteArray written;
    } cases[] = {
        {"link into an empty element", "<string name=\"k\"></string>",
         u"Siehe <a href=\"https://example.org\">die Anleitung</a>."_qs,
         "<string name=\"k\">Siehe <a href=\"https://example.org\">die Anleitung</a>.</string>"},
        {"bold into a self-closing element", "<string name=\"k\"/>", u"Es ist <b>fett</b>, nicht wahr"_qs,
         "<string name=\"k\">Es ist <b>fett</b>, nicht wahr</string>"},
        {"xliff:g with attributes", "<string name=\"k\" />",
         u"<xliff:g id=\"count\" example=\"3\">%1$d</xliff:g> Nachrichten"_qs,
         "<string name=\"k\"><xliff:g id=\"count\" example=\"3\">%1$d</xliff:g> Nachrichten</string>"},
        {"plain text read stays text", "<string name=\"k\">Alt</string>", u"<b>Neu</b>"_qs,
         "<string name=\"k\">&lt;b&gt;Neu&lt;/b&gt;</string>"},
        {"no well-formed markup", "<string name=\"k\"></string>", u"<b>offen"_qs,
         "<string name=\"k\">&lt;b&gt;offen</string>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray bytes = head + "    " + c.element + "\n</resources>\n";
        Read read = readRows(bytes);
        ASSERT_EQ(read.lines.size(), 1);
        // The row's extras are the source's: its value was read as markup.
        read.lines[0].extras.insert(XMLExtrasKey::XMLInnerXML, true);
        read.lines[0].value = c.value;
        auto patched = patch(bytes, read.snapshot, read.known, read.lines, {});
        ASSERT_TRUE(patched) << patched.error().toStdString();
        EXPECT_EQ(patched->bytes, head + "    " + c.written + "\n</resources>\n") << patched->bytes.constData();
        expectCompiles(patched->bytes, u"values-de"_qs, QString::fromLatin1(c.what));
    }

    // Added by a write, then edited: still markup.
    const QByteArray bytes = head + "</resources>\n";
    Read read = readRows(bytes);
    FileLineValueHolder added = newLine(u"k"_qs, u"Siehe <b>hier</b>"_qs);
    added.extras.insert(XMLExtrasKey::XMLInnerXML, true);
    read.lines.append(added);
    auto first = patch(bytes, read.snapshot, read.known, read.lines, {});
    ASSERT_TRUE(first && first->changed);
    line(read.lines, u"k"_qs).value = u"Siehe <b>dort</b>"_qs;
    auto second = patch(first->bytes, first->snapshot, read.known, read.lines, {});
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->bytes.contains("<string name=\"k\">Siehe <b>dort</b></string>")) << second->bytes.constData();
}

// A row put back (or given a value again) at the start of the root, where an element our writes
// added stands now and goes in the same write: that removal takes the line end before the
// element, and the row goes back all the same, on its own line.
TEST(XMLWriter, ARowPutBackWhereAnAddedElementGoesIsWritten)
{
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<resources>\n";
    const QByteArray bytes = head + "    <string name=\"a\">A</string>\n    <string name=\"b\">B</string>\n"
                                    "    <string name=\"c\">C</string>\n</resources>\n";
    const struct {
        const char *how;
        bool defaultFolder;
        bool emptied; // b emptied, else its row removed
    } cases[] = {{"b emptied in values-de/", false, true}, {"b's row removed in values-de/", false, false},
                 {"b's row removed in values/", true, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        const Read read = readRows(bytes);
        // a's and c's rows go; b goes too.
        QList<FileLineValueHolder> lines = read.lines;
        const FileLineValueHolder b = line(lines, u"b"_qs);
        removeLine(lines, u"a"_qs);
        removeLine(lines, u"c"_qs);
        if (c.emptied)
            line(lines, u"b"_qs).value.clear();
        else
            removeLine(lines, u"b"_qs);
        auto written = patch(bytes, read.snapshot, read.known, lines, {c.defaultFolder});
        ASSERT_TRUE(written);
        // A value for c without its place: added at the root's end, the only element now.
        lines.append(newLine(u"c"_qs, u"new C"_qs));
        written = patch(written->bytes, written->snapshot, read.known, lines, {c.defaultFolder});
        ASSERT_TRUE(written);
        ASSERT_EQ(written->bytes.toStdString(), (head + "    <string name=\"c\">new C</string>\n</resources>\n").toStdString());
        // c goes again as b comes back with a new value.
        removeLine(lines, u"c"_qs);
        removeLine(lines, u"b"_qs);
        lines.append(b);
        line(lines, u"b"_qs).value = u"B2"_qs;
        written = patch(written->bytes, written->snapshot, read.known, lines, {c.defaultFolder});
        ASSERT_TRUE(written);
        EXPECT_EQ(written->bytes.toStdString(), (head + "    <string name=\"b\">B2</string>\n</resources>\n").toStdString());
    }
}
