// String Catalogs: the rows of an unedited catalog merge back to no change, and one edited value
// reads back as the only change, or the merge is refused with a message.

#include "core/extraskeys.h"
#include "formats/catalog/catalogdocument.h"
#include "formats/catalog/catalogrows.h"
#include "formats/catalog/catalogwriter.h"
#include "fuzz/fuzzcheck.h"

#include <QHash>

using namespace varnolt;

namespace {

QStringList languagesOf(const StringCatalog &catalog)
{
    QStringList codes{catalog.sourceLanguage.rawValue};
    for (const auto &[key, entry] : catalog.strings) {
        if (!entry.localizations)
            continue;
        for (const auto &[code, localization] : *entry.localizations) {
            if (!codes.contains(code))
                codes.append(code);
        }
    }
    return codes;
}

// Every value the editor would show, by language and value path.
QHash<QString, QString> shownValues(const StringCatalog &catalog, const QStringList &codes)
{
    QHash<QString, QString> out;
    for (const QString &code : codes) {
        for (const FileLineValueHolder &line : catalogLines(catalog, code)) {
            const auto extra = line.extras.value(ExtrasKey::XcodeExtras).value<XcodeFileExtra>();
            out.insert(catalogValueId(code, extra.nodes, extra.keys), line.value);
        }
    }
    return out;
}

// Rows as the editor builds them: lines of every language merged by row key, a later line of
// one language taking the place of an earlier one (as for an entry key written twice). None
// when lines of different entries share a row key ("a.one" and the "one" form of "a").
std::optional<QList<FileValueSetPtr>> buildRows(const StringCatalog &catalog, const QStringList &codes)
{
    QList<FileValueSetPtr> rows;
    QHash<QString, FileValueSetPtr> byKey;
    QHash<QString, QString> entryOfRowKey;
    for (const QString &code : codes) {
        const auto language = Language::fromCode(code);
        if (!language || language->code() != code)
            return std::nullopt;
        for (const FileLineValueHolder &line : catalogLines(catalog, code)) {
            const QString entry = line.extras.value(ExtrasKey::XcodeExtras).value<XcodeFileExtra>().keys.value(0);
            if (entryOfRowKey.value(line.key, entry) != entry)
                return std::nullopt;
            entryOfRowKey.insert(line.key, entry);
            FileValueSetPtr &row = byKey[line.key];
            if (!row) {
                row = std::make_shared<FileValueSet>(line.key);
                row->comment = line.comment;
                rows.append(row);
            }
            if (const FileLineValuePtr value = valueFor(row->values, *language)) {
                value->value = line.value;
                value->extras = line.extras;
            } else {
                row->values.append(std::make_shared<FileLineValue>(*language, line.value, std::nullopt,
                                                                    std::nullopt, line.extras));
            }
            row->extras = line.extras;
        }
    }
    return rows;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto loaded = parseCatalog(fuzz::bytesOf(data, size));
    if (!loaded)
        return 0;
    const StringCatalog &catalog = (*loaded)->catalog;
    const QStringList codes = languagesOf(catalog);
    auto rows = buildRows(catalog, codes);
    if (!rows || rows->isEmpty())
        return 0;
    const QString source = catalog.sourceLanguage.rawValue;

    const auto unedited = mergeCatalogRows(**loaded, *rows, source);
    if (unedited)
        fuzz::check(!unedited->changed, "unedited rows change nothing");

    const FileLineValuePtr target = rows->front()->values.front();
    const auto extra = target->extras.value(ExtrasKey::XcodeExtras).value<XcodeFileExtra>();
    const QString id = catalogValueId(target->language.code(), extra.nodes, extra.keys);
    const QString newValue = QStringLiteral("edited \u00e9 \"q\" \\ /");
    if (target->value == newValue)
        return 0;
    QHash<QString, QString> expected = shownValues(catalog, codes);
    target->value = newValue;
    const auto edited = mergeCatalogRows(**loaded, *rows, target->language.code());
    if (!edited)
        return 0; // refused, with its message
    fuzz::check(edited->changed, "an edit changes the catalog");
    expected.insert(id, newValue);
    const auto reread = parseCatalog(edited->catalog->bytes);
    fuzz::check(reread.has_value(), "an edited catalog reads", reread ? QString() : reread.error().message());
    const QHash<QString, QString> actual = shownValues((*reread)->catalog, codes);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        fuzz::check(actual.value(it.key()) == *it, "an edit changes only its own value", it.key());
    fuzz::check(actual.size() == expected.size(), "an edit adds no value");
    return 0;
}
