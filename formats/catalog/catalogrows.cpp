/*
 * Flattens the nested variations of a localization into rows by recursion and hands each row to a
 * sink callback. At each level the code follows a device map, else a plural map, else the plain
 * unit, and extends the row key and the value path on the way down. The path lists are passed by
 * value, so sibling forms do not see each other's steps. The catalog reader runs this over the
 * entries of one language and wraps each row with its path for the editor.
 */
#include "formats/catalog/catalogrows.h"

#include "core/extraskeys.h"
#include "core/identity.h"

#include <QVariant>

namespace varnolt {

namespace {

// Holds references to the caller's arguments, so it must not outlive the call that builds it.
struct Flattener {
    const QString &language;
    const QString &sourceLanguage;
    bool makeUuids;
    const std::function<void(CatalogLine &&)> &sink;

    QUuid freshUuid() const { return makeUuids ? newIdentity() : QUuid(); }

    // Needs a non-empty keys list, whose first element is the entry key; visit appends to it
    // before calling.
    void unitLine(const StringLocalization *localization, const QString &rowKey,
                  QList<XcodeStringNode> nodes, QList<QString> keys, QUuid uuid)
    {
        const bool isSource = language == sourceLanguage;
        QString value;
        if (!localization) {
            if (!isSource)
                return;
            value = keys.first(); // the entry key stands in for a missing source text
        } else if (!localization->stringUnit) {
            return;
        } else {
            // Outside the source language an empty text is still emitted as an empty row; only a
            // missing unit gives none.
            value = localization->stringUnit->value;
            if (value.isEmpty() && isSource)
                value = keys.first();
        }
        sink(CatalogLine{rowKey, std::move(value), std::move(nodes), std::move(keys), uuid});
    }

    // Adds one step to the path, then visits each form. For the entry "items" with a plural form
    // "one", the row key becomes "items.one", the nodes plural then stringUnit, and the keys
    // "items" then "one".
    template <typename Map>
    void mapLines(const Map &map, XcodeStringNode node, const QString &rowKey,
                  const QString &levelKey, QList<XcodeStringNode> nodes, QList<QString> keys)
    {
        nodes.append(node);
        keys.append(levelKey);
        // Drawn once before the loop so that the forms of this map share it; a nested map draws
        // its own.
        const QUuid uuid = freshUuid();
        for (const auto &[formKey, child] : map)
            visit(&child, rowKey + QLatin1Char('.') + formKey, formKey, nodes, keys, uuid);
    }

    void visit(const StringLocalization *localization, const QString &rowKey,
               const QString &levelKey, QList<XcodeStringNode> nodes, QList<QString> keys,
               QUuid uuid)
    {
        const StringVariations *variations =
            localization && localization->variations ? &*localization->variations : nullptr;
        // A device map that is present ends the search even when it is empty, so a plural map
        // beside it gives no rows.
        if (variations && variations->device) {
            mapLines(*variations->device, XcodeStringNode::device, rowKey, levelKey,
                     std::move(nodes), std::move(keys));
            return;
        }
        if (variations && variations->plural) {
            mapLines(*variations->plural, XcodeStringNode::plural, rowKey, levelKey,
                     std::move(nodes), std::move(keys));
            return;
        }
        // No variations, or a variations object with neither map: the plain unit, if any.
        nodes.append(XcodeStringNode::stringUnit);
        keys.append(levelKey);
        unitLine(localization, rowKey, std::move(nodes), std::move(keys), uuid);
    }
};

} // namespace

void flattenLocalization(const StringLocalization *localization, const QString &entryKey,
                         const QString &language, const QString &sourceLanguage, bool makeUuids,
                         const std::function<void(CatalogLine &&)> &sink)
{
    Flattener flattener{language, sourceLanguage, makeUuids, sink};
    flattener.visit(localization, entryKey, entryKey, {}, {}, flattener.freshUuid());
}

QString catalogValueId(const QString &language, const QList<XcodeStringNode> &nodes,
                       const QList<QString> &keys)
{
    QString id = language;
    // Each step adds a U+001F separator, the node's number as a character and its key. The loop
    // stops at the shorter list, so surplus nodes or keys do not count.
    for (qsizetype i = 0; i < nodes.size() && i < keys.size(); ++i) {
        id += QChar(0x1F);
        id += QChar(u'0' + int(nodes[i]));
        id += keys[i];
    }
    return id;
}

QList<FileLineValueHolder> catalogLines(const StringCatalog &catalog, const QString &language)
{
    QList<FileLineValueHolder> lines;
    lines.reserve(qsizetype(catalog.strings.size())); // a line per entry, most of them
    const StringLanguage code(language);
    for (const auto &[key, entry] : catalog.strings) {
        if (key.isEmpty())
            continue;
        // Null is a valid result here: it gives a row showing the key in the source language and
        // no row in others.
        const StringLocalization *localization =
            entry.localizations ? entry.localizations->value(code) : nullptr;
        const QString comment = entry.comment.value_or(QString());
        flattenLocalization(localization, key, language, catalog.sourceLanguage.rawValue, true,
                            [&](CatalogLine &&line) {
                                FileLineValueHolder holder;
                                holder.key = std::move(line.rowKey);
                                holder.value = std::move(line.value);
                                // Copied, not moved, because an entry with several forms calls
                                // this once per form.
                                holder.comment = comment;
                                holder.extras.insert(
                                    ExtrasKey::XcodeExtras,
                                    QVariant::fromValue(XcodeFileExtra{line.uuid,
                                                                       std::move(line.nodes),
                                                                       std::move(line.keys)}));
                                lines.append(std::move(holder));
                            });
    }
    return lines;
}

} // namespace varnolt
