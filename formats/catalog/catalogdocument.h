#pragma once

#include "core/localfiledocument.h"
#include "core/localizable.h"
#include "core/outsidechanges.h"
#include "formats/catalog/catalogjson.h"
#include "formats/catalog/stringcatalog.h"
#include "formats/catalog/xcodefileextra.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <expected>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace varnolt {

/// Where one member of "strings" lies in the file's bytes.
struct CatalogEntrySpan {
    /// The opening quote of its name.
    qsizetype nameBegin = 0;
    /// Its value, from the opening brace to past the closing one.
    qsizetype valueBegin = 0;
    qsizetype valueEnd = 0;
    /// Its name or value holds the escape "\/".
    bool escapesSlash = false;
    /// Its name, decoded.
    QString key;

    friend bool operator==(const CatalogEntrySpan &, const CatalogEntrySpan &) = default;
};

/// The text of one member of "strings" as a file held it: its name, separator and value, and
/// where the value starts in it.
struct CatalogEntryText {
    QByteArray text;
    qsizetype valueOffset = 0;
    /// For an entry a write removed: the languages that write compared. Its values there were
    /// the rows', so rows that give it back without one drop it, whichever languages they hold.
    QSet<QString> languages;
};

/// What the reader shows of a catalog in every language, made while the file is parsed, so that
/// neither the model nor a walk per language is needed to read it. The lines of all languages
/// share the row key, comment and extras of their value path: a loaded catalog costs its texts
/// and little more.
struct CatalogShown {
    /// One place of a value: an entry's plain unit, or one form of a variation map.
    struct Path {
        QString rowKey;
        /// Index of its entry in `LoadedCatalog::entrySpans`.
        int entry = 0;
        /// Those of the XcodeFileExtra in `extras`.
        QList<XcodeStringNode> nodes;
        QList<QString> keys;
        /// ExtrasKey::XcodeExtras -> XcodeFileExtra, one map for every line of the path. Its
        /// uuid is that of the innermost variation map, or the entry's own for a plain unit.
        Extras extras;
    };
    struct Cell {
        int path = 0;
        QString value;
    };
    std::vector<Path> paths;
    /// Each entry's comment, or the empty text.
    std::vector<QString> comments;
    /// The catalog's languages: those of its localizations in the order they first appear,
    /// then the source language when no localization has it.
    QStringList languages;
    /// Per language of `languages`, the values the reader shows, in entry order.
    std::vector<std::vector<Cell>> cells;

    /// The values shown in `language`, or null when it shows none.
    const std::vector<Cell> *cellsOf(const QString &language) const;
};

/// What the file system tells of a file: its size and the times of its last change.
struct CatalogFileStamp {
    qint64 size = -1;
    QDateTime modified;
    QDateTime changed;

    friend bool operator==(const CatalogFileStamp &, const CatalogFileStamp &) = default;
};

/// One catalog file as read: its bytes, where the entries lie in them, which is all a write
/// needs to splice changed entries into the text (an entry it changes is parsed again from its
/// own bytes), and what the reader shows of it.
struct LoadedCatalog {
    QByteArray bytes;
    /// The root of the model: source language, version and unknown members. `strings` holds the
    /// entries only when `parseCatalog` was asked to keep them; otherwise they live in `bytes`
    /// (see `entry`).
    StringCatalog catalog;
    /// The opening quote of the root's "strings" member, and its object.
    qsizetype stringsNameBegin = 0;
    qsizetype stringsBegin = 0;
    qsizetype stringsEnd = 0;
    /// One per member of "strings", in document order.
    std::vector<CatalogEntrySpan> entrySpans;
    /// Entry keys to their last place in `entrySpans` (the one decoding keeps).
    QHash<QString, int> entryIndex;
    /// The text outside the entries holds the escape "\/".
    bool outerEscapesSlash = false;
    /// A member name that some object of the file holds twice (the first one met), if any.
    std::optional<QString> repeatedMember;

    /// Set by a parse, null in a catalog made by a write (whose rows are already known).
    std::shared_ptr<const CatalogShown> shown;
    /// The file's stamp just before its bytes were read; none when they were not read from disk.
    std::optional<CatalogFileStamp> stamp;

    /// True when a string of the file holds the escape "\/".
    bool escapesSlash() const;
    /// The document of the entry at `index`, parsed from its bytes.
    std::expected<catalogjson::Value, QString> entryValue(int index) const;
};

/// Where one value of a catalog sits, as a hash key: its language and value path. A plain unit
/// keeps only its entry key, so that looking one up builds no list.
struct CatalogCellKey {
    QString language;
    QString entryKey;
    /// Empty for a plain unit.
    QList<XcodeStringNode> nodes;
    QList<QString> keys;

    static CatalogCellKey of(const QString &language, const QList<XcodeStringNode> &nodes,
                             const QList<QString> &keys);
    /// The row key the reader gives the value: the keys joined by ".".
    QString rowKey() const;

    friend bool operator==(const CatalogCellKey &, const CatalogCellKey &) = default;
};
size_t qHash(const CatalogCellKey &key, size_t seed = 0) noexcept;

/// Texts by place, in blocks shared by copies until one of them changes a text of the block: a
/// write copies what the rows showed and changes a value or two. The texts can also be borrowed
/// from where a read keeps them, so that showing them costs no copy of each text.
class CatalogCellValues {
public:
    /// A text kept elsewhere, and where its characters lie: a text that shares them is the
    /// same text, told without reading the one kept elsewhere.
    struct Borrowed {
        const QString *text = nullptr;
        const QChar *data = nullptr;
        qsizetype size = 0;
    };

    CatalogCellValues() = default;
    /// The texts of `texts`, which `owner` keeps, read in place until a block of them changes.
    CatalogCellValues(std::shared_ptr<const void> owner, std::vector<Borrowed> texts);

    qsizetype size() const { return m_size; }
    const QString &operator[](qsizetype index) const
    {
        const auto &block = m_blocks[size_t(index >> blockBits)];
        return block ? (*block)[size_t(index & blockMask)] : *(*m_borrowed)[size_t(index)].text;
    }
    /// True when the text at `index` equals `text`.
    bool holds(qsizetype index, const QString &text) const;
    void set(qsizetype index, const QString &value);
    void append(const QString &value);

private:
    static constexpr int blockBits = 8;
    static constexpr qsizetype blockMask = (qsizetype(1) << blockBits) - 1;
    /// The block at `index`, a copy of its own.
    std::vector<QString> &ownBlock(size_t index);

    /// A null block reads its texts from `m_borrowed`.
    std::vector<std::shared_ptr<std::vector<QString>>> m_blocks;
    qsizetype m_size = 0;
    std::shared_ptr<const void> m_owner;
    std::shared_ptr<const std::vector<Borrowed>> m_borrowed;
};

/// Where the values of a view made from a read lie, found without hashing their keys: each value
/// of the rows carries the extras the read gave its path (shared, so found by address), and each
/// language keeps the place of each path. Holding `shown` keeps those addresses taken.
struct CatalogShownPlaces {
    std::shared_ptr<const CatalogShown> shown;
    /// Entry keys to their index, as in the catalog that was read (every key once).
    QHash<QString, int> entryIndex;
    /// The paths of entry e are [firstPathOfEntry[e], firstPathOfEntry[e + 1]).
    std::vector<int> firstPathOfEntry;
    /// The XcodeFileExtra of each path's extras, by address.
    QHash<const void *, int> pathOfExtra;
    QStringList languages;
    /// Per language of `languages`, the place of each path's value, or -1.
    std::vector<std::vector<int>> placeOfPath;
    /// The language (in `languages`) and path of each place, in the order of the places.
    struct Place {
        int language = 0;
        int path = 0;
    };
    std::vector<Place> placeOf;

    /// The place of the value at `key`, or -1.
    qsizetype find(const CatalogCellKey &key) const;
};

/// What a group's rows showed of a catalog when they were read or last written: values by
/// language and value path, the comments of each row key, and entry keys.
struct CatalogRowsView {
    /// The value of each place.
    CatalogCellValues cellValues;
    /// One step per value, in the order the rows held them at the last write, with the extras
    /// each value carried: the next write finds a value that is still where it was, with the
    /// same extras, without a lookup. Empty after a read.
    struct Step {
        qsizetype cell = 0;
        Extras extras;
    };
    QList<Step> trail;
    /// The row keys of `cells`.
    QSet<QString> rowKeys;
    /// The comments each row key showed, each once (nearly always one: a list is lighter than a set).
    QHash<QString, QStringList> comments;
    QSet<QString> entries;
    /// Entries that a write moved to a new key, by the key their rows were read with (the rows
    /// keep that key in their extras until they are read again).
    QHash<QString, QString> renamed;
    /// Entries that writes removed and none has put back since, by key: the text each had when
    /// it went, so that its rows put back give it back whole, members no row carries included.
    QHash<QString, CatalogEntryText> removed;
    /// Places others took away (an entry removed, or given another shape), which the rows were
    /// told of: a value the user keeps there anyway is theirs to write over that shape.
    QSet<CatalogCellKey> gone;
    /// Places others took away while no row showed them (a row removed, say): a value a row
    /// brings there later is asked about before it is written over the other shape.
    QSet<CatalogCellKey> goneUnseen;

    /// Set while the places are those a read showed (see CatalogShownPlaces); null otherwise.
    const CatalogShownPlaces *places() const { return m_places.get(); }
    /// Each place by its key. A view made from a read hashes its keys only when first asked.
    const QHash<CatalogCellKey, qsizetype> &cells() const;
    qsizetype placeCount() const { return cellValues.size(); }
    /// The key of a place.
    CatalogCellKey cellKey(qsizetype place) const;
    /// What tells a place from others, read in place: its language, its entry key, and whether
    /// it is a plain unit.
    struct PlaceFacts {
        const QString *language = nullptr;
        const QString *entryKey = nullptr;
        bool plain = false;
    };
    PlaceFacts factsOf(qsizetype place) const;
    /// The place of `key`, or -1.
    qsizetype find(const CatalogCellKey &key) const;
    /// Stores the value shown at `key`, replacing an earlier one; returns its place.
    qsizetype setValue(const CatalogCellKey &key, const QString &value);
    /// As setValue, but leaves `rowKeys` to the caller; true when the place is new.
    std::pair<qsizetype, bool> placeValue(CatalogCellKey key, const QString &value);
    const QString *value(const CatalogCellKey &key) const;
    /// Notes that the rows of `rowKey` showed `comment`.
    void addComment(const QString &rowKey, const QString &comment);
    /// Takes the places, their keys and values of `other`.
    void shareCells(const CatalogRowsView &other);
    /// The view without `language`'s places: what the rows showed once that language was taken
    /// out of the catalog.
    CatalogRowsView withoutLanguage(const QString &language) const;

private:
    friend struct CatalogDocumentState;
    /// Makes the keys and the hash of a view made from a read its own, before a change.
    void ownKeys();

    std::shared_ptr<const CatalogShownPlaces> m_places;
    /// The key of each place; unused while `m_places` tells them.
    QList<CatalogCellKey> m_cellKeys;
    mutable QHash<CatalogCellKey, qsizetype> m_cells;
    mutable bool m_cellsHashed = true;
};

/// What a String Catalog's document keeps: the catalog as parsed (shared by the documents of
/// one load and by the writes after it, so the file is parsed once) and what the rows showed.
struct CatalogDocumentState final : FormatState, OutsideChangesSource {
    std::shared_ptr<const LoadedCatalog> loaded;
    /// The catalog the rows were read from, kept through the writes after it (null: `loaded`).
    std::shared_ptr<const LoadedCatalog> asRead;
    /// Set by a write that found values changed by others.
    std::shared_ptr<const OutsideChanges> outside;
    std::shared_ptr<const OutsideChanges> outsideChanges() const override { return outside; }
    /// Set by a write. After a read the rows show `loaded` in `languagesShown`, and the view is
    /// made from it when a write first needs it.
    std::optional<CatalogRowsView> rowsView;
    QStringList languagesShown;

    /// What the rows showed.
    CatalogRowsView shownRows() const;
    /// The catalog as the rows were read from it.
    std::shared_ptr<const LoadedCatalog> readCatalog() const { return asRead ? asRead : loaded; }
};

/// Adds what the reader shows in each of `languages` to `view`.
void addShownRows(CatalogRowsView &view, const CatalogShown &shown, const QStringList &languages);

/// Parses and decodes catalog bytes, one entry at a time. A syntax error keeps its line and
/// column. With `keepEntries` the decoded entries stay in `catalog.strings`.
std::expected<std::shared_ptr<const LoadedCatalog>, ParseError> parseCatalog(QByteArray bytes,
                                                                            bool keepEntries = true);

/// What the reader shows of `loaded`, parsed again from its bytes when it does not know.
std::expected<std::shared_ptr<const CatalogShown>, ParseError> shownOf(const LoadedCatalog &loaded);

/// `loaded` when it knows what its rows show, else the same bytes parsed again.
std::expected<std::shared_ptr<const LoadedCatalog>, ParseError>
withShownRows(const std::shared_ptr<const LoadedCatalog> &loaded);

/// How `loadCatalog` tells that the file still holds the bytes of the catalog it knows.
enum class KnownCatalogCheck {
    /// Reads the file and compares every byte: what a write must do.
    bytes,
    /// Takes an unchanged stamp for unchanged bytes (else compares them). For the languages of
    /// one load: a change the stamp misses leaves them reading the file as it was a moment
    /// before, as if the change had come after the load.
    stamp,
};

/// The catalog at `path` read from disk (its entries not kept), reusing `known` when the file
/// still holds its bytes.
std::expected<std::shared_ptr<const LoadedCatalog>, ParseError>
loadCatalog(const QString &path, const std::shared_ptr<const LoadedCatalog> &known = nullptr,
            KnownCatalogCheck check = KnownCatalogCheck::bytes);

/// True when a string of the JSON text holds the escape "\/"; a "\\" before "/" is an escaped
/// backslash, not an escaped slash.
bool escapesSlash(QByteArrayView text);

/// The first member name that one object of `value` holds twice, or none.
std::optional<QString> repeatedMemberName(const catalogjson::Value &value);
/// Why a catalog holding `name` twice is not saved.
QString repeatedMemberRefusal(const QString &name);

} // namespace varnolt
