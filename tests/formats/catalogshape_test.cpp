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
    // The file and the rows read from it agree.
    for (const auto &file : {std::shared_ptr<const LoadedCatalog>(), catalogOfDocument(catalog.slot.document)}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.row) + " in " + c.language + (file ? " with the file" : ""));
            const FileValueSetPtr row = catalog.row(c.row);
            ASSERT_TRUE(row);
            const auto conflict = catalogShapeConflict(catalog.rows, file, *row, lang(c.language));
            ASSERT_EQ(conflict.has_value(), c.heldAs.has_value());
            if (conflict) {
                EXPECT_EQ(conflict->heldAs, *c.heldAs);
                EXPECT_EQ(conflict->rowKeys, c.rowKeys);
            }
        }
    }
    // A row added, or a plain row renamed, under the key of an entry held as forms.
    FileValueSet added(u"photos"_qs);
    added.setValue(u"Fotos"_qs, lang("de"));
    EXPECT_TRUE(catalogShapeConflict(catalog.rows, nullptr, added, lang("de"), added.key));
    EXPECT_TRUE(catalogShapeConflict(catalog.rows, nullptr, *catalog.row("greeting"), lang("de"), u"photos"_qs));
    EXPECT_FALSE(catalogShapeConflict(catalog.rows, nullptr, *catalog.row("greeting"), lang("de"), u"welcome"_qs));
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
        // The reason for the user names the row, the language and the shape.
        const QString message = written.error()->message();
        EXPECT_TRUE(message.startsWith(QString::fromUtf8(c.row) + u": "_qs) && message.contains(lang(c.language).localizedName())
                    && message.contains(u"holds this entry as"_qs))
            << message.toStdString();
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

// Shapes a read takes although no row shows them: an empty plural map, forms without a value, a
// plain unit beside forms. The rule of the cells is the writer's, read from the entry as the
// file holds it: a cell is read-only exactly where a write would not be found by a read.
TEST(CatalogShape, ShapesNoRowShowsFollowTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"OddShapes.xcstrings"_qs);
    ASSERT_TRUE(writeFileBytes(path, fileBytes(QStringLiteral(VARNOLT_FIXTURES "/catalog/OddShapes.xcstrings"))));
    CatalogSlot slot;
    const QList<FileValueSetPtr> rows = buildCatalogRows(path, {u"en"_qs, u"de"_qs}, slot);
    const auto file = catalogOfDocument(slot.document);
    ASSERT_TRUE(file);
    const struct {
        const char *row;
        bool readOnly;
    } cases[] = {
        {"empty map", true},
        {"no units %lld", true},
        // The hidden unit takes nothing from the forms a read shows.
        {"unit beside %lld.one", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row);
        const FileValueSetPtr row = rowWithKey(rows, QString::fromUtf8(c.row));
        ASSERT_TRUE(row);
        const auto conflict = catalogShapeConflict(rows, file, *row, lang("de"));
        EXPECT_EQ(conflict.has_value(), c.readOnly);
        if (conflict) {
            EXPECT_EQ(conflict->heldAs, XcodeStringNode::plural);
            EXPECT_TRUE(conflict->rowKeys.isEmpty()); // no row shows those forms
        }

        // Written anyway, a value is refused where the cell is read-only and read back where not.
        QTemporaryDir copy;
        const QString written = copy.filePath(u"OddShapes.xcstrings"_qs);
        ASSERT_TRUE(writeFileBytes(written, fileBytes(path)));
        CatalogSlot again;
        const QList<FileValueSetPtr> fresh = buildCatalogRows(written, {u"en"_qs, u"de"_qs}, again);
        rowWithKey(fresh, QString::fromUtf8(c.row))->setValue(u"Neu"_qs, lang("de"));
        const QByteArray before = fileBytes(written);
        const auto result = writeCatalog(catalogFile(written, u"de"_qs), fresh, again);
        ASSERT_EQ(result.has_value(), !c.readOnly);
        if (c.readOnly) {
            EXPECT_EQ(fileBytes(written), before);
            continue;
        }
        CatalogSlot reread;
        const FileValueSetPtr read = rowWithKey(buildCatalogRows(written, {u"en"_qs, u"de"_qs}, reread), QString::fromUtf8(c.row));
        ASSERT_TRUE(read && valueFor(read->values, lang("de")));
        EXPECT_EQ(valueFor(read->values, lang("de"))->value, u"Neu"_qs);
    }
}
