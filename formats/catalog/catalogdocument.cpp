#include "formats/catalog/catalogdocument.h"

#include "formats/catalog/catalogrows.h"
#include "platform/fs/files.h"

#include <QFile>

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

const std::string *repeatedIn(const Value &value)
{
    if (value.members.size() > 1) {
        std::set<std::string_view> names;
        for (const Member &member : value.members) {
            if (!names.insert(member.name).second)
                return &member.name;
        }
    }
    for (const Member &member : value.members) {
        if (const std::string *repeated = repeatedIn(member.value))
            return repeated;
    }
    for (const Value &item : value.items) {
        if (const std::string *repeated = repeatedIn(item))
            return repeated;
    }
    return nullptr;
}

} // namespace

std::optional<QString> repeatedMemberName(const Value &value)
{
    if (const std::string *repeated = repeatedIn(value))
        return catalogjson::toQString(*repeated);
    return std::nullopt;
}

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
        i = end;
    }
    return false;
}

bool LoadedCatalog::escapesSlash() const
{
    return outerEscapesSlash
        || std::any_of(entrySpans.begin(), entrySpans.end(), [](const CatalogEntrySpan &span) { return span.escapesSlash; });
}

std::expected<Value, QString> LoadedCatalog::entryValue(int index) const
{
    const CatalogEntrySpan &span = entrySpans.at(size_t(index));
    auto value = catalogjson::parse(QByteArrayView(bytes.constData() + span.valueBegin, span.valueEnd - span.valueBegin));
    if (!value)
        return std::unexpected(value.error().message);
    return std::move(*value);
}

std::expected<std::shared_ptr<const LoadedCatalog>, ParseError> parseCatalog(QByteArray bytes)
{
    auto document = catalogjson::parse(bytes);
    if (!document)
        return std::unexpected(errorAt(bytes, document.error().offset,
                                       QStringLiteral("not JSON: ") + document.error().message));
    auto catalog = StringCatalog::decode(*document);
    if (!catalog)
        return std::unexpected(ParseError{QStringLiteral("not a String Catalog: ") + catalog.error()});
    auto loaded = std::make_shared<LoadedCatalog>();
    loaded->catalog = std::move(*catalog);
    // Only where the entries lie is kept of the document: a write parses again what it changes.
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
    const QByteArrayView text(bytes);
    for (size_t i = 0; i < members.size(); ++i) {
        const Member &member = members[i];
        const bool slash = escapesSlash(text.sliced(member.nameBegin, member.value.end - member.nameBegin));
        loaded->entrySpans.push_back({member.nameBegin, member.value.begin, member.value.end, slash});
        loaded->entryIndex.insert(loaded->catalog.strings[i].first, int(i));
    }
    // Between entries lie only commas and white space.
    if (members.empty())
        loaded->outerEscapesSlash = escapesSlash(text);
    else
        loaded->outerEscapesSlash = escapesSlash(text.first(members.front().nameBegin))
                                    || escapesSlash(text.sliced(members.back().value.end));
    loaded->repeatedMember = repeatedMemberName(*document);
    // Reading a file can leave twice its size reserved; the catalog keeps its bytes for long.
    if (bytes.capacity() > bytes.size() + bytes.size() / 16)
        bytes.squeeze();
    loaded->bytes = std::move(bytes);
    return loaded;
}

namespace {

// True when the file at `path` holds exactly `bytes`. It is read in pieces: a file that did not
// change, as before every write, costs no copy of it.
bool fileHolds(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || file.size() != bytes.size())
        return false;
    std::vector<char> piece(size_t(256) * 1024);
    qsizetype offset = 0;
    while (true) {
        const qint64 read = file.read(piece.data(), qint64(piece.size()));
        if (read < 0)
            return false;
        if (read == 0)
            return offset == bytes.size();
        if (read > bytes.size() - offset || std::memcmp(piece.data(), bytes.constData() + offset, size_t(read)) != 0)
            return false;
        offset += read;
    }
}

} // namespace

std::expected<std::shared_ptr<const LoadedCatalog>, ParseError>
loadCatalog(const QString &path, const std::shared_ptr<const LoadedCatalog> &known)
{
    if (known && fileHolds(path, known->bytes))
        return known;
    auto bytes = fs::readBytes(path);
    if (!bytes)
        return std::unexpected(ParseError{bytes.error().message});
    if (known && known->bytes == *bytes)
        return known;
    return parseCatalog(std::move(*bytes));
}

CatalogCellKey CatalogCellKey::of(const QString &language, const QList<XcodeStringNode> &nodes,
                                  const QList<QString> &keys)
{
    if (nodes.size() <= 1)
        return {language, keys.value(0), {}, {}};
    return {language, keys.value(0), nodes, keys};
}

QString CatalogCellKey::rowKey() const
{
    return keys.isEmpty() ? entryKey : keys.join(QLatin1Char('.'));
}

size_t qHash(const CatalogCellKey &key, size_t seed) noexcept
{
    seed = qHash(key.entryKey, seed);
    seed = qHash(key.language, seed);
    for (qsizetype i = 1; i < key.keys.size(); ++i)
        seed = qHash(key.keys[i], seed) ^ size_t(key.nodes.value(i - 1));
    return seed;
}

void addShownRows(CatalogRowsView &view, const StringCatalog &catalog, const QStringList &languages)
{
    std::vector<StringLanguage> codes(languages.cbegin(), languages.cend());
    // Entries outside, languages inside: the catalog is walked once, which on a catalog larger
    // than the cache costs far less than a walk per language.
    for (const auto &[key, entry] : catalog.strings) {
        if (key.isEmpty())
            continue;
        const QString comment = entry.comment.value_or(QString());
        for (const StringLanguage &code : codes) {
            const StringLocalization *localization = entry.localizations ? entry.localizations->value(code) : nullptr;
            flattenLocalization(localization, key, code.rawValue, catalog.sourceLanguage.rawValue, false,
                                [&](CatalogLine &&line) {
                                    view.setValue(CatalogCellKey::of(code.rawValue, line.nodes, line.keys), line.value);
                                    view.comments[line.rowKey].insert(comment);
                                    view.entries.insert(line.keys.value(0));
                                });
        }
    }
}

CatalogRowsView CatalogDocumentState::shownRows() const
{
    if (rowsView)
        return *rowsView;
    CatalogRowsView view;
    if (loaded) {
        // One value per entry and language, most of them.
        const qsizetype expected = qsizetype(loaded->catalog.strings.size()) * languagesShown.size();
        view.cells.reserve(expected);
        view.cellKeys.reserve(expected);
        view.rowKeys.reserve(qsizetype(loaded->catalog.strings.size()));
        view.comments.reserve(qsizetype(loaded->catalog.strings.size()));
        view.entries.reserve(qsizetype(loaded->catalog.strings.size()));
        addShownRows(view, loaded->catalog, languagesShown);
    }
    return view;
}

void CatalogCellValues::set(qsizetype index, const QString &value)
{
    std::shared_ptr<std::vector<QString>> &block = m_blocks[size_t(index >> blockBits)];
    if (block.use_count() > 1)
        block = std::make_shared<std::vector<QString>>(*block);
    (*block)[size_t(index & blockMask)] = value;
}

void CatalogCellValues::append(const QString &value)
{
    if ((m_size & blockMask) == 0) {
        m_blocks.push_back(std::make_shared<std::vector<QString>>());
        m_blocks.back()->reserve(size_t(blockMask + 1));
    } else if (m_blocks.back().use_count() > 1) {
        m_blocks.back() = std::make_shared<std::vector<QString>>(*m_blocks.back());
    }
    m_blocks.back()->push_back(value);
    ++m_size;
}

qsizetype CatalogRowsView::setValue(const CatalogCellKey &key, const QString &value)
{
    // One lookup that finds or makes the place: a view of a whole catalog stores every value.
    const qsizetype known = cells.size();
    qsizetype &place = cells[key];
    if (cells.size() == known) {
        cellValues.set(place, value);
        return place;
    }
    const qsizetype index = cellValues.size();
    place = index;
    cellKeys.append(key);
    cellValues.append(value);
    rowKeys.insert(key.rowKey());
    return index;
}

const QString *CatalogRowsView::value(const CatalogCellKey &key) const
{
    const auto found = cells.constFind(key);
    return found != cells.cend() ? &cellValues[*found] : nullptr;
}

} // namespace varnolt
