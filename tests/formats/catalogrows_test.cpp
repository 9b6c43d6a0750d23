#include "catalog_support.h"

#include "formats/catalog/xcodefileextra.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace varnolt;
using namespace varnolt::test;
using namespace Qt::StringLiterals;

namespace {

const QString fixture = QStringLiteral(VARNOLT_FIXTURES "/catalog/Localizable.xcstrings");

XcodeFileExtra extraOf(const FileLineValueHolder &line)
{
    return line.extras.value(ExtrasKey::XcodeExtras).value<XcodeFileExtra>();
}

QHash<QString, FileLineValueHolder> linesByKey(const QString &code)
{
    CatalogSlot cache;
    QHash<QString, FileLineValueHolder> lines;
    for (const FileLineValueHolder &line : readCatalogLines(catalogFile(fixture, code), cache))
        lines.insert(line.key, line);
    return lines;
}

using Node = XcodeStringNode;

} // namespace

TEST(CatalogRows, FlattensUnitsAndVariations)
{
    const auto en = linesByKey(QStringLiteral("en"));
    const struct {
        const char *rowKey;
        const char *value;
        QList<Node> nodes;
        QStringList keys;
    } cases[] = {
        {"title", "Title", {Node::stringUnit}, {u"title"_s}},
        {"files.one", "%lld file", {Node::plural, Node::stringUnit}, {u"files"_s, u"one"_s}},
        {"files.other", "%lld files", {Node::plural, Node::stringUnit}, {u"files"_s, u"other"_s}},
        {"welcome.iphone.one",
         "One iPhone friend",
         {Node::device, Node::plural, Node::stringUnit},
         {u"welcome"_s, u"iphone"_s, u"one"_s}},
        {"welcome.iphone.other",
         "%lld iPhone friends",
         {Node::device, Node::plural, Node::stringUnit},
         {u"welcome"_s, u"iphone"_s, u"other"_s}},
        {"welcome.mac", "Welcome, Mac", {Node::device, Node::stringUnit}, {u"welcome"_s, u"mac"_s}},
        // A device map wins over a plural map beside it.
        {"both.mac", "Both on Mac", {Node::device, Node::stringUnit}, {u"both"_s, u"mac"_s}},
        // In the source language a missing or empty text shows the key.
        {"untranslated", "untranslated", {Node::stringUnit}, {u"untranslated"_s}},
        {"empty source", "empty source", {Node::stringUnit}, {u"empty source"_s}},
        {"only ja", "only ja", {Node::stringUnit}, {u"only ja"_s}},
        {"sub %lld", "%#@count@", {Node::stringUnit}, {u"sub %lld"_s}},
    };
    for (const auto &c : cases) {
        const QString key = QString::fromUtf8(c.rowKey);
        ASSERT_TRUE(en.contains(key)) << c.rowKey;
        const FileLineValueHolder &line = en[key];
        EXPECT_EQ(line.value, QString::fromUtf8(c.value)) << c.rowKey;
        EXPECT_EQ(extraOf(line).nodes, c.nodes) << c.rowKey;
        EXPECT_EQ(extraOf(line).keys, c.keys) << c.rowKey;
        EXPECT_FALSE(line.originalIndex.has_value());
    }
    // The empty key, the plural beside a device map: no rows.
    EXPECT_FALSE(en.contains(QString()));
    EXPECT_FALSE(en.contains(QStringLiteral("both.other")));
    EXPECT_EQ(en.size(), qsizetype(std::size(cases)));
    EXPECT_EQ(en[QStringLiteral("files.one")].comment, QStringLiteral("Number of files"));
    EXPECT_EQ(en[QStringLiteral("files.other")].comment, QStringLiteral("Number of files"));
}

TEST(CatalogRows, OtherLanguagesShowOnlyWhatTheyHold)
{
    const auto de = linesByKey(QStringLiteral("de"));
    // Substitutions alone give no row; missing localizations give none outside the source.
    EXPECT_EQ(QStringList(de.keyBegin(), de.keyEnd()).size(), 3);
    EXPECT_EQ(de[QStringLiteral("title")].value, QStringLiteral("Titel"));
    EXPECT_EQ(de[QStringLiteral("files.one")].value, QStringLiteral("%lld Datei"));
    EXPECT_EQ(de[QStringLiteral("files.other")].value, QStringLiteral("%lld Dateien"));
}

TEST(CatalogRows, FormsOfOneMapShareTheirUuid)
{
    const auto en = linesByKey(QStringLiteral("en"));
    auto uuid = [&](const char *key) { return extraOf(en[QString::fromUtf8(key)]).uuid; };
    EXPECT_EQ(uuid("files.one"), uuid("files.other"));
    EXPECT_EQ(uuid("welcome.iphone.one"), uuid("welcome.iphone.other"));
    EXPECT_NE(uuid("welcome.iphone.one"), uuid("welcome.mac"));
    EXPECT_NE(uuid("title"), uuid("untranslated"));
    EXPECT_FALSE(uuid("title").isNull());
    // Line records compare by value, the path included.
    const FileLineValueHolder line = en[QStringLiteral("files.one")];
    FileLineValueHolder copy = line;
    EXPECT_EQ(copy, line);
    XcodeFileExtra other = extraOf(line);
    other.keys.last() = QStringLiteral("other");
    copy.extras.insert(ExtrasKey::XcodeExtras, QVariant::fromValue(other));
    EXPECT_NE(copy, line);
}

// The lines of every language come from one parse; each matches the model's own walk, and the
// lines of one place share one extras map in all languages.
TEST(CatalogRows, EveryLanguageReadsAsTheModel)
{
    expectReadAsTheModel(fixture);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Mixed.xcstrings"_s);
    // Languages first named by an entry without a key or after entries that lack the source;
    // a language named twice in one entry (the later one counts); a plain unit in one language
    // and a plural map in another; a device map beside a plural map; substitutions alone.
    ASSERT_TRUE(writeFileBytes(path, R"({
  "sourceLanguage" : "en",
  "strings" : {
    "" : { "localizations" : { "it" : { "stringUnit" : { "state" : "translated", "value" : "vuoto" } } } },
    "no source" : { "comment" : "c1", "localizations" : { "de" : { "stringUnit" : { "state" : "new", "value" : "nur de" } } } },
    "twice" : { "localizations" : {
      "fr" : { "stringUnit" : { "state" : "translated", "value" : "premier" } },
      "en" : { "stringUnit" : { "state" : "translated", "value" : "Twice" } },
      "fr" : { "variations" : { "plural" : {
        "one" : { "stringUnit" : { "state" : "translated", "value" : "un" } },
        "other" : { "stringUnit" : { "state" : "translated", "value" : "plusieurs" } } } } } } },
    "mixed" : { "comment" : "c2", "localizations" : {
      "de" : { "stringUnit" : { "state" : "translated", "value" : "gemischt" } },
      "en" : { "variations" : { "plural" : {
        "one" : { "stringUnit" : { "state" : "translated", "value" : "one mixed" } },
        "other" : { "stringUnit" : { "state" : "translated", "value" : "" } } } } },
      "fr" : { "variations" : { "plural" : {
        "other" : { "stringUnit" : { "state" : "translated", "value" : "mixtes" } } } } } } },
    "devices" : { "localizations" : {
      "en" : { "variations" : {
        "device" : {
          "iphone" : { "variations" : { "plural" : {
            "one" : { "stringUnit" : { "state" : "translated", "value" : "one on iPhone" } },
            "other" : { "stringUnit" : { "state" : "translated", "value" : "many on iPhone" } } } } },
          "mac" : { "stringUnit" : { "state" : "translated", "value" : "on Mac" } } },
        "plural" : { "other" : { "stringUnit" : { "state" : "translated", "value" : "hidden" } } } } },
      "de" : { "variations" : { "device" : {
        "mac" : { "stringUnit" : { "state" : "translated", "value" : "auf dem Mac" } },
        "iphone" : { "variations" : { "plural" : {
          "other" : { "stringUnit" : { "state" : "translated", "value" : "viele" } } } } } } } } } },
    "substitutions only" : { "localizations" : { "ja" : { "substitutions" : { "n" : { "formatSpecifier" : "lld" } } } } }
  },
  "version" : "1.0"
})"));
    expectReadAsTheModel(path);
    EXPECT_EQ(StringCatalogReader::languageCodes(path).value_or(QStringList()),
              (QStringList{u"it"_s, u"de"_s, u"fr"_s, u"en"_s, u"ja"_s}));

    // The two languages of one row share its extras: the editor keeps one map for the row.
    CatalogSlot slot;
    const auto rows = buildCatalogRows(path, {u"en"_s, u"de"_s, u"fr"_s}, slot);
    const FileValueSetPtr mac = rowWithKey(rows, u"devices.mac"_s);
    ASSERT_TRUE(mac && mac->values.size() == 2);
    EXPECT_TRUE(mac->values[0]->extras.isSharedWith(mac->values[1]->extras));
    // The same form in two languages, one row: its uuid is that of the other forms of its map.
    const auto uuid = [&](const QString &key) {
        return rowWithKey(rows, key)->extras.value(ExtrasKey::XcodeExtras).value<XcodeFileExtra>().uuid;
    };
    EXPECT_EQ(uuid(u"devices.iphone.one"_s), uuid(u"devices.iphone.other"_s));
    EXPECT_EQ(uuid(u"mixed.one"_s), uuid(u"mixed.other"_s));
    EXPECT_NE(uuid(u"mixed"_s), uuid(u"mixed.other"_s));
    EXPECT_NE(uuid(u"devices.mac"_s), uuid(u"devices.iphone.other"_s));
}

// A language read after the file changed shows the file as it is now, not the catalog the load
// parsed for the languages before it.
TEST(CatalogRows, LaterLanguageSeesAChangedFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Changing.xcstrings"_s);
    const QByteArray before = R"({"sourceLanguage":"en","strings":{"a":{"localizations":{"de":{"stringUnit":{"state":"translated","value":"alt"}}}}},"version":"1.0"})";
    QByteArray after = before;
    after.replace("alt", "neu und länger");
    ASSERT_TRUE(writeFileBytes(path, before));
    CatalogSlot slot;
    EXPECT_EQ(readCatalogLines(catalogFile(path, u"de"_s), slot).value(0).value, u"alt"_s);
    ASSERT_TRUE(writeFileBytes(path, after));
    EXPECT_EQ(readCatalogLines(catalogFile(path, u"de"_s), slot).value(0).value, u"neu und länger"_s);
    EXPECT_EQ(slot.state()->loaded->bytes, after);
}

TEST(CatalogRows, UnreadableCatalogGivesNoRows)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Broken.xcstrings"));
    CatalogSlot cache;
    for (const QByteArray &text : {QByteArray("{\"sourceLanguage\":\"en\",\"strings\":{}}"),
                                   QByteArray("not json"), QByteArray()}) {
        ASSERT_TRUE(writeFileBytes(path, text));
        cache = {};
        EXPECT_TRUE(readCatalogLines(catalogFile(path, QStringLiteral("en")), cache).isEmpty());
    }
    EXPECT_TRUE(readCatalogLines(catalogFile(dir.filePath(QStringLiteral("missing.xcstrings")),
                                              QStringLiteral("en")),
                                  cache)
                    .isEmpty());
}

// The view a first write compares against holds, in every language, each value the reader shows
// at its place (the later one where a language shows a place twice), however the languages'
// values are interleaved while it is made.
TEST(CatalogRows, ShownRowsHoldEveryLanguagesValues)
{
    const auto loaded = parseCatalog(fileBytes(fixture), false);
    ASSERT_TRUE(loaded.has_value());
    const auto shown = shownOf(**loaded);
    ASSERT_TRUE(shown.has_value());
    const CatalogShown &catalog = **shown;
    ASSERT_GT(catalog.languages.size(), 1);

    for (const QStringList &languages : {catalog.languages, QStringList{catalog.languages.last()},
                                         catalog.languages + catalog.languages}) {
        QHash<CatalogCellKey, QString> expected;
        QSet<QString> rowKeys;
        for (const QString &language : languages) {
            for (const CatalogShown::Cell &cell : *catalog.cellsOf(language)) {
                const CatalogShown::Path &path = catalog.paths[size_t(cell.path)];
                expected.insert(CatalogCellKey::of(language, path.nodes, path.keys), cell.value);
                rowKeys.insert(path.rowKey);
            }
        }
        CatalogRowsView view;
        addShownRows(view, catalog, languages);
        EXPECT_EQ(view.cells().size(), expected.size());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            const QString *value = view.value(it.key());
            ASSERT_TRUE(value) << it.key().rowKey().toStdString();
            EXPECT_EQ(*value, *it) << it.key().rowKey().toStdString();
        }
        EXPECT_EQ(view.rowKeys, rowKeys);
    }
}
