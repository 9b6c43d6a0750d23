/*
 * Checks the compiled table of languages against its data file and then the behaviour built on it:
 * parsing codes, Android folder names, ordering, hashing and the common and other lists. A
 * language is identified by its code text, which parsing must turn back into the same language and
 * which ordering and hashing follow; its index is the position in the table. Since 164 languages,
 * 19 common and 145 others are written out as numbers, adding a language means updating those
 * counts, the data file and the compiled table together.
 */
#include "core/language.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QStringList>

#include <algorithm>

using varnolt::Language;

namespace {

// Turns a parse result into text, so that "no language" can be compared and printed like any code.
std::string show(const std::optional<Language> &language)
{
    return language ? language->code().toStdString() : std::string("<none>");
}

} // namespace

// The compiled table must be the committed TSV: catches an edit of the data without
// regenerating core/language_table.inc.
TEST(Language, CompiledTableMatchesDataFile)
{
    // The macro names the fixtures folder; the path climbs two levels from there to reach the
    // data, and cleanPath resolves the ".." parts.
    QFile file(QDir::cleanPath(QStringLiteral(VARNOLT_FIXTURES "/../../core/data/languages.tsv")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // One slot for each common language. Rows come in table order, so each common one is put in
    // the slot its last column names, and the finished list is compared including its order.
    QList<Language> common(19);
    int rows = 0;
    for (const QString &line : lines) {
        if (line.startsWith(u'#'))
            continue;
        const QStringList fields = line.split(u'\t');
        // Empty columns are kept by this split, so a full row has seven fields even when optional
        // ones are blank. It must stop the test, because the fields are read by position below.
        ASSERT_EQ(fields.size(), 7) << line.toStdString();
        // Text that is not a number gives 0, so a damaged index is compared with the first
        // language and fails on the code.
        const int index = fields[0].toInt();
        // Guards the subscript on the next line against a file that has more rows than the
        // compiled table.
        ASSERT_LT(index, Language::allCases().size());
        const Language language = Language::allCases()[index];
        EXPECT_EQ(language.index(), index);
        EXPECT_EQ(language.code(), fields[2]);
        EXPECT_EQ(language.englishName(), fields[3]);
        // A blank Android column means that the file states no special form, so there is nothing
        // to compare here; the AndroidForms test covers the round trip for all languages.
        if (!fields[4].isEmpty()) {
            EXPECT_EQ(language.androidCode(), fields[4]);
        }
        // The last column is blank for languages that are not common; otherwise it is the
        // zero-based position in the common list.
        if (!fields[6].isEmpty())
            common[fields[6].toInt()] = language;
        ++rows;
    }
    // The loop checks just the rows it finds, so this count is what notices rows missing from the
    // file.
    EXPECT_EQ(rows, 164);
    EXPECT_EQ(Language::commonLanguages(), common);
}

// Holds values written by hand, independent of the data file, so an unintended change made to both
// the file and the compiled table is still noticed. Indexes 0 and 163 pin the two ends, and
// several names contain characters outside ASCII to catch encoding damage.
TEST(Language, SpotValuesOfTheTable)
{
    struct Case {
        Language language;
        const char16_t *code;
        const char16_t *englishName;
        int index;
    };
    const Case cases[] = {
        {Language::base(), u"Base", u"Base", 0},
        {Language::chineseSimplifiedPRC(), u"zh-Hans-CN", u"Chinese (Simplified, China)", 22},
        {Language::english(), u"en", u"English", 35},
        {Language::frenchFrance(), u"fr-FR", u"French (France)", 51},
        {Language::karenSgaw(), u"ksw", u"Karen (S\u2019gaw)", 79},
        {Language::kekchi(), u"kek", u"Kekch\u00ed", 81},
        {Language::nivacle(), u"cag", u"Nivacl\u00e9", 107},
        {Language::norwegianBokmal(), u"nb", u"Norwegian Bokm\u00e5l", 109},
        {Language::spanishLatinAmerica(), u"es-419", u"Spanish (Latin America)", 130},
        {Language::zulu(), u"zu", u"Zulu", 163},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.language.code(), QString::fromUtf16(c.code));
        EXPECT_EQ(c.language.englishName(), QString::fromUtf16(c.englishName));
        EXPECT_EQ(c.language.index(), c.index);
    }
}

TEST(Language, EveryCodeParsesToItsOwnCase)
{
    ASSERT_EQ(Language::allCases().size(), 164);
    QSet<QString> codes;
    for (const Language language : Language::allCases()) {
        const QString code = language.code();
        EXPECT_FALSE(code.isEmpty());
        EXPECT_LE(code.size(), 10);
        // The longest codes have a script and a region: "zh-Hans-CN" is exactly 10 characters.
        codes.insert(code);
        // The exact code wins over an alias, so "fr-FR" is French (France) too.
        EXPECT_EQ(show(Language::fromCode(code)), code.toStdString());
    }
    // A set drops repeats, so 164 entries prove that no two languages share a code.
    EXPECT_EQ(codes.size(), 164);
}

// An exact code is matched first, then aliases and Android forms. For a general form the result is
// that of the plain code: "b+zh+Hant" stands for "zh-Hant". Malformed or unknown input gives no
// language; in "b+es++419" one tag is empty, and "pt-rbr" has its region in lower case.
TEST(Language, Parsing)
{
    struct Case {
        const char16_t *input;
        std::optional<Language> expected;
    };
    const std::optional<Language> none;
    const Case cases[] = {
        // Exact and case-sensitive, no trimming, no "_", no fall-back to the bare language.
        {u"Base", Language::base()},
        {u"base", none},
        {u"BASE", none},
        {u"", none},
        {u" en", none},
        {u"en ", none},
        {u"en-US", Language::englishUS()},
        {u"en_US", none},
        {u"EN", none},
        {u"en-us", none},
        {u"pt-PT", Language::portuguesePortugal()},
        {u"pt-AO", none},
        // Exact code before alias: two French languages.
        {u"fr", Language::french()},
        {u"fr-FR", Language::frenchFrance()},
        // Aliases of languages whose code is their first part.
        {u"ar-SA", Language::arabic()},
        {u"nl-NL", Language::dutch()},
        {u"de-DE", Language::german()},
        // Android's special forms.
        {u"zh", Language::chinesePRC()},
        {u"zh-rCN", Language::chineseSimplified()},
        {u"zh-rHK", Language::chineseHongKong()},
        {u"zh-rTW", Language::chineseTaiwan()},
        {u"in-rID", Language::indonesian()},
        {u"in", none},
        // Android's general forms: "-r" region and "b+" tags.
        {u"pt-rBR", Language::portugueseBrazil()},
        {u"es-rMX", Language::spanishMexico()},
        {u"fr-rFR", Language::frenchFrance()},
        {u"b+es+419", Language::spanishLatinAmerica()},
        {u"b+zh+Hans+CN", Language::chineseSimplifiedPRC()},
        {u"b+zh+Hant", Language::chineseTraditional()},
        {u"b+en", Language::english()},
        {u"pt-rbr", none},
        {u"es-r419", none},
        {u"b+", none},
        {u"b+es++419", none},
        {u"b+xx+YY", none},
    };
    for (const Case &c : cases) {
        const QString input = QString::fromUtf16(c.input);
        EXPECT_EQ(show(Language::fromCode(input)), show(c.expected))
            << "input \"" << input.toStdString() << "\"";
    }
}

// Some Chinese forms do not follow the general rule. Read generally, "zh-rCN" would be "zh-CN",
// which is chinesePRC, but it stands for chineseSimplified, while chinesePRC is written as plain
// "zh". The special forms therefore have to win over the general rule in both directions.
TEST(Language, AndroidForms)
{
    const std::pair<Language, const char16_t *> cases[] = {
        {Language::chineseHongKong(), u"zh-rHK"},
        {Language::chinesePRC(), u"zh"},
        {Language::chineseSimplified(), u"zh-rCN"},
        {Language::chineseTaiwan(), u"zh-rTW"},
        {Language::indonesian(), u"in-rID"},
        {Language::portugueseBrazil(), u"pt-rBR"},
        {Language::englishUK(), u"en-rGB"},
        {Language::spanishLatinAmerica(), u"b+es+419"},
        {Language::chineseSimplifiedPRC(), u"b+zh+Hans+CN"},
        {Language::chineseTraditional(), u"b+zh+Hant"},
        {Language::chineseTraditionalTaiwan(), u"b+zh+Hant+TW"},
        {Language::english(), u"en"},
        {Language::filipino(), u"fil"},
    };
    for (const auto &[language, form] : cases)
        EXPECT_EQ(language.androidCode(), QString::fromUtf16(form)) << language.code().toStdString();

    // Whatever a writer names a folder, the reader turns back into the same language.
    for (const Language language : Language::allCases()) {
        // Guards against two languages sharing an Android form: the reader could return just one
        // of them, and the other would fail here.
        EXPECT_EQ(show(Language::fromCode(language.androidCode())), language.code().toStdString())
            << "android form " << language.androidCode().toStdString();
    }
}

TEST(Language, OrderingIsByCodeText)
{
    // Comparison is by character code, so capitals come before small letters: "Base" precedes "en"
    // for that reason.
    QList<Language> languages = {Language::english(), Language::base(), Language::chineseHongKong(),
                                 Language::chinesePRC()};
    std::sort(languages.begin(), languages.end());
    EXPECT_EQ(languages, (QList<Language>{Language::base(), Language::english(),
                                          Language::chinesePRC(), Language::chineseHongKong()}));

    QList<Language> chinese = {Language::chineseTaiwan(), Language::chineseTraditionalTaiwan(),
                               Language::chineseSimplified(), Language::chineseHongKong(),
                               Language::chineseTraditional(), Language::chinesePRC(),
                               Language::chineseSimplifiedPRC(), Language::chineseTraditionalHongKong()};
    std::sort(chinese.begin(), chinese.end());
    QStringList codes;
    for (const Language language : chinese)
        codes.append(language.code());
    // "zh-HK" comes before "zh-Hans" because "K" sorts before "a", and "zh-TW" comes last because
    // "T" follows "H".
    EXPECT_EQ(codes.join(u' '), QStringLiteral("zh-CN zh-HK zh-Hans zh-Hans-CN zh-Hant zh-Hant-HK zh-Hant-TW zh-TW"));

    // A bare code sorts before longer codes that start with it, and digits sort before letters,
    // which puts "es-419" ahead of the codes with a lettered region.
    EXPECT_LT(Language::spanish(), Language::spanishLatinAmerica());
    EXPECT_LT(Language::spanishLatinAmerica(), Language::spanishSpain());
    EXPECT_LT(Language::spanishSpain(), Language::spanishMexico());
    EXPECT_LT(Language::spanishMexico(), Language::spanishUS());
    EXPECT_GE(Language::zulu(), Language::zulu());

    // The whole table against a plain text sort of the codes.
    QList<Language> all = Language::allCases();
    // Codes are unique, so there is just one correct order and the two sorted lists can be
    // compared position by position.
    std::sort(all.begin(), all.end());
    QStringList sortedCodes;
    for (const Language language : Language::allCases())
        sortedCodes.append(language.code());
    std::sort(sortedCodes.begin(), sortedCodes.end());
    for (qsizetype i = 0; i < all.size(); ++i)
        EXPECT_EQ(all[i].code(), sortedCodes[i]);
}

TEST(Language, HashingIsByCode)
{
    const QSet<Language> all(Language::allCases().cbegin(), Language::allCases().cend());
    EXPECT_EQ(all.size(), 164);
    // The hash equals that of the code text under the same seed, so it does not depend on the
    // index and stays the same when the table is reordered.
    EXPECT_EQ(qHash(Language::german(), 7), qHash(QStringLiteral("de"), 7));
    EXPECT_TRUE(all.contains(*Language::fromCode(QStringLiteral("zh-Hant-HK"))));
}

TEST(Language, CommonAndOtherLists)
{
    const QList<Language> &common = Language::commonLanguages();
    const QList<Language> &others = Language::otherLanguages();
    // Must stop the test on a wrong size, because elements are read by position below.
    ASSERT_EQ(common.size(), 19);
    EXPECT_EQ(others.size(), 145);
    EXPECT_EQ(common.first(), Language::english());
    EXPECT_EQ(common[1], Language::chineseSimplified());
    EXPECT_EQ(common.last(), Language::portuguese());
    EXPECT_EQ(others.first(), Language::base());
    EXPECT_EQ(others.last(), Language::zulu());

    // Joined and sorted, the two lists must equal the sorted table: 19 + 145 = 164, with no
    // language missing and none in both lists.
    QList<Language> together = common + others;
    std::sort(together.begin(), together.end());
    QList<Language> all = Language::allCases();
    std::sort(all.begin(), all.end());
    EXPECT_EQ(together, all);
    // Other languages keep table order.
    EXPECT_TRUE(std::is_sorted(others.begin(), others.end(),
                               [](Language a, Language b) { return a.index() < b.index(); }));
}

TEST(Language, DisplayNamesFallBackToEnglishNames)
{
    // The tests run without a translated table for their locale, so every name is the default.
    EXPECT_EQ(Language::base().localizedName(), QStringLiteral("Base"));
    EXPECT_EQ(Language::chineseSimplifiedPRC().localizedName(), QStringLiteral("Chinese (Simplified, China)"));
    EXPECT_EQ(Language::spanishLatinAmerica().localizedName(), QStringLiteral("Spanish (Latin America)"));
    EXPECT_EQ(Language::frenchFrance().localizedName(), QStringLiteral("French (France)"));
    EXPECT_EQ(Language::french().localizedName(), QStringLiteral("French"));
    // Applies to the entire table, so no language can appear with a blank name in a list.
    for (const Language language : Language::allCases())
        EXPECT_FALSE(language.localizedName().isEmpty());
}
