// String Catalogs: the rows of an unedited catalog merge back to no change; one edited value
// reads back as the only change, or the merge is refused with a message; changes saved one after
// the other (values edited or emptied, comments edited, rows removed and added, empty cells
// filled) each read back as the rows they wrote, and taken back, last first, give the bytes as
// read.

#include "core/extraskeys.h"
#include "formats/catalog/catalogdocument.h"
#include "formats/catalog/catalogrows.h"
#include "formats/catalog/catalogwriter.h"
#include "fuzz/fuzzcheck.h"

#include <QHash>

#include <algorithm>
#include <optional>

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

// One change of a sequence: a row's first value edited or emptied, its comment edited, the row
// removed, a row added with one value in `language`, or a value typed into the row's empty cell
// of `language`.
struct Change {
    enum class Kind { edit, empty, comment, remove, add, fill } kind;
    QString key;
    QString language;
};

// The rows after `change` (the rows before stay as they were); none when it does not apply.
std::optional<QList<FileValueSetPtr>> changed(const QList<FileValueSetPtr> &before, const Change &change, int step)
{
    QList<FileValueSetPtr> rows = deepCopy(before);
    const auto at = std::find_if(rows.begin(), rows.end(), [&](const FileValueSetPtr &row) { return row->key == change.key; });
    if ((at == rows.end()) != (change.kind == Change::Kind::add))
        return std::nullopt;
    switch (change.kind) {
    case Change::Kind::add: {
        const auto language = Language::fromCode(change.language);
        if (!language)
            return std::nullopt;
        auto row = std::make_shared<FileValueSet>(change.key);
        row->setValue(QStringLiteral("added %1").arg(step), *language);
        rows.append(row);
        return rows;
    }
    case Change::Kind::edit:
    case Change::Kind::empty:
        if ((*at)->values.isEmpty())
            return std::nullopt;
        (*at)->values.front()->value =
            change.kind == Change::Kind::edit ? QStringLiteral("edited %1").arg(step) : QString();
        return rows;
    case Change::Kind::comment:
        // The forms of a variation share their entry's comment: only a plain row's is edited.
        if ((*at)->extras.value(ExtrasKey::XcodeExtras).value<XcodeFileExtra>().hasVariation())
            return std::nullopt;
        (*at)->comment = QStringLiteral("note %1").arg(step);
        return rows;
    case Change::Kind::remove:
        rows.erase(at);
        return rows;
    case Change::Kind::fill: {
        // Also where the editor offers no cell (beside another shape of the entry): the writer
        // must refuse it then.
        const auto language = Language::fromCode(change.language);
        if (!language || valueFor((*at)->values, *language))
            return std::nullopt;
        (*at)->setValue(QStringLiteral("filled %1").arg(step), *language);
        return rows;
    }
    }
    return std::nullopt;
}

// Why `bytes` do not read back as `rows` show them (every value that holds text at its row key
// and language), or nothing when they do. (An emptied value reads as its entry's key in the
// source language, and an entry our writes added goes with its last text; the source
// language's stand-in for an entry it does not hold, its key, goes once it holds forms.)
std::optional<QString> rowsNotReadBack(const QByteArray &bytes, const QList<FileValueSetPtr> &rows, const QString &source)
{
    const auto reread = parseCatalog(bytes);
    if (!reread)
        return QStringLiteral("the catalog written does not read: ") + reread.error().message();
    const StringCatalog &catalog = (*reread)->catalog;
    const auto again = buildRows(catalog, languagesOf(catalog));
    if (!again)
        return std::nullopt; // row keys of two entries meet: not comparable row by row
    QHash<QString, FileValueSetPtr> byKey;
    for (const FileValueSetPtr &row : *again)
        byKey.insert(row->key, row);
    for (const FileValueSetPtr &row : rows) {
        for (const FileLineValuePtr &value : row->values) {
            if (value->value.isEmpty() || (value->language.code() == source && value->value == row->key))
                continue;
            const FileValueSetPtr there = byKey.value(row->key);
            const FileLineValuePtr read = there ? valueFor(there->values, value->language) : nullptr;
            if (!read || read->value != value->value)
                return QStringLiteral("%1 in %2 was written as \"%3\" and reads as %4")
                    .arg(row->key, value->language.code(), value->value,
                         read ? u'"' + read->value + u'"' : QStringLiteral("nothing"));
        }
    }
    return std::nullopt;
}

// The rows of `states` saved one after the other, each save over the catalog the one before
// made with the rows it said it showed: each reads back as the rows it wrote, and the last
// gives the bytes as read.
void statesSaved(const std::shared_ptr<const LoadedCatalog> &loaded, const QList<QList<FileValueSetPtr>> &states,
                 const QString &steps)
{
    // What the writer keeps between saves: the catalog it left and what the rows showed.
    CatalogDocumentState read;
    read.loaded = loaded;
    read.languagesShown = loaded->shown->languages;
    CatalogRowsView shown = read.shownRows();
    std::shared_ptr<const LoadedCatalog> current = loaded;
    const QString source = loaded->catalog.sourceLanguage.rawValue;
    for (qsizetype s = 1; s < states.size(); ++s) {
        const auto update = mergeCatalogRows(*current, states[s], source, &shown, current.get(), loaded.get());
        if (!update)
            return; // refused, with its message
        if (update->changed) {
            current = update->catalog;
            shown = update->rowsView;
            if (const auto notRead = rowsNotReadBack(current->bytes, states[s], source))
                fuzz::fail("a save reads back as the rows it wrote", steps + *notRead);
        }
    }
    fuzz::check(current->bytes == loaded->bytes, "changes saved and taken back give the bytes as read",
                steps + fuzz::firstDifference(loaded->bytes, current->bytes));
}

// Changes saved one after the other, then taken back one save each, last first.
void changesTakenBack(const std::shared_ptr<const LoadedCatalog> &loaded, const QList<FileValueSetPtr> &asRead,
                      const QList<Change> &changes)
{
    const auto made = fuzz::madeAndTakenBack(asRead, changes, changed);
    if (!made)
        return;
    QString steps;
    for (const Change &change : changes)
        steps += QStringLiteral("%1 %2 %3; ").arg(int(change.kind)).arg(change.key, change.language);
    statesSaved(loaded, *made, steps);
}

// A value typed into the empty cell of `key` in `code` (and with `removed`, the row removed
// after it), taken back as the editor's undo takes it back: the cell keeps its value, emptied.
void fillTakenBack(const std::shared_ptr<const LoadedCatalog> &loaded, const QList<FileValueSetPtr> &asRead,
                   const QString &key, const QString &code, bool removed)
{
    const auto filled = changed(asRead, {Change::Kind::fill, key, code}, 1);
    if (!filled)
        return;
    QList<QList<FileValueSetPtr>> states{asRead, *filled};
    if (removed) {
        QList<FileValueSetPtr> without = deepCopy(*filled);
        without.removeIf([&](const FileValueSetPtr &row) { return row->key == key; });
        // The removal undone appends the row.
        QList<FileValueSetPtr> back = deepCopy(without);
        for (const FileValueSetPtr &row : *filled) {
            if (row->key == key)
                back.append(deepCopy({row}));
        }
        states << without << back;
    }
    QList<FileValueSetPtr> undone = deepCopy(states.last());
    for (const FileValueSetPtr &row : undone) {
        if (row->key == key)
            row->setValue(QString(), *Language::fromCode(code));
    }
    states.append(undone);
    statesSaved(loaded, states, QStringLiteral("fill %1 %2%3; ").arg(key, code, removed ? QStringLiteral(", remove") : QString()));
}

// The sequences each input goes through, on the rows its size picks.
void sequences(const std::shared_ptr<const LoadedCatalog> &loaded, const QList<FileValueSetPtr> &rows,
               const QStringList &codes, size_t seed)
{
    using K = Change::Kind;
    const QString added = QStringLiteral("zz added");
    // A language other than the source one, when the catalog has one: its value alone does not
    // make the source language's.
    const QString other = codes.value(1, codes.value(0));
    const QString first = rows[qsizetype(seed % size_t(rows.size()))]->key;
    const QString second = rows[qsizetype((seed / 5) % size_t(rows.size()))]->key;
    changesTakenBack(loaded, rows, {{K::remove, first, {}}});
    changesTakenBack(loaded, rows, {{K::edit, first, {}}, {K::remove, first, {}}});
    changesTakenBack(loaded, rows, {{K::comment, first, {}}, {K::remove, first, {}}});
    changesTakenBack(loaded, rows, {{K::add, added, other}, {K::remove, added, {}}});
    changesTakenBack(loaded, rows, {{K::add, added, other}, {K::empty, added, {}}});
    changesTakenBack(loaded, rows, {{K::edit, first, {}}, {K::add, added, codes.value(0)}, {K::remove, second, {}}});
    changesTakenBack(loaded, rows, {{K::remove, first, {}}, {K::add, added, other}, {K::remove, second, {}}});
    // Values typed into empty cells, where a language may hold the entry in another shape.
    for (const QString &code : codes) {
        fillTakenBack(loaded, rows, first, code, false);
        fillTakenBack(loaded, rows, second, code, false);
        fillTakenBack(loaded, rows, first, code, true);
    }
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
    sequences(*loaded, *rows, codes, size);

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
