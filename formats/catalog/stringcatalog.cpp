/*
 * Turns a parsed JSON tree of a String Catalog into typed values and builds such a tree from them
 * again. Decoding descends from the root through entries and their localizations, which may hold
 * variations that hold localizations in turn; the first failure stops it and becomes the result,
 * with the path where it happened. Members the decoder has no name for are carried along at each
 * level and appended again on encoding. A catalog can be decoded whole, by its root members alone,
 * or entry by entry with a decoder that keeps repeated short texts between calls.
 */
#include "formats/catalog/stringcatalog.h"

#include "platform/fs/files.h"

#include <QByteArray>

#include <cmath>
#include <initializer_list>
#include <string>
#include <unordered_map>

namespace varnolt {

using catalogjson::Member;
using catalogjson::Value;

namespace {

using Kind = Value::Kind;

// Where the decoder is, spelled out only for a message: "/strings/key/localizations/de".
struct Path {
    // Points at the caller's Path, and the name is a view as well, so both must outlive this one.
    // Paths therefore live on the stack of the call that made them and go down by reference.
    const Path *parent = nullptr;
    std::string_view name;

    // Costs two views and no allocation, which matters because one is made for nearly every object
    // in a large file, while the text is needed for a failure only.
    Path child(std::string_view childName) const { return Path{this, childName}; }
    QString text() const
    {
        // The root has no parent and an empty name, so it gives "" and each child adds a slash and
        // its name: root, "strings", "Hello" becomes "/strings/Hello".
        if (!parent)
            return QString::fromUtf8(name.data(), qsizetype(name.size()));
        return parent->text() + QLatin1Char('/') + QString::fromUtf8(name.data(), qsizetype(name.size()));
    }
};

// One decoding run. Its methods return false on failure and leave the reason in `error`; what they
// had filled of `out` by then is incomplete, and the public functions below drop it.
struct Decoder {
    QString error;
    // Language codes, form keys and unit states, one shared text each: every entry repeats
    // them, and one copy is smaller and stays in the cache while the rows are made.
    std::unordered_map<std::string, QString> ownShared;
    // A reference, so that the same code works on this object's own map or on one that outlives
    // it. The map must be declared before it, and a copied Decoder would still refer to the map of
    // the first.
    std::unordered_map<std::string, QString> &shared = ownShared;

    Decoder() = default;
    explicit Decoder(std::unordered_map<std::string, QString> &texts) : shared(texts) {}

    // Gives back the stored QString for a text seen before, whose characters Qt then shares
    // between the copies: "de" in a thousand entries is one buffer. Once the map is full, stored
    // texts are still found, but new ones are converted at each call.
    QString sharedText(const std::string &text)
    {
        constexpr size_t mostShared = 512; // enough for every code; a hostile file gets copies
        if (const auto found = shared.find(text); found != shared.end())
            return found->second;
        QString copy = catalogjson::toQString(text);
        if (shared.size() < mostShared)
            shared.emplace(text, copy);
        return copy;
    }

    // Keeps the first message, the one nearest the cause, and returns false so that a caller can
    // report and leave in one statement.
    bool fail(const Path &path, const char *what)
    {
        if (error.isEmpty())
            error = path.text() + QStringLiteral(": ") + QString::fromUtf8(what);
        return false;
    }

    // Copies the members whose names are not in `known`, in file order. A name listed there but
    // left out by the decoder would be lost on encoding, so the list has to match what the calling
    // method reads.
    static UnknownMembers unknown(const Value &object, std::initializer_list<std::string_view> known)
    {
        UnknownMembers result;
        for (const Member &member : object.members) {
            bool isKnown = false;
            for (std::string_view name : known)
                isKnown = isKnown || member.name == name;
            if (!isKnown)
                result.push_back(member);
        }
        return result;
    }

    // A listed member: null counts as absent.
    static const Value *optional(const Value &object, std::string_view name)
    {
        const Value *value = object.member(name);
        return value && !value->isNull() ? value : nullptr;
    }

    // Reads a string member. Where `required`, an absent one fails as "missing" and a null one as
    // "not a string"; otherwise both succeed and leave `out` unset. After success with `required`,
    // `out` holds a value, which is why callers dereference it unchecked.
    bool string(const Value &object, std::string_view name, const Path &path, bool required,
                std::optional<QString> &out)
    {
        const Value *value = required ? object.member(name) : optional(object, name);
        if (!value)
            return !required || fail(path.child(name), "missing");
        if (!value->isString())
            return fail(path.child(name), "not a string");
        out = catalogjson::toQString(value->text);
        return true;
    }

    bool unit(const Value &value, const Path &path, StringUnit &out)
    {
        if (!value.isObject())
            return fail(path, "not an object");
        std::optional<QString> state, text;
        if (!string(value, "state", path, true, state) || !string(value, "value", path, true, text))
            return false;
        // The member is looked up again for its UTF-8 text, which is the key of the shared map;
        // the check above has proved it present. The value is not shared, since translations
        // seldom repeat.
        out.state = sharedText(value.member("state")->text);
        out.value = *text;
        out.unknownMembers = unknown(value, {"state", "value"});
        return true;
    }

    // Reads an object whose member names are keys and whose values are localizations: languages of
    // an entry, devices or plural forms. Names are not checked against a list, so an unfamiliar
    // one is kept as its own pair, and file order is preserved.
    template <typename Key>
    bool localizationMap(const Value &value, const Path &path,
                         DictionaryWrapper<Key, StringLocalization> &out)
    {
        if (!value.isObject())
            return fail(path, "not an object");
        auto &pairs = out.wrappedValue.edit();
        pairs.reserve(value.members.size());
        for (const Member &member : value.members) {
            StringLocalization localization;
            // The local variable hides the method of that name, hence `this->`. This call closes
            // the recursion: a localization's variations come back here for their own maps.
            if (!this->localization(member.value, path.child(member.name), localization))
                return false;
            pairs.emplace_back(sharedText(member.name), std::move(localization));
        }
        return true;
    }

    bool variations(const Value &value, const Path &path, StringVariations &out)
    {
        if (!value.isObject())
            return fail(path, "not an object");
        if (const Value *device = optional(value, "device")) {
            // Set before its content is read, so that an empty object stays apart from an absent
            // member: "device": {} gives an empty map and is encoded as {} again, while null or
            // nothing leaves it unset and is not written.
            out.device.emplace();
            if (!localizationMap(*device, path.child("device"), *out.device))
                return false;
        }
        if (const Value *plural = optional(value, "plural")) {
            out.plural.emplace();
            if (!localizationMap(*plural, path.child("plural"), *out.plural))
                return false;
        }
        out.unknownMembers = unknown(value, {"device", "plural"});
        return true;
    }

    // Accepts a JSON number with a whole value, however it is spelled, and reports no error
    // itself: the caller knows the path.
    bool integer(const Value &value, qint64 &out)
    {
        if (value.kind != Kind::number)
            return false;
        const QByteArray text = QByteArray::fromStdString(value.text);
        bool ok = false;
        // Tried first because it is exact over the whole 64-bit range; a double would round
        // 9007199254740993 to an even neighbour.
        out = text.toLongLong(&ok);
        if (ok)
            return true;
        // "2.0" and "2e0" are integers too; a fraction is not.
        const double number = text.toDouble(&ok);
        // "1.5" fails here because its truncation, 1, differs. The bound lies below 2^63, about
        // 9.22e18, so the cast that follows cannot overflow.
        if (!ok || std::trunc(number) != number || std::abs(number) > 9.0e18)
            return false;
        out = static_cast<qint64>(number);
        return true;
    }

    // `argNum` and `variations` may be absent, `formatSpecifier` may not. The number is kept as a
    // value and not as its spelling, so "2.0" is encoded as 2.
    bool substitution(const Value &value, const Path &path, StringSubstitution &out)
    {
        if (!value.isObject())
            return fail(path, "not an object");
        if (const Value *argNum = optional(value, "argNum")) {
            qint64 number = 0;
            if (!integer(*argNum, number))
                return fail(path.child("argNum"), "not an integer");
            out.argNum = number;
        }
        std::optional<QString> format;
        if (!string(value, "formatSpecifier", path, true, format))
            return false;
        out.formatSpecifier = *format;
        if (const Value *variations = optional(value, "variations")) {
            out.variations.emplace();
            if (!this->variations(*variations, path.child("variations"),
                                  *out.variations))
                return false;
        }
        out.unknownMembers = unknown(value, {"argNum", "formatSpecifier", "variations"});
        return true;
    }

    // The unit, the substitutions and the variations are each optional and are read independently:
    // having one does not exclude another, and an empty object is a valid localization.
    bool localization(const Value &value, const Path &path, StringLocalization &out)
    {
        if (!value.isObject())
            return fail(path, "not an object");
        if (const Value *unitValue = optional(value, "stringUnit")) {
            out.stringUnit.emplace();
            if (!unit(*unitValue, path.child("stringUnit"), *out.stringUnit))
                return false;
        }
        if (const Value *substitutions = optional(value, "substitutions")) {
            const Path subPath = path.child("substitutions");
            if (!substitutions->isObject())
                return fail(subPath, "not an object");
            out.substitutions.emplace();
            for (const Member &member : substitutions->members) {
                StringSubstitution substitution;
                if (!this->substitution(member.value, subPath.child(member.name), substitution))
                    return false;
                out.substitutions->emplace_back(catalogjson::toQString(member.name),
                                                std::move(substitution));
            }
        }
        if (const Value *variations = optional(value, "variations")) {
            out.variations.emplace();
            if (!this->variations(*variations, path.child("variations"),
                                  *out.variations))
                return false;
        }
        out.unknownMembers = unknown(value, {"stringUnit", "substitutions", "variations"});
        return true;
    }

    bool entry(const Value &value, const Path &path, StringEntry &out)
    {
        if (!value.isObject())
            return fail(path, "not an object");
        std::optional<QString> comment, extraction;
        if (!string(value, "comment", path, false, comment)
            || !string(value, "extractionState", path, false, extraction))
            return false;
        out.comment = comment;
        // The state is wrapped as the text it is, without a check against known states, so one
        // this code has no name for survives decoding and encoding.
        if (extraction)
            out.extractionState = StringExtractionState(*extraction);
        if (const Value *localizations = optional(value, "localizations")) {
            out.localizations.emplace();
            if (!localizationMap(*localizations, path.child("localizations"),
                                 *out.localizations))
                return false;
        }
        out.unknownMembers = unknown(value, {"comment", "extractionState", "localizations"});
        return true;
    }

    // Reads the root. Without `withEntries` it still demands that "strings" is an object but
    // leaves `out.strings` empty, so a malformed entry goes unnoticed in that mode.
    bool catalog(const Value &root, StringCatalog &out, bool withEntries = true)
    {
        const Path path;
        if (!root.isObject())
            return fail(path.child(""), "not an object");
        std::optional<QString> source, version;
        if (!string(root, "sourceLanguage", path, true, source)
            || !string(root, "version", path, true, version))
            return false;
        out.sourceLanguage = *source;
        out.version = *version;
        // Looked up directly and not through optional(), so that null is refused as "not an
        // object" instead of passing for absent.
        const Value *strings = root.member("strings");
        if (!strings)
            return fail(path.child("strings"), "missing");
        if (!strings->isObject())
            return fail(path.child("strings"), "not an object");
        if (!withEntries) {
            out.unknownMembers = unknown(root, {"sourceLanguage", "strings", "version"});
            return true;
        }
        out.strings.reserve(strings->members.size());
        const Path stringsPath = path.child("strings");
        for (const Member &member : strings->members) {
            StringEntry entry;
            if (!this->entry(member.value, stringsPath.child(member.name), entry))
                return false;
            out.strings.emplace_back(catalogjson::toQString(member.name), std::move(entry));
        }
        out.unknownMembers = unknown(root, {"sourceLanguage", "strings", "version"});
        return true;
    }
};

// Encoding -------------------------------------------------------------------------------------

Value string(const QString &text)
{
    return Value::makeString(catalogjson::toStdString(text));
}

// Adds at the end without looking for the name, so the order of the calls is the order in the
// object, and each name must be appended once.
void append(Value &object, std::string name, Value value)
{
    object.members.push_back(Member{std::move(name), std::move(value), -1});
}

// Comes after the known members in each encoder, so unknown ones end up last whatever place they
// had when read.
void appendUnknown(Value &object, const UnknownMembers &unknown)
{
    object.members.insert(object.members.end(), unknown.begin(), unknown.end());
}

// Declared ahead because maps, variations and localizations encode one another recursively,
// mirroring the decoder.
Value encodeLocalization(const StringLocalization &localization);

template <typename Key>
Value encodeMap(const DictionaryWrapper<Key, StringLocalization> &map)
{
    Value object = Value::makeObject();
    for (const auto &[key, localization] : map)
        append(object, catalogjson::toStdString(key), encodeLocalization(localization));
    return object;
}

Value encodeVariations(const StringVariations &variations)
{
    Value object = Value::makeObject();
    if (variations.device)
        append(object, "device", encodeMap(*variations.device));
    if (variations.plural)
        append(object, "plural", encodeMap(*variations.plural));
    appendUnknown(object, variations.unknownMembers);
    return object;
}

// Writes known members in alphabetical order and leaves out those that are unset. What it writes
// for a unit or a substitution includes the members the decoder requires, even when their text is
// empty.
Value encodeLocalization(const StringLocalization &localization)
{
    Value object = Value::makeObject();
    if (localization.stringUnit) {
        Value unit = Value::makeObject();
        append(unit, "state", string(localization.stringUnit->state.rawValue));
        append(unit, "value", string(localization.stringUnit->value));
        appendUnknown(unit, localization.stringUnit->unknownMembers);
        append(object, "stringUnit", std::move(unit));
    }
    if (localization.substitutions) {
        Value substitutions = Value::makeObject();
        for (const auto &[name, substitution] : *localization.substitutions) {
            Value item = Value::makeObject();
            if (substitution.argNum) {
                Value number;
                number.kind = Value::Kind::number;
                number.text = std::to_string(*substitution.argNum);
                append(item, "argNum", std::move(number));
            }
            append(item, "formatSpecifier", string(substitution.formatSpecifier));
            if (substitution.variations)
                append(item, "variations", encodeVariations(*substitution.variations));
            appendUnknown(item, substitution.unknownMembers);
            append(substitutions, catalogjson::toStdString(name), std::move(item));
        }
        append(object, "substitutions", std::move(substitutions));
    }
    if (localization.variations)
        append(object, "variations", encodeVariations(*localization.variations));
    appendUnknown(object, localization.unknownMembers);
    return object;
}

} // namespace

// The list is built on first use and lives until the program ends, so the reference may be kept.
// Decoding does not consult it.
const std::vector<QString> &StringVariations::deviceKeys()
{
    static const std::vector<QString> keys{
        QStringLiteral("iphone"),     QStringLiteral("ipod"),        QStringLiteral("ipad"),
        QStringLiteral("applewatch"), QStringLiteral("appletv"),     QStringLiteral("applevision"),
        QStringLiteral("mac"),        QStringLiteral("other")};
    return keys;
}

const std::vector<QString> &StringVariations::pluralKeys()
{
    static const std::vector<QString> keys{QStringLiteral("zero"), QStringLiteral("one"),
                                           QStringLiteral("two"),  QStringLiteral("few"),
                                           QStringLiteral("many"), QStringLiteral("other")};
    return keys;
}

// Decodes the whole catalog; one bad entry makes all of it fail, with a message such as
// "/strings/Hello/localizations/de/stringUnit/value: missing".
std::expected<StringCatalog, QString> StringCatalog::decode(const Value &root)
{
    Decoder decoder;
    StringCatalog catalog;
    if (!decoder.catalog(root, catalog))
        return std::unexpected(decoder.error);
    return catalog;
}

// Reads, parses and decodes in turn. The message shows which step failed: the read error as given,
// an "offset" for text that is not valid JSON, or a path for JSON of the wrong shape.
std::expected<StringCatalog, QString> StringCatalog::fromFile(const QString &path)
{
    auto bytes = fs::readBytes(path);
    if (!bytes)
        return std::unexpected(bytes.error().message);
    auto root = catalogjson::parse(*bytes);
    // The offset is filled in before the message, so a "%1" inside the message is not taken for a
    // placeholder.
    if (!root)
        return std::unexpected(QStringLiteral("offset %1: %2")
                                   .arg(root.error().offset)
                                   .arg(root.error().message));
    return decode(*root);
}

// For a single entry: its shared texts go when it returns. For many entries keep one
// StringEntryDecoder, which reuses them from call to call.
std::expected<StringEntry, QString> decodeStringEntry(const Value &value, const QString &key)
{
    return StringEntryDecoder().decode(value, key);
}

struct StringEntryDecoder::Texts {
    std::unordered_map<std::string, QString> shared;
};

StringEntryDecoder::StringEntryDecoder() : m_texts(std::make_unique<Texts>()) {}

// Defined here, where Texts is complete, because the unique_ptr has to delete it.
StringEntryDecoder::~StringEntryDecoder() = default;

// `key` serves the error path only; the entry does not hold it. Each call may add to the shared
// texts, so one decoder must not be used from two threads at once.
std::expected<StringEntry, QString> StringEntryDecoder::decode(const Value &value, const QString &key)
{
    // A new Decoder per call starts with no error, so an entry that failed does not affect the
    // next, while the texts carry over.
    Decoder decoder(m_texts->shared);
    StringEntry entry;
    // A named string because the path only views it; it has to last until the message is made.
    const std::string name = catalogjson::toStdString(key);
    if (!decoder.entry(value, Path().child("strings").child(name), entry))
        return std::unexpected(decoder.error);
    return entry;
}

// Gives the source language, version and unknown root members without the cost of the entries,
// which can then be decoded one at a time.
std::expected<StringCatalog, QString> decodeCatalogRoot(const Value &root)
{
    Decoder decoder;
    StringCatalog catalog;
    if (!decoder.catalog(root, catalog, false))
        return std::unexpected(decoder.error);
    return catalog;
}

// Builds a new tree from the typed values alone. "strings" is written even when there are no
// entries, since decoding requires it, and entries keep the order they have in `strings`; nothing
// is sorted here.
Value StringCatalog::encode() const
{
    Value root = Value::makeObject();
    append(root, "sourceLanguage", string(sourceLanguage.rawValue));
    Value entries = Value::makeObject();
    for (const auto &[key, entry] : strings) {
        Value object = Value::makeObject();
        if (entry.comment)
            append(object, "comment", string(*entry.comment));
        if (entry.extractionState)
            append(object, "extractionState", string(entry.extractionState->rawValue));
        if (entry.localizations)
            append(object, "localizations", encodeMap(*entry.localizations));
        appendUnknown(object, entry.unknownMembers);
        append(entries, catalogjson::toStdString(key), std::move(object));
    }
    append(root, "strings", std::move(entries));
    append(root, "version", string(version));
    appendUnknown(root, unknownMembers);
    return root;
}

} // namespace varnolt
