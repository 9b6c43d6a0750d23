/*
 * Checks the steps a newly typed key and value pass through: normalising the key, checking the
 * input on its own, checking it against the chosen group, escaping the value for the group's file
 * type and building the new row. The groups are built in memory by one helper, and the cases are
 * tables of input and expected result. Two kinds of check are kept apart: one needs only the typed
 * text, the other also needs a group and a source language code.
 */
#include "core/language.h"
#include "editor/addkey.h"

#include <gtest/gtest.h>

namespace varnolt {
namespace {

// Builds a group with one file for each language and a row for each key. The rows hold a key and
// no values, which is enough for a duplicate check.
FileGroupPtr group(FileType type, QList<Language> languages, QStringList keys = {})
{
    QList<FilePtr> files;
    for (const Language &language : languages)
        files.append(std::make_shared<File>(QUuid::createUuid().toString(), type, language,
                                            QStringLiteral("/p/") + language.code(), QStringLiteral("/p")));
    auto g = std::make_shared<FileGroup>(QStringLiteral("Localizable.strings"), QStringLiteral("App"), files);
    for (const QString &key : keys)
        g->valueSets.append(std::make_shared<FileValueSet>(key));
    return g;
}

TEST(AddKeyTest, KeyNormalisation)
{
    struct Case {
        const char *typed;
        bool autoJoin;
        const char *key;
    };
    // Each white space character becomes its own underscore, so two spaces give "a__b", while a
    // line break stays even when joining. Lower-casing happens with or without joining and covers
    // letters outside ASCII.
    const Case cases[] = {
        {"Done Button", true, "done_button"},
        {"Done Button", false, "done button"},
        {"a  b", true, "a__b"},
        {"Tab\there", true, "tab_here"},
        {"Line\nbreak", true, "line\nbreak"},
        {"ÄRGER", false, "ärger"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(normalizeKey(QString::fromUtf8(c.typed), c.autoJoin), QString::fromUtf8(c.key)) << c.typed;
}

TEST(AddKeyTest, ChecksInOrder)
{
    const FileGroupPtr strings = group(FileType::strings, {Language::fromCode(QStringLiteral("en")).value(),
                                                           Language::fromCode(QStringLiteral("de")).value()},
                                       {QStringLiteral("shop_title")});
    using E = LocalizeKeyValueAddError;
    struct Case {
        LocalizeKeyValue keyValue;
        std::optional<E> form;
        std::optional<E> target;
    };
    // The key is judged before the value: "a b" with an empty value reports the white space. The
    // fourth field is put before the key with an underscore, so "shop" and "title" collide with
    // the existing "shop_title". "Shop_title" passes because the comparison heeds case.
    const Case cases[] = {
        {{QString(), QStringLiteral("v"), {}, {}}, E::keyIsEmpty, std::nullopt},
        {{QStringLiteral("a b"), QString(), {}, {}}, E::keyContainsWhiteSpace, std::nullopt},
        {{QStringLiteral("k"), QString(), {}, {}}, E::valueIsEmpty, std::nullopt},
        {{QStringLiteral("title"), QStringLiteral("v"), {}, QStringLiteral("shop")}, std::nullopt, E::keyExist},
        {{QStringLiteral("Shop_title"), QStringLiteral("v"), {}, {}}, std::nullopt, std::nullopt},
        {{QStringLiteral("new_key"), QStringLiteral("v"), {}, {}}, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(checkKeyValue(c.keyValue), c.form) << c.keyValue.key.toStdString();
        // The group is consulted only for input that passed the first check.
        if (!c.form) {
            EXPECT_EQ(validateKeyValue(c.keyValue, strings.get(), QStringLiteral("en")), c.target)
                << c.keyValue.key.toStdString();
        }
    }
    const LocalizeKeyValue fine{QStringLiteral("k"), QStringLiteral("v"), {}, {}};
    EXPECT_EQ(validateKeyValue(fine, nullptr, QStringLiteral("en")), E::valueSetsIsNil);
    // A language without a file in the group and a code that names none of its languages end in
    // the same error.
    EXPECT_EQ(validateKeyValue(fine, strings.get(), QStringLiteral("fr")), E::sourceLanguageMissing);
    EXPECT_EQ(validateKeyValue(fine, strings.get(), QStringLiteral("no-such-code")), E::sourceLanguageMissing);
    EXPECT_EQ(message(E::keyExist), QStringLiteral("Key already exists"));
    EXPECT_EQ(message(E::valueSetsIsNil), QStringLiteral("Please select a project folder"));
}

TEST(AddKeyTest, EscapingByGroupKind)
{
    struct Case {
        FileType type;
        const char *typed;
        const char *stored;
    };
    // In strings and xml, a quote gets a backslash unless it already has one. After two
    // backslashes, which pair up with each other, the quote still counts as bare and gets a third.
    // Other backslashes are not doubled, and json and xcstrings text stays as typed.
    const Case cases[] = {
        {FileType::strings, R"(Say "hi")", R"(Say \"hi\")"},
        {FileType::strings, R"(it's)", R"(it\'s)"},
        {FileType::strings, R"(kept \" and \\")", R"(kept \" and \\\")"},
        {FileType::strings, R"(C:\path\n)", R"(C:\path\n)"},
        {FileType::xml, R"(Don't "go")", R"(Don\'t \"go\")"},
        {FileType::json, R"(Say "hi")", R"(Say "hi")"},
        {FileType::xcstrings, R"(it's "x")", R"(it's "x")"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(escapeValue(QString::fromUtf8(c.typed), c.type), QString::fromUtf8(c.stored)) << c.typed;
}

TEST(AddKeyTest, NewRowHoldsTheSourceValueOnly)
{
    const Language en = Language::fromCode(QStringLiteral("en")).value();
    const FileGroupPtr strings = group(FileType::strings, {en, Language::fromCode(QStringLiteral("de")).value()});
    const FileValueSetPtr row = makeKeyValueRow(
        {QStringLiteral("title"), QStringLiteral(R"(A "b")"), QStringLiteral("note"), QStringLiteral("home")}, *strings,
        QStringLiteral("en"));
    EXPECT_EQ(row->key, QStringLiteral("home_title"));
    EXPECT_EQ(row->comment, QStringLiteral("note"));
    // The group also has a German file, yet the row gets no German entry. The assertion stops the
    // test before first() could be called on an empty list.
    ASSERT_EQ(row->values.size(), 1);
    EXPECT_EQ(row->values.first()->language, en);
    EXPECT_EQ(row->values.first()->value, QStringLiteral(R"(A \"b\")"));
}

} // namespace
} // namespace varnolt
