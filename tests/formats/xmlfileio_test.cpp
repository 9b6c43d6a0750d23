// The Android reader and writer pair as the editor uses it: files on disk, rows merged across
// languages, writes of edited rows.

#include "core/extraskeys.h"
#include "core/localizeproject.h"
#include "formats/fileiofactory.h"
#include "formats/xml/xmlextraskeys.h"
#include "formats/xml/xmlfilereader.h"
#include "formats/xml/xmlfilewriter.h"
#include "support/tempdir.h"
#include "support/testfiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

using namespace varnolt;

namespace {

using test::readFileBytes;

// Works on a private copy of the android/project fixture: SetUp scans it into one file group,
// buildRows fills that group with merged rows and each file's document, and save writes one
// language back and keeps the document the writer returns. Tests change rows in memory, save, then
// compare bytes on disk with the untouched fixture. Saves in one test build on each other through
// the group's document slots.
class XMLFileIOTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT here returns from SetUp and gtest then skips the test body, so tests may
        // use the members without null checks.
        ASSERT_TRUE(m_dir.isValid());
        m_root = test::copyFixture(QStringLiteral("android/project"), m_dir.path());
        m_res = m_root + QStringLiteral("/res");
        FormatsFileIOFactory factory;
        // The cast gives null if the factory hands out another type for xml projects; the
        // assertion below catches that before either pointer is used.
        m_reader = std::dynamic_pointer_cast<XMLFileReader>(factory.makeFileReader(LocalizeProjectType::xml));
        m_writer = std::dynamic_pointer_cast<XMLFileWriter>(factory.makeFileWriter(LocalizeProjectType::xml));
        ASSERT_TRUE(m_reader && m_writer);
        LocalizeProject project(QStringLiteral("P"), QStringLiteral("App"), LocalizeProjectType::xml, std::nullopt,
                                m_root, {LocalizePath(m_res, QStringLiteral("P"))}, Language::english());
        auto groups = m_reader->fileGroups(project);
        ASSERT_TRUE(groups);
        // The language variants of strings.xml must land in a single group, since every test works
        // on m_group alone.
        ASSERT_EQ(groups->size(), 1);
        m_group = groups->first();
        buildRows();
    }

    /// Rows as the editor merges them: by key, row extras from the default language's file; each
    /// file's document kept with the group.
    void buildRows()
    {
        // Starts from nothing on each call, so a test can change files on disk and call this
        // again; row pointers taken before then no longer belong to the group.
        QHash<QString, FileValueSetPtr> byKey;
        m_group->valueSets.clear();
        for (const auto &file : m_group->files) {
            LocalFileRead read = m_reader->read(*file, nullptr);
            m_group->documentSlot(file->path)->setDocument(read.document);
            for (const auto &line : read.lines) {
                // operator[] inserts a null pointer for an unseen key, so null means the first
                // file that has this key. The row joins valueSets then, and later languages only
                // add values to it.
                auto &row = byKey[line.key];
                if (!row) {
                    row = std::make_shared<FileValueSet>(line.key);
                    m_group->valueSets.append(row);
                }
                row->setValue(line.value, file->language);
                // setValue must come first, as it creates the language's value that is looked up
                // here. Index and extras are kept per language because the same key can sit
                // elsewhere in each file.
                const auto value = valueFor(row->values, file->language);
                value->originalIndex = line.originalIndex;
                value->extras = line.extras;
                // The first file with a non-empty comment decides the row's comment, while the
                // row's extras come from the English file whatever the order of files.
                if (row->comment.isEmpty())
                    row->comment = line.comment;
                if (file->language == Language::english())
                    row->extras = line.extras;
            }
        }
    }

    FileValueSetPtr row(const QString &key) const
    {
        for (const auto &row : m_group->valueSets) {
            if (row->key == key)
                return row;
        }
        // The failure is not fatal, so an empty row outside the group is returned to let the
        // caller go on; edits to it never reach a save.
        ADD_FAILURE() << "no row " << key.toStdString();
        return std::make_shared<FileValueSet>();
    }

    // Saves one language from the group's current rows. On failure the slot keeps its old document
    // and the error goes back to the caller.
    std::expected<void, Error> save(Language language)
    {
        const FilePtr file = m_group->file(language);
        const auto slot = m_group->documentSlot(file->path);
        auto written = m_writer->write(m_group->lineValueHolders(*file), *file, {}, slot->document(), m_group->valueSets);
        if (!written)
            return std::unexpected(written.error());
        // The next save must start from the document of the bytes just written, not from the one
        // first read.
        slot->setDocument(*written);
        return {};
    }

    QString path(const QString &relative) const { return m_res + u'/' + relative; }
    // Reads from the source tree, not the temporary copy, so the expected bytes stay the same
    // whatever a test writes.
    QByteArray fixture(const QString &relative) const
    {
        return readFileBytes(QStringLiteral(VARNOLT_FIXTURES "/android/project/res/") + relative);
    }

    QTemporaryDir m_dir;
    QString m_root;
    QString m_res;
    std::shared_ptr<XMLFileReader> m_reader;
    std::shared_ptr<XMLFileWriter> m_writer;
    FileGroupPtr m_group;
};

} // namespace

TEST_F(XMLFileIOTest, GroupAndRows)
{
    EXPECT_EQ(m_group->name, u"strings"_qs);
    EXPECT_EQ(m_group->languages(), (QList<Language>{Language::german(), Language::english(), Language::chineseSimplified()}));
    EXPECT_EQ(m_group->valueSets.size(), 8);
    // Three languages but two values: a language whose file lacks the key gets no entry in the
    // row.
    EXPECT_EQ(row(u"welcome"_qs)->values.size(), 2);
    EXPECT_EQ(valueFor(row(u"welcome"_qs)->values, Language::german())->value,
              u"Willkommen, <xliff:g id=\"name\" example=\"Anna\">%1$s</xliff:g>!"_qs);
    EXPECT_EQ(m_group->file(Language::german())->extras.value(XMLExtrasKey::projectRoots).toStringList(),
              (QStringList{m_res, m_root}));
}

// Saving every file without an edit changes no byte.
TEST_F(XMLFileIOTest, SaveWithoutEditsChangesNothing)
{
    for (const auto &file : m_group->files) {
        ASSERT_TRUE(save(file->language)) << file->path.toStdString();
        EXPECT_EQ(readFileBytes(file->path), fixture(QDir(m_res).relativeFilePath(file->path)));
    }
}

// An edit changes its element only; the row's comment and the untranslatable row taken over from
// the default file are not written into German, a new row is.
TEST_F(XMLFileIOTest, EditNewRowAndTakenOverParts)
{
    row(u"hello"_qs)->setValue(u"Servus"_qs, Language::german());
    auto added = std::make_shared<FileValueSet>(u"bye"_qs);
    added->setValue(u"Tschüss"_qs, Language::german());
    m_group->valueSets.append(added);
    // This edit has no counterpart in the expected bytes below: the German file must come out
    // without it.
    row(u"app_name"_qs)->setValue(u"Varnolt"_qs, Language::german());
    ASSERT_TRUE(save(Language::german()));
    QByteArray expected = fixture(u"values-de/strings.xml"_qs);
    expected.replace("<string name=\"hello\">Hallo</string>", "<string name=\"hello\">Servus</string>");
    // The added row is last in valueSets and is expected right after the array. replace changes
    // every match, so this relies on the German fixture closing just one string-array.
    expected.replace("    </string-array>\n", "    </string-array>\n    <string name=\"bye\">Tschüss</string>\n");
    EXPECT_EQ(readFileBytes(path(u"values-de/strings.xml"_qs)), expected);

    // The next save with the same rows writes nothing more, and an undo restores the bytes.
    ASSERT_TRUE(save(Language::german()));
    EXPECT_EQ(readFileBytes(path(u"values-de/strings.xml"_qs)), expected);
    row(u"hello"_qs)->setValue(u"Hallo"_qs, Language::german());
    // Taking the row out of the group is what makes the next save remove its element.
    m_group->valueSets.removeAll(added);
    ASSERT_TRUE(save(Language::german()));
    EXPECT_EQ(readFileBytes(path(u"values-de/strings.xml"_qs)), fixture(u"values-de/strings.xml"_qs));
}

// A file that could not be read when its rows were built is never written, even when it parses now.
TEST_F(XMLFileIOTest, UnreadableAtReadIsNeverWritten)
{
    const QString german = path(u"values-de/strings.xml"_qs);
    // The string element is never closed, so this read fails and the slot gets whatever document a
    // failed read leaves.
    ASSERT_TRUE(test::writeFileBytes(german, "<resources><string name=\"hello\">x</resources>"));
    buildRows();
    // The file on disk is good again, so the refusal can only stem from the earlier read kept in
    // the slot.
    ASSERT_TRUE(test::writeFileBytes(german, fixture(u"values-de/strings.xml"_qs)));
    row(u"hello"_qs)->setValue(u"Servus"_qs, Language::german());
    auto saved = save(Language::german());
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error()->message().contains(german));
    EXPECT_EQ(readFileBytes(german), fixture(u"values-de/strings.xml"_qs));
}

// A symbolic link is followed inside the project; one leading outside is refused.
TEST_F(XMLFileIOTest, SymbolicLinks)
{
    const QString german = path(u"values-de/strings.xml"_qs);
    // The target lies outside res but under the project root, so the link is allowed by the wider
    // of the two roots.
    const QString inside = m_root + QStringLiteral("/shared-de.xml");
    ASSERT_TRUE(QFile::rename(german, inside));
    ASSERT_TRUE(QFile::link(inside, german));
    buildRows();
    row(u"hello"_qs)->setValue(u"Servus"_qs, Language::german());
    ASSERT_TRUE(save(Language::german()));
    // The save must write through to the target; replacing the path itself would leave a plain
    // file here.
    EXPECT_TRUE(QFileInfo(german).isSymLink());
    EXPECT_TRUE(readFileBytes(inside).contains("Servus"));

    QTemporaryDir outside;
    const QString target = outside.filePath(QStringLiteral("strings.xml"));
    // The copy has the bytes of the last save, so only the link's destination differs and changed
    // content cannot explain the refusal.
    ASSERT_TRUE(QFile::copy(inside, target));
    ASSERT_TRUE(QFile::remove(german));
    ASSERT_TRUE(QFile::link(target, german));
    row(u"hello"_qs)->setValue(u"Grüß Gott"_qs, Language::german());
    EXPECT_FALSE(save(Language::german()));
    EXPECT_FALSE(readFileBytes(target).contains("Grüß Gott"));
}

// Files of other types are left alone.
TEST_F(XMLFileIOTest, OtherTypesAreNotWritten)
{
    // The path names a real Android file, so a writer that ignored the type would have something
    // to change; the write still reports success.
    File json(u"x"_qs, FileType::json, Language::german(), path(u"values-de/strings.xml"_qs), m_res);
    EXPECT_TRUE(m_writer->write({}, json, {}, nullptr, {}));
    EXPECT_EQ(readFileBytes(json.path), fixture(u"values-de/strings.xml"_qs));
}
