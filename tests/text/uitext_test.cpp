/*
 * Checks how interface texts are looked up and filled in: the built-in English catalogue, the
 * substitution rules for "%", and the choice of a translated table. A TextCatalogue asks its table
 * first and falls back to the English default, so several tests build one over an in-memory table
 * and compare what comes out. That table counts its lookups and can be changed in mid-test, which
 * is how the tests tell a remembered text from one read again. The last tests repeat the rules on
 * compiled Qt tables, loaded from the resources or from a folder of test tables.
 */
#include "text/uitext.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QHash>
#include <QMutex>

#include <atomic>
#include <latch>
#include <thread>

using namespace varnolt;

namespace {

// A translated table held in memory; counts lookups and may change after the first read.
class MapTable final : public TextTable {
public:
    explicit MapTable(QHash<QString, QString> texts) : m_texts(std::move(texts)) {}
    std::optional<QString> lookup(QStringView key) const override
    {
        // Counted before the lock and whether or not the key is found, so a miss also shows up as
        // a lookup. The counter is atomic because catalogue reads on several threads may arrive
        // here at once.
        ++lookups;
        QMutexLocker locker(&m_mutex);
        const auto it = m_texts.constFind(key.toString());
        if (it == m_texts.cend())
            return std::nullopt;
        // The copy is made while the lock is still held, so a set() on another thread cannot
        // change the entry under it.
        return *it;
    }
    void set(const QString &key, const QString &text)
    {
        QMutexLocker locker(&m_mutex);
        m_texts.insert(key, text);
    }
    // Mutable, like the mutex, because lookup() is const in the TextTable interface and still has
    // to count.
    mutable std::atomic<int> lookups{0};

private:
    mutable QMutex m_mutex;
    QHash<QString, QString> m_texts;
};

} // namespace

TEST(UIText, CatalogueHoldsEveryEntryOnce)
{
    const auto &entries = UIText::entries();
    // The three kinds counted below add up to this total: 268 plain + 52 with one argument + 164
    // languages = 484. Adding or removing an entry means changing the total, the count of its kind
    // and the row count in the next test.
    ASSERT_EQ(entries.size(), 484);
    int plain = 0, oneArgument = 0, language = 0;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const TextEntry &entry = entries.at(i);
        const QString key = QStringView(entry.key).toString();
        const QString english = QStringView(entry.englishDefault).toString();
        if (i > 0) {
            // Strictly smaller, not just ordered: two equal neighbours would compare as 0 and
            // fail, so one pass proves both the order and that no key occurs twice.
            EXPECT_LT(QStringView(entries.at(i - 1).key).compare(key), 0) << "keys sorted and unique";
        }
        EXPECT_FALSE(english.isEmpty()) << key.toStdString();
        switch (entry.kind) {
        case TextEntryKind::plain:
            ++plain;
            // With no "%" in it, a plain default reads the same before and after substitution.
            EXPECT_FALSE(english.contains(u'%')) << key.toStdString();
            break;
        case TextEntryKind::oneArgument:
            ++oneArgument;
            EXPECT_EQ(english.count(u"%@"), 1) << key.toStdString();
            // Together with the check above, the only "%" in the text is the one that starts "%@",
            // so neither a "%%" nor a second placeholder can slip in.
            EXPECT_EQ(english.count(u'%'), 1) << key.toStdString();
            break;
        case TextEntryKind::language:
            ++language;
            EXPECT_TRUE(key.startsWith(u"language_")) << key.toStdString();
            break;
        }
    }
    EXPECT_EQ(plain, 268);
    EXPECT_EQ(oneArgument, 52);
    EXPECT_EQ(language, 164);
}

// The committed table is generated from text/data/entries.tsv: a stale one is a missed regeneration.
TEST(UIText, GeneratedTableMatchesItsSource)
{
    QFile tsv(QStringLiteral(VARNOLT_FIXTURES "/../../text/data/entries.tsv"));
    ASSERT_TRUE(tsv.open(QIODevice::ReadOnly));
    int rows = 0;
    for (const QByteArray &line : tsv.readAll().split('\n')) {
        // Skips comment rows and the empty piece that split() yields after the file's last line
        // break.
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> fields = line.split('\t');
        ASSERT_EQ(fields.size(), 3);
        const QString key = QString::fromUtf8(fields[0]);
        QString english = QString::fromUtf8(fields[1]);
        // A row is one line of the source, so a line break inside a text is written there as a
        // backslash and an n. It has to become a real line break before the comparison.
        english.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
        EXPECT_EQ(UIText::englishDefault(key), english) << key.toStdString();
        ++rows;
    }
    // Guards the other direction: the loop alone would pass if rows were missing from the source,
    // as it only looks at the rows it finds.
    EXPECT_EQ(rows, 484);
}

TEST(UIText, EnglishDefaultsWithoutATranslatedTable)
{
    // A null table is allowed and means that no key is translated, so what comes back is the
    // English default or, for an unknown key, the key itself.
    const TextCatalogue catalogue(nullptr);
    const struct {
        const char16_t *key;
        QString expected;
    } cases[] = {
        {u"account", QStringLiteral("Account")},
        {u"keys", QStringLiteral("keys")},
        {u"matches", QStringLiteral("matches")},
        {u"translating", QStringLiteral("translating")},
        {u"add_key-value_pairs", QStringLiteral("Add key-value pairs")},
        {u"message_fill_in_at_least_one_of_the_following_information:",
         QStringLiteral("Fill in at least one of the following information: (Sub title, new content, keywords, promotion text, description)")},
        {u"messagetranslate_new_line_exists",
         QStringLiteral("The existence of \n will cause problems in Baidu translation, it is recommended to use google translation")},
        {u"message_please_configure_at_least_one_item",
         QStringLiteral("Please configure at least one item (text \u3001 color \u3001 image \u3001 json, etc.)")},
        {u"delete_this_project", QStringLiteral("Delete")},
        {u"language_Base", QStringLiteral("Base")},
        {u"language_zh-Hans-CN", QStringLiteral("Chinese (Simplified, China)")},
        {u"language_es-419", QStringLiteral("Spanish (Latin America)")},
        {u"language_fr-FR", QStringLiteral("French (France)")},
        {u"language_fr", QStringLiteral("French")},
        {u"language_ksw", QStringLiteral("Karen (S\u2019gaw)")},
        {u"language_nb", QStringLiteral("Norwegian Bokm\u00e5l")},
        // Not an entry: the key itself, never an empty text.
        {u"no_such_key", QStringLiteral("no_such_key")},
        {u"language_base", QStringLiteral("language_base")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(catalogue.text(c.key), c.expected) << QStringView(c.key).toString().toStdString();
}

TEST(UIText, OneArgumentEntries)
{
    const TextCatalogue catalogue(nullptr);
    EXPECT_EQ(catalogue.format(u"unrecognized_language_code", QStringLiteral("xx")),
              QStringLiteral("Unrecognized language code  xx"));
    EXPECT_EQ(catalogue.format(u"open_in_app", QStringLiteral("Android Studio")), QStringLiteral("Open in Android Studio"));
    EXPECT_EQ(catalogue.format(u"message_lproj_folder_not_found", QStringLiteral("/p/en.lproj")),
              QStringLiteral("The .lproj folder was not found under the folder /p/en.lproj"));
    // Any value's textual form.
    EXPECT_EQ(catalogue.format(u"open_in_app", QVariant(42)), QStringLiteral("Open in 42"));
    // The argument is inserted as it is: its own "%@" or "%%" is not formatted again.
    EXPECT_EQ(catalogue.format(u"open_in_app", QStringLiteral("50%% %@")), QStringLiteral("Open in 50%% %@"));
}

TEST(UIText, SubstitutionTouchesOnlyPercentAtAndPercentPercent)
{
    // The format is read once from left to right, and what has been written is not read again. In
    // "%@ of %%%@" with "x", the first pair gives "x", "%%" gives "%" and the last pair gives "x",
    // so the result is "x of %x". Without an argument "%@" stays as it is, while "%%" still
    // becomes "%".
    const struct {
        QString format;
        std::optional<QString> argument;
        QString expected;
    } cases[] = {
        {QStringLiteral("100%%"), std::nullopt, QStringLiteral("100%")},
        {QStringLiteral("%n items, %d left, %s %1"), std::nullopt, QStringLiteral("%n items, %d left, %s %1")},
        {QStringLiteral("no argument %@"), std::nullopt, QStringLiteral("no argument %@")},
        {QStringLiteral("ends with %"), std::nullopt, QStringLiteral("ends with %")},
        {QStringLiteral("%%@ is literal"), QStringLiteral("x"), QStringLiteral("%@ is literal")},
        {QStringLiteral("%@ of %%%@"), QStringLiteral("x"), QStringLiteral("x of %x")},
        {QStringLiteral("%n and %@"), QStringLiteral("x"), QStringLiteral("%n and x")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UIText::substitute(c.format, c.argument), c.expected) << c.format.toStdString();
}

TEST(UIText, TranslatedTableWithFallbackToEnglish)
{
    // The entries are picked for one rule each: "save" holds an escaped percent sign, "cancel"
    // holds sequences printf would act on, "close" is present but empty, and "language_base"
    // differs from the real key only in the case of one letter.
    auto table = std::make_shared<MapTable>(QHash<QString, QString>{
        {QStringLiteral("account"), QStringLiteral("Konto")},
        {QStringLiteral("delete"), QStringLiteral("L\u00f6schen")},
        {QStringLiteral("save"), QStringLiteral("100%%")},
        {QStringLiteral("cancel"), QStringLiteral("%n Abbrechen %d")},
        {QStringLiteral("language_base"), QStringLiteral("Basis")},
        {QStringLiteral("open_in_app"), QStringLiteral("In %@ \u00f6ffnen (100%%, %n)")},
        {QStringLiteral("close"), QString()},
    });
    const TextCatalogue catalogue(table);
    EXPECT_EQ(catalogue.text(u"account"), QStringLiteral("Konto"));
    EXPECT_EQ(catalogue.text(u"save"), QStringLiteral("100%"));
    EXPECT_EQ(catalogue.text(u"cancel"), QStringLiteral("%n Abbrechen %d")) << "shown literally, never printf";
    // Keys missing from the table, or left empty in it, read as the English default.
    EXPECT_EQ(catalogue.text(u"request_fail"), QStringLiteral("Request failed, please try again later"));
    EXPECT_EQ(catalogue.text(u"close"), QStringLiteral("Close"));
    // Entries that share a default stay separate.
    EXPECT_EQ(catalogue.text(u"delete"), QStringLiteral("L\u00f6schen"));
    EXPECT_EQ(catalogue.text(u"delete_this_project"), QStringLiteral("Delete"));
    // Keys are exact: a small-letter spelling does not translate "language_Base".
    EXPECT_EQ(catalogue.text(u"language_Base"), QStringLiteral("Base"));
    EXPECT_EQ(catalogue.format(u"open_in_app", QStringLiteral("Xcode")), QStringLiteral("In Xcode \u00f6ffnen (100%, %n)"));
}

TEST(UIText, PlainEntriesAreFixedAtFirstReadOneArgumentEntriesAreNot)
{
    auto table = std::make_shared<MapTable>(QHash<QString, QString>{});
    const TextCatalogue catalogue(table);
    EXPECT_EQ(catalogue.text(u"account"), QStringLiteral("Account"));
    EXPECT_EQ(catalogue.text(u"account"), QStringLiteral("Account"));
    // Two reads but one lookup: the first answer is kept, even though it came from the English
    // default because the table had no such key.
    EXPECT_EQ(catalogue.plainLookupCount(), 1);

    table->set(QStringLiteral("account"), QStringLiteral("Konto"));
    table->set(QStringLiteral("open_in_app"), QStringLiteral("In %@"));
    // The table now has a translation, but the text fixed above must not change while the
    // catalogue lives. The entry with an argument is looked up when it is formatted, so it does
    // pick up the new text.
    EXPECT_EQ(catalogue.text(u"account"), QStringLiteral("Account"));
    EXPECT_EQ(catalogue.format(u"open_in_app", QStringLiteral("Xcode")), QStringLiteral("In Xcode"));

    for (const TextEntry &entry : UIText::entries()) {
        if (entry.kind == TextEntryKind::language)
            catalogue.text(entry.key);
    }
    // One for "account" and one for each of the 164 language entries, which are remembered like
    // plain ones. The format() call above is not part of this count.
    EXPECT_EQ(catalogue.plainLookupCount(), 1 + 164);
}

TEST(UIText, ConcurrentFirstReadsComputeOnce)
{
    auto table = std::make_shared<MapTable>(QHash<QString, QString>{{QStringLiteral("account"), QStringLiteral("Konto")}});
    const TextCatalogue catalogue(table);
    constexpr int threads = 8;
    // Holds the threads back until all eight have arrived, so that their first reads overlap as
    // far as possible. Without it the first thread could finish before the last one starts.
    std::latch start(threads);
    // Given its full size before the threads start, so each thread writes to its own element and
    // the list never grows under the others.
    QList<QString> seen(threads);
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i) {
        workers.emplace_back([&, i] {
            start.arrive_and_wait();
            seen[i] = catalogue.text(u"account");
        });
    }
    for (auto &worker : workers)
        worker.join();
    for (const QString &text : seen)
        EXPECT_EQ(text, QStringLiteral("Konto"));
    // Eight reads lead to a single lookup in the table: the other threads must get the first one's
    // result rather than compute their own.
    EXPECT_EQ(table->lookups.load(), 1);
    EXPECT_EQ(catalogue.plainLookupCount(), 1);
}

// The English Qt translation source is compiled into the resources: translators start from it.
TEST(UIText, CompiledEnglishTableReadsLikeTheDefaults)
{
    const auto table = UIText::tableFromQm(QStringLiteral(":/text/Localizable_en.qm"));
    ASSERT_TRUE(table);
    for (const TextEntry &entry : UIText::entries())
        EXPECT_EQ(table->lookup(entry.key), QStringView(entry.englishDefault).toString())
            << QStringView(entry.key).toString().toStdString();
    // A table on its own has no fallback: an unknown key gives no value, and turning that into the
    // key is the catalogue's work. A file that cannot be found gives no table at all.
    EXPECT_FALSE(table->lookup(u"no_such_key"));
    EXPECT_FALSE(UIText::tableFromQm(QStringLiteral(":/text/missing.qm")));
}

TEST(UIText, InterfaceLanguageFromTheUsersLanguages)
{
    const QString tables = QStringLiteral(VARNOLT_TEXT_TABLES);
    // A region falls back to its language; languages are tried in the user's order.
    for (const QStringList &languages : {QStringList{QStringLiteral("de-AT")}, QStringList{QStringLiteral("fr"), QStringLiteral("de")}}) {
        // "de-AT" has no table of its own here and ends at the German one. In the second list "fr"
        // finds nothing, so the search moves on to "de".
        const auto table = UIText::tableForLanguages(languages, tables);
        ASSERT_TRUE(table) << languages.join(u',').toStdString();
        EXPECT_EQ(table->lookup(u"account"), QStringLiteral("Konto"));
    }
    // English ends the search although a German table is there for the second language. No table
    // means the built-in English defaults, which suit this user better than the next choice.
    EXPECT_FALSE(UIText::tableForLanguages({QStringLiteral("en-GB"), QStringLiteral("de")}, tables));

    // Qt's own compiled table goes through the same rules on "%".
    const TextCatalogue catalogue(UIText::tableForLanguages({QStringLiteral("de")}, tables));
    EXPECT_EQ(catalogue.text(u"account"), QStringLiteral("Konto"));
    EXPECT_EQ(catalogue.text(u"save"), QStringLiteral("100%"));
    EXPECT_EQ(catalogue.text(u"cancel"), QStringLiteral("%n Abbrechen %d"));
    EXPECT_EQ(catalogue.text(u"close"), QStringLiteral("Close")) << "unfinished translation";
    EXPECT_EQ(catalogue.text(u"request_timeout"), QStringLiteral("Request timed out")) << "missing key";
    EXPECT_EQ(catalogue.format(u"open_in_app", QStringLiteral("Xcode")), QStringLiteral("In Xcode \u00f6ffnen"));
}

TEST(UIText, InterfaceLanguageFallsBackToEnglish)
{
    // Called without a folder, so the search runs on the default place for tables. English first,
    // an unknown language and an empty list all end without a table.
    EXPECT_FALSE(UIText::tableForLanguages({QStringLiteral("en-US"), QStringLiteral("de")}));
    EXPECT_FALSE(UIText::tableForLanguages({QStringLiteral("xx-YY")}));
    EXPECT_FALSE(UIText::tableForLanguages({}));
    EXPECT_EQ(UIText::text(u"account"), QStringLiteral("Account"));
}
