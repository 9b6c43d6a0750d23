/*
 * Turns the bytes of a String Catalog into a checked model, a byte range for each entry and a
 * table of the rows to show, and tracks the values that a group's rows were last seen with.
 * Loading compares the file with a known catalog first; parsing makes one shallow pass over the
 * file and then takes the entries one by one. A rows' view made from a catalog borrows its texts
 * and finds places through path indexes. Placing a value by key gives the view its own keys and
 * hash, and changed values are copied block by block. A place number means the same in the values,
 * the keys and the place table, so these must grow together.
 */
#include "formats/catalog/catalogdocument.h"

#include "core/extraskeys.h"
#include "core/identity.h"
#include "formats/catalog/catalogrows.h"
#include "platform/fs/files.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <set>
#include <string_view>

namespace varnolt {

using catalogjson::Member;
using catalogjson::Value;

namespace {

// 1-based line and column (in bytes) of a byte offset.
ParseError errorAt(const QByteArray &bytes, qsizetype offset, QString reason)
{
    offset = std::clamp<qsizetype>(offset, 0, bytes.size());
    const QByteArrayView before(bytes.constData(), offset);
    const qsizetype lineStart = before.lastIndexOf('\n') + 1;
    return ParseError{std::move(reason), int(before.count('\n')) + 1, int(offset - lineStart) + 1};
}

// Searches depth first, an object's own names before those inside its members. The result points
// into `value`, so it is valid only while that value lives unchanged.
const std::string *repeatedIn(const Value &value)
{
    const std::vector<Member> &members = value.members;
    if (members.size() > 16) {
        // Comparing pairs grows with the square of the count (17 members can take 136
        // comparisons), so larger objects pay for a set. It holds views of the names, which stay
        // put during the loop.
        std::set<std::string_view> names;
        for (const Member &member : members) {
            if (!names.insert(member.name).second)
                return &member.name;
        }
    } else {
        // The objects of an entry hold a member or a few: comparing them costs no allocation.
        for (size_t i = 1; i < members.size(); ++i) {
            for (size_t j = 0; j < i; ++j) {
                if (members[j].name == members[i].name)
                    return &members[i].name;
            }
        }
    }
    for (const Member &member : value.members) {
        if (const std::string *repeated = repeatedIn(member.value))
            return repeated;
    }
    // An array has no names of its own, but objects inside it may repeat one.
    for (const Value &item : value.items) {
        if (const std::string *repeated = repeatedIn(item))
            return repeated;
    }
    return nullptr;
}

} // namespace

// Copies the name out of the value, so the result may outlive it.
std::optional<QString> repeatedMemberName(const Value &value)
{
    if (const std::string *repeated = repeatedIn(value))
        return catalogjson::toQString(*repeated);
    return std::nullopt;
}

QString repeatedMemberRefusal(const QString &name)
{
    return QStringLiteral("The catalog holds the key \"%1\" more than once; it cannot be saved "
                          "until that is fixed in the file.")
        .arg(name);
}

// Tells whether a slash is written with an escape, by the parity of the backslashes before it. In
// \/ the run has length 1 and escapes the slash; in \\/ it has length 2, an escaped backslash
// followed by a plain slash.
bool escapesSlash(QByteArrayView text)
{
    const char *data = text.data();
    const qsizetype size = text.size();
    for (qsizetype i = text.indexOf('\\'); i >= 0; i = text.indexOf('\\', i)) {
        qsizetype end = i;
        while (end < size && data[end] == '\\')
            ++end;
        if ((end - i) % 2 == 1 && end < size && data[end] == '/')
            return true;
        if (end >= size)
            break;
        // Goes on behind the whole run: starting again inside it would count a shorter run and get
        // the parity wrong.
        i = end;
    }
    return false;
}

// Joins flags noted while parsing, so the bytes are not scanned again.
bool LoadedCatalog::escapesSlash() const
{
    return outerEscapesSlash
        || std::any_of(entrySpans.begin(), entrySpans.end(), [](const CatalogEntrySpan &span) { return span.escapesSlash; });
}

// Parses one entry again from its byte range. `index` counts entries in file order and must be in
// range, as at() throws otherwise. Positions in the result count from the start of the entry's
// value, not of the file.
std::expected<Value, QString> LoadedCatalog::entryValue(int index) const
{
    const CatalogEntrySpan &span = entrySpans.at(size_t(index));
    auto value = catalogjson::parse(QByteArrayView(bytes.constData() + span.valueBegin, span.valueEnd - span.valueBegin));
    if (!value)
        return std::unexpected(value.error().message);
    return std::move(*value);
}

namespace {

// The place of `text` in `list`; the language codes of one decode are shared texts, so the same
// data is found before any comparison of characters.
qsizetype indexOfText(const QStringList &list, const QString &text)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i].constData() == text.constData() && list[i].size() == text.size())
            return i;
    }
    // Reached for equal text in other storage and for text not in the list, which gives -1.
    return list.indexOf(text);
}

// Makes what the reader shows, entry by entry, for every language at once.
class ShownBuilder {
public:
    // Entries must be added in file order with rising indexes, since comments are found by entry
    // index and shownRows needs the paths sorted by entry. finish() comes last and once: it gives
    // the table away.
    explicit ShownBuilder(const QString &sourceLanguage) : m_source(sourceLanguage) {}

    void add(int entryIndex, const QString &key, const StringEntry &entry)
    {
        // Pushed before the check for an empty key, so that comments[entryIndex] fits for later
        // entries even when this one makes no row.
        m_shown->comments.push_back(entry.comment.value_or(QString()));
        if (entry.localizations) {
            for (const auto &[code, localization] : *entry.localizations) {
                if (indexOfText(m_order, code) < 0)
                    m_order.append(code);
            }
        }
        if (key.isEmpty())
            return; // no row, as the reader shows none
        // Paths from here on belong to this entry. pathOf searches only these, so its cost depends
        // on the size of one entry and not of the catalog.
        m_entryPaths = m_shown->paths.size();
        bool sourceSeen = false;
        if (entry.localizations) {
            const auto &pairs = entry.localizations->wrappedValue.items();
            for (size_t i = 0; i < pairs.size(); ++i) {
                const QString &code = pairs[i].first;
                // A repeated code counts once, with its last localization, as decoding keeps it.
                bool later = false;
                for (size_t j = i + 1; j < pairs.size() && !later; ++j)
                    later = pairs[j].first == code;
                if (later)
                    continue;
                sourceSeen = sourceSeen || code == m_source;
                addLines(&pairs[i].second, entryIndex, key, code);
            }
        }
        // An entry that does not name the source language still gets lines for it, made from a
        // null localization. With source "en" and only a "de" localization, the "de" lines come
        // first and the "en" lines after them.
        if (!sourceSeen)
            addLines(nullptr, entryIndex, key, m_source);
    }

    std::shared_ptr<CatalogShown> finish()
    {
        // The order in which the file names its languages, the source language last when no
        // localization names it.
        if (!m_order.contains(m_source))
            m_order.append(m_source);
        // The columns were made in the order in which lines were added, which can differ from the
        // order in the file. With source "en", a first entry naming only "de" and a second naming
        // "fr" then "en", they were made as de, en, fr but must end as de, fr, en. Each column's
        // language is in m_order by now, so the lookup finds it.
        std::vector<std::vector<CatalogShown::Cell>> cells(size_t(m_order.size()));
        for (qsizetype i = 0; i < m_shown->languages.size(); ++i)
            cells[size_t(m_order.indexOf(m_shown->languages[i]))] = std::move(m_shown->cells[size_t(i)]);
        m_shown->languages = m_order;
        m_shown->cells = std::move(cells);
        return std::move(m_shown);
    }

private:
    // The reference holds only until a column for another language is added, which may move the
    // columns. addLines fills one language at a time and so can keep it.
    std::vector<CatalogShown::Cell> &cellsOf(const QString &language)
    {
        if (const qsizetype known = indexOfText(m_shown->languages, language); known >= 0)
            return m_shown->cells[size_t(known)];
        m_shown->languages.append(language);
        m_shown->cells.emplace_back();
        return m_shown->cells.back();
    }

    void addLines(const StringLocalization *localization, int entryIndex, const QString &key, const QString &language)
    {
        std::vector<CatalogShown::Cell> &cells = cellsOf(language);
        flattenLocalization(localization, key, language, m_source, false, [&](CatalogLine &&line) {
            // pathOf takes the row key, nodes and keys out of the line but leaves its value, which
            // is moved into the cell here.
            cells.push_back({pathOf(entryIndex, line), std::move(line.value)});
        });
    }

    // The path of a line among those of its entry, made on first sight; the forms of one
    // variation map share a uuid, whatever their language.
    int pathOf(int entryIndex, CatalogLine &line)
    {
        std::vector<CatalogShown::Path> &paths = m_shown->paths;
        std::optional<QUuid> mapUuid;
        // A full match reuses the path, so the same unit in several languages has one path and one
        // extra. Failing that, the first path of the same variation map lends its uuid to the new
        // one.
        for (size_t i = m_entryPaths; i < paths.size(); ++i) {
            const CatalogShown::Path &path = paths[i];
            if (path.nodes == line.nodes && path.keys == line.keys)
                return int(i);
            if (!mapUuid && sameMap(path, line))
                mapUuid = extraUuid(path);
        }
        CatalogShown::Path path;
        path.rowKey = std::move(line.rowKey);
        path.entry = entryIndex;
        path.nodes = std::move(line.nodes);
        path.keys = std::move(line.keys);
        // Built after nodes and keys were moved into the path, as it copies them from there. It
        // must stay the only extra of a shown path, because extraUuid takes the first one and
        // casts it without a check.
        path.extras.insert(ExtrasKey::XcodeExtras,
                           QVariant::fromValue(XcodeFileExtra{mapUuid.value_or(newIdentity()), path.nodes, path.keys}));
        paths.push_back(std::move(path));
        return int(paths.size() - 1);
    }

    // Both forms of one variation map: the same path but for the last level.
    static bool sameMap(const CatalogShown::Path &path, const CatalogLine &line)
    {
        // A single level is a plain unit and belongs to no map. With equal nodes, the keys Files,
        // one and Files, other match: the last key may differ, but the last node may not.
        const qsizetype levels = line.nodes.size();
        if (levels < 2 || path.nodes.size() != levels)
            return false;
        for (qsizetype i = 0; i + 1 < levels; ++i) {
            if (path.nodes[i] != line.nodes[i] || path.keys[i] != line.keys[i])
                return false;
        }
        return path.nodes[levels - 1] == line.nodes[levels - 1];
    }

    static QUuid extraUuid(const CatalogShown::Path &path)
    {
        return static_cast<const XcodeFileExtra *>(path.extras.first().constData())->uuid;
    }

    const QString m_source;
    std::shared_ptr<CatalogShown> m_shown = std::make_shared<CatalogShown>();
    QStringList m_order;
    size_t m_entryPaths = 0;
};

} // namespace

namespace {

// The entries are decoded in either case, to check them and to fill the spans, the index and the
// shown table. `keepEntries` only decides whether the decoded entries also stay in the model.
std::expected<std::shared_ptr<LoadedCatalog>, ParseError> parsed(QByteArray bytes, bool keepEntries)
{
    // The entries are checked by the first pass but kept as byte ranges; each is then parsed and
    // decoded on its own, so the document tree of the whole file is never held at once.
    catalogjson::ParseOptions shallow;
    shallow.keepDepth = 2;
    auto document = catalogjson::parse(bytes, shallow);
    if (!document)
        return std::unexpected(errorAt(bytes, document.error().offset,
                                       QStringLiteral("not JSON: ") + document.error().message));
    auto root = decodeCatalogRoot(*document);
    if (!root)
        return std::unexpected(ParseError{QStringLiteral("not a String Catalog: ") + root.error()});
    auto loaded = std::make_shared<LoadedCatalog>();
    loaded->catalog = std::move(*root);
    // Looks into the buffer of `bytes`, so each use has to come before the squeeze near the end,
    // which may move the data.
    const QByteArrayView text(bytes);
    auto parsePart = [&](qsizetype begin, qsizetype end) {
        return catalogjson::parse(text.sliced(begin, end - begin));
    };
    // Members of the root beyond the model were kept shallow: they are kept whole.
    for (catalogjson::Member &member : loaded->catalog.unknownMembers) {
        auto value = parsePart(member.value.begin, member.value.end);
        if (!value)
            return std::unexpected(errorAt(bytes, member.value.begin, QStringLiteral("not JSON: ") + value.error().message));
        member.value = std::move(*value);
    }
    const Member *strings = nullptr;
    for (const Member &member : document->members) {
        if (member.name == "strings")
            strings = &member; // the last one, as decoding takes
    }
    loaded->stringsNameBegin = strings->nameBegin;
    loaded->stringsBegin = strings->value.begin;
    loaded->stringsEnd = strings->value.end;
    const std::vector<Member> &members = strings->value.members;
    loaded->entrySpans.reserve(members.size());
    loaded->entryIndex.reserve(qsizetype(members.size()));
    if (keepEntries)
        loaded->catalog.strings.reserve(members.size());
    // The root and "strings" levels first, then each entry, then the rest of the root.
    loaded->repeatedMember = repeatedMemberName(*document);
    StringEntryDecoder decoder;
    ShownBuilder shown(loaded->catalog.sourceLanguage.rawValue);
    for (size_t i = 0; i < members.size(); ++i) {
        const Member &member = members[i];
        QString key = catalogjson::toQString(member.name);
        auto value = parsePart(member.value.begin, member.value.end);
        // The offset of the error counts from the start of the entry's value: a value at 200 with
        // an error at 7 is reported for byte 207 of the file.
        if (!value)
            return std::unexpected(errorAt(bytes, member.value.begin + value.error().offset,
                                           QStringLiteral("not JSON: ") + value.error().message));
        auto entry = decoder.decode(*value, key);
        if (!entry)
            return std::unexpected(ParseError{QStringLiteral("not a String Catalog: ") + entry.error()});
        // A repeated name does not fail the load. It is noted for later, and once one is found the
        // remaining entries need no search.
        if (!loaded->repeatedMember)
            loaded->repeatedMember = repeatedMemberName(*value);
        shown.add(int(i), key, *entry);
        const bool slash = escapesSlash(text.sliced(member.nameBegin, member.value.end - member.nameBegin));
        loaded->entrySpans.push_back({member.nameBegin, member.value.begin, member.value.end, slash, key});
        // A key written twice keeps its last index: entries A, B, A make three spans but two index
        // entries, with A at 2. shownRows recognises such a file by the two sizes.
        loaded->entryIndex.insert(key, int(i));
        if (keepEntries)
            loaded->catalog.strings.emplace_back(std::move(key), std::move(*entry));
    }
    if (!loaded->repeatedMember) {
        for (const Member &member : loaded->catalog.unknownMembers) {
            // The assignment is intended: it stores the result and tests whether there is one.
            if ((loaded->repeatedMember = repeatedMemberName(member.value)))
                break;
        }
    }
    loaded->shown = shown.finish();
    // Between entries lie only commas and white space.
    if (members.empty())
        loaded->outerEscapesSlash = escapesSlash(text);
    else
        loaded->outerEscapesSlash = escapesSlash(text.first(members.front().nameBegin))
                                    || escapesSlash(text.sliced(members.back().value.end));
    // Reading a file can leave twice its size reserved; the catalog keeps its bytes for long.
    if (bytes.capacity() > bytes.size() + bytes.size() / 16)
        bytes.squeeze();
    // Spans hold offsets and not pointers, so they stay valid although the buffer may have moved.
    loaded->bytes = std::move(bytes);
    return loaded;
}

} // namespace

// Leaves the stamp unset, as no file is involved; loadCatalog then compares such a catalog with
// the file by its bytes.
std::expected<std::shared_ptr<const LoadedCatalog>, ParseError> parseCatalog(QByteArray bytes, bool keepEntries)
{
    return parsed(std::move(bytes), keepEntries);
}

std::expected<std::shared_ptr<const LoadedCatalog>, ParseError>
withShownRows(const std::shared_ptr<const LoadedCatalog> &loaded)
{
    // With the table present the caller gets the same object back. Otherwise the bytes are parsed
    // into a new catalog and the given one stays as it is.
    if (loaded->shown)
        return loaded;
    return parseCatalog(loaded->bytes, false);
}

std::expected<std::shared_ptr<const CatalogShown>, ParseError> shownOf(const LoadedCatalog &loaded)
{
    if (loaded.shown)
        return loaded.shown;
    auto parsed = parseCatalog(loaded.bytes, false);
    if (!parsed)
        return std::unexpected(parsed.error());
    // The catalog parsed here ends with this call, but the table is shared and lives on with the
    // caller.
    return (*parsed)->shown;
}

// Null when the catalog does not have the language. The pointer is valid as long as the table is.
const std::vector<CatalogShown::Cell> *CatalogShown::cellsOf(const QString &language) const
{
    const qsizetype index = languages.indexOf(language);
    return index >= 0 ? &cells[size_t(index)] : nullptr;
}

namespace {

// True when the file at `path` holds exactly `bytes`. It is read in pieces: a file that did not
// change, as before every write, costs no copy of it.
bool fileHolds(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // The size is compared first, so most real changes of length are found without reading. A file
    // that cannot be opened counts as different, which leaves it to loadCatalog's own read to
    // report the error.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || file.size() != bytes.size())
        return false;
    std::vector<char> piece(size_t(256) * 1024);
    qsizetype offset = 0;
    while (true) {
        const qint64 read = file.read(piece.data(), qint64(piece.size()));
        if (read < 0)
            return false;
        // The file may have shrunk since its size was taken, so reaching its end is a match only
        // if all the bytes were compared.
        if (read == 0)
            return offset == bytes.size();
        // The length is tested before memcmp: a file that grew meanwhile would otherwise be
        // compared beyond the end of `bytes`.
        if (read > bytes.size() - offset || std::memcmp(piece.data(), bytes.constData() + offset, size_t(read)) != 0)
            return false;
        offset += read;
    }
}

std::optional<CatalogFileStamp> stampOf(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    return CatalogFileStamp{info.size(), info.fileTime(QFileDevice::FileModificationTime),
                            info.fileTime(QFileDevice::FileMetadataChangeTime)};
}

} // namespace

std::expected<std::shared_ptr<const LoadedCatalog>, ParseError>
loadCatalog(const QString &path, const std::shared_ptr<const LoadedCatalog> &known, KnownCatalogCheck check)
{
    // The known stamp must be set: a missing file gives no stamp either, and two unset stamps
    // would compare equal.
    if (known && check == KnownCatalogCheck::stamp && known->stamp && stampOf(path) == known->stamp)
        return known;
    // The known catalog is returned unchanged, with its earlier stamp. A file that was only
    // touched is therefore compared by its bytes again on later loads.
    if (known && fileHolds(path, known->bytes))
        return known;
    // Taken before the read: a change while reading makes the next stamp differ.
    const std::optional<CatalogFileStamp> stamp = stampOf(path);
    auto bytes = fs::readBytes(path);
    if (!bytes)
        return std::unexpected(ParseError{bytes.error().message});
    // The file can change between the comparison above and this read, so it may hold the known
    // bytes after all.
    if (known && known->bytes == *bytes)
        return known;
    auto loaded = parsed(std::move(*bytes), false);
    if (!loaded)
        return std::unexpected(loaded.error());
    (*loaded)->stamp = stamp;
    return std::shared_ptr<const LoadedCatalog>(std::move(*loaded));
}

// A path with at most one node is a plain unit and is keyed by its entry alone: the keys "Hello"
// give an entry key and empty lists. Files, one with two nodes keeps both lists. Lookups must
// build their keys the same way to match.
CatalogCellKey CatalogCellKey::of(const QString &language, const QList<XcodeStringNode> &nodes,
                                  const QList<QString> &keys)
{
    if (nodes.size() <= 1)
        return {language, keys.value(0), {}, {}};
    return {language, keys.value(0), nodes, keys};
}

// The keys Files, one give the row key "Files.one"; a plain unit uses its entry key.
QString CatalogCellKey::rowKey() const
{
    return keys.isEmpty() ? entryKey : keys.join(QLatin1Char('.'));
}

size_t qHash(const CatalogCellKey &key, size_t seed) noexcept
{
    seed = qHash(key.entryKey, seed);
    seed = qHash(key.language, seed);
    // Starts at 1 because the first key is the entry key, hashed above. Nodes not mixed in can
    // only cause collisions, since equality still decides; value() keeps a shorter node list in
    // range.
    for (qsizetype i = 1; i < key.keys.size(); ++i)
        seed = qHash(key.keys[i], seed) ^ size_t(key.nodes.value(i - 1));
    return seed;
}

// Row key, comment and entry are those of the path in every language: noted the first time one
// of the path's cells is met.
void notePathOnce(CatalogRowsView &view, const CatalogShown &shown, std::vector<bool> &pathNoted, size_t at)
{
    if (pathNoted[at])
        return;
    pathNoted[at] = true;
    const CatalogShown::Path &path = shown.paths[at];
    view.rowKeys.insert(path.rowKey);
    view.addComment(path.rowKey, shown.comments[size_t(path.entry)]);
    view.entries.insert(path.keys.first());
}

void addShownRows(CatalogRowsView &view, const CatalogShown &shown, const QStringList &languages)
{
    std::vector<bool> pathNoted(shown.paths.size());
    for (const QString &language : languages) {
        const std::vector<CatalogShown::Cell> *cells = shown.cellsOf(language);
        if (!cells)
            continue;
        for (const CatalogShown::Cell &cell : *cells) {
            const CatalogShown::Path &path = shown.paths[size_t(cell.path)];
            // Entries written twice under one key have separate paths but equal cell keys, so they
            // share a place and the later value replaces the earlier.
            view.placeValue(CatalogCellKey::of(language, path.nodes, path.keys), cell.value);
            notePathOnce(view, shown, pathNoted, size_t(cell.path));
        }
    }
}

namespace {

// Serves as the identity of a path's extra: QVariant shares a value this large between its copies,
// so copied extras give the same address. Null when there is no such extra.
const void *extraAddress(const Extras &extras)
{
    const auto found = extras.constFind(ExtrasKey::XcodeExtras);
    return found != extras.cend() ? found->constData() : nullptr;
}

} // namespace

qsizetype CatalogShownPlaces::find(const CatalogCellKey &key) const
{
    const qsizetype language = languages.indexOf(key.language);
    const auto entry = entryIndex.constFind(key.entryKey);
    if (language < 0 || entry == entryIndex.cend())
        return -1;
    // A key without nodes is a plain unit: the one path of its entry with a single level.
    for (int p = firstPathOfEntry[size_t(*entry)]; p < firstPathOfEntry[size_t(*entry) + 1]; ++p) {
        const CatalogShown::Path &path = shown->paths[size_t(p)];
        if (key.keys.isEmpty() ? path.nodes.size() <= 1 : path.nodes == key.nodes && path.keys == key.keys)
            return placeOfPath[size_t(language)][size_t(p)];
    }
    return -1;
}

CatalogRowsView CatalogDocumentState::shownRows() const
{
    // A recorded view takes precedence over what the file's table shows. Without one, a missing or
    // unreadable catalog gives an empty view.
    if (rowsView)
        return *rowsView;
    CatalogRowsView view;
    if (!loaded)
        return view;
    const auto shownByRead = shownOf(*loaded);
    if (!shownByRead)
        return view;
    const CatalogShown &shown = **shownByRead;
    qsizetype expected = 0;
    for (const QString &language : languagesShown) {
        if (const auto *cells = shown.cellsOf(language))
            expected += qsizetype(cells->size());
    }
    view.rowKeys.reserve(qsizetype(shown.paths.size()));
    view.comments.reserve(qsizetype(shown.paths.size()));
    view.entries.reserve(qsizetype(shown.comments.size()));
    // With a key written twice two paths would share a place: that rare file is hashed.
    if (loaded->entryIndex.size() != qsizetype(loaded->entrySpans.size())) {
        addShownRows(view, shown, languagesShown);
        return view;
    }
    // The places in the order addShownRows gives them, found by path instead of by a hash of
    // every value's key, which outgrows the caches on large catalogs.
    auto places = std::make_shared<CatalogShownPlaces>();
    places->shown = *shownByRead;
    places->entryIndex = loaded->entryIndex;
    const size_t entryCount = loaded->entrySpans.size();
    places->firstPathOfEntry.resize(entryCount + 1);
    size_t p = 0;
    // Relies on paths sorted by entry. For three entries with paths of entries 0, 0 and 2 the
    // result is 0, 2, 2, 3: entry 1 has the empty range from 2 to 2, and entry 2 has the path at
    // 2.
    for (size_t e = 0; e <= entryCount; ++e) {
        while (p < shown.paths.size() && size_t(shown.paths[p].entry) < e)
            ++p;
        places->firstPathOfEntry[e] = int(p);
    }
    places->pathOfExtra.reserve(qsizetype(shown.paths.size()));
    for (size_t i = 0; i < shown.paths.size(); ++i)
        places->pathOfExtra.insert(extraAddress(shown.paths[i].extras), int(i));
    std::vector<bool> pathNoted(shown.paths.size());
    std::vector<CatalogCellValues::Borrowed> texts;
    texts.reserve(size_t(expected));
    places->placeOf.reserve(size_t(expected));
    for (const QString &language : languagesShown) {
        const std::vector<CatalogShown::Cell> *cells = shown.cellsOf(language);
        // A language listed twice is taken once, since its values would otherwise get two places
        // each.
        if (!cells || places->languages.contains(language))
            continue;
        places->languages.append(language);
        // Stays -1 for paths without a value in this language; find() passes that on as not found.
        std::vector<int> &placeOfPath = places->placeOfPath.emplace_back(shown.paths.size(), -1);
        for (const CatalogShown::Cell &cell : *cells) {
            // The place is the index the text is about to get. `placeOf` and `texts` must each
            // gain one element per cell to stay aligned.
            placeOfPath[size_t(cell.path)] = int(texts.size());
            places->placeOf.push_back({int(places->languages.size() - 1), cell.path});
            texts.push_back({&cell.value, cell.value.constData(), cell.value.size()});
            notePathOnce(view, shown, pathNoted, size_t(cell.path));
        }
    }
    // The table goes along as owner, because the borrowed texts point into its cells.
    view.cellValues = CatalogCellValues(*shownByRead, std::move(texts));
    view.m_places = std::move(places);
    view.m_cellsHashed = false;
    return view;
}

// The block count is rounded up: were blocks four long, five texts would take (5 + 3) >> 2 = 2.
// Blocks start null, meaning still borrowed. `texts` is moved last, so m_borrowed has to be
// declared after the members that read its size.
CatalogCellValues::CatalogCellValues(std::shared_ptr<const void> owner, std::vector<Borrowed> texts)
    : m_blocks((texts.size() + size_t(blockMask)) >> blockBits), m_size(qsizetype(texts.size())),
      m_owner(std::move(owner)), m_borrowed(std::make_shared<const std::vector<Borrowed>>(std::move(texts)))
{
}

bool CatalogCellValues::holds(qsizetype index, const QString &text) const
{
    const auto &block = m_blocks[size_t(index >> blockBits)];
    const QString *kept = nullptr;
    if (block) {
        kept = &(*block)[size_t(index & blockMask)];
    } else {
        // Address and length are stored beside the pointer, so an unchanged text is recognised
        // without reading the QString or its characters.
        const Borrowed &borrowed = (*m_borrowed)[size_t(index)];
        if (borrowed.data == text.constData() && borrowed.size == text.size())
            return true;
        kept = borrowed.text;
    }
    return (kept->constData() == text.constData() && kept->size() == text.size()) || *kept == text;
}

// Makes a block writable: a borrowed one is copied from its texts, one shared with another view is
// cloned, and one held here alone is returned as it is. Other views therefore never see the
// change.
std::vector<QString> &CatalogCellValues::ownBlock(size_t index)
{
    std::shared_ptr<std::vector<QString>> &block = m_blocks[index];
    if (!block) {
        block = std::make_shared<std::vector<QString>>();
        block->reserve(size_t(blockMask + 1));
        const size_t begin = index << blockBits;
        const size_t end = std::min(begin + size_t(blockMask + 1), size_t(m_size));
        for (size_t i = begin; i < end; ++i)
            block->push_back(*(*m_borrowed)[i].text);
    } else if (block.use_count() > 1) {
        block = std::make_shared<std::vector<QString>>(*block);
    }
    return *block;
}

void CatalogCellValues::set(qsizetype index, const QString &value)
{
    ownBlock(size_t(index >> blockBits))[size_t(index & blockMask)] = value;
}

void CatalogCellValues::append(const QString &value)
{
    // The last block is full, or there is none yet, so the value starts a new one.
    if ((m_size & blockMask) == 0) {
        m_blocks.push_back(std::make_shared<std::vector<QString>>());
        m_blocks.back()->reserve(size_t(blockMask + 1));
        m_blocks.back()->push_back(value);
    } else {
        // m_size must not grow before this: ownBlock fills a borrowed block up to m_size and would
        // read past the borrowed texts.
        ownBlock(m_blocks.size() - 1).push_back(value);
    }
    ++m_size;
}

CatalogCellKey CatalogRowsView::cellKey(qsizetype place) const
{
    if (!m_places)
        return m_cellKeys[place];
    const CatalogShownPlaces::Place &at = m_places->placeOf[size_t(place)];
    const CatalogShown::Path &shownPath = m_places->shown->paths[size_t(at.path)];
    return CatalogCellKey::of(m_places->languages[at.language], shownPath.nodes, shownPath.keys);
}

// The pointers lead into this view's keys or places and hold only until the view changes. Both
// branches agree on the plain unit flag, because CatalogCellKey::of leaves the keys empty for
// paths with at most one node.
CatalogRowsView::PlaceFacts CatalogRowsView::factsOf(qsizetype place) const
{
    if (!m_places) {
        const CatalogCellKey &key = m_cellKeys[place];
        return {&key.language, &key.entryKey, key.keys.isEmpty()};
    }
    const CatalogShownPlaces::Place &at = m_places->placeOf[size_t(place)];
    const CatalogShown::Path &shownPath = m_places->shown->paths[size_t(at.path)];
    return {&m_places->languages[at.language], &shownPath.keys.first(), shownPath.nodes.size() <= 1};
}

// The first call fills the hash although the method is const, so two threads must not make it on
// the same view at once.
const QHash<CatalogCellKey, qsizetype> &CatalogRowsView::cells() const
{
    if (!m_cellsHashed) {
        m_cells.reserve(placeCount());
        for (qsizetype i = 0; i < placeCount(); ++i)
            m_cells.insert(cellKey(i), i);
        m_cellsHashed = true;
    }
    return m_cells;
}

qsizetype CatalogRowsView::find(const CatalogCellKey &key) const
{
    if (m_places)
        return m_places->find(key);
    return cells().value(key, -1);
}

void CatalogRowsView::ownKeys()
{
    // Needed even when the keys are already owned, since placeValue works on m_cells directly.
    cells();
    if (!m_places)
        return;
    m_cellKeys.reserve(placeCount());
    for (qsizetype i = 0; i < placeCount(); ++i)
        m_cellKeys.append(cellKey(i));
    // Released last, because cellKey reads the places as long as they are set. The values may stay
    // borrowed, as they hold their own owner.
    m_places.reset();
}

std::pair<qsizetype, bool> CatalogRowsView::placeValue(CatalogCellKey key, const QString &value)
{
    ownKeys();
    // One lookup that finds or makes the place: a view of a whole catalog stores every value.
    const qsizetype known = m_cells.size();
    // A new key gets 0 here, which is also a valid place, so only the grown hash tells it from a
    // known one. With three places held, a new key gets place 3 and true; the same key again gives
    // 3 and false.
    qsizetype &place = m_cells[key];
    if (m_cells.size() == known) {
        cellValues.set(place, value);
        return {place, false};
    }
    const qsizetype index = cellValues.size();
    place = index;
    // The hash holds its own copy; this one is moved, as copying a key touches four texts.
    m_cellKeys.append(std::move(key));
    cellValues.append(value);
    return {index, true};
}

qsizetype CatalogRowsView::setValue(const CatalogCellKey &key, const QString &value)
{
    const auto [index, added] = placeValue(key, value);
    // placeValue leaves the row keys alone, so a new place adds its own here. Its key can be read
    // from m_cellKeys because placeValue made the view own its keys.
    if (added)
        rowKeys.insert(m_cellKeys[index].rowKey());
    return index;
}

const QString *CatalogRowsView::value(const CatalogCellKey &key) const
{
    const qsizetype place = find(key);
    // Null means that the view has no such place, unlike an empty text, which is a value it holds.
    return place >= 0 ? &cellValues[place] : nullptr;
}

void CatalogRowsView::addComment(const QString &rowKey, const QString &comment)
{
    // A row key can have several comments: the entry "Files.one" and the form one of "Files" join
    // to the same text. An entry without a comment adds an empty one.
    QStringList &seen = comments[rowKey];
    if (!seen.contains(comment))
        seen.append(comment);
}

// These fields describe the same places and must be taken together. The value blocks stay shared
// until either view writes to one; row keys, comments and entries are not touched.
void CatalogRowsView::shareCells(const CatalogRowsView &other)
{
    cellValues = other.cellValues;
    m_places = other.m_places;
    m_cellKeys = other.m_cellKeys;
    m_cells = other.m_cells;
    m_cellsHashed = other.m_cellsHashed;
}

CatalogRowsView CatalogRowsView::withoutLanguage(const QString &language) const
{
    CatalogRowsView view;
    for (qsizetype place = 0; place < placeCount(); ++place) {
        // Places are numbered anew: of de, fr, de only fr remains without "de", and moves from
        // place 1 to 0. Place numbers of this view must not be used with the result.
        if (*factsOf(place).language != language)
            view.placeValue(cellKey(place), cellValues[place]);
    }
    // What the rows showed of entries and rows stays: the language's values went with the
    // language, not with the rows.
    view.rowKeys = rowKeys;
    view.comments = comments;
    view.entries = entries;
    view.renamed = renamed;
    view.removed = removed;
    for (const CatalogCellKey &key : gone) {
        if (key.language != language)
            view.gone.insert(key);
    }
    for (const CatalogCellKey &key : goneUnseen) {
        if (key.language != language)
            view.goneUnseen.insert(key);
    }
    return view;
}

} // namespace varnolt
