#pragma once

#include "formats/catalog/catalogjson.h"

#include <QString>

#include <expected>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The String Catalog (.xcstrings) document model. Required keys are checked strictly; members
// the model does not name are kept in `unknownMembers` and written back after the named ones.
namespace varnolt {

/// A text-valued type of the catalog whose set of values is open: any text is accepted and kept.
template <typename Tag>
struct CatalogText {
    QString rawValue;

    CatalogText() = default;
    CatalogText(QString text) : rawValue(std::move(text)) {}
    CatalogText(const char16_t *text) : rawValue(QString::fromUtf16(text)) {}

    friend bool operator==(const CatalogText &, const CatalogText &) = default;
};

struct StringUnitStateTag {};
struct StringExtractionStateTag {};
struct StringLanguageTag {};
struct DeviceKeyTag {};
struct PluralKeyTag {};

/// "translated", "needs_review", or any other text a catalog holds ("new", "stale", ...).
using StringUnitState = CatalogText<StringUnitStateTag>;
/// "manual", "automatic", "migrated", or any other text.
using StringExtractionState = CatalogText<StringExtractionStateTag>;
/// A language code as the catalog writes it ("en", "zh-Hans").
using StringLanguage = CatalogText<StringLanguageTag>;

namespace StringUnitStates {
inline const StringUnitState translated{u"translated"};
inline const StringUnitState needsReview{u"needs_review"};
} // namespace StringUnitStates

namespace StringExtractionStates {
inline const StringExtractionState manual{u"manual"};
inline const StringExtractionState automatic{u"automatic"};
inline const StringExtractionState migrated{u"migrated"};
} // namespace StringExtractionStates

/// A list shared by its copies until one of them changes it: the entries of a catalog are
/// copied on every write, while a write changes few of them.
template <typename T>
class SharedList {
public:
    const std::vector<T> &items() const
    {
        static const std::vector<T> none;
        return m_items ? *m_items : none;
    }
    std::vector<T> &edit()
    {
        if (!m_items)
            m_items = std::make_shared<std::vector<T>>();
        else if (m_items.use_count() > 1)
            m_items = std::make_shared<std::vector<T>>(*m_items);
        return *m_items;
    }
    auto begin() const { return items().begin(); }
    auto end() const { return items().end(); }
    auto rbegin() const { return items().rbegin(); }
    auto rend() const { return items().rend(); }
    bool empty() const { return items().empty(); }
    size_t size() const { return items().size(); }

private:
    std::shared_ptr<std::vector<T>> m_items;
};

/// A map whose keys are the raw texts of `Key`, in document order. Looking up a repeated key
/// gives the later member, as JSON decoding does.
template <typename Key, typename Value>
struct DictionaryWrapper {
    SharedList<std::pair<QString, Value>> wrappedValue;

    const Value *value(const Key &key) const
    {
        for (auto it = wrappedValue.rbegin(); it != wrappedValue.rend(); ++it) {
            if (it->first == key.rawValue)
                return &it->second;
        }
        return nullptr;
    }
    Value valueOr(const Key &key, Value fallback) const
    {
        const Value *found = value(key);
        return found ? *found : std::move(fallback);
    }
    /// Stores under the key's text; none removes the key.
    void setValue(const Key &key, std::optional<Value> value)
    {
        std::vector<std::pair<QString, Value>> &pairs = wrappedValue.edit();
        std::erase_if(pairs, [&](const auto &pair) { return pair.first == key.rawValue; });
        if (value)
            pairs.emplace_back(key.rawValue, std::move(*value));
    }
    bool isEmpty() const { return wrappedValue.empty(); }
    auto begin() const { return wrappedValue.begin(); }
    auto end() const { return wrappedValue.end(); }
};

using UnknownMembers = std::vector<catalogjson::Member>;

struct StringUnit {
    StringUnitState state;
    QString value;
    UnknownMembers unknownMembers;
};

struct StringLocalization;

struct StringVariations {
    using DeviceKey = CatalogText<DeviceKeyTag>;
    using PluralKey = CatalogText<PluralKeyTag>;

    /// Every device key Xcode knows, in its order.
    static const std::vector<QString> &deviceKeys();
    /// Every plural key, in order: zero, one, two, few, many, other.
    static const std::vector<QString> &pluralKeys();

    std::optional<DictionaryWrapper<DeviceKey, StringLocalization>> device;
    std::optional<DictionaryWrapper<PluralKey, StringLocalization>> plural;
    UnknownMembers unknownMembers;
};

struct StringSubstitution {
    /// Xcode leaves it out when the argument's position is the substitution's own order.
    std::optional<qint64> argNum;
    QString formatSpecifier;
    std::optional<StringVariations> variations;
    UnknownMembers unknownMembers;
};

struct StringLocalization {
    std::optional<StringUnit> stringUnit;
    std::optional<std::vector<std::pair<QString, StringSubstitution>>> substitutions;
    std::optional<StringVariations> variations;
    UnknownMembers unknownMembers;
};

/// Kept for completeness of the format; nothing reads or writes it.
struct StringVariation {
    StringUnit stringUnit;
};

struct StringEntry {
    std::optional<QString> comment;
    std::optional<StringExtractionState> extractionState;
    std::optional<DictionaryWrapper<StringLanguage, StringLocalization>> localizations;
    UnknownMembers unknownMembers;
};

struct StringCatalog {
    StringLanguage sourceLanguage;
    /// Entries in document order; keys are used exactly as written (the empty key included).
    std::vector<std::pair<QString, StringEntry>> strings;
    QString version;
    UnknownMembers unknownMembers;

    /// Decodes a parsed document; the message names the first member that does not fit.
    static std::expected<StringCatalog, QString> decode(const catalogjson::Value &root);
    /// Reads, parses and decodes a whole file.
    static std::expected<StringCatalog, QString> fromFile(const QString &path);

    /// The document of the model: named members in model order, then the unknown ones.
    catalogjson::Value encode() const;
};

/// Decodes one member of "strings" (its value), as decoding the whole catalog would.
std::expected<StringEntry, QString> decodeStringEntry(const catalogjson::Value &value, const QString &key);

/// Decodes the members of "strings" one at a time, as decoding the whole catalog does; the texts
/// entries repeat (language codes, form keys, states) stay one shared text each.
class StringEntryDecoder {
public:
    StringEntryDecoder();
    ~StringEntryDecoder();
    std::expected<StringEntry, QString> decode(const catalogjson::Value &value, const QString &key);

private:
    struct Texts;
    std::unique_ptr<Texts> m_texts;
};

/// Decodes the root of a catalog, checking that "strings" is an object but leaving its entries
/// out; the message is the one whole decoding gives.
std::expected<StringCatalog, QString> decodeCatalogRoot(const catalogjson::Value &root);

} // namespace varnolt
