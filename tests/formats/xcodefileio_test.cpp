#include "core/extraskeys.h"
#include "core/filegoneerror.h"
#include "core/localizeproject.h"
#include "formats/fileiofactory.h"
#include "formats/json/jsonfilereader.h"
#include "formats/json/jsonfilewriter.h"
#include "formats/xcode/stringsdocument.h"
#include "formats/xcode/xcodeextraskeys.h"
#include "formats/xcode/xcodefilewriteerror.h"
#include "formats/xcode/xcodefilewriter.h"

#include "editorio.h"
#include "sfparse.h"
#include "support/testfiles.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>

using namespace varnolt;
using varnolt::test::EditorIO;

namespace {


QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

struct TinyCopy {
    test::TempHome home;
    QString root = test::copyFixture(QStringLiteral("xcode/Tiny"), home.path());
    QString project = root + QStringLiteral("/Tiny.xcodeproj");

    File stringsFile(const QString &relative, Language language = Language::fromCode(QStringLiteral("en")).value()) const
    {
        Extras extras;
        extras.insert(XcodeExtrasKey::projectRoots, QStringList{root});
        return File(QStringLiteral("F1"), FileType::strings, language, root + u'/' + relative, project, extras);
    }
};

} // namespace

TEST(XcodeFileIO, OneEditChangesOneLine)
{
    TinyCopy tiny;
    const File file = tiny.stringsFile(QStringLiteral("App/en.lproj/Localizable.strings"));
    EditorIO writer;
    auto lines = writer.readValues(file);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].comment, QStringLiteral("Greeting on the first screen"));
    EXPECT_EQ(lines[0].originalIndex, 0);

    const QByteArray before = readAll(file.path);
    ASSERT_TRUE(writer.write(lines, file).has_value());
    EXPECT_EQ(readAll(file.path), before);

    lines[1].value = QStringLiteral("Goodbye");
    ASSERT_TRUE(writer.write(lines, file).has_value());
    EXPECT_EQ(readAll(file.path),
              QByteArray("/* Greeting on the first screen */\n\"hello\" = \"Hello\";\n\"bye\" = \"Goodbye\";\n"));
}

// Lines handed over out of order keep the file's order; new lines follow in read order.
TEST(XcodeFileIO, WriteOrder)
{
    QList<FileLineValueHolder> lines(3);
    lines[0].key = QStringLiteral("b");
    lines[0].originalIndex = 1;
    lines[1].key = QStringLiteral("new");
    lines[2].key = QStringLiteral("a");
    lines[2].originalIndex = 0;
    QStringList keys;
    for (const auto &line : XcodeFileWriter::sortLines(lines, LocalFileWriteOrder::sameAsOriginal))
        keys.append(line.key);
    EXPECT_EQ(keys, QStringList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("new")}));
    keys.clear();
    for (const auto &line : XcodeFileWriter::sortLines(lines, LocalFileWriteOrder::alphabeticallyDescending))
        keys.append(line.key);
    EXPECT_EQ(keys, QStringList({QStringLiteral("new"), QStringLiteral("b"), QStringLiteral("a")}));
}

TEST(XcodeFileIO, MissingFileIsCreated)
{
    TinyCopy tiny;
    const File file = tiny.stringsFile(QStringLiteral("App/fr.lproj/Localizable.strings"));
    QDir().mkpath(QFileInfo(file.path).path());
    QList<FileLineValueHolder> lines(2);
    lines[0] = {QStringLiteral("hello"), QStringLiteral("Bonjour"), QStringLiteral("Greeting"), {}, 0, {}, {}};
    lines[1] = {QStringLiteral("bye"), QStringLiteral("Salut"), {}, {}, 1, {}, {}};
    EditorIO writer;
    ASSERT_TRUE(writer.write(lines, file).has_value());
    EXPECT_EQ(readAll(file.path), QByteArray("// Greeting\n\"hello\" = \"Bonjour\";\n\"bye\" = \"Salut\";\n"));
}

// A file whose entries cannot be read is never replaced by its rows.
TEST(XcodeFileIO, UnparseableFileIsNotWritten)
{
    TinyCopy tiny;
    const File file = tiny.stringsFile(QStringLiteral("App/en.lproj/Broken.strings"));
    const QByteArray broken = readAll(QStringLiteral(VARNOLT_FIXTURES "/xcode/broken.strings"));
    writeAll(file.path, broken);
    EditorIO writer;
    EXPECT_TRUE(writer.readValues(file).isEmpty());
    QList<FileLineValueHolder> lines(1);
    lines[0].key = QStringLiteral("b");
    lines[0].value = QStringLiteral("2");
    EXPECT_FALSE(writer.write(lines, file).has_value());
    EXPECT_EQ(readAll(file.path), broken);
}

TEST(XcodeFileIO, ReadProblemsAreReported)
{
    TinyCopy tiny;
    const File file = tiny.stringsFile(QStringLiteral("App/en.lproj/Broken.strings"));
    writeAll(file.path, "\"a\" = \"1\"\n");
    XcodeFileReader reader;
    QStringList reported;
    reader.setReadProblemHandler([&](const QString &path, const QString &) { reported.append(path); });
    EXPECT_TRUE(reader.readValues(file).isEmpty());
    EXPECT_EQ(reported, QStringList{file.path});
}

// A file that leads outside the project's folders is not written.
TEST(XcodeFileIO, WritesStayInsideTheProject)
{
    TinyCopy tiny;
    test::TempHome elsewhere;
    const QString outside = elsewhere.filePath(QStringLiteral("Outside.strings"));
    writeAll(outside, "\"k\" = \"v\";\n");
    const File file = tiny.stringsFile(QStringLiteral("App/en.lproj/Linked.strings"));
    ASSERT_TRUE(QFile::link(outside, file.path));

    EditorIO writer;
    auto lines = writer.readValues(file);
    ASSERT_EQ(lines.size(), 1);
    lines[0].value = QStringLiteral("changed");
    EXPECT_FALSE(writer.write(lines, file).has_value());
    EXPECT_EQ(readAll(outside), QByteArray("\"k\" = \"v\";\n"));

    // Without recorded roots the folder holding the .xcodeproj bounds the writes.
    File bare(file.uuid, file.type, file.language, file.path, file.projectPath);
    EXPECT_EQ(XcodeFileWriter::allowedRoots(bare), QStringList{tiny.root});
    EXPECT_FALSE(writer.write(lines, bare).has_value());
}

TEST(XcodeFileIO, ScanRecordsProjectRoots)
{
    TinyCopy tiny;
    XcodeFileReader reader;
    LocalizeProject project(QStringLiteral("ID"), QStringLiteral("Tiny"), LocalizeProjectType::ios, tiny.project,
                            tiny.root, {}, std::nullopt);
    auto groups = reader.fileGroups(project);
    ASSERT_TRUE(groups.has_value());
    ASSERT_FALSE(groups->isEmpty());
    const QStringList roots = XcodeFileWriter::allowedRoots(*groups->first()->files.first());
    EXPECT_TRUE(roots.contains(tiny.root));
}

// Types without a reader or writer here read nothing and write nothing.
TEST(XcodeFileIO, DispatchByFileType)
{
    TinyCopy tiny;
    EditorIO writer;
    QList<FileLineValueHolder> lines(1);
    lines[0].key = QStringLiteral("k");
    lines[0].value = QStringLiteral("v");
    for (FileType type : {FileType::intentdefinition, FileType::json, FileType::config, FileType::xml, FileType::unknown}) {
        SCOPED_TRACE(rawValue(type).toStdString());
        const QString path = tiny.root + QStringLiteral("/App/en.lproj/Other.") + rawValue(type);
        writeAll(path, "\"k\" = \"v\";\n");
        File file(QStringLiteral("F"), type, Language::fromCode(QStringLiteral("en")).value(), path, tiny.project);
        EXPECT_TRUE(writer.readValues(file).isEmpty());
        EXPECT_TRUE(writer.write(lines, file).has_value());
        EXPECT_EQ(readAll(path), QByteArray("\"k\" = \"v\";\n"));
    }
    // A storyboard reads its Base column; a row naming no object of it is reported, not dropped.
    File storyboard(QStringLiteral("S"), FileType::storyboard, Language::fromCode(QStringLiteral("Base")).value(),
                    tiny.root + QStringLiteral("/App/Base.lproj/Main.storyboard"), tiny.project);
    const QByteArray storyboardBefore = readAll(storyboard.path);
    const auto storyboardLines = writer.readValues(storyboard);
    ASSERT_EQ(storyboardLines.size(), 1);
    EXPECT_EQ(storyboardLines[0].key, QStringLiteral("abc-12-def.text"));
    EXPECT_EQ(storyboardLines[0].value, QStringLiteral("Title"));
    EXPECT_FALSE(writer.write(lines, storyboard).has_value());
    EXPECT_EQ(readAll(storyboard.path), storyboardBefore);
}

// A row carries one comment for every language: saving a language must not copy it into that
// language's file, while a comment the user edits is written.
TEST(XcodeFileIO, OnlyEditedCommentsAreWritten)
{
    TinyCopy tiny;
    FormatsFileIOFactory factory;
    const auto writer = std::make_shared<EditorIO>(factory);
    const auto &reader = writer;
    const File en = tiny.stringsFile(QStringLiteral("App/en.lproj/Localizable.strings"));
    File de = tiny.stringsFile(QStringLiteral("App/de.lproj/Localizable.strings"),
                               Language::fromCode(QStringLiteral("de")).value());
    de.uuid = QStringLiteral("F2");
    const QByteArray enBefore = readAll(en.path);
    const QByteArray deBefore = readAll(de.path);

    // Rows as the editor merges them: the comment comes from the English file.
    const auto enLines = reader->readValues(en);
    auto deLines = reader->readValues(de);
    ASSERT_EQ(deLines.size(), 2);
    deLines[0].comment = enLines[0].comment;
    EditorIO::builtWith(deLines);
    deLines[1].value = QStringLiteral("Auf Wiedersehen");
    ASSERT_TRUE(writer->write(deLines, de).has_value());
    EXPECT_EQ(readAll(de.path), QByteArray("\"hello\" = \"Hallo\";\n\"bye\" = \"Auf Wiedersehen\";\n"));

    auto edited = enLines;
    EditorIO::builtWith(edited);
    edited[0].comment = QStringLiteral("Shown first");
    deLines[0].comment = QStringLiteral("Shown first");
    ASSERT_TRUE(writer->write(edited, en).has_value());
    ASSERT_TRUE(writer->write(deLines, de).has_value());
    EXPECT_EQ(readAll(en.path), QByteArray(enBefore).replace("Greeting on the first screen", "Shown first"));
    EXPECT_EQ(readAll(de.path),
              QByteArray("// Shown first\n\"hello\" = \"Hallo\";\n\"bye\" = \"Auf Wiedersehen\";\n"));
    EXPECT_NE(deBefore, readAll(de.path));

    // Undoing the edit gives each file its own comment back.
    edited[0].comment = enLines[0].comment;
    deLines[0].comment = enLines[0].comment;
    ASSERT_TRUE(writer->write(edited, en).has_value());
    ASSERT_TRUE(writer->write(deLines, de).has_value());
    EXPECT_EQ(readAll(en.path), enBefore);
    EXPECT_EQ(readAll(de.path), QByteArray("\"hello\" = \"Hallo\";\n\"bye\" = \"Auf Wiedersehen\";\n"));
}

// A language's own comment survives saves that hand it another language's, and returns when
// an edit of the row's comment is undone.
TEST(XcodeFileIO, TranslatedCommentsSurvive)
{
    TinyCopy tiny;
    FormatsFileIOFactory factory;
    const auto writer = std::make_shared<EditorIO>(factory);
    const auto &reader = writer;
    File de = tiny.stringsFile(QStringLiteral("App/de.lproj/Localizable.strings"),
                               Language::fromCode(QStringLiteral("de")).value());
    const QByteArray translated("/* Begr\xc3\xbc\xc3\x9fung */\n\"hello\" = \"Hallo\";\n\"bye\" = \"Tsch\xc3\xbcss\";\n");
    QFile file(de.path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(translated);
    file.close();
    const File en = tiny.stringsFile(QStringLiteral("App/en.lproj/Localizable.strings"));
    const auto enLines = reader->readValues(en);
    auto deLines = reader->readValues(de);
    ASSERT_EQ(deLines.size(), 2);

    deLines[0].comment = enLines[0].comment;
    EditorIO::builtWith(deLines);
    ASSERT_TRUE(writer->write(deLines, de).has_value());
    EXPECT_EQ(readAll(de.path), translated);

    deLines[0].comment = QStringLiteral("Typed");
    ASSERT_TRUE(writer->write(deLines, de).has_value());
    EXPECT_EQ(readAll(de.path), QByteArray(translated).replace("Begr\xc3\xbc\xc3\x9fung", "Typed"));
    deLines[0].comment = enLines[0].comment;
    ASSERT_TRUE(writer->write(deLines, de).has_value());
    EXPECT_EQ(readAll(de.path), translated);
}

// A save hands over the rows as they were read: entries added to the file since then by someone
// else are not the user's removals, and a file that could not be read is not rewritten from
// rows that never held its entries.
TEST(XcodeFileIO, WritesRemoveOnlyEntriesTheRowsWereShown)
{
    TinyCopy tiny;
    FormatsFileIOFactory factory;
    const auto writer = std::make_shared<EditorIO>(factory);
    const auto &reader = writer;
    File de = tiny.stringsFile(QStringLiteral("App/de.lproj/Localizable.strings"),
                               Language::fromCode(QStringLiteral("de")).value());
    auto deLines = reader->readValues(de);
    ASSERT_EQ(deLines.size(), 2);

    // Changed outside: a value and a new entry. Both survive an edit of another entry.
    writeAll(de.path, QByteArray("\"hello\" = \"Servus\";\n\"bye\" = \"Tsch\xc3\xbcss\";\n\"extra\" = \"Extra\";\n"));
    deLines[1].value = QStringLiteral("Auf Wiedersehen");
    ASSERT_TRUE(writer->write(deLines, de).has_value());
    EXPECT_EQ(readAll(de.path), QByteArray("\"hello\" = \"Servus\";\n\"bye\" = \"Auf Wiedersehen\";\n\"extra\" = \"Extra\";\n"));
    // Edited here too, the row's value wins.
    deLines[0].value = QStringLiteral("Hallo!");
    ASSERT_TRUE(writer->write(deLines, de).has_value());
    EXPECT_EQ(readAll(de.path), QByteArray("\"hello\" = \"Hallo!\";\n\"bye\" = \"Auf Wiedersehen\";\n\"extra\" = \"Extra\";\n"));

    // A row the user removed still goes, and so does a key added and then removed here.
    deLines.removeAt(0);
    deLines.append({QStringLiteral("new"), QStringLiteral("Neu"), {}, {}, {}, {}, {}});
    ASSERT_TRUE(writer->write(deLines, de).has_value());
    deLines.removeLast();
    ASSERT_TRUE(writer->write(deLines, de).has_value());
    EXPECT_EQ(readAll(de.path), QByteArray("\"bye\" = \"Auf Wiedersehen\";\n\"extra\" = \"Extra\";\n"));

    // Removed outside: an unchanged row does not bring it back; one edited here does.
    writeAll(de.path, "\"extra\" = \"Extra\";\n");
    deLines.append({QStringLiteral("added"), QStringLiteral("Dazu"), {}, {}, {}, {}, {}});
    ASSERT_TRUE(writer->write(deLines, de).has_value());
    EXPECT_EQ(readAll(de.path), QByteArray("\"extra\" = \"Extra\";\n\"added\" = \"Dazu\";\n"));
    deLines[0].value = QStringLiteral("Tsch\u00fcss!");
    ASSERT_TRUE(writer->write(deLines, de).has_value());
    EXPECT_EQ(readAll(de.path), QByteArray("\"extra\" = \"Extra\";\n\"added\" = \"Dazu\";\n\"bye\" = \"Tsch\xc3\xbcss!\";\n"));

    // Unreadable when read, mended outside since: the rows hold none of its entries.
    writeAll(de.path, "\"a\" = \"1\"\n");
    EXPECT_TRUE(reader->readValues(de).isEmpty());
    const QByteArray mended("\"a\" = \"1\";\n\"b\" = \"2\";\n");
    writeAll(de.path, mended);
    QList<FileLineValueHolder> typed(1);
    typed[0].key = QStringLiteral("b");
    typed[0].value = QStringLiteral("zwei");
    EXPECT_FALSE(writer->write(typed, de).has_value());
    EXPECT_EQ(readAll(de.path), mended);

    // Read again, it is written as usual.
    auto reread = reader->readValues(de);
    ASSERT_EQ(reread.size(), 2);
    reread[1].value = QStringLiteral("zwei");
    ASSERT_TRUE(writer->write(reread, de).has_value());
    EXPECT_EQ(readAll(de.path), QByteArray("\"a\" = \"1\";\n\"b\" = \"zwei\";\n"));

    // A new key typed with a raw quote is written escaped; saved again, it is still one entry.
    reread.append({QStringLiteral("say \"hi\""), QStringLiteral("Hallo"), {}, {}, {}, {}, {}});
    ASSERT_TRUE(writer->write(reread, de).has_value());
    ASSERT_TRUE(writer->write(reread, de).has_value());
    EXPECT_EQ(readAll(de.path).count("say"), 1);
}

// Rows keep the positions they were read at while our own saves move the entries: a rename
// saved together with a removal must still find its own entry, with its own comment.
TEST(XcodeFileIO, RenamesFindTheirEntryAfterEarlierSavesMovedIt)
{
    TinyCopy tiny;
    FormatsFileIOFactory factory;
    const auto writer = std::make_shared<EditorIO>(factory);
    const auto &reader = writer;
    const File en = tiny.stringsFile(QStringLiteral("App/en.lproj/Localizable.strings"));
    writeAll(en.path, "/* Comment A */\n\"a\" = \"A\";\n/* Comment B */\n\"b\" = \"B\";\n"
                      "/* Comment C */\n\"c\" = \"C\";\n/* Comment D */\n\"d\" = \"D\";\n");
    auto lines = reader->readValues(en);
    ASSERT_EQ(lines.size(), 4);

    lines.removeAt(1); // b
    ASSERT_TRUE(writer->write(lines, en).has_value());
    EXPECT_EQ(readAll(en.path), QByteArray("/* Comment A */\n\"a\" = \"A\";\n"
                                           "/* Comment C */\n\"c\" = \"C\";\n/* Comment D */\n\"d\" = \"D\";\n"));

    // c read at 2, now at 1; d now where c was read.
    lines[1].key = QStringLiteral("c2");
    lines.removeAt(2); // d
    ASSERT_TRUE(writer->write(lines, en).has_value());
    EXPECT_EQ(readAll(en.path), QByteArray("/* Comment A */\n\"a\" = \"A\";\n/* Comment C */\n\"c2\" = \"C\";\n"));

    // A second rename, after another shift, still moves the same entry.
    lines.removeAt(0); // a
    lines[0].key = QStringLiteral("c3");
    ASSERT_TRUE(writer->write(lines, en).has_value());
    EXPECT_EQ(readAll(en.path), QByteArray("/* Comment C */\n\"c3\" = \"C\";\n"));
}

TEST(XcodeFileIO, Factory)
{
    FormatsFileIOFactory factory;
    EXPECT_NE(std::dynamic_pointer_cast<XcodeFileReader>(factory.makeFileReader(LocalizeProjectType::ios)), nullptr);
    const auto writer = std::dynamic_pointer_cast<XcodeFileWriter>(factory.makeFileWriter(LocalizeProjectType::ios));
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(writer->writeOptions(), LocalFileWriteOptions::projectDefault());
    EXPECT_EQ(writer->readerOptions(), XcodeFileReaderOptions{});
    // Android and JSON projects have their own pairs.
    EXPECT_NE(factory.makeFileReader(LocalizeProjectType::xml), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<JSONFileReader>(factory.makeFileReader(LocalizeProjectType::json)), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<JSONFileWriter>(factory.makeFileWriter(LocalizeProjectType::json)), nullptr);
}

// Our reader takes the same entries as the reference parser from every fixture.
TEST(XcodeFileIO, SameEntryCountAsReferenceParser)
{
    if (test::referenceTool(QStringLiteral("sfparse")).isEmpty())
        GTEST_SKIP() << "sfparse is not installed";
    int compared = 0;
    QDirIterator it(QStringLiteral(VARNOLT_FIXTURES "/xcode"), {QStringLiteral("*.strings")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        SCOPED_TRACE(path.toStdString());
        const auto reference = test::sfparseCount(path);
        if (!reference)
            continue;
        const int ours = test::ourCount(readAll(path));
        EXPECT_EQ(ours, reference->parsed ? reference->entries : -1);
        ++compared;
    }
    test::expectCompared(QStringLiteral("sfparse"), compared, 8);
}

TEST(XcodeFileWriteError, MessagesAndKeys)
{
    using C = XcodeFileWriteError::Case;
    const std::pair<C, const char *> expected[] = {
        {C::noGroupName, "The filegroup was not found"},
        {C::notFileAbsolutePath, "Failed to add language file"},
        {C::atLeastOneLanguage, "At least one language should exist before adding"},
        {C::readXcodeProj, "Failed to read Xcode project"},
        {C::fileReferenceNotFound, "No files found to delete"},
        {C::writeXcodeProj, "Failed to write Xcode project"},
        {C::readXcStrings, "Failed to read data from .xcstrings file"},
        {C::writeXcStrigns, "Failed to write data to .xcstrings file"},
        {C::workspaceShouldNotBeEmpty, "Workspace address should not be empty"},
        {C::noProj, "Please select the project first"},
        {C::noProjPath, "Unable to access project url"},
        {C::xmlFileDeleteFail, "Failed to delete XML file"},
        {C::jsonFileDeleteFail, "Failed to delete JSON file"},
        {C::deleteLanguageFail, "Failed to delete language"},
        {C::deviceNameWrong, "Device name misspelled"},
        {C::pluralNameWrong, "Misspelling of plural characters"},
        {C::keyIsEmpty, "There is data with empty Key"},
        {C::modifyKeyNotSupport, "Modifying keys with plurals or devices is not supported"},
    };
    ASSERT_EQ(std::size(expected), XcodeFileWriteError::caseCount);
    for (const auto &[kind, text] : expected) {
        SCOPED_TRACE(text);
        const XcodeFileWriteError error(kind);
        EXPECT_EQ(error.message(), QString::fromUtf8(text));
        const Error shared = makeError<XcodeFileWriteError>(kind);
        ASSERT_NE(errorAs<XcodeFileWriteError>(shared), nullptr);
        EXPECT_EQ(*errorAs<XcodeFileWriteError>(shared), error);
    }
}

// Successive saves take the parse the save before kept instead of reading the file again: each
// writes what a save from a fresh read of the file writes, and a file changed by someone else in
// between is read again (its new entries kept, the rows' edits written).
TEST(XcodeFileIO, SuccessiveSavesMatchSavesFromAFreshRead)
{
    TinyCopy tiny;
    const File en = tiny.stringsFile(QStringLiteral("App/en.lproj/Localizable.strings"));
    writeAll(en.path, "/* A */\n\"a\" = \"A\";\n\n// B\n\"b\" = \"B\";\n\"c\" = \"C\";\n/* D */ \"d\" = \"D\";\n");
    EditorIO kept;
    auto lines = kept.readValues(en);
    ASSERT_EQ(lines.size(), 4);
    EditorIO::builtWith(lines);

    const QStringList edits = {QStringLiteral("A much longer value than before"), QStringLiteral("x"),
                               QStringLiteral("with \"quotes\""), QStringLiteral("\u00e9\u00e8")};
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        lines[round % 4].value = edits[round % edits.size()] + QString::number(round);
        if (round == 3)
            lines[1].comment = QStringLiteral("Typed");
        if (round == 5)
            lines.append({QStringLiteral("e"), QStringLiteral("E"), QStringLiteral("new one"), {}, {}, {}, {}});
        const QByteArray before = readAll(en.path);
        // The same save from the same document without its kept parse: the file is parsed.
        const auto document = kept.document(en.path);
        ASSERT_TRUE(document);
        if (const auto *state = document->stateAs<StringsDocumentState>()) {
            auto withoutParse = std::make_shared<StringsDocumentState>(*state);
            withoutParse->content = nullptr;
            auto copy = std::make_shared<LocalFileDocument>(*document);
            copy->state = withoutParse;
            XcodeFileWriter reference;
            ASSERT_TRUE(reference.write(lines, en, {}, copy, {}).has_value());
        }
        const QByteArray expected = readAll(en.path);
        writeAll(en.path, before);
        ASSERT_TRUE(kept.write(lines, en).has_value());
        const QByteArray written = readAll(en.path);
        EXPECT_EQ(written, expected);

        // The document the save returned is the one a read of the written bytes gives.
        EditorIO reread;
        const auto again = reread.readValues(en);
        ASSERT_EQ(again.size(), lines.size());
        for (qsizetype i = 0; i < again.size(); ++i)
            EXPECT_EQ(again[i].value, strings::escapeForQuotes(lines[i].value));
        const auto after = kept.document(en.path);
        ASSERT_TRUE(after && after->bytes);
        EXPECT_EQ(*after->bytes, written);
        // From the second save on, the parse is kept, unless the save spliced values into the
        // bytes as read and left a state as a read leaves it.
        const auto *state = after->stateAs<StringsDocumentState>();
        EXPECT_TRUE(round == 0 || state->content || !state->derived);
    }

    // Changed outside since the last save: read again, not taken from the kept parse.
    const QByteArray outside = readAll(en.path) + "\"outside\" = \"O\";\n";
    writeAll(en.path, outside);
    lines[0].value = QStringLiteral("after the change");
    ASSERT_TRUE(kept.write(lines, en).has_value());
    const QByteArray written = readAll(en.path);
    EXPECT_TRUE(written.contains("\"outside\" = \"O\";"));
    EXPECT_TRUE(written.contains("\"a\" = \"after the change\";"));
    EXPECT_EQ(written.count("\"a\" ="), 1);
}

// A save that splices values into the bytes as read leaves to the whole save what others
// changed on disk: found before the save or just before the replace, an outside change is kept
// and one of an entry edited here too is a conflict; a deleted file is not made again.
TEST(XcodeFileIO, SplicedSavesLeaveOutsideChangesToTheWholeSave)
{
    const QByteArray text = "\"a\" = \"A\";\n\"b\" = \"B\";\n";
    const struct {
        const char *name;
        QByteArray outside; ///< written outside; empty: the file is deleted
        bool atReplace;     ///< written just before the replace, else before the save
        QByteArray expected;
        QStringList conflicts;
    } cases[] = {
        {"none", {}, false, "\"a\" = \"edited\";\n\"b\" = \"B\";\n", {}},
        {"another entry", "\"a\" = \"A\";\n\"b\" = \"Other\";\n", false,
         "\"a\" = \"edited\";\n\"b\" = \"Other\";\n", {}},
        {"the same entry", "\"a\" = \"Theirs\";\n\"b\" = \"B\";\n", false,
         "\"a\" = \"Theirs\";\n\"b\" = \"B\";\n", {QStringLiteral("a")}},
        {"an entry added just before the replace", "\"a\" = \"A\";\n\"c\" = \"C\";\n\"b\" = \"B\";\n", true,
         "\"a\" = \"edited\";\n\"c\" = \"C\";\n\"b\" = \"B\";\n", {}},
        {"the same entry just before the replace", "\"a\" = \"Theirs\";\n\"b\" = \"B\";\n", true,
         "\"a\" = \"Theirs\";\n\"b\" = \"B\";\n", {QStringLiteral("a")}},
        {"deleted", {}, false, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TinyCopy tiny;
        const File en = tiny.stringsFile(QStringLiteral("App/en.lproj/Localizable.strings"));
        writeAll(en.path, text);
        EditorIO io;
        auto lines = io.readValues(en);
        ASSERT_EQ(lines.size(), 2);
        lines[0].value = QStringLiteral("edited");
        const bool deleted = std::strcmp(c.name, "deleted") == 0;
        if (deleted)
            QFile::remove(en.path);
        else if (!c.outside.isEmpty() && !c.atReplace)
            writeAll(en.path, c.outside);
        int hooked = 0;
        fs::setBeforeReplaceHook([&](const QString &) {
            if (c.atReplace && hooked++ == 0)
                writeAll(en.path, c.outside);
        });
        const auto written = io.write(lines, en);
        fs::setBeforeReplaceHook({});
        if (deleted) {
            ASSERT_FALSE(written.has_value());
            EXPECT_TRUE(errorAs<FileGoneError>(written.error()));
            EXPECT_FALSE(QFile::exists(en.path));
            continue;
        }
        ASSERT_TRUE(written.has_value());
        EXPECT_EQ(readAll(en.path), c.expected);
        const auto *state = io.document(en.path)->stateAs<StringsDocumentState>();
        ASSERT_TRUE(state);
        EXPECT_EQ(state->outside ? state->outside->conflicts : QStringList(), c.conflicts);
    }
}

namespace {

struct Shape {
    const char *name;
    QByteArray text;
    int rounds = 14;
    // Edits other than of values come one round in `kinds / 4`, and values are emptied.
    unsigned kinds = 16;
};

// .strings files of every shape a save must keep as it is around the edited values.
QList<Shape> editShapes()
{
    // More entries than a save keeps patched values of, so that the kept content is made anew
    // now and then; some values not ASCII.
    QByteArray many;
    for (int k = 0; k < 200; ++k) {
        if (k % 7 == 3)
            many += "/* n" + QByteArray::number(k) + " */\n";
        const QByteArray value = k % 5 == 1 ? QByteArray("\"\xc3\xa9t\xc3\xa9\"") : QByteArray("\"v\"");
        many += "\"k" + QByteArray::number(k) + "\" = " + value + ";\n";
    }
    return {
        {"many entries", many, 700, 2000},
        {"comments", "/* Title */\n\n\"a\" = \"A\";\n\n// B\n\"b\" = \"B\";\n\"c\" = \"C\";\n/* D */ \"d\" = \"D\";\n"},
        {"bare and key only", "a = A;\n\"b\" = bare;\nc;\n\"d\" = \"D\"; // trailing\n\"e\" = \"E\";\n"},
        {"line ends", "// one\r\n\"a\" = \"A\";\r\n\"b\" = \"B\";\r\n\r\n/* two\r\n lines */\r\n\"c\" = \"C\";\r\n"},
        {"duplicates and escapes", "\"a\" = \"1\";\n\"a\" = \"2\";\n\"q\\\"k\" = \"Q\";\n\"b\" = \"B\";\n\"c\" = \"\";\n"},
        {"unicode", "\"\xc3\xa9\" = \"\xc3\x89\";\n/* \xe4\xb8\xad */\n\"b\" = \"\xf0\x9f\x98\x80\";\n\"c\" = \"C\";\n"},
        {"open block comment", "\"a\" = \"A\";\n\"b\" = \"B\";\n/* left open"},
        {"byte order mark", "\xef\xbb\xbf\"a\" = \"A\";\n\"\xc3\xa9\" = \"\xf0\x9f\x98\x80\";\n\"c\" = \"C\";\n"},
        // A NUL character could read back otherwise once spliced: such a text is made anew.
        {"NUL in a comment", QByteArray("\"a\" = \"A\";\n/* x") + '\0' + QByteArray("y */\n\"b\" = \"B\";\n\"c\" = \"C\";\n")},
        {"UTF-16LE", fs::encodeText(QStringLiteral("/* \u4e2d */\n\"a\" = \"A\";\n\"b\" = \"\U0001F600\";\n\"c\" = \"C\";\n"),
                                    fs::TextEncoding::utf16LE, true)},
        {"UTF-16BE", fs::encodeText(QStringLiteral("\"a\" = \"A\";\r\n\"b\" = \"B\";\r\n\"c\" = \"\u00e9\";\r\n"),
                                    fs::TextEncoding::utf16BE, true)},
    };
}

// One text in two files of a project, each read as the editor reads it: `kept` is saved one way,
// `whole` another, and both must end alike. `lines` are the rows read from `kept`.
struct TwinFiles {
    TinyCopy tiny;
    File kept = tiny.stringsFile(QStringLiteral("App/en.lproj/Localizable.strings"));
    File whole = tiny.stringsFile(QStringLiteral("App/fr.lproj/Localizable.strings"));
    EditorIO keptIO, wholeIO;
    QList<FileLineValueHolder> lines;

    explicit TwinFiles(const QByteArray &text)
    {
        writeAll(kept.path, text);
        writeAll(whole.path, text);
        lines = keptIO.readValues(kept);
        EXPECT_EQ(wholeIO.readValues(whole).size(), lines.size());
        EditorIO::builtWith(lines);
    }
};

// What two saves of the same lines left: the same rows shown, and kept contents (which may
// stand for the bytes with values patched in) that are as a whole what a parse of the bytes
// gives. `written` is the file `a` was written to.
// The state of `document`; one a read leaves (or a save that spliced values into the bytes as
// read) holds only its filter, and the next save derives the rest from the bytes, as here.
StringsDocumentState stateOf(const LocalFileDocument &document)
{
    StringsDocumentState state = *document.stateAs<StringsDocumentState>();
    if (state.derived)
        return state;
    auto content = strings::load(*document.bytes);
    EXPECT_TRUE(content.has_value());
    if (!content)
        return state;
    StringsDocumentState derived = StringsDocumentState::asRead(*content, state.filter);
    derived.content = std::make_shared<const strings::FileContent>(std::move(*content));
    return derived;
}

void expectSameDocuments(const LocalFileDocument &a, const LocalFileDocument &b, const QString &written)
{
    ASSERT_TRUE(a.stateAs<StringsDocumentState>() && b.stateAs<StringsDocumentState>() && a.bytes && b.bytes);
    // The maps of a read a save never needed are made only when asked for.
    StringsDocumentState filledA = stateOf(a);
    StringsDocumentState filledB = stateOf(b);
    EXPECT_EQ(filledA.shownValues(), filledB.shownValues());
    filledA.fillMaps();
    filledB.fillMaps();
    const auto *sa = &filledA;
    const auto *sb = &filledB;
    EXPECT_EQ(sa->shownValues(), sb->shownValues());
    EXPECT_EQ(sa->positions, sb->positions);
    EXPECT_EQ(sa->comments, sb->comments);
    const auto ca = sa->currentContent();
    const auto cb = sb->currentContent();
    // A state as read has no parse of its own: the one made above stands for it.
    if (a.stateAs<StringsDocumentState>()->derived && b.stateAs<StringsDocumentState>()->derived) {
        ASSERT_EQ(bool(ca), bool(cb));
    }
    if (!ca || !cb)
        return;
    EXPECT_EQ(ca->text, cb->text);
    EXPECT_EQ(ca->originalBytes, *a.bytes);
    // Both may have spliced bytes: they must be the text's whole encoding.
    EXPECT_EQ(readAll(written), fs::encodeText(ca->text, ca->encoding, ca->byteOrderMark));
    ASSERT_EQ(ca->entries.size(), cb->entries.size());
    for (qsizetype k = 0; k < ca->entries.size(); ++k) {
        const auto &x = ca->entries[k];
        const auto &y = cb->entries[k];
        EXPECT_TRUE(x.key == y.key && x.value == y.value && x.comment == y.comment && x.keyBegin == y.keyBegin
                    && x.valueBegin == y.valueBegin && x.end == y.end)
            << k;
    }
}

} // namespace

// A save whose lines differ from the save before in their values alone is spliced from what
// that save learnt of the file. Two copies of each file take the same random edits: one keeps
// its documents as the editor does, the other loses that memo before each save, so that every
// save of it plans the whole file. Both must write the same bytes and leave the same document.
TEST(XcodeFileIO, ValueEditsWriteWhatWholeSavesWrite)
{
    const QList<Shape> shapes = editShapes();
    const QStringList texts = {QStringLiteral("x"), QStringLiteral("A much longer value than any"),
                               QStringLiteral("with \"quotes\""), QStringLiteral("line\nbreak"),
                               QStringLiteral("\u00e9\U0001F600"), QStringLiteral("trailing\\"), QStringLiteral("bare"),
                               QString()};
    int spliced = 0;
    qsizetype mostPatches = 0;
    int madeAnew = 0;
    for (const Shape &shape : shapes) {
        SCOPED_TRACE(shape.name);
        TwinFiles twins(shape.text);
        auto &[tiny, kept, whole, keptIO, wholeIO, lines] = twins;
        FileLines keptLines;
        std::mt19937 random(11);
        for (int round = 0; round < shape.rounds; ++round) {
            SCOPED_TRACE(round);
            // Mostly values, now and then an edit that changes more than values.
            const unsigned kind = random() % shape.kinds;
            const qsizetype at = lines.isEmpty() ? 0 : qsizetype(random() % unsigned(lines.size()));
            if (lines.isEmpty() || kind == 12) {
                lines.append({QStringLiteral("new%1").arg(round), QStringLiteral("N"), QString(), {}, {}, {}, {}});
            } else if (kind == 13) {
                lines[at].comment = QStringLiteral("Typed %1").arg(round);
            } else if (kind == 14) {
                std::rotate(lines.begin(), lines.begin() + 1, lines.end());
            } else if (kind == 15) {
                lines.removeAt(at);
            } else {
                const QString text = texts[qsizetype(random() % unsigned(texts.size() - (shape.kinds > 16 ? 1 : 0)))];
                lines[at].value = text.isEmpty() ? text : text + QString::number(round);
            }
            const auto before = keptIO.document(kept.path);
            const auto *beforeState = before ? before->stateAs<StringsDocumentState>() : nullptr;
            if (beforeState && beforeState->memo)
                ++spliced;
            // As the editor saves: the lines of the save before with the values changed since,
            // while only values changed.
            std::optional<FileLines> taken;
            if (keptLines.size() == lines.size()) {
                QList<std::pair<qsizetype, QString>> changed;
                bool onlyValues = true;
                for (qsizetype i = 0; i < lines.size() && onlyValues; ++i) {
                    FileLineValueHolder was = keptLines.record(i);
                    was.value = lines[i].value;
                    onlyValues = was == lines[i];
                    if (keptLines.value(i) != lines[i].value)
                        changed.append({i, lines[i].value});
                }
                if (onlyValues)
                    taken = keptLines.withValues(changed);
            }
            keptLines = taken ? *taken : FileLines(lines);
            ASSERT_EQ(keptLines.toList(), lines);
            // As the editor prepares a small file's save while the edit waits for it.
            if (beforeState && !beforeState->derived)
                keptIO.prepare(keptLines, kept);
            ASSERT_TRUE(keptIO.writeLines(keptLines, kept).has_value());
            if (const auto document = wholeIO.document(whole.path)) {
                if (const auto *state = document->stateAs<StringsDocumentState>()) {
                    auto forgetful = std::make_shared<StringsDocumentState>(*state);
                    forgetful->shown = state->shownValues();
                    forgetful->shownByMemo = false;
                    forgetful->memo = nullptr;
                    auto copy = std::make_shared<LocalFileDocument>(*document);
                    copy->state = forgetful;
                    wholeIO.setDocument(whole.path, copy);
                }
            }
            ASSERT_TRUE(wholeIO.write(lines, whole).has_value());
            ASSERT_EQ(readAll(kept.path), readAll(whole.path));
            const auto a = keptIO.document(kept.path);
            const auto b = wholeIO.document(whole.path);
            ASSERT_TRUE(a && b && a->bytes && b->bytes);
            EXPECT_EQ(*a->bytes, *b->bytes);
            const auto *sa = a->stateAs<StringsDocumentState>();
            ASSERT_TRUE(sa);
            mostPatches = std::max(mostPatches, sa->patches.size());
            if (beforeState && beforeState->patches.size() >= 100 && sa->patches.size() < beforeState->patches.size())
                ++madeAnew;
            expectSameDocuments(*a, *b, kept.path);
        }
    }
    // The splice was taken, not only the whole save, and values were patched into kept
    // contents up to the point where they are made anew.
    EXPECT_GT(spliced, 20) << spliced;
    EXPECT_GE(mostPatches, 100) << mostPatches;
    EXPECT_GT(madeAnew, 0);
}

// While the first edit since a read waits for its save, the writer derives from the bytes read
// what that save needs, without touching the file. Saves from that document write what saves
// from the read write, whatever the first edit was and whatever was typed after it, and a file
// changed by someone else in between is planned anew.
TEST(XcodeFileIO, PreparedSavesWriteWhatSavesFromTheReadWrite)
{
    using Edit = std::function<void(QList<FileLineValueHolder> &)>;
    const std::pair<const char *, Edit> firstEdits[] = {
        {"value", [](auto &lines) { lines[1 % lines.size()].value = QStringLiteral("with \"quotes\"\nand a break"); }},
        {"emptied", [](auto &lines) { lines[0].value.clear(); }},
        {"comment", [](auto &lines) { lines[0].comment = QStringLiteral("Typed"); }},
        {"added", [](auto &lines) {
             lines.append({QStringLiteral("new"), QStringLiteral("N"), QString(), {}, {}, {}, {}});
         }},
        {"removed", [](auto &lines) { lines.removeAt(0); }},
        {"moved", [](auto &lines) { std::rotate(lines.begin(), lines.begin() + 1, lines.end()); }},
        {"renamed", [](auto &lines) { lines[0].key = QStringLiteral("renamed"); }},
    };
    int memos = 0;
    for (const Shape &shape : editShapes()) {
        for (const auto &[edit, apply] : firstEdits) {
            SCOPED_TRACE(std::string(shape.name) + ", " + edit);
            TwinFiles twins(shape.text);
            auto &[tiny, kept, whole, keptIO, wholeIO, lines] = twins;
            if (lines.size() < 2)
                continue;
            apply(lines);
            const FileLines taken(lines);
            ASSERT_TRUE(keptIO.prepare(taken, kept));
            EXPECT_EQ(readAll(kept.path), shape.text);
            if (const auto *state = keptIO.document(kept.path)->stateAs<StringsDocumentState>();
                state->memo && std::strcmp(edit, "value") == 0)
                ++memos;
            // Typed while the delay runs, before the save takes the lines again.
            for (int round = 0; round < 3; ++round) {
                SCOPED_TRACE(round);
                const qsizetype at = (round + 1) % lines.size();
                lines[at].value = QStringLiteral("typed %1 \u00e9").arg(round);
                QList<std::pair<qsizetype, QString>> changed;
                for (qsizetype i = 0; i < lines.size(); ++i) {
                    if (taken.value(i) != lines[i].value)
                        changed.append({i, lines[i].value});
                }
                const std::optional<FileLines> again = taken.withValues(changed);
                ASSERT_TRUE(again);
                ASSERT_TRUE(keptIO.writeLines(*again, kept).has_value());
                ASSERT_TRUE(wholeIO.write(lines, whole).has_value());
                ASSERT_EQ(readAll(kept.path), readAll(whole.path));
                expectSameDocuments(*keptIO.document(kept.path), *wholeIO.document(whole.path), kept.path);
                // Once written, there is nothing left to derive.
                EXPECT_FALSE(keptIO.prepare(*again, kept));
            }
        }
    }
    // A first edit of a value leaves a memo for the first save to splice with, in every file
    // but the one whose keys repeat.
    EXPECT_EQ(memos, 10);

    // Changed by someone else after the preparation: the save keeps that change.
    TinyCopy tiny;
    const File en = tiny.stringsFile(QStringLiteral("App/en.lproj/Localizable.strings"));
    writeAll(en.path, "\"a\" = \"A\";\n\"b\" = \"B\";\n");
    EditorIO io;
    auto lines = io.readValues(en);
    EditorIO::builtWith(lines);
    lines[0].value = QStringLiteral("edited");
    ASSERT_TRUE(io.prepare(FileLines(lines), en));
    ASSERT_TRUE(io.document(en.path)->stateAs<StringsDocumentState>()->memo);
    writeAll(en.path, "\"a\" = \"A\";\n\"outside\" = \"O\";\n\"b\" = \"B\";\n");
    ASSERT_TRUE(io.write(lines, en).has_value());
    EXPECT_EQ(readAll(en.path), "\"a\" = \"edited\";\n\"outside\" = \"O\";\n\"b\" = \"B\";\n");
}

namespace {

// Keeps what a reader hands over, and how many lines it announced.
struct CollectedLines final : LineSink {
    qsizetype announced = -1;
    int begins = 0;
    QList<FileLineValueHolder> lines;

    void begin(qsizetype count) override
    {
        announced = count;
        ++begins;
    }
    void take(FileLineValueHolder &&line) override { lines.append(std::move(line)); }
};

} // namespace

// Lines handed to a sink one by one are the lines `read` returns, with the same document, for
// .strings files of every kind (duplicates, comments, filtered values, a property list, a file that
// does not parse, a missing one) and for a format read through the list.
TEST(XcodeFileIO, LinesHandedOverAreTheLinesRead)
{
    TinyCopy tiny;
    const QString dir = tiny.root + QStringLiteral("/App/en.lproj/");
    const struct {
        const char *name;
        QByteArray bytes;
        qsizetype lines;
    } cases[] = {
        {"Dup.strings", "/* first */\n\"a\" = \"1\";\n// line\n\"b\" = \"2\";\n\"a\" = \"3\";\n\"empty\" = \"\";\n"
                        "/* Class = \"UILabel\"; text = \"Hi\"; ObjectID = \"x-1\"; */\n\"x-1.text\" = \"Hi\";\nbare;\n",
         4},
        {"Bom16.strings", QByteArray("\xff\xfe", 2) + QByteArray("\"\0k\0\"\0=\0\"\0v\0\"\0;\0\n\0", 18), 1},
        {"Broken.strings", "\"a\" = \"1\"\n", 0},
        {"Plist.strings", QByteArray("bplist00\xd1\x01\x02\x51\x6b\x51\x76\x08\x0b\x0d\x00\x00\x00\x00\x00\x00"
                                     "\x01\x01\x00\x00\x00\x00\x00\x00\x00\x03\x00\x00\x00\x00\x00\x00\x00\x00"
                                     "\x00\x00\x00\x00\x00\x00\x00\x0f",
                                     50),
         1},
        {"Missing.strings", {}, 0},
    };
    for (const bool storyboardComments : {false, true}) {
        XcodeFileReaderOptions options;
        options.ignoreCommentsInStoryboards = storyboardComments;
        XcodeFileReader reader(options);
        QStringList reported;
        reader.setReadProblemHandler([&](const QString &path, const QString &) { reported.append(path); });
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (storyboardComments ? " (storyboard comments)" : ""));
            const QString path = dir + QLatin1String(c.name);
            if (!c.bytes.isEmpty())
                writeAll(path, c.bytes);
            const File file(QStringLiteral("F"), FileType::strings, Language::fromCode(QStringLiteral("en")).value(),
                            path, tiny.project);
            reported.clear();
            const LocalFileRead read = reader.read(file, nullptr);
            CollectedLines sink;
            const LocalFileDocumentPtr document = reader.readInto(file, nullptr, sink);
            EXPECT_EQ(read.lines.size(), c.lines);
            EXPECT_EQ(sink.lines, read.lines);
            EXPECT_EQ(sink.begins, 1);
            EXPECT_EQ(sink.announced, read.lines.size());
            ASSERT_TRUE(document && read.document);
            EXPECT_EQ(document->path, read.document->path);
            EXPECT_EQ(document->type, read.document->type);
            EXPECT_EQ(document->bytes, read.document->bytes);
            EXPECT_EQ(document->error, read.document->error);
            EXPECT_EQ(document->stateAs<StringsDocumentState>() != nullptr,
                      read.document->stateAs<StringsDocumentState>() != nullptr);
            // Each read of a file that cannot be read tells the user once.
            EXPECT_EQ(reported.size(), read.document->error ? 2 : 0);
        }
        // What the cases are there for.
        const File dup(QStringLiteral("F"), FileType::strings, Language::fromCode(QStringLiteral("en")).value(),
                       dir + QStringLiteral("Dup.strings"), tiny.project);
        const auto lines = reader.readValues(dup);
        ASSERT_EQ(lines.size(), 4);
        EXPECT_EQ(lines[1].key, QStringLiteral("a"));
        EXPECT_EQ(lines[1].value, QStringLiteral("3"));
        EXPECT_EQ(lines[2].comment.startsWith(QStringLiteral("/*")), storyboardComments);
        EXPECT_FALSE(reader.read(dup, nullptr).document->error);
    }

    // Another type goes through the list `read` makes.
    XcodeFileReader reader;
    const File storyboard(QStringLiteral("S"), FileType::storyboard, Language::fromCode(QStringLiteral("Base")).value(),
                          tiny.root + QStringLiteral("/App/Base.lproj/Main.storyboard"), tiny.project);
    CollectedLines sink;
    const LocalFileDocumentPtr document = reader.readInto(storyboard, nullptr, sink);
    EXPECT_EQ(sink.lines, reader.readValues(storyboard));
    EXPECT_EQ(sink.announced, 1);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->path, storyboard.path);
}
