#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

#include <compare>
#include <cstdint>
#include <optional>

namespace varnolt {

/// One of the 164 languages the program knows. A plain value identified by its code ("en",
/// "zh-Hans", "es-419"): equality, hashing and ordering all go by the code text.
class Language {
public:
    /// The cases in table order (positions 0 to 163). Names are ASCII ("kekchi", "nivacle").
    enum class Case : std::uint8_t {
#define VARNOLT_LANGUAGE(name, code, englishName, androidForm, rank) name,
#include "core/language_table.inc"
#undef VARNOLT_LANGUAGE
    };

    /// Base; only so that the type can live in containers and QVariant.
    constexpr Language() = default;
    constexpr Language(Case value) : m_case(value) {}

    // Language::english(), Language::chineseSimplified(), ...
#define VARNOLT_LANGUAGE(name, code, englishName, androidForm, rank) \
    static constexpr Language name() { return Language(Case::name); }
#include "core/language_table.inc"
#undef VARNOLT_LANGUAGE

    /// Parses a code: an exact code first, then an Android folder form ("zh-rCN", "pt-rBR",
    /// "b+es+419"), then an alias ("de-DE"). Exact and case-sensitive; no match gives none.
    static std::optional<Language> fromCode(const QString &code);

    constexpr Case value() const { return m_case; }
    /// Position in table order.
    constexpr int index() const { return static_cast<int>(m_case); }

    /// The code, e.g. "zh-Hans"; also the language's stored and transmitted form.
    QString code() const;
    /// The English name, e.g. "Chinese (Simplified)".
    QString englishName() const;
    /// The Android resource-qualifier form used after "values-": "zh-rCN", "pt-rBR", "b+es+419".
    QString androidCode() const;
    /// The display name in the user's interface language (text entry "language_" + code).
    QString localizedName() const;

    /// All 164 cases in table order.
    static const QList<Language> &allCases();
    /// The 19 languages every language menu lists first.
    static const QList<Language> &commonLanguages();
    /// The other 145, in table order.
    static const QList<Language> &otherLanguages();

    friend constexpr bool operator==(Language a, Language b) { return a.m_case == b.m_case; }
    /// Code-text order ("Base" first, "zh-CN" < "zh-HK" < "zh-Hans"), not table order.
    friend std::strong_ordering operator<=>(Language a, Language b)
    {
        return sortRank(a.m_case) <=> sortRank(b.m_case);
    }

private:
    static int sortRank(Case value);

    Case m_case = Case::base;
};

/// Hash of the code text, so a set of languages behaves as a set of codes.
size_t qHash(Language language, size_t seed = 0) noexcept;

} // namespace varnolt

Q_DECLARE_METATYPE(varnolt::Language)
