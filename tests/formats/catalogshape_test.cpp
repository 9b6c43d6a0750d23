// A String Catalog localization holds an entry as one plain value or as plural or device forms.
// The rows merge every language's shape, so some cells would put a value beside another shape:
// those are found, and a write that would do it anyway is refused, leaving the file as it is.

#include "catalog_support.h"

#include "formats/catalog/catalogshape.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace varnolt;
using namespace varnolt::test;

namespace {

const QString fixture = QStringLiteral(VARNOLT_FIXTURES "/catalog/Shapes.xcstrings");
const QStringList languages{QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("ko")};

Language lang(const char *code)
{
    return *Language::fromCode(QString::fromUtf8(code));
}

struct ShapesCatalog {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("Shapes.xcstrings"));
    CatalogSlot slot;
    QList<FileValueSetPtr> rows;

    ShapesCatalog()
    {
        EXPECT_TRUE(writeFileBytes(path, fileBytes(fixture)));
        rows = buildCatalogRows(path, languages, slot);
    }
    FileValueSetPtr row(const char *key) const { return rowWithKey(rows, QString::fromUtf8(key)); }
};

} // namespace

TEST(CatalogShape, CellsBesideAnotherShapeOfTheirEntry)
{
    const ShapesCatalog catalog;
    using Node = XcodeStringNode;
    const struct {
        const char *row;
        const char *language;
        std::optional<Node> heldAs; // none: the cell takes a value
        QStringList rowKeys;
    } cases[] = {
        // A plain row of an entry that the language holds as plural forms, and the reverse.
        {"items %lld", "de", Node::plural, {u"items %lld.one"_qs, u"items %lld.other"_qs}},
        {"items %lld.one", "ko", Node::stringUnit, {u"items %lld"_qs}},
        // Cells that hold a value, and an entry the language does not hold at all.
        {"items %lld.one", "de", std::nullopt, {}},
        {"items %lld", "ko", std::nullopt, {}},
        {"greeting", "ko", std::nullopt, {}},
        // A plural map in one language, a device map in another.
        {"photos.one", "de", Node::device, {u"photos.iphone"_qs, u"photos.mac"_qs}},
        {"photos.iphone", "en", Node::plural, {u"photos.one"_qs, u"photos.other"_qs}},
        // Nested maps part where their keys meet; another form of the same map is apart.
        {"nested.iphone.one", "de", Node::stringUnit, {u"nested.iphone"_qs}},
        {"nested.iphone", "en", Node::plural, {u"nested.iphone.one"_qs, u"nested.iphone.other"_qs}},
        {"nested.mac", "en", std::nullopt, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.row) + " in " + c.language);
        const FileValueSetPtr row = catalog.row(c.row);
        ASSERT_TRUE(row);
        const auto conflict = catalogShapeConflict(catalog.rows, *row, lang(c.language));
        ASSERT_EQ(conflict.has_value(), c.heldAs.has_value());
        if (conflict) {
            EXPECT_EQ(conflict->heldAs, *c.heldAs);
            EXPECT_EQ(conflict->rowKeys, c.rowKeys);
        }
    }
    // A row added, or a plain row renamed, under the key of an entry held as forms.
    FileValueSet added(u"photos"_qs);
    added.setValue(u"Fotos"_qs, lang("de"));
    EXPECT_TRUE(catalogShapeConflict(catalog.rows, added, lang("de"), added.key));
    EXPECT_TRUE(catalogShapeConflict(catalog.rows, *catalog.row("greeting"), lang("de"), u"photos"_qs));
    EXPECT_FALSE(catalogShapeConflict(catalog.rows, *catalog.row("greeting"), lang("de"), u"welcome"_qs));
}

// Values put where the rows offer no place (the rule bypassed) are never written beside
// another shape: the write fails with the reason and the file keeps its bytes.
TEST(CatalogShape, AWriteBesideAnotherShapeIsRefused)
{
    const struct {
        const char *row;
        const char *language;
    } cases[] = {
        {"items %lld", "de"},
        {"items %lld.one", "ko"},
        {"photos.one", "de"},
        {"photos.iphone", "en"},
        {"nested.iphone.one", "de"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.row) + " in " + c.language);
        ShapesCatalog catalog;
        const QByteArray before = fileBytes(catalog.path);
        catalog.row(c.row)->setValue(u"Neu"_qs, lang(c.language));
        const auto written = writeCatalog(catalogFile(catalog.path, QString::fromUtf8(c.language)), catalog.rows, catalog.slot);
        ASSERT_FALSE(written.has_value());
        EXPECT_TRUE(written.error()->debugDescription().contains(u"another shape"_qs))
            << written.error()->debugDescription().toStdString();
        EXPECT_EQ(fileBytes(catalog.path), before);
    }
    // A new form of a map the language holds is written, and reads back.
    ShapesCatalog catalog;
    catalog.row("nested.mac")->setValue(u"On the Mac"_qs, lang("en"));
    ASSERT_TRUE(writeCatalog(catalogFile(catalog.path, u"en"_qs), catalog.rows, catalog.slot).has_value());
    CatalogSlot again;
    const auto reread = buildCatalogRows(catalog.path, languages, again);
    const FileValueSetPtr mac = rowWithKey(reread, u"nested.mac"_qs);
    ASSERT_TRUE(mac);
    ASSERT_TRUE(valueFor(mac->values, lang("en")));
    EXPECT_EQ(valueFor(mac->values, lang("en"))->value, u"On the Mac"_qs);
}
