// A String Catalog holding one key twice is shown, but no write may drop the copy the rows
// cannot tell apart.

#include "catalog_support.h"
#include "formats/catalog/catalogerror.h"
#include "formats/catalog/catalogwriter.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace varnolt;
using namespace varnolt::test;

// Follows one duplicated key through reading, an edit and a language removal. The rows merge what
// both copies hold, so reading succeeds, while writeCatalog and removeCatalogLanguage must both
// fail and leave the file byte for byte as it was.
TEST(HostileCatalog, RepeatedKeyIsShownButRefusedForWritingNamingTheKey)
{
    // The two copies of "k" hold different languages, fr and it in the first, de in the second, so
    // the loss of either copy would show as a missing translation.
    const QByteArray text = R"({
  "sourceLanguage" : "en",
  "strings" : {
    "k" : {
      "localizations" : {
        "fr" : { "stringUnit" : { "state" : "translated", "value" : "F" } },
        "it" : { "stringUnit" : { "state" : "translated", "value" : "I" } }
      }
    },
    "k" : {
      "localizations" : {
        "de" : { "stringUnit" : { "state" : "translated", "value" : "D" } }
      }
    }
  },
  "version" : "1.0"
}
)";
    // Deletes the directory and the catalog in it when it goes out of scope, so it has to outlive
    // every read of path below.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Localizable.xcstrings"));
    ASSERT_TRUE(writeFileBytes(path, text));
    CatalogSlot slot;
    const QStringList languages{QStringLiteral("en"), QStringLiteral("fr"), QStringLiteral("it"), QStringLiteral("de")};
    // The same slot goes to writeCatalog later, together with these rows.
    const QList<FileValueSetPtr> rows = buildCatalogRows(path, languages, slot);
    const FileValueSetPtr row = rowWithKey(rows, QStringLiteral("k"));
    ASSERT_TRUE(row);
    const Language fr = *Language::fromCode(QStringLiteral("fr"));
    ASSERT_TRUE(valueFor(row->values, fr));
    EXPECT_EQ(valueFor(row->values, fr)->value, QStringLiteral("F"));
    // fr came from the first copy and de comes from the second: one row shows the values of both.
    EXPECT_EQ(valueFor(row->values, *Language::fromCode(QStringLiteral("de")))->value, QStringLiteral("D"));

    // The edit of fr used to write "k" once and drop "it".
    valueFor(row->values, fr)->value = QStringLiteral("F2");
    const auto written = writeCatalog(catalogFile(path, QStringLiteral("fr")), rows, slot);
    ASSERT_FALSE(written.has_value());
    // The pointer is borrowed from the error held in written, which must stay alive while it is
    // used.
    const auto *error = dynamic_cast<const CatalogError *>(written.error().get());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), CatalogError::Case::write);
    EXPECT_TRUE(error->detail().contains(QStringLiteral("\"k\""))) << error->detail().toStdString();
    EXPECT_EQ(fileBytes(path), text);

    // Removing a language would rewrite the entry too.
    const auto loaded = loadCatalog(path);
    // Loading still succeeds: a repeated key blocks changes, not reading.
    ASSERT_TRUE(loaded.has_value());
    EXPECT_FALSE(removeCatalogLanguage(**loaded, QStringLiteral("it")).has_value());
    EXPECT_EQ(fileBytes(path), text);
}

// The name a refused write names is the first one met again, in document order, at any depth and
// whatever the size of the object that repeats it.
TEST(HostileCatalog, RepeatedNameIsTheFirstMetAgain)
{
    // Left open after "m0" to "m19" and a trailing comma, so each case that uses it adds its last
    // members and the closing brace.
    QByteArray wide = "{";
    for (int i = 0; i < 20; ++i)
        wide += "\"m" + QByteArray::number(i) + "\" : 1, ";
    // In the second case "b" is met again at the third member, before "a" at the fourth, so "b" is
    // named. In the third, the outer "a" wins although "z" repeats earlier in the text: an
    // object's own names count before those nested in its values. Twenty names plus a new "n"
    // repeat nothing.
    const std::vector<std::pair<QByteArray, std::optional<QString>>> cases{
        {R"({"a" : 1, "b" : 2})", std::nullopt},
        {R"({"a" : 1, "b" : 2, "b" : 3, "a" : 4})", QStringLiteral("b")},
        {R"({"a" : {"x" : 1, "y" : {"z" : 1, "z" : 2}}, "a" : 2})", QStringLiteral("a")},
        {R"({"a" : {"x" : 1, "y" : {"z" : 1, "z" : 2}}})", QStringLiteral("z")},
        {R"([{"p" : 1}, {"q" : 1, "q" : 2}])", QStringLiteral("q")},
        {wide + R"("m7" : 2, "m3" : 3})", QStringLiteral("m7")},
        {wide + R"("n" : 2})", std::nullopt},
    };
    // Parsing has to succeed even with repeated names, since repeatedMemberName looks for them in
    // the parsed value.
    for (const auto &[text, repeated] : cases) {
        const auto value = catalogjson::parse(text);
        ASSERT_TRUE(value.has_value()) << text.toStdString();
        EXPECT_EQ(repeatedMemberName(*value), repeated) << text.toStdString();
    }
}

// A key that starts with U+FEFF is a key of its own: its row is named with it, and an edit of
// it reaches its entry, not that of the key without it.
TEST(HostileCatalog, AByteOrderMarkStartingAKeyIsPartOfIt)
{
    // The hex escape ends at "k" because that is no hex digit; a key going on with a digit or a
    // letter from a to f would be swallowed by the escape.
    const QByteArray text = "{\n"
                            "  \"sourceLanguage\" : \"en\",\n"
                            "  \"strings\" : {\n"
                            "    \"\xEF\xBB\xBFk\" : {\n"
                            "      \"localizations\" : {\n"
                            "        \"fr\" : { \"stringUnit\" : { \"state\" : \"translated\", \"value\" : \"A\" } }\n"
                            "      }\n"
                            "    },\n"
                            "    \"k\" : {\n"
                            "      \"localizations\" : {\n"
                            "        \"fr\" : { \"stringUnit\" : { \"state\" : \"translated\", \"value\" : \"B\" } }\n"
                            "      }\n"
                            "    }\n"
                            "  },\n"
                            "  \"version\" : \"1.0\"\n"
                            "}\n";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Localizable.xcstrings"));
    ASSERT_TRUE(writeFileBytes(path, text));
    // Put together from the code unit, because Qt drops a leading U+FEFF when it decodes UTF-8.
    const QString marked = QString(QChar(0xFEFF)) + u'k';
    const QStringList languages{QStringLiteral("en"), QStringLiteral("fr")};
    const Language fr = *Language::fromCode(QStringLiteral("fr"));
    CatalogSlot slot;
    const QList<FileValueSetPtr> rows = buildCatalogRows(path, languages, slot);
    ASSERT_TRUE(rowWithKey(rows, marked));
    ASSERT_TRUE(rowWithKey(rows, QStringLiteral("k")));
    valueFor(rowWithKey(rows, marked)->values, fr)->value = QStringLiteral("A2");
    ASSERT_TRUE(writeCatalog(catalogFile(path, QStringLiteral("fr")), rows, slot).has_value());

    // A fresh slot keeps the second read apart from the state used by the first read and the
    // write.
    CatalogSlot again;
    const QList<FileValueSetPtr> reread = buildCatalogRows(path, languages, again);
    ASSERT_TRUE(rowWithKey(reread, marked));
    ASSERT_TRUE(rowWithKey(reread, QStringLiteral("k")));
    // A becomes A2 under the marked key while B stays under the plain one; if the two keys were
    // taken for one, at least one of these values would be wrong.
    EXPECT_EQ(valueFor(rowWithKey(reread, marked)->values, fr)->value, QStringLiteral("A2"));
    EXPECT_EQ(valueFor(rowWithKey(reread, QStringLiteral("k"))->values, fr)->value, QStringLiteral("B"));
}
