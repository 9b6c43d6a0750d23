#include "catalog_support.h"

#include "formats/catalog/catalogerror.h"
#include "formats/catalog/catalogjson.h"
#include "formats/catalog/catalogwriter.h"
#include "formats/catalog/stringcatalog.h"
#include "formats/catalog/xcodefileextra.h"
#include "formats/xcode/xcodeextraskeys.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <filesystem>
#include <functional>
#include <tuple>

using namespace varnolt;
using namespace varnolt::test;

namespace {

const QString fixture = QStringLiteral(VARNOLT_FIXTURES "/catalog/Localizable.xcstrings");
const QStringList groupLanguages{QStringLiteral("en"), QStringLiteral("de")};

Language lang(const char *code)
{
    return *Language::fromCode(QString::fromUtf8(code));
}

// A copy of the fixture (optionally changed) in a temporary folder, with its group's rows.
class CatalogWrite : public ::testing::Test {
public:
    void SetUp() override { load(fileBytes(fixture)); }

    void load(const QByteArray &text)
    {
        original = text;
        path = dir.filePath(QStringLiteral("Localizable.xcstrings"));
        ASSERT_TRUE(writeFileBytes(path, original));
        cache = {};
        rows = buildCatalogRows(path, groupLanguages, cache);
    }

    std::expected<void, Error> save(const char *editedLanguage = "de")
    {
        return writeCatalog(catalogFile(path, QString::fromUtf8(editedLanguage)), rows, cache);
    }

    FileValueSetPtr row(const char *key) { return rowWithKey(rows, QString::fromUtf8(key)); }

    void removeRow(const char *key) { rows.removeOne(row(key)); }

    // The original text with each snippet replaced once (each must occur exactly once).
    QByteArray originalWith(const QList<std::pair<QByteArray, QByteArray>> &replacements) const
    {
        QByteArray text = original;
        for (const auto &[from, to] : replacements) {
            EXPECT_EQ(text.count(from), 1) << from.toStdString();
            text.replace(from, to);
        }
        return text;
    }

    StringCatalog decodedFile() const
    {
        auto catalog = StringCatalog::fromFile(path);
        EXPECT_TRUE(catalog.has_value());
        return catalog.value_or(StringCatalog{});
    }

    QTemporaryDir dir;
    QString path;
    QByteArray original;
    CatalogSlot cache;
    QList<FileValueSetPtr> rows;
};

const StringEntry *entryOf(const StringCatalog &catalog, const char *key)
{
    for (const auto &[name, entry] : catalog.strings) {
        if (name == QString::fromUtf8(key))
            return &entry;
    }
    return nullptr;
}

} // namespace

TEST_F(CatalogWrite, WithoutEditKeepsEveryByte)
{
    ASSERT_TRUE(save().has_value());
    EXPECT_EQ(fileBytes(path), original);
}

// One edit, and exactly the lines it touches.
TEST_F(CatalogWrite, ChangesOnlyTheEditedLines)
{
    const struct {
        const char *name;
        std::function<void(CatalogWrite &)> edit;
        QList<std::pair<QByteArray, QByteArray>> expected;
    } cases[] = {
        {"plural form",
         [](CatalogWrite &t) { t.row("files.one")->setValue(QStringLiteral("Eine Datei"), lang("de")); },
         {{"\"value\" : \"%lld Datei\"", "\"value\" : \"Eine Datei\""}}},
        {"reviewed form becomes translated",
         [](CatalogWrite &t) { t.row("files.other")->setValue(QStringLiteral("%lld Dateien!"), lang("de")); },
         {{"\"state\" : \"needs_review\",\n                  \"value\" : \"%lld Dateien\"",
           "\"state\" : \"translated\",\n                  \"value\" : \"%lld Dateien!\""}}},
        {"cleared value needs review; stale state, ja and shouldTranslate stay",
         [](CatalogWrite &t) { t.row("title")->setValue(QString(), lang("en")); },
         {{"\"state\" : \"translated\",\n            \"value\" : \"Title\"",
           "\"state\" : \"needs_review\",\n            \"value\" : \"\""}}},
        {"device and plural form",
         [](CatalogWrite &t) { t.row("welcome.iphone.other")->setValue(QStringLiteral("%lld friends on iPhone"), lang("en")); },
         {{"\"value\" : \"%lld iPhone friends\"", "\"value\" : \"%lld friends on iPhone\""}}},
        {"substitutions kept",
         [](CatalogWrite &t) { t.row("sub %lld")->setValue(QStringLiteral("%#@count@!"), lang("en")); },
         {{"\"value\" : \"%#@count@\"", "\"value\" : \"%#@count@!\""}}},
        {"comment",
         [](CatalogWrite &t) { t.row("title")->comment = QStringLiteral("Main \"window\" title"); },
         {{"\"comment\" : \"Window title\"", "\"comment\" : \"Main \\\"window\\\" title\""}}},
        {"source text typed where the file had none",
         [](CatalogWrite &t) { t.row("empty source")->setValue(QStringLiteral("Now filled"), lang("en")); },
         {{"\"state\" : \"translated\",\n            \"value\" : \"\"\n          }\n        }\n      }\n    },\n    \"files\"",
           "\"state\" : \"translated\",\n            \"value\" : \"Now filled\"\n          }\n        }\n      }\n    },\n    \"files\""}}},
        {"new language of a device row goes to the same form",
         [](CatalogWrite &t) {
             // The editor hands a new value the row's extras (the path of the form).
             FileValueSet &row = *t.row("welcome.mac");
             row.values.append(std::make_shared<FileLineValue>(lang("de"), QStringLiteral("Willkommen, Mac"),
                                                               std::nullopt, std::nullopt, row.extras));
         },
         {{"    \"welcome\" : {\n      \"localizations\" : {\n",
           "    \"welcome\" : {\n      \"localizations\" : {\n"
           "        \"de\" : {\n"
           "          \"variations\" : {\n"
           "            \"device\" : {\n"
           "              \"mac\" : {\n"
           "                \"stringUnit\" : {\n"
           "                  \"state\" : \"translated\",\n"
           "                  \"value\" : \"Willkommen, Mac\"\n"
           "                }\n"
           "              }\n"
           "            }\n"
           "          }\n"
           "        },\n"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        load(fileBytes(fixture));
        c.edit(*this);
        ASSERT_TRUE(save().has_value());
        EXPECT_EQ(fileBytes(path).toStdString(), originalWith(c.expected).toStdString());
    }
}

TEST_F(CatalogWrite, NewRowIsInsertedInOrder)
{
    auto added = std::make_shared<FileValueSet>(QStringLiteral("new key"));
    added->comment = QStringLiteral("Added");
    added->setValue(QStringLiteral("New"), lang("en"));
    added->setValue(QStringLiteral("Neu"), lang("de"));
    rows.prepend(added);
    ASSERT_TRUE(save().has_value());
    EXPECT_EQ(fileBytes(path).toStdString(),
              originalWith({{"    \"only ja\" : {\n",
                             "    \"new key\" : {\n"
                             "      \"comment\" : \"Added\",\n"
                             "      \"extractionState\" : \"manual\",\n"
                             "      \"localizations\" : {\n"
                             "        \"de\" : {\n"
                             "          \"stringUnit\" : {\n"
                             "            \"state\" : \"translated\",\n"
                             "            \"value\" : \"Neu\"\n"
                             "          }\n"
                             "        },\n"
                             "        \"en\" : {\n"
                             "          \"stringUnit\" : {\n"
                             "            \"state\" : \"translated\",\n"
                             "            \"value\" : \"New\"\n"
                             "          }\n"
                             "        }\n"
                             "      }\n"
                             "    },\n"
                             "    \"only ja\" : {\n"}})
                  .toStdString());
}

TEST_F(CatalogWrite, RemovedRowsRemoveTheirEntryOrForm)
{
    // The middle entry, the last entry (its three rows), and one plural form.
    removeRow("title");
    removeRow("welcome.iphone.one");
    removeRow("welcome.iphone.other");
    removeRow("welcome.mac");
    removeRow("files.one");
    ASSERT_TRUE(save().has_value());
    const QByteArray text = fileBytes(path);
    EXPECT_FALSE(text.contains("\"title\""));
    EXPECT_FALSE(text.contains("\"welcome\""));
    EXPECT_TRUE(text.contains("    \"untranslated\" : {\n\n    }\n  },\n  \"version\""));
    const StringCatalog catalog = decodedFile();
    const StringEntry *files = entryOf(catalog, "files");
    ASSERT_NE(files, nullptr);
    for (const char *code : {"en", "de"}) {
        const auto *plural = &*files->localizations->value(StringLanguage(QString::fromUtf8(code)))
                                   ->variations->plural;
        EXPECT_EQ(plural->value(StringVariations::PluralKey(u"one")), nullptr) << code;
        EXPECT_NE(plural->value(StringVariations::PluralKey(u"other")), nullptr) << code;
    }
    // Entries without rows of their own are not touched: the empty key, the Japanese-only one.
    EXPECT_NE(entryOf(catalog, ""), nullptr);
    EXPECT_NE(entryOf(catalog, "only ja"), nullptr);
    EXPECT_TRUE(text.contains(original.mid(original.indexOf("    \"sub %lld\""),
                                            original.indexOf("    \"title\"") - original.indexOf("    \"sub %lld\""))));
}

TEST_F(CatalogWrite, RenamedRowKeepsWhatNoRowCarries)
{
    // The row keeps the key it was read with in its extras, also once a rename was saved: a
    // second rename, or undoing the first, must find the entry where that save put it.
    for (const char *key : {"sum %lld", "sun %lld", "sub %lld"}) {
        SCOPED_TRACE(key);
        for (const FileValueSetPtr &r : std::as_const(rows)) {
            if (r->key.startsWith(u"su"))
                r->key = QString::fromUtf8(key);
        }
        ASSERT_TRUE(save().has_value());
        const StringCatalog catalog = decodedFile();
        for (const char *other : {"sub %lld", "sum %lld", "sun %lld"}) {
            if (QByteArrayView(other) != QByteArrayView(key)) {
                EXPECT_EQ(entryOf(catalog, other), nullptr) << other;
            }
        }
        const StringEntry *renamed = entryOf(catalog, key);
        ASSERT_NE(renamed, nullptr);
        // Renamed back to the key it was read with, it is the entry that was read.
        if (QByteArrayView(key) == QByteArrayView("sub %lld"))
            EXPECT_EQ(fileBytes(path).toStdString(), original.toStdString());
        else
            EXPECT_EQ(renamed->extractionState->rawValue, QStringLiteral("manual"));
        EXPECT_NE(renamed->localizations->value(StringLanguage(u"ja")), nullptr);
        EXPECT_TRUE(renamed->localizations->value(StringLanguage(u"de"))->substitutions.has_value());
        EXPECT_TRUE(renamed->localizations->value(StringLanguage(u"en"))->substitutions.has_value());
    }
}

TEST_F(CatalogWrite, KeepsVersionFinalLineBreakAndSlashStyle)
{
    QByteArray changed = fileBytes(fixture);
    changed.replace("\"version\" : \"1.0\"", "\"version\" : \"1.1\"");
    changed.replace("\"value\" : \"Titel\"", "\"value\" : \"Titel\\/Kopf\"");
    changed.chop(1); // no line break after the last brace
    load(changed);
    EXPECT_EQ(row("title")->values.size(), 2);
    auto added = std::make_shared<FileValueSet>(QStringLiteral("a/b"));
    added->setValue(QStringLiteral("x/y"), lang("en"));
    rows.append(added);
    ASSERT_TRUE(save().has_value());
    const QByteArray text = fileBytes(path);
    EXPECT_TRUE(text.endsWith("\"version\" : \"1.1\"\n}"));
    EXPECT_TRUE(text.contains("\"a\\/b\" : {"));
    EXPECT_TRUE(text.contains("\"value\" : \"x\\/y\""));
    EXPECT_TRUE(text.contains("\"value\" : \"Titel\\/Kopf\""));
    // Without an escaped slash in the file, new text writes "/" as it is.
    load(fileBytes(fixture));
    rows.append(added);
    ASSERT_TRUE(save().has_value());
    EXPECT_TRUE(fileBytes(path).contains("\"a/b\" : {"));
    EXPECT_TRUE(fileBytes(path).endsWith("}\n"));
    // A backslash before a slash is an escaped backslash, not an escaped slash.
    QByteArray backslash = fileBytes(fixture);
    backslash.replace("\"value\" : \"Titel\"", "\"value\" : \"C:\\\\/Titel\"");
    load(backslash);
    EXPECT_EQ(valueFor(row("title")->values, lang("de"))->value, QStringLiteral("C:\\/Titel"));
    rows.append(added);
    ASSERT_TRUE(save().has_value());
    EXPECT_TRUE(fileBytes(path).contains("\"a/b\" : {"));
    EXPECT_TRUE(fileBytes(path).contains("\"value\" : \"C:\\\\/Titel\""));
}

// A file with CRLF line breaks keeps them in what is written anew, and otherwise gets the same
// text as the same file with LF line breaks.
TEST_F(CatalogWrite, KeepsCrlfLineBreaks)
{
    const auto edit = [](CatalogWrite &t) {
        t.row("title")->setValue(QStringLiteral("Kopf"), lang("de"));
        t.removeRow("files.one");
        t.removeRow("untranslated");
        auto added = std::make_shared<FileValueSet>(QStringLiteral("new key"));
        added->setValue(QStringLiteral("Neu"), lang("de"));
        t.rows.append(added);
    };
    edit(*this);
    ASSERT_TRUE(save().has_value());
    QByteArray expected = fileBytes(path);
    expected.replace("\n", "\r\n");

    QByteArray crlf = fileBytes(fixture);
    crlf.replace("\n", "\r\n");
    load(crlf);
    ASSERT_TRUE(save().has_value());
    EXPECT_EQ(fileBytes(path), crlf);
    edit(*this);
    ASSERT_TRUE(save().has_value());
    EXPECT_EQ(fileBytes(path).toStdString(), expected.toStdString());
}

// Undo after a save: the text read at first is written back.
TEST_F(CatalogWrite, RevertedEditIsWrittenToo)
{
    row("title")->setValue(QStringLiteral("Kopf"), lang("de"));
    removeRow("files.one");
    ASSERT_TRUE(save().has_value());
    ASSERT_NE(fileBytes(path), original);
    row("title")->setValue(QStringLiteral("Titel"), lang("de"));
    ASSERT_TRUE(save().has_value());
    const QByteArray text = fileBytes(path);
    EXPECT_TRUE(text.contains("\"value\" : \"Titel\""));
    EXPECT_FALSE(text.contains("\"value\" : \"%lld Datei\""));
}

namespace {
void expectDocumentIsTheFile(const CatalogSlot &slot, const QString &path, const QStringList &languages,
                             bool rowsShowTheFile);
} // namespace

// An undo saved after its edit gives the entry back its bytes as read, state and layout and all
// (none where it had none), while another entry's edit stays.
TEST_F(CatalogWrite, UndoGivesEntriesTheirBytesAsRead)
{
    const auto otherEdit = [](CatalogWrite &t) { t.row("sub %lld")->setValue(QStringLiteral("%#@count@!"), lang("en")); };
    FileValueSetPtr taken;
    qsizetype takenAt = -1;
    const struct {
        const char *name;
        std::function<void(CatalogWrite &)> edit;
        std::function<void(CatalogWrite &)> undo;
    } cases[] = {
        {"value typed into an empty cell",
         [](CatalogWrite &t) { t.row("empty source")->setValue(QStringLiteral("Leer"), lang("de")); },
         [](CatalogWrite &t) { t.row("empty source")->setValue(QString(), lang("de")); }},
        {"form needing review edited and back",
         [](CatalogWrite &t) { t.row("files.other")->setValue(QStringLiteral("%lld Akten"), lang("de")); },
         [](CatalogWrite &t) { t.row("files.other")->setValue(QStringLiteral("%lld Dateien"), lang("de")); }},
        {"value cleared and back",
         [](CatalogWrite &t) { t.row("title")->setValue(QString(), lang("en")); },
         [](CatalogWrite &t) { t.row("title")->setValue(QStringLiteral("Title"), lang("en")); }},
        {"source typed where the entry had none, and back",
         [](CatalogWrite &t) { t.row("untranslated")->setValue(QStringLiteral("Typed"), lang("en")); },
         [](CatalogWrite &t) { t.row("untranslated")->setValue(QStringLiteral("untranslated"), lang("en")); }},
        {"comment edited and back",
         [](CatalogWrite &t) { t.row("title")->comment = QStringLiteral("Heading"); },
         [](CatalogWrite &t) { t.row("title")->comment = QStringLiteral("Window title"); }},
        {"comment cleared and back",
         [](CatalogWrite &t) { t.row("title")->comment.clear(); },
         [](CatalogWrite &t) { t.row("title")->comment = QStringLiteral("Window title"); }},
        {"key renamed and back",
         [](CatalogWrite &t) { t.row("empty source")->key = QStringLiteral("a source"); },
         [](CatalogWrite &t) { t.row("a source")->key = QStringLiteral("empty source"); }},
        {"row removed and put back",
         [&](CatalogWrite &t) {
             taken = t.row("empty source");
             takenAt = t.rows.indexOf(taken);
             t.rows.removeAt(takenAt);
         },
         [&](CatalogWrite &t) { t.rows.insert(takenAt, taken); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        load(fileBytes(fixture));
        otherEdit(*this);
        ASSERT_TRUE(save().has_value());
        const QByteArray expected = fileBytes(path);
        ASSERT_NE(expected, original);

        load(fileBytes(fixture));
        c.edit(*this);
        otherEdit(*this);
        ASSERT_TRUE(save().has_value());
        ASSERT_NE(fileBytes(path), expected);
        c.undo(*this);
        ASSERT_TRUE(save().has_value());
        EXPECT_EQ(fileBytes(path).toStdString(), expected.toStdString());
        // A cell typed into and emptied again shows an empty text the file does not hold.
        expectDocumentIsTheFile(cache, path, groupLanguages, std::string_view(c.name) != "value typed into an empty cell");
    }
}

// In a catalog whose entries are not in Xcode's order, rows removed and put back go back where
// they were read, one at a time in either order or together: the file is as read again.
TEST_F(CatalogWrite, RowsPutBackGoWhereTheyWereReadInAFileOutOfOrder)
{
    QByteArray outOfOrder = "{\n  \"sourceLanguage\" : \"en\",\n  \"strings\" : {\n";
    const char *keys[] = {"zebra", "apple", "mango", "banana"};
    for (const char *key : keys) {
        outOfOrder += QByteArray("    \"") + key + "\" : {\n      \"localizations\" : {\n        \"de\" : {\n"
            "          \"stringUnit\" : {\n            \"state\" : \"translated\",\n            \"value\" : \"" + key
            + " de\"\n          }\n        }\n      }\n    }" + (key == keys[3] ? "\n" : ",\n");
    }
    outOfOrder += "  },\n  \"version\" : \"1.0\"\n}";
    const struct {
        const char *name;
        QList<QStringList> steps; // keys away at each save; all are back at the last
    } cases[] = {
        {"first", {{u"zebra"_qs}}},
        {"middle", {{u"apple"_qs}}},
        {"last", {{u"banana"_qs}}},
        {"two adjacent, the later first", {{u"apple"_qs, u"mango"_qs}, {u"apple"_qs}}},
        {"two adjacent, the earlier first", {{u"apple"_qs, u"mango"_qs}, {u"mango"_qs}}},
        {"two adjacent together", {{u"zebra"_qs, u"apple"_qs}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        load(outOfOrder);
        const QList<FileValueSetPtr> all = rows;
        ASSERT_EQ(all.size(), 4);
        for (const QStringList &away : c.steps) {
            rows.clear();
            for (const FileValueSetPtr &r : all) {
                if (!away.contains(r->key))
                    rows.append(r);
            }
            ASSERT_TRUE(save().has_value());
            for (const QString &key : away)
                EXPECT_FALSE(fileBytes(path).contains("\"" + key.toUtf8() + "\" : {")) << key.toStdString();
        }
        rows = all;
        ASSERT_TRUE(save().has_value());
        EXPECT_EQ(fileBytes(path).toStdString(), outOfOrder.toStdString());
    }
}

// An entry is removed; a row of its key is added with a value in another language and removed;
// all three taken back: the added value goes again and the entry is as read, also where the
// language the row was added in was read as an empty localization, or where no row shows the
// entry's members and the last save compares the source language alone.
TEST_F(CatalogWrite, AnEntryGivenBackLosesTheValueItsRemovedRowAdded)
{
    const struct {
        const char *name;
        QByteArray localizations;
        qsizetype rows;
    } cases[] = {
        {"members no row shows",
         "        \"de\" : {\n          \"unknownUnit\" : {\n            \"value\" : \"Hallo\"\n          }\n        }\n", 1},
        {"an empty localization in the row's language",
         "        \"de\" : {\n        },\n        \"en\" : {\n          \"stringUnit\" : {\n"
         "            \"state\" : \"translated\",\n            \"value\" : \"Hi\"\n          }\n        }\n", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray text = "{\n  \"sourceLanguage\" : \"en\",\n  \"strings\" : {\n    \"hidden\" : {\n"
                                "      \"localizations\" : {\n" + c.localizations + "      }\n    }\n  },\n"
                                "  \"version\" : \"1.0\"\n}\n";
        load(text);
        ASSERT_EQ(rows.size(), c.rows); // the source language's value or stand-in
        const QList<FileValueSetPtr> asRead = rows;
        auto added = std::make_shared<FileValueSet>(QStringLiteral("hidden"));
        added->setValue(QStringLiteral("Neu"), lang("de"));
        const QList<QList<FileValueSetPtr>> states{{}, {added}, {}, {added}, {}, asRead};
        for (const QList<FileValueSetPtr> &state : states) {
            rows = state;
            ASSERT_TRUE(save("en").has_value());
        }
        EXPECT_EQ(fileBytes(path).toStdString(), text.toStdString());
    }
}

// A form row removed while another program gives its entry's German forms one plain value: the
// save that removes it finds that change with no row showing the form. The row put back is then a
// conflict over the change, never a refused write: the file keeps the plain value until the user
// answers; kept, the form is written over it, taken, the plain value stays.
TEST_F(CatalogWrite, AFormPutBackWhereAnotherProgramTookItWhileItsRowWasAwayIsAConflict)
{
    const QByteArray germanForms = "        \"de\" : {\n          \"variations\" : {\n            \"plural\" : {\n"
                                   "              \"one\" : {\n                \"stringUnit\" : {\n"
                                   "                  \"state\" : \"translated\",\n                  \"value\" : \"%lld Datei\"\n";
    const QByteArray germanPlain = "        \"de\" : {\n          \"stringUnit\" : {\n            \"state\" : \"translated\",\n"
                                   "            \"value\" : \"Dateien\"\n          }\n        },\n        \"fr\" : {\n"
                                   "          \"variations\" : {\n            \"plural\" : {\n              \"one\" : {\n"
                                   "                \"stringUnit\" : {\n                  \"state\" : \"translated\",\n"
                                   "                  \"value\" : \"%lld Datei\"\n";
    for (const bool keepMine : {false, true}) {
        SCOPED_TRACE(keepMine ? "keep mine" : "take the file's");
        load(fileBytes(fixture));
        const FileValueSetPtr one = row("files.one");
        ASSERT_TRUE(one);
        removeRow("files.one");
        // German turned plain (its forms moved to a language no row shows, to keep the text valid).
        const QByteArray theirs = originalWith({{germanForms, germanPlain}});
        ASSERT_TRUE(writeFileBytes(path, theirs));
        ASSERT_TRUE(save().has_value());
        // The rows take the file's values, as the editor does: German "other" is gone.
        row("files.other")->setValue(QString(), lang("de"));
        rows.append(one);
        const auto put = save();
        ASSERT_TRUE(put.has_value()) << put.error()->message().toStdString();
        const auto german = [&]() -> std::optional<StringLocalization> {
            const StringCatalog catalog = decodedFile();
            const StringEntry *files = entryOf(catalog, "files");
            const StringLocalization *de =
                files && files->localizations ? files->localizations->value(StringLanguage(QStringLiteral("de"))) : nullptr;
            return de ? std::optional(*de) : std::nullopt;
        };
        ASSERT_TRUE(german() && german()->stringUnit) << fileBytes(path).toStdString();
        EXPECT_EQ(german()->stringUnit->value, QStringLiteral("Dateien"));
        if (!keepMine)
            one->setValue(QString(), lang("de"));
        const auto answered = save();
        ASSERT_TRUE(answered.has_value()) << answered.error()->message().toStdString();
        const QByteArray text = fileBytes(path);
        ASSERT_TRUE(german()) << text.toStdString();
        EXPECT_EQ(bool(german()->stringUnit), !keepMine) << text.toStdString();
        EXPECT_EQ(bool(german()->variations), keepMine) << text.toStdString();
    }
}

// The emptied-value rule still holds for a value the user empties, and an empty text typed
// where a unit was read empty keeps that unit as read.
TEST_F(CatalogWrite, EmptiedValuesNeedReviewOnlyWhereTheyHeldText)
{
    row("files.one")->setValue(QString(), lang("de"));
    row("empty source")->setValue(QStringLiteral("Leer"), lang("de"));
    ASSERT_TRUE(save().has_value());
    row("empty source")->setValue(QString(), lang("de"));
    row("empty source")->setValue(QStringLiteral("Quelle"), lang("en"));
    ASSERT_TRUE(save().has_value());
    const StringCatalog catalog = decodedFile();
    const auto *one = entryOf(catalog, "files")->localizations->value(StringLanguage(u"de"))->variations->plural->value(
        StringVariations::PluralKey(u"one"));
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->stringUnit->state.rawValue, QStringLiteral("needs_review"));
    EXPECT_EQ(one->stringUnit->value, QString());
    // The entry is edited in English, and German is back to none.
    const StringEntry *source = entryOf(catalog, "empty source");
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->localizations->value(StringLanguage(u"de")), nullptr);
    EXPECT_EQ(source->localizations->value(StringLanguage(u"en"))->stringUnit->value, QStringLiteral("Quelle"));
}

// Removing the group's last row is written: the file then holds no such entry. Without a
// document that says what the rows were read as, no rows are never taken for a removal.
TEST(CatalogWriteLastRow, RemovingTheOnlyRowRemovesItsEntry)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("One.xcstrings"));
    const QByteArray text = "{\n"
                            "  \"sourceLanguage\" : \"en\",\n"
                            "  \"strings\" : {\n"
                            "    \"only\" : {\n"
                            "      \"localizations\" : {\n"
                            "        \"de\" : {\n"
                            "          \"stringUnit\" : {\n"
                            "            \"state\" : \"translated\",\n"
                            "            \"value\" : \"Einzig\"\n"
                            "          }\n"
                            "        }\n"
                            "      }\n"
                            "    }\n"
                            "  },\n"
                            "  \"version\" : \"1.0\"\n"
                            "}\n";
    ASSERT_TRUE(writeFileBytes(path, text));
    CatalogSlot never;
    EXPECT_FALSE(writeCatalog(catalogFile(path, QStringLiteral("de")), {}, never).has_value());
    EXPECT_EQ(fileBytes(path), text);

    CatalogSlot cache;
    QList<FileValueSetPtr> rows = buildCatalogRows(path, groupLanguages, cache);
    ASSERT_EQ(rows.size(), 1);
    rows.clear();
    // Written as the file of a language the entry has no value in.
    ASSERT_TRUE(writeCatalog(catalogFile(path, QStringLiteral("fr")), rows, cache).has_value());
    EXPECT_EQ(fileBytes(path).toStdString(), "{\n"
                                             "  \"sourceLanguage\" : \"en\",\n"
                                             "  \"strings\" : {\n"
                                             "\n"
                                             "  },\n"
                                             "  \"version\" : \"1.0\"\n"
                                             "}\n");
    // Nothing left to remove: written again, nothing changes; the entries others add stay.
    ASSERT_TRUE(writeCatalog(catalogFile(path, QStringLiteral("en")), rows, cache).has_value());
    QByteArray added = fileBytes(path);
    added.replace("  \"strings\" : {\n\n  },", "  \"strings\" : {\n    \"new\" : {\n\n    }\n  },");
    ASSERT_TRUE(writeFileBytes(path, added));
    ASSERT_TRUE(writeCatalog(catalogFile(path, QStringLiteral("de")), rows, cache).has_value());
    EXPECT_EQ(fileBytes(path), added);
}

// Xcode may add or change entries while the group is open: a save keeps what it did not edit.
TEST_F(CatalogWrite, KeepsChangesMadeByOthersSinceTheRead)
{
    QByteArray changedOnDisk = original;
    changedOnDisk.replace("\"value\" : \"Titel\"", "\"value\" : \"Überschrift\"");
    changedOnDisk.replace("    \"files\" : {\n",
                          "    \"extracted\" : {\n\n    },\n    \"files\" : {\n");
    changedOnDisk.replace("    \"welcome\" : {", "    \"welcome2\" : {");
    ASSERT_TRUE(writeFileBytes(path, changedOnDisk));
    row("files.one")->setValue(QStringLiteral("Eine Datei"), lang("de"));
    ASSERT_TRUE(save().has_value());
    QByteArray expected = changedOnDisk;
    expected.replace("\"value\" : \"%lld Datei\"", "\"value\" : \"Eine Datei\"");
    EXPECT_EQ(fileBytes(path).toStdString(), expected.toStdString());
    // The rows take the file's values, as the editor does: the entry renamed there is gone.
    for (const FileValueSetPtr &r : std::as_const(rows)) {
        if (r->key.startsWith(u"welcome."))
            r->setValue(QString(), lang("en"));
    }

    // What the user did edit wins over the file.
    row("title")->setValue(QStringLiteral("Kopfzeile"), lang("de"));
    ASSERT_TRUE(save().has_value());
    expected.replace("\"value\" : \"Überschrift\"", "\"value\" : \"Kopfzeile\"");
    EXPECT_EQ(fileBytes(path).toStdString(), expected.toStdString());
}

// The same when other catalogs were opened in between and the parsed text is long gone.
TEST(CatalogWriteAfterOtherGroups, KeepsChangesMadeByOthers)
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("A.xcstrings"));
    const QString second = dir.filePath(QStringLiteral("B.xcstrings"));
    const QByteArray original = fileBytes(fixture);
    ASSERT_TRUE(writeFileBytes(first, original) && writeFileBytes(second, original));
    CatalogSlot cache;
    CatalogSlot other; // each open catalog holds its own document
    auto rows = buildCatalogRows(first, groupLanguages, cache);
    buildCatalogRows(second, groupLanguages, other);

    QByteArray changedOnDisk = original;
    changedOnDisk.replace("    \"files\" : {\n", "    \"extracted\" : {\n\n    },\n    \"files\" : {\n");
    ASSERT_TRUE(writeFileBytes(first, changedOnDisk));
    rowWithKey(rows, QStringLiteral("title"))->setValue(QStringLiteral("Kopf"), lang("de"));
    ASSERT_TRUE(writeCatalog(catalogFile(first, QStringLiteral("de")), rows, cache));
    QByteArray expected = changedOnDisk;
    expected.replace("\"value\" : \"Titel\"", "\"value\" : \"Kopf\"");
    EXPECT_EQ(fileBytes(first).toStdString(), expected.toStdString());
}

TEST_F(CatalogWrite, NeverWritesWhatCannotBeTrusted)
{
    const auto expectWriteRefused = [&](const char *name, CatalogError::Case expectedCase,
                                        const std::function<std::expected<void, Error>()> &write) {
        SCOPED_TRACE(name);
        const QByteArray before = fileBytes(path);
        const auto result = write();
        ASSERT_FALSE(result.has_value());
        const auto *error = errorAs<CatalogError>(result.error());
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->errorCase(), expectedCase);
        EXPECT_EQ(fileBytes(path), before);
    };
    row("title")->setValue(QStringLiteral("Edited"), lang("en"));

    expectWriteRefused("rows not passed", CatalogError::Case::write, [&] {
        CatalogSlot unread;
        return writeCatalog(catalogFile(path, QStringLiteral("en")), {}, unread);
    });
    expectWriteRefused("no row holds a value", CatalogError::Case::write, [&] {
        return writeCatalog(catalogFile(path, QStringLiteral("en")),
                            {std::make_shared<FileValueSet>(QStringLiteral("k"))}, cache);
    });
    expectWriteRefused("outside the project's folders", CatalogError::Case::write, [&] {
        File file = catalogFile(path, QStringLiteral("en"));
        file.extras.insert(XcodeExtrasKey::projectRoots, QStringList{dir.filePath(QStringLiteral("elsewhere"))});
        return writeCatalog(file, rows, cache);
    });
    // The file changed on disk into something that is not a catalog.
    QByteArray broken = original;
    broken.replace("\"version\" : \"1.0\"", "\"version\" : 1");
    ASSERT_TRUE(writeFileBytes(path, broken));
    cache = {};
    expectWriteRefused("file no longer decodes", CatalogError::Case::read, [&] { return save(); });
}

// The languages of one load share one parse, and a write hands its parsed text on: the next
// write finds the file as it left it and parses nothing. A change by others is seen.
TEST(CatalogDocument, ParsesOncePerGroupLoadAndAfterOwnWrite)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Localizable.xcstrings"));
    ASSERT_TRUE(writeFileBytes(path, fileBytes(fixture)));
    CatalogSlot cache;
    readCatalogLines(catalogFile(path, QStringLiteral("en")), cache);
    const auto parsed = cache.state()->loaded;
    auto rows = buildCatalogRows(path, {QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("ja")}, cache);
    const auto loadParsed = cache.state()->loaded;
    ASSERT_NE(loadParsed, nullptr);
    EXPECT_NE(loadParsed, parsed); // a new load parses anew
    for (const char *code : {"de", "ja"}) {
        readCatalogLines(catalogFile(path, QString::fromUtf8(code)), cache);
        EXPECT_EQ(cache.state()->loaded, loadParsed) << code;
    }
    EXPECT_EQ(cache.state()->shownRows().cells().size() > 0, true);

    rowWithKey(rows, QStringLiteral("title"))->setValue(QStringLiteral("Heading"), lang("en"));
    ASSERT_TRUE(writeCatalog(catalogFile(path, QStringLiteral("en")), rows, cache));
    const auto written = cache.state()->loaded;
    EXPECT_EQ(written->bytes, fileBytes(path)); // the written text, already parsed
    rowWithKey(rows, QStringLiteral("title"))->setValue(QStringLiteral("Heading"), lang("de"));
    ASSERT_TRUE(writeCatalog(catalogFile(path, QStringLiteral("de")), rows, cache));
    EXPECT_NE(cache.state()->loaded, nullptr);

    // A change by someone else is seen by the next load.
    QByteArray text = fileBytes(path);
    text.replace("\"value\" : \"Heading\"", "\"value\" : \"Header!\"");
    ASSERT_TRUE(writeFileBytes(path, text));
    rows = buildCatalogRows(path, {QStringLiteral("en")}, cache);
    EXPECT_EQ(valueFor(rowWithKey(rows, QStringLiteral("title"))->values, lang("en"))->value,
              QStringLiteral("Header!"));
}

TEST(CatalogLanguageRemoval, RemovesOneLanguageAndKeepsTheRest)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Localizable.xcstrings"));
    const QByteArray original = fileBytes(fixture);
    ASSERT_TRUE(writeFileBytes(path, original));
    CatalogSlot cache;
    EXPECT_EQ(StringCatalogReader::languageCodes(path).value(),
              (QStringList{QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("ja")}));
    ASSERT_TRUE(StringCatalogWriter::removeLanguage(path, QStringLiteral("ja"), {dir.path()}).has_value());
    const QByteArray text = fileBytes(path);
    EXPECT_FALSE(text.contains("\"ja\""));
    // An entry whose only language it was keeps an empty map; the others keep their bytes.
    EXPECT_TRUE(text.contains("    \"only ja\" : {\n      \"localizations\" : {\n\n      }\n    },"));
    const qsizetype filesStart = original.indexOf("    \"files\"");
    EXPECT_TRUE(text.contains(original.mid(filesStart, original.indexOf("    \"only ja\"") - filesStart)));
    EXPECT_EQ(StringCatalogReader::languageCodes(path).value(),
              (QStringList{QStringLiteral("en"), QStringLiteral("de")}));
}

namespace {

// What the document of a write keeps is what a new read of the written file would make: the
// same catalog and byte ranges, and, when the rows hold what the file shows, the same values.
void expectDocumentIsTheFile(const CatalogSlot &slot, const QString &path, const QStringList &languages,
                             bool rowsShowTheFile)
{
    const LoadedCatalog &kept = *slot.state()->loaded;
    const QByteArray bytes = fileBytes(path);
    ASSERT_EQ(kept.bytes, bytes);
    const auto fresh = parseCatalog(bytes);
    ASSERT_TRUE(fresh.has_value());
    const LoadedCatalog &parsed = **fresh;
    EXPECT_EQ(kept.entrySpans, parsed.entrySpans);
    EXPECT_EQ(kept.entryIndex, parsed.entryIndex);
    EXPECT_EQ(kept.stringsNameBegin, parsed.stringsNameBegin);
    EXPECT_EQ(kept.stringsBegin, parsed.stringsBegin);
    EXPECT_EQ(kept.stringsEnd, parsed.stringsEnd);
    EXPECT_EQ(kept.escapesSlash(), parsed.escapesSlash());
    EXPECT_EQ(kept.repeatedMember, parsed.repeatedMember);
    const auto lean = parseCatalog(bytes, false);
    ASSERT_TRUE(lean.has_value());
    EXPECT_TRUE(kept.catalog.encode() == (*lean)->catalog.encode());

    const CatalogRowsView view = slot.state()->shownRows();
    EXPECT_EQ(view.placeCount(), view.cells().size());
    EXPECT_EQ(view.cellValues.size(), view.cells().size());
    for (auto it = view.cells().cbegin(); it != view.cells().cend(); ++it)
        EXPECT_EQ(view.cellKey(*it), it.key());
    if (!rowsShowTheFile)
        return;
    CatalogSlot reread;
    buildCatalogRows(path, languages, reread);
    const CatalogRowsView read = reread.state()->shownRows();
    EXPECT_EQ(view.cells().size(), read.cells().size());
    for (auto it = read.cells().cbegin(); it != read.cells().cend(); ++it) {
        const QString *value = view.value(it.key());
        ASSERT_TRUE(value) << it.key().rowKey().toStdString();
        EXPECT_EQ(*value, read.cellValues[*it]) << it.key().rowKey().toStdString();
    }
    EXPECT_EQ(view.rowKeys, read.rowKeys);
    EXPECT_EQ(view.entries, read.entries);
}

} // namespace

// The first write after a read finds what the rows were shown through the extras the read gave
// each value; the same write measured against a view that hashes every value's key (as one made
// any other way does) gives the same file and the same view, whatever the rows did since the read:
// values typed where the read showed none, keys changed to another entry's, rows added with a key
// the file has, extras made anew, rows and comments edited, a file that holds a key twice.
TEST_F(CatalogWrite, FirstWriteFindsReadValuesAsAHashOfTheirKeysWould)
{
    const QByteArray twice = fileBytes(fixture).replace("    \"untranslated\" : {\n\n    },",
                                                        "    \"title\" : {\n\n    },\n    \"untranslated\" : {\n\n    },");
    ASSERT_NE(twice, fileBytes(fixture));
    const std::vector<std::tuple<const char *, QByteArray, std::function<void()>>> cases{
        {"plain value", {}, [&] { row("title")->setValue(QStringLiteral("Titel 2"), lang("de")); }},
        {"plural form", {}, [&] { row("files.other")->setValue(QStringLiteral("%lld files!"), lang("en")); }},
        {"form typed in a language the read showed none in",
         {}, [&] { row("welcome.mac")->setValue(QStringLiteral("Willkommen, Mac"), lang("de")); }},
        {"plain value typed in a language the read showed none in",
         {}, [&] { row("empty source")->setValue(QStringLiteral("Leer"), lang("de")); }},
        {"key changed to another entry's", {}, [&] {
             const FileValueSetPtr renamed = row("title");
             renamed->key = QStringLiteral("empty source");
             renamed->setValue(QStringLiteral("Titel 2"), lang("de"));
         }},
        {"key changed to a new one", {}, [&] { row("title")->key = QStringLiteral("heading"); }},
        {"row added with a key the file has", {}, [&] {
             auto added = std::make_shared<FileValueSet>(QStringLiteral("title"));
             added->setValue(QStringLiteral("Titel neu"), lang("de"));
             rows.append(added);
         }},
        {"extras made anew", {}, [&] {
             for (const FileLineValuePtr &value : row("files.one")->values) {
                 const auto extra = value->extras.value(ExtrasKey::XcodeExtras).value<XcodeFileExtra>();
                 value->extras.insert(ExtrasKey::XcodeExtras, QVariant::fromValue(XcodeFileExtra(extra)));
             }
             row("files.one")->setValue(QStringLiteral("%lld Datei!"), lang("de"));
         }},
        {"row removed", {}, [&] { removeRow("files.one"); }},
        {"comment", {}, [&] { row("title")->comment = QStringLiteral("Heading"); }},
        {"no edit", {}, [] {}},
        {"a key held twice", twice, [&] { row("files.other")->setValue(QStringLiteral("%lld files!"), lang("en")); }},
    };
    for (const auto &[name, text, edit] : cases) {
        SCOPED_TRACE(name);
        load(text.isEmpty() ? fileBytes(fixture) : text);
        edit();
        const LoadedCatalog &loaded = *cache.state()->loaded;
        const CatalogRowsView byPath = cache.state()->shownRows();
        EXPECT_EQ(byPath.places() != nullptr, text.isEmpty());
        CatalogRowsView byHash;
        addShownRows(byHash, *loaded.shown, groupLanguages);
        ASSERT_EQ(byHash.places(), nullptr);
        const auto expected = mergeCatalogRows(loaded, deepCopy(rows), QStringLiteral("de"), &byHash);
        const auto merged = mergeCatalogRows(loaded, deepCopy(rows), QStringLiteral("de"), &byPath);
        ASSERT_EQ(merged.has_value(), expected.has_value());
        if (!expected) {
            EXPECT_EQ(merged.error(), expected.error());
            continue;
        }
        ASSERT_EQ(merged->changed, expected->changed);
        if (!expected->changed)
            continue;
        EXPECT_EQ(merged->catalog->bytes, expected->catalog->bytes);
        const CatalogRowsView &view = merged->rowsView;
        const CatalogRowsView &wanted = expected->rowsView;
        ASSERT_EQ(view.placeCount(), wanted.placeCount());
        for (qsizetype place = 0; place < wanted.placeCount(); ++place) {
            EXPECT_EQ(view.cellKey(place), wanted.cellKey(place)) << place;
            EXPECT_EQ(view.cellValues[place], wanted.cellValues[place]) << place;
        }
        ASSERT_EQ(view.trail.size(), wanted.trail.size());
        for (qsizetype step = 0; step < wanted.trail.size(); ++step)
            EXPECT_EQ(view.trail[step].cell, wanted.trail[step].cell) << step;
        EXPECT_EQ(view.rowKeys, wanted.rowKeys);
        EXPECT_EQ(view.entries, wanted.entries);
        EXPECT_EQ(view.comments, wanted.comments);
        EXPECT_EQ(view.renamed, wanted.renamed);
    }
}

// Each write splices into the text and the catalog the previous one left, and compares against
// what the rows showed then: after edits, a new, a renamed and a removed entry, a comment and a
// reverted edit, each one written from a fresh copy of the rows, the document is still the file.
TEST_F(CatalogWrite, SuccessiveWritesKeepTheDocumentTheFileAsWritten)
{
    auto added = std::make_shared<FileValueSet>(QStringLiteral("aaa first"));
    added->comment = QStringLiteral("Added");
    added->setValue(QStringLiteral("First"), lang("en"));
    added->setValue(QStringLiteral("Erste"), lang("de"));
    const std::vector<std::pair<const char *, std::function<void()>>> steps{
        {"plain value", [&] { row("title")->setValue(QStringLiteral("Titel 2"), lang("de")); }},
        {"plural form", [&] { row("files.other")->setValue(QStringLiteral("%lld files!"), lang("en")); }},
        {"same plain value again", [&] { row("title")->setValue(QStringLiteral("Titel 3"), lang("de")); }},
        {"new entry", [&] { rows.prepend(added); }},
        {"renamed entry", [&] { row("empty source")->key = QStringLiteral("empty source 2"); }},
        {"removed entry", [&] { removeRow("title"); }},
        {"comment", [&] { row("files.one")->comment = QStringLiteral("Files counted"); }},
        {"reverted form", [&] { row("files.other")->setValue(QStringLiteral("%lld files"), lang("en")); }},
        {"removed form", [&] { removeRow("files.one"); }},
        {"value of the new entry", [&] { row("aaa first")->setValue(QStringLiteral("Erster"), lang("de")); }},
    };
    for (const auto &[name, step] : steps) {
        SCOPED_TRACE(name);
        step();
        const QByteArray before = fileBytes(path);
        // The same merge without the trail of the last write looks every value up.
        CatalogRowsView withoutTrail = cache.state()->shownRows();
        withoutTrail.trail.clear();
        const auto lookedUp = mergeCatalogRows(*cache.state()->loaded, deepCopy(rows), QStringLiteral("de"), &withoutTrail,
                                               cache.state()->loaded.get(), cache.state()->readCatalog().get());
        ASSERT_TRUE(lookedUp.has_value());
        ASSERT_TRUE(writeCatalog(catalogFile(path, QStringLiteral("de")), deepCopy(rows), cache).has_value());
        EXPECT_NE(fileBytes(path), before);
        EXPECT_EQ(lookedUp->catalog->bytes, fileBytes(path));
        // A comment edit leaves the other rows of its entry showing the comment they were read with.
        expectDocumentIsTheFile(cache, path, groupLanguages, std::string_view(name) != "comment");
        // Written again unchanged, nothing changes.
        const QByteArray written = fileBytes(path);
        ASSERT_TRUE(writeCatalog(catalogFile(path, QStringLiteral("de")), deepCopy(rows), cache).has_value());
        EXPECT_EQ(fileBytes(path), written);
    }
    const StringCatalog catalog = decodedFile();
    EXPECT_FALSE(entryOf(catalog, "title"));
    EXPECT_FALSE(entryOf(catalog, "empty source"));
    ASSERT_TRUE(entryOf(catalog, "empty source 2"));
    ASSERT_TRUE(entryOf(catalog, "aaa first"));
    EXPECT_EQ(entryOf(catalog, "files")->comment, QStringLiteral("Files counted"));
}

// Whether new text escapes "/" follows the file as it is now: once the only escaped slash is
// removed, new text writes "/" as it is.
TEST_F(CatalogWrite, SlashStyleFollowsTheFileAcrossWrites)
{
    QByteArray changed = fileBytes(fixture);
    changed.replace("\"value\" : \"Titel\"", "\"value\" : \"Titel\\/Kopf\"");
    load(changed);
    row("files.other")->setValue(QStringLiteral("a/b"), lang("de"));
    ASSERT_TRUE(save().has_value());
    EXPECT_TRUE(fileBytes(path).contains("\"value\" : \"a\\/b\""));
    removeRow("title");
    ASSERT_TRUE(save().has_value());
    expectDocumentIsTheFile(cache, path, groupLanguages, true);
    row("files.one")->setValue(QStringLiteral("c/d"), lang("de"));
    ASSERT_TRUE(save().has_value());
    EXPECT_TRUE(fileBytes(path).contains("\"value\" : \"c\\/d\"")); // "a\/b" is still there
    row("files.other")->setValue(QStringLiteral("ab"), lang("de"));
    row("files.one")->setValue(QStringLiteral("cd"), lang("de"));
    ASSERT_TRUE(save().has_value());
    EXPECT_FALSE(fileBytes(path).contains("\\/"));
    row("files.one")->setValue(QStringLiteral("e/f"), lang("de"));
    ASSERT_TRUE(save().has_value());
    EXPECT_TRUE(fileBytes(path).contains("\"value\" : \"e/f\""));
    expectDocumentIsTheFile(cache, path, groupLanguages, true);
}

// New keys go before the first entry that sorts after them, also in a file whose entries are
// out of order, and several new keys before one entry keep their own order.
TEST_F(CatalogWrite, NewRowsFindTheirPlaceInAFileOutOfOrder)
{
    QByteArray text = "{\n  \"sourceLanguage\" : \"en\",\n  \"strings\" : {\n";
    const QList<QByteArray> keys{"m", "a", "b", "c", "n"};
    for (qsizetype i = 0; i < keys.size(); ++i) {
        text += "    \"" + keys[i] + "\" : {\n      \"localizations\" : {\n        \"en\" : {\n"
                "          \"stringUnit\" : {\n            \"state\" : \"translated\",\n"
                "            \"value\" : \"" + keys[i].toUpper() + "\"\n          }\n        }\n      }\n    }"
                + (i + 1 < keys.size() ? ",\n" : "\n");
    }
    text += "  },\n  \"version\" : \"1.0\"\n}\n";
    load(text);
    ASSERT_EQ(rows.size(), keys.size());
    for (const char *key : {"o", "mm", "d", "e"}) {
        auto added = std::make_shared<FileValueSet>(QString::fromUtf8(key));
        added->setValue(QStringLiteral("new"), lang("de"));
        rows.append(added);
    }
    ASSERT_TRUE(save().has_value());
    QStringList written;
    for (const auto &[name, entry] : decodedFile().strings)
        written.append(name);
    EXPECT_EQ(written.join(u' '), QStringLiteral("d e m a b c mm n o"));
}
