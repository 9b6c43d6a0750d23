/*
 * Checks reading and writing of String Catalogs against one large real catalog, mostly by
 * comparing bytes. The fixture copies it into a temporary directory and loads the languages the
 * editor knows into rows, with the loaded document kept in a slot. Tests that write change those
 * rows in memory, write them through the same slot and inspect the copy on disk. Without the
 * corpus variable the tests are skipped, and the single-edit test also runs git and jq.
 */
#include "catalog_support.h"

#include "formats/catalog/catalogjson.h"
#include "formats/catalog/catalogkeyorder.h"
#include "formats/catalog/stringcatalog.h"
#include "formats/catalog/xcodefileextra.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

using namespace varnolt;
using namespace varnolt::test;

namespace {

QString corpusCatalog()
{
    const QString corpus = qEnvironmentVariable("VARNOLT_CORPUS");
    if (corpus.isEmpty())
        return {};
    return corpus
           + QStringLiteral("/xcode/Dimillian__IceCubesApp/IceCubesApp/Resources/Localization/"
                            "Localizable.xcstrings");
}

QStringList parseableLanguages(const QString &path)
{
    QStringList codes;
    for (const QString &code : StringCatalogReader::languageCodes(path).value_or(QStringList())) {
        // The code has to survive the trip through Language unchanged: catalogFile() dereferences
        // the result of fromCode, and a code that came back spelled differently would name another
        // localization than the one in the file.
        if (Language::fromCode(code) && Language::fromCode(code)->code() == code)
            codes.append(code);
    }
    return codes;
}

QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // The exit code is not looked at, because git diff --no-index exits with 1 when the files
    // differ, which is the expected case. A program that cannot start or takes over 60 seconds
    // yields the marker text, which no expected output matches.
    if (!process.waitForFinished(60000))
        return QStringLiteral("<%1 did not run>").arg(program);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The changed lines of a unified diff without its headers.
QStringList changedLines(const QString &diff)
{
    QStringList lines;
    for (const QString &line : diff.split(QLatin1Char('\n'))) {
        // The +++ and --- lines name the two files and would otherwise count as an added and a
        // removed line.
        if ((line.startsWith(QLatin1Char('+')) || line.startsWith(QLatin1Char('-')))
            && !line.startsWith(QStringLiteral("+++")) && !line.startsWith(QStringLiteral("---")))
            lines.append(line);
    }
    return lines;
}

class IceCubesCatalog : public ::testing::Test {
protected:
    void SetUp() override
    {
        source = corpusCatalog();
        // A skip in SetUp also keeps the test body from running, so no test sees empty rows.
        if (source.isEmpty())
            GTEST_SKIP() << "VARNOLT_CORPUS is not set";
        original = fileBytes(source);
        ASSERT_FALSE(original.isEmpty());
        path = dir.filePath(QStringLiteral("Localizable.xcstrings"));
        ASSERT_TRUE(writeFileBytes(path, original));
        languages = parseableLanguages(path);
        // Fills the slot as well as the rows; later writes start from the document left there.
        rows = buildCatalogRows(path, languages, cache);
    }

    QTemporaryDir dir;
    QString source;
    QString path;
    QByteArray original;
    CatalogSlot cache;
    QStringList languages;
    QList<FileValueSetPtr> rows;
};

} // namespace

TEST_F(IceCubesCatalog, OpensAsRowsOfEveryLanguage)
{
    EXPECT_EQ(languages.size(), 19);
    // Every language of the load shares the one parse.
    const auto parsed = cache.state()->loaded;
    readCatalogLines(catalogFile(path, QStringLiteral("de")), cache);
    EXPECT_EQ(cache.state()->loaded, parsed);
    EXPECT_EQ(rows.size(), 760); // 732 keyed entries; plural and device forms are rows of their own
    // A plural form's row carries the entry's key with the form appended after a dot, here other.
    const FileValueSetPtr votes = rowWithKey(rows, QStringLiteral("status.poll.n-votes %lld.other"));
    ASSERT_NE(votes, nullptr);
    EXPECT_EQ(valueFor(votes->values, *Language::fromCode(QStringLiteral("de")))->value,
              QStringLiteral("%lld Stimmen"));
}

// Our layout and member order, applied to the whole file, give Xcode's own bytes.
// Read from the lines made while parsing, every language shows what a walk of the model shows.
TEST_F(IceCubesCatalog, ReadsAsTheModel)
{
    // Makes its own load with its own slot, so the fixture's rows and cache play no part.
    expectReadAsTheModel(path);
}

TEST_F(IceCubesCatalog, XcodeLayoutReproducesTheFile)
{
    const auto document = catalogjson::parse(original);
    ASSERT_TRUE(document.has_value());
    const CatalogKeyOrder order;
    QByteArray text;
    catalogjson::write(text, *document, QByteArray(), {}, order);
    // Compared inside EXPECT_TRUE so that a failure prints the offset of the first difference
    // instead of two whole catalogs.
    EXPECT_TRUE(text == original) << "first difference at byte "
                                  << std::mismatch(text.begin(), text.end(), original.begin(),
                                                   original.end()).first - text.begin();
}

TEST_F(IceCubesCatalog, WritesBackUnchangedWithoutEdit)
{
    // The write names en but receives the rows of all loaded languages, and the whole file must
    // come out as it was.
    ASSERT_TRUE(writeCatalog(catalogFile(path, QStringLiteral("en")), rows, cache));
    EXPECT_TRUE(fileBytes(path) == original);
}

TEST_F(IceCubesCatalog, OneEditChangesOnlyThatValue)
{
    const FileValueSetPtr votes = rowWithKey(rows, QStringLiteral("status.poll.n-votes %lld.other"));
    ASSERT_NE(votes, nullptr);
    // The rows are shared pointers, so this edit reaches the list handed to the writer.
    votes->setValue(QStringLiteral("%lld abgegebene Stimmen"), *Language::fromCode(QStringLiteral("de")));
    ASSERT_TRUE(writeCatalog(catalogFile(path, QStringLiteral("de")), rows, cache));

    // The copy at path has just been overwritten, so the earlier bytes go into a second file for
    // the comparison.
    const QString before = dir.filePath(QStringLiteral("before.xcstrings"));
    ASSERT_TRUE(writeFileBytes(before, original));
    // Zero context lines leave only headers and changes, so one edited value gives exactly one
    // minus line and one plus line.
    const QStringList diff = changedLines(
        run(QStringLiteral("git"), {QStringLiteral("diff"), QStringLiteral("--no-index"),
                                    QStringLiteral("--unified=0"), QStringLiteral("--no-color"),
                                    before, path}));
    EXPECT_EQ(diff, (QStringList{QStringLiteral("-                  \"value\" : \"%lld Stimmen\""),
                                 QStringLiteral("+                  \"value\" : \"%lld abgegebene Stimmen\"")}));

    // The same seen through an independent JSON reader, members sorted.
    const QStringList sortedBefore = run(QStringLiteral("jq"), {QStringLiteral("-S"), QStringLiteral("."), before})
                                         .split(QLatin1Char('\n'));
    const QStringList sortedAfter = run(QStringLiteral("jq"), {QStringLiteral("-S"), QStringLiteral("."), path})
                                        .split(QLatin1Char('\n'));
    ASSERT_EQ(sortedBefore.size(), sortedAfter.size());
    // If jq did not run, both sides are the same one-line marker and pass the size check above;
    // this floor stops the test there.
    ASSERT_GT(sortedBefore.size(), 1000);
    QStringList differences;
    for (qsizetype i = 0; i < sortedBefore.size(); ++i) {
        if (sortedBefore[i] != sortedAfter[i])
            differences << sortedBefore[i].trimmed() << sortedAfter[i].trimmed();
    }
    EXPECT_EQ(differences, (QStringList{QStringLiteral("\"value\": \"%lld Stimmen\""),
                                        QStringLiteral("\"value\": \"%lld abgegebene Stimmen\"")}));
}

// After a new key, a removed entry and an edited device form the file is still in Xcode's layout
// and order throughout, and nothing else changed.
TEST_F(IceCubesCatalog, MixedEditsStayInXcodeLayout)
{
    auto added = std::make_shared<FileValueSet>(QStringLiteral("settings.display.new-option"));
    added->setValue(QStringLiteral("New option"), *Language::fromCode(QStringLiteral("en")));
    rows.append(added);
    const FileValueSetPtr removed = rowWithKey(rows, QStringLiteral("settings.rate"));
    ASSERT_NE(removed, nullptr);
    rows.removeOne(removed);
    FileValueSetPtr device;
    // Takes the first row whose node path passes through a device variation, so the test does not
    // depend on a particular key.
    for (const FileValueSetPtr &row : std::as_const(rows)) {
        const auto extra = row->extras.value(ExtrasKey::XcodeExtras).value<XcodeFileExtra>();
        if (extra.nodes.contains(XcodeStringNode::device)) {
            device = row;
            break;
        }
    }
    ASSERT_NE(device, nullptr);
    device->setValue(QStringLiteral("Edited device form"), *Language::fromCode(QStringLiteral("fr")));
    // The new row holds an en value while the write names fr; both changes are expected on disk.
    ASSERT_TRUE(writeCatalog(catalogFile(path, QStringLiteral("fr")), rows, cache));

    const QByteArray text = fileBytes(path);
    const auto document = catalogjson::parse(text);
    ASSERT_TRUE(document.has_value());
    const CatalogKeyOrder order;
    // Laying out the parsed result once more must change nothing, which shows that the inserted
    // entry stands at its sorted place and has the usual indentation.
    QByteArray relaid;
    catalogjson::write(relaid, *document, QByteArray(), {}, order);
    EXPECT_TRUE(relaid == text);
    EXPECT_TRUE(text.contains("\"settings.display.new-option\" : {"));
    // The closing quote and the brace make this match the entry itself, not a longer key or a
    // mention inside a value.
    EXPECT_FALSE(text.contains("\"settings.rate\" : {"));
    EXPECT_TRUE(text.contains("\"value\" : \"Edited device form\""));

    const auto before = StringCatalog::decode(*catalogjson::parse(original));
    const auto after = StringCatalog::decode(*document);
    ASSERT_TRUE(before && after);
    // One entry added and one removed leave the count the same; the device edit touches an
    // existing entry.
    EXPECT_EQ(after->strings.size(), before->strings.size());
}
