#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>

#include <memory>
#include <mutex>
#include <optional>

namespace varnolt {

/// One translated "Localizable" table: the text of a key, or nothing when the table lacks it.
/// Implementations must allow concurrent lookups.
class TextTable {
public:
    virtual ~TextTable() = default;
    virtual std::optional<QString> lookup(QStringView key) const = 0;
};

/// How an entry of the catalogue is read.
enum class TextEntryKind {
    plain,       ///< read once, cached for the rest of the process
    oneArgument, ///< holds one "%@"; looked up and formatted at each call
    language,    ///< a language's display name ("language_" + code); a plain entry
};

/// One entry of the catalogue as generated from text/data/entries.tsv.
struct TextEntry {
    const char16_t *key;
    const char16_t *englishDefault;
    TextEntryKind kind;
};

/// A catalogue over one translated table (or none). Plain entries are computed at their first
/// read, once even when several threads read at the same time, and never change afterwards.
/// Tests build their own; the program uses `UIText`, which holds one for the user's locale.
class TextCatalogue {
public:
    /// `table` may be null: every entry then reads as its English default.
    explicit TextCatalogue(std::shared_ptr<const TextTable> table);
    ~TextCatalogue();
    TextCatalogue(const TextCatalogue &) = delete;
    TextCatalogue &operator=(const TextCatalogue &) = delete;

    /// The text of an entry. An unknown key reads as the key itself.
    QString text(QStringView key) const;
    /// A one-argument entry with `argument` in place of its "%@".
    QString format(QStringView key, const QString &argument) const;
    /// The same with a value's textual description (numbers, booleans, dates...).
    QString format(QStringView key, const QVariant &argument) const;

    /// How many table lookups plain entries have made (each at most once per entry).
    int plainLookupCount() const;

private:
    QString lookup(int index) const;
    struct Slots;
    std::shared_ptr<const TextTable> m_table;
    std::unique_ptr<Slots> m_slots;
};

/// The catalogue of the program's own texts (table "Localizable"). Keys are the entries' only
/// names: `UIText::text(u"request_fail")`, `UIText::format(u"open_in_app", appName)`.
/// The interface language is the user's (QLocale::system().uiLanguages()), English otherwise.
class UIText {
public:
    UIText() = delete;

    /// A plain entry's text, computed at its first read and cached; unknown keys read as the key.
    static QString text(QStringView key);
    /// A one-argument entry with `argument` in place of "%@"; looked up at every call.
    static QString format(QStringView key, const QString &argument);
    static QString format(QStringView key, const QVariant &argument);

    /// Every entry of the catalogue, sorted by key.
    static const QList<TextEntry> &entries();
    /// The entry of `key`, or null when the catalogue has none.
    static const TextEntry *entry(QStringView key);
    /// The English default of `key`, or nothing for an unknown key.
    static std::optional<QString> englishDefault(QStringView key);

    /// Replaces "%@" with `argument` and "%%" with "%"; every other "%" stays as written, so a
    /// translated text can never reach a printf-style formatter.
    static QString substitute(const QString &format, const std::optional<QString> &argument);

    /// The translated table for the first of `uiLanguages` that `directory` holds as
    /// "Localizable_<language>.qm" ("de_AT", then "de"); null when English comes first (its texts
    /// are the defaults) or none fits.
    static std::shared_ptr<const TextTable> tableForLanguages(const QStringList &uiLanguages,
                                                              const QString &directory = QStringLiteral(":/text"));
    /// A table read from a compiled Qt translation (.qm, context "Localizable"); null when the
    /// file cannot be loaded.
    static std::shared_ptr<const TextTable> tableFromQm(const QString &path);

    /// The process's catalogue, made on first use for the user's interface language.
    static const TextCatalogue &shared();
};

} // namespace varnolt
