// A String Catalog cell whose language holds the row's entry in another shape (plural or device
// forms beside a plain value, or the reverse) takes no value: the rule of read-only cells says
// why, and typing, Add Key and a rename are refused by it, so no localization is ever written
// holding both shapes. The cells beside them stay editable.

#include "editorfixture.h"

#include "core/extraskeys.h"
#include "formats/catalog/stringcatalog.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace varnolt;
using namespace varnolt::test;
using namespace Qt::StringLiterals;

namespace {

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every localization of the catalog, nested forms included, holds one shape: a unit, a plural
// map or a device map. Empty when so, else the first entry that does not.
QString mixedShape(const QString &path)
{
    const auto catalog = StringCatalog::fromFile(path);
    if (!catalog)
        return u"the catalog does not decode"_s;
    std::function<bool(const StringLocalization &)> single = [&](const StringLocalization &localization) {
        const bool plural = localization.variations && localization.variations->plural;
        const bool device = localization.variations && localization.variations->device;
        if (int(localization.stringUnit.has_value()) + int(plural) + int(device) > 1)
            return false;
        auto formsSingle = [&](const auto &map) {
            return std::all_of(map.wrappedValue.begin(), map.wrappedValue.end(),
                               [&](const auto &form) { return single(form.second); });
        };
        return (!plural || formsSingle(*localization.variations->plural))
            && (!device || formsSingle(*localization.variations->device));
    };
    for (const auto &[key, entry] : catalog->strings) {
        if (!entry.localizations)
            continue;
        for (const auto &[language, localization] : entry.localizations->wrappedValue) {
            if (!single(localization))
                return key + u" in "_s + language;
        }
    }
    return {};
}

} // namespace

TEST(CatalogShapes, CellsBesideAnotherShapeAreRefusedWithTheirReason)
{
    EditorFixture fx(u"editor/Shapes"_s);
    auto vm = fx.installViewModel(20);
    const FileGroupPtr group = fx.open(u"Catalog.xcstrings"_s);
    ASSERT_TRUE(group);
    const QString path = fx.root() + u"/App/Catalog.xcstrings"_s;
    const Language de = *Language::fromCode(u"de"_s), ko = *Language::fromCode(u"ko"_s);
    const FileValueSetPtr plain = EditorFixture::row(group, u"items %lld"_s);
    const FileValueSetPtr one = EditorFixture::row(group, u"items %lld.one"_s);
    ASSERT_TRUE(plain && one);

    // The reason names how the language holds the entry and the rows to edit instead.
    const struct {
        FileValueSetPtr row;
        Language language;
        QString reason;
    } refused[] = {
        {plain, de, de.localizedName() + u" holds this entry as plural forms: edit its rows \u2026one, \u2026other"_s},
        {one, ko, ko.localizedName() + u" holds this entry as one plain value: edit its row items %lld"_s},
        {EditorFixture::row(group, u"photos.one"_s), de,
         de.localizedName() + u" holds this entry as device forms: edit its rows \u2026iphone, \u2026mac"_s},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.row->key.toStdString() + " in " + c.language.code().toStdString());
        const Error why = vm->readOnlyCell(group, *c.row, c.language.code());
        ASSERT_TRUE(why);
        EXPECT_EQ(why->message(), c.reason);
        const EditResult typed = vm->setValue(u"Neu"_s, c.row, c.language.code());
        EXPECT_TRUE(typed.isRefused());
        EXPECT_FALSE(valueFor(c.row->values, c.language));
    }
    // The cells of the entry's own shape take values.
    EXPECT_FALSE(vm->readOnlyCell(group, *plain, u"ko"_s));
    EXPECT_FALSE(vm->readOnlyCell(group, *EditorFixture::row(group, u"greeting"_s), u"ko"_s));
    EXPECT_TRUE(vm->setValue(u"%lld St\u00fcck"_s, one, u"de"_s).isApplied());

    // Add Key under the key of an entry that German holds as device forms adds nothing.
    auto added = std::make_shared<FileValueSet>(u"photos"_s);
    added->setValue(u"Fotos"_s, de);
    const qsizetype rows = group->valueSets.size();
    EXPECT_TRUE(vm->addValueSets({added}).isRefused());
    EXPECT_EQ(group->valueSets.size(), rows);
    // Nor does a plain row renamed there take its German value along.
    EXPECT_TRUE(vm->setValue(u"photos"_s, EditorFixture::row(group, u"greeting"_s), u"key"_s).isRefused());

    // Add Key says why (the table's refusals are said by the table).
    ASSERT_EQ(fx.ui->shownErrors().size(), 1);
    EXPECT_TRUE(fx.ui->shownErrors().first()->message().contains(u"device forms"_s));
    ASSERT_TRUE(vm->flushPendingSaves());
    EXPECT_EQ(fx.ui->shownErrors().size(), 1); // the save went through
    const QByteArray text = readBytes(path);
    EXPECT_TRUE(text.contains("%lld St\xc3\xbc" "ck"));
    EXPECT_FALSE(text.contains("Neu"));
    EXPECT_EQ(mixedShape(path), QString());
}
