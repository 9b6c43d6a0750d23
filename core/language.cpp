/*
 * Expands one table, core/language_table.inc, again and again under different macros, so that
 * counts, codes, names and ranks stay in step with the enum. fromCode() searches hashes that
 * lookup() builds once from allCases() and the table's aliases, going from exact codes to looser
 * forms. The naming methods are switches generated from the same rows, and the language lists are
 * built on first use and handed out by reference.
 */
#include "core/language.h"

#include "text/uitext.h"

#include <QHash>

#include <array>

namespace varnolt {

namespace {

// Each table row expands to +1, so the sum is the number of rows.
constexpr int languageCount = 0
#define VARNOLT_LANGUAGE(name, code, englishName, androidForm, rank) +1
#include "core/language_table.inc"
#undef VARNOLT_LANGUAGE
    ;
static_assert(languageCount == 164);

// Indexed by Case: the enum expands the same rows in the same order, so position N here belongs to
// case N.
constexpr std::array<int, languageCount> sortRanks = {
#define VARNOLT_LANGUAGE(name, code, englishName, androidForm, rank) rank,
#include "core/language_table.inc"
#undef VARNOLT_LANGUAGE
};

struct Lookup {
    QHash<QString, Language> codes;
    QHash<QString, Language> androidForms;
    QHash<QString, Language> aliases;
};

const Lookup &lookup()
{
    // Built on first use; the table never changes afterwards, so later reads need no lock.
    static const Lookup table = [] {
        Lookup result;
        for (const Language language : Language::allCases()) {
            result.codes.insert(language.code(), language);
            const QString android = language.androidCode();
            // Only forms that differ from the code are kept, as fromCode() tries codes first.
            // Where two languages share a form, the earlier in table order wins.
            if (android != language.code() && !result.androidForms.contains(android))
                result.androidForms.insert(android, language);
        }
#define VARNOLT_LANGUAGE_ALIAS(name, alias) \
    result.aliases.insert(QStringLiteral(alias), Language(Language::Case::name));
#include "core/language_table.inc"
#undef VARNOLT_LANGUAGE_ALIAS
        return result;
    }();
    return table;
}

/// Turns an Android qualifier of the general forms into the code it stands for:
/// "pt-rBR" -> "pt-BR", "b+es+419" -> "es-419". Anything else gives none.
std::optional<QString> codeFromAndroidForm(const QString &text)
{
    // "b+es+419" loses its first two characters, splits into "es" and "419" and joins as "es-419".
    // A bare "b+" leaves one empty part and gives none.
    if (text.startsWith(u"b+")) {
        const QStringList parts = text.mid(2).split(u'+');
        for (const QString &part : parts) {
            if (part.isEmpty())
                return std::nullopt;
        }
        return parts.join(u'-');
    }
    const qsizetype marker = text.indexOf(u"-r");
    // Exactly two characters must follow "-r": in "pt-rBR" the marker is at 2 and the size is 6. A
    // hyphen before the marker, as in "zh-Hans-rCN", is refused.
    if (marker > 0 && text.size() == marker + 4 && !text.left(marker).contains(u'-'))
        return text.left(marker) + u'-' + text.mid(marker + 2);
    return std::nullopt;
}

} // namespace

std::optional<Language> Language::fromCode(const QString &code)
{
    const Lookup &table = lookup();
    if (const auto it = table.codes.constFind(code); it != table.codes.cend())
        return *it;
    if (const auto it = table.androidForms.constFind(code); it != table.androidForms.cend())
        return *it;
    // A well-formed qualifier may still name a code the table lacks; it then falls through to the
    // aliases.
    if (const std::optional<QString> converted = codeFromAndroidForm(code)) {
        if (const auto it = table.codes.constFind(*converted); it != table.codes.cend())
            return *it;
    }
    if (const auto it = table.aliases.constFind(code); it != table.aliases.cend())
        return *it;
    return std::nullopt;
}

QString Language::code() const
{
    switch (m_case) {
#define VARNOLT_LANGUAGE(name, code, englishName, androidForm, rank) \
    case Case::name:                                                  \
        return QStringLiteral(code);
#include "core/language_table.inc"
#undef VARNOLT_LANGUAGE
    }
    // The switch has a case for each table row, so only a value outside the enum could get here.
    Q_UNREACHABLE();
    return {};
}

QString Language::englishName() const
{
    switch (m_case) {
#define VARNOLT_LANGUAGE(name, code, englishName, androidForm, rank) \
    case Case::name:                                                  \
        return QStringLiteral(englishName);
#include "core/language_table.inc"
#undef VARNOLT_LANGUAGE
    }
    Q_UNREACHABLE();
    return {};
}

QString Language::androidCode() const
{
    switch (m_case) {
#define VARNOLT_LANGUAGE(name, code, englishName, androidForm, rank) \
    case Case::name:                                                  \
        return QStringLiteral(androidForm);
#include "core/language_table.inc"
#undef VARNOLT_LANGUAGE
    }
    Q_UNREACHABLE();
    return {};
}

QString Language::localizedName() const
{
    // The catalogue falls back to the English default, which for these entries is the English
    // name; an entry missing altogether would read as its key, so that case keeps the name too.
    const QString key = QStringLiteral("language_") + code();
    if (!UIText::entry(key))
        return englishName();
    return UIText::text(key);
}

const QList<Language> &Language::allCases()
{
    static const QList<Language> cases = {
#define VARNOLT_LANGUAGE(name, code, englishName, androidForm, rank) Language(Case::name),
#include "core/language_table.inc"
#undef VARNOLT_LANGUAGE
    };
    return cases;
}

const QList<Language> &Language::commonLanguages()
{
    static const QList<Language> common = {
#define VARNOLT_LANGUAGE_COMMON(name) Language(Case::name),
#include "core/language_table.inc"
#undef VARNOLT_LANGUAGE_COMMON
    };
    return common;
}

const QList<Language> &Language::otherLanguages()
{
    // Filtering allCases() keeps table order; the linear search runs only while the list is first
    // built.
    static const QList<Language> others = [] {
        QList<Language> result;
        for (const Language language : allCases()) {
            if (!commonLanguages().contains(language))
                result.append(language);
        }
        return result;
    }();
    return others;
}

int Language::sortRank(Case value)
{
    // The index is unchecked, so `value` must be a real case. Comparing ranks spares operator<=>
    // from building and comparing code texts.
    return sortRanks[static_cast<std::size_t>(value)];
}

size_t qHash(Language language, size_t seed) noexcept
{
    return qHash(language.code(), seed);
}

} // namespace varnolt
