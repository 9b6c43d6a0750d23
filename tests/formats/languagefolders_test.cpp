// Language folders as projects name them: underscores, Android's BCP 47 folders, region forms the
// language table lacks, and what the scan says of the folders it cannot read.

#include "core/localizeproject.h"
#include "formats/json/jsonfilereader.h"
#include "formats/json/jsonfilewriter.h"
#include "formats/languagefolders.h"
#include "formats/xml/resourcelayout.h"
#include "formats/xml/xmlfilereader.h"
#include "support/tempdir.h"
#include "support/testfiles.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace varnolt;

namespace {

std::optional<Language> lang(const char *code)
{
    return Language::fromCode(QString::fromLatin1(code));
}

LocalizeProject project(LocalizeProjectType type, const QStringList &folders, std::optional<Language> language = {})
{
    QList<LocalizePath> paths;
    for (const QString &folder : folders)
        paths.append(LocalizePath(folder, QStringLiteral("P")));
    return LocalizeProject(QStringLiteral("P"), QStringLiteral("P"), type, std::nullopt, folders.value(0), paths,
                           language);
}

// "folder=code" of the first group's files, in order.
QStringList languagesByFolder(const QList<FileGroupPtr> &groups)
{
    QStringList out;
    if (groups.isEmpty())
        return out;
    for (const FilePtr &file : groups.first()->files)
        out.append(QDir(file->path).absolutePath().section(u'/', -2, -2) + u'=' + file->language.code());
    return out;
}

} // namespace

// How one folder name reads, alone and beside the other folders of its resource folder.
TEST(LanguageFolders, NamesAndTheirLanguages)
{
    struct Case {
        const char *name;
        std::optional<Language> exact;
        std::optional<Language> base;
    };
    const Case json[] = {
        {"de", lang("de"), {}},
        {"de_DE", lang("de"), {}}, // the alias, written with an underscore
        {"pt_BR", lang("pt-BR"), {}},
        {"zh_TW", lang("zh-TW"), {}},
        {"zh_Hans", lang("zh-Hans"), {}},
        {"nb-NO", {}, lang("nb")},
        {"tr_TR", {}, lang("tr")},
        {"sr-Latn", {}, lang("sr")},
        {"zh-SG", {}, {}}, // "zh" is only an Android form: it says nothing of Singapore
        {"yue", {}, {}},
        {"ua", {}, {}},
        {"EN_us", {}, {}},
        {"node_modules", {}, {}},
    };
    for (const Case &c : json) {
        const auto read = languagefolders::jsonFolderLanguage(QString::fromLatin1(c.name));
        EXPECT_EQ(read.exact, c.exact) << c.name;
        EXPECT_EQ(read.base, c.base) << c.name;
    }
    const Case android[] = {
        {"values-b+sr+Latn", {}, lang("sr")},
        {"values-b+es+419", lang("es-419"), {}},
        {"values-b+uz+Latn", {}, lang("uz")},
        {"values-nb-rNO", {}, lang("nb")},
        {"values-in-rXX", {}, lang("id")}, // the withdrawn code of Indonesian
        {"values-en-rGB", lang("en-GB"), {}},
        {"values-night", {}, {}},
        {"values-fr-land", {}, {}}, // a French landscape variant, not a language folder
        {"values-sw600dp", {}, {}},
    };
    for (const Case &c : android) {
        const auto read = resources::folderLanguage(QString::fromLatin1(c.name), Language::english());
        EXPECT_EQ(read.exact, c.exact) << c.name;
        EXPECT_EQ(read.base, c.base) << c.name;
    }

    // A region form takes its language only when no other folder has it: exact folders first,
    // then the first of two region forms; the others repeat the language.
    using F = languagefolders::FolderLanguage;
    QList<std::optional<Language>> read;
    QList<std::optional<Language>> repeats;
    for (const auto &reading : languagefolders::resolve({F{{}, lang("es"), u"es-AR"_qs, {}}, F{lang("es"), {}, u"es"_qs, {}},
                                                         F{{}, lang("nb"), u"nb-NO"_qs, {}}, F{{}, lang("nb"), u"nb-SJ"_qs, {}},
                                                         F{{}, {}, u"ua"_qs, {}}})) {
        read.append(reading.language);
        repeats.append(reading.repeats);
    }
    EXPECT_EQ(read, (QList<std::optional<Language>>{{}, lang("es"), lang("nb"), {}, {}}));
    EXPECT_EQ(repeats, (QList<std::optional<Language>>{lang("es"), {}, {}, lang("nb"), {}}));
}

// Of the folders that name one language, one is read: Android's default folder; else a name that
// is the language exactly before a region form that falls back to it; else the form most other
// folders use; else the first name by byte order.
TEST(LanguageFolders, OneFolderReadPerLanguage)
{
    struct Case {
        const char *what;
        QStringList folders;
        QStringList read;    ///< the folders read, in order
        QStringList repeats; ///< the folders left out as repeats
    };
    const Case json[] = {
        {"byte order alone", {u"pt-BR"_qs, u"pt_BR"_qs}, {u"pt-BR"_qs}, {u"pt_BR"_qs}},
        {"the form of the others", {u"de_DE"_qs, u"en_US"_qs, u"pt-BR"_qs, u"pt_BR"_qs},
         {u"de_DE"_qs, u"en_US"_qs, u"pt_BR"_qs}, {u"pt-BR"_qs}},
        {"the form of the others", {u"en-GB"_qs, u"pt_BR"_qs, u"pt-BR"_qs}, {u"en-GB"_qs, u"pt-BR"_qs}, {u"pt_BR"_qs}},
        {"exact before a fallback", {u"nb-NO"_qs, u"nb"_qs}, {u"nb"_qs}, {u"nb-NO"_qs}},
        {"two fallbacks", {u"tr_TR"_qs, u"tr-CY"_qs}, {u"tr-CY"_qs}, {u"tr_TR"_qs}},
    };
    auto run = [](const Case &c, const QList<languagefolders::FolderLanguage> &folders) {
        QStringList read;
        QStringList repeats;
        const auto readings = languagefolders::resolve(folders);
        for (qsizetype i = 0; i < folders.size(); ++i) {
            if (readings[i].language)
                read.append(folders[i].name);
            if (readings[i].repeats) {
                repeats.append(folders[i].name);
                EXPECT_EQ(readings[i].repeats, folders[i].exact ? folders[i].exact : folders[i].base) << c.what;
            }
        }
        EXPECT_EQ(read, c.read) << c.what;
        EXPECT_EQ(repeats, c.repeats) << c.what;
    };
    for (const Case &c : json) {
        QList<languagefolders::FolderLanguage> folders;
        for (const QString &name : c.folders)
            folders.append(languagefolders::jsonFolderLanguage(name));
        run(c, folders);
    }
    const Case android[] = {
        {"the default folder", {u"values"_qs, u"values-en"_qs}, {u"values"_qs}, {u"values-en"_qs}},
        {"the default folder", {u"values-en"_qs, u"values"_qs}, {u"values"_qs}, {u"values-en"_qs}},
        {"byte order alone", {u"values-pt-rBR"_qs, u"values-b+pt+BR"_qs}, {u"values-b+pt+BR"_qs}, {u"values-pt-rBR"_qs}},
        {"the form of the others", {u"values-b+pt+BR"_qs, u"values-en-rGB"_qs, u"values-pt-rBR"_qs},
         {u"values-en-rGB"_qs, u"values-pt-rBR"_qs}, {u"values-b+pt+BR"_qs}},
        {"exact before a fallback", {u"values-nb"_qs, u"values-nb-rNO"_qs}, {u"values-nb"_qs}, {u"values-nb-rNO"_qs}},
    };
    for (const Case &c : android) {
        QList<languagefolders::FolderLanguage> folders;
        for (const QString &name : c.folders)
            folders.append(resources::folderLanguage(name, Language::english()));
        run(c, folders);
    }
}

// A JSON project in the layouts real projects use: every folder that names a language is read,
// the rest is listed for the user, and the "en" folder is the project's own language.
TEST(LanguageFolders, JSONProjectScan)
{
    test::TempHome home;
    const QString folder = test::copyFixture(QStringLiteral("json/regions/locales"), home.path());
    JSONFileReader reader;
    const auto scanned = reader.scan(project(LocalizeProjectType::json, {folder}));
    ASSERT_TRUE(scanned);
    EXPECT_EQ(languagesByFolder(scanned->groups),
              (QStringList{u"de_DE=de"_qs, u"en=en"_qs, u"es=es"_qs, u"nb-NO=nb"_qs, u"pt_BR=pt-BR"_qs,
                           u"sr-Latn=sr"_qs, u"zh_TW=zh-TW"_qs}));
    EXPECT_EQ(scanned->unrecognisedFolders, (QStringList{u"ua"_qs, u"yue"_qs}));
    EXPECT_EQ(scanned->repeatedFolders, (QList<RepeatedLanguageFolder>{{u"es-AR"_qs, *lang("es"), u"es"_qs, true}}));
    EXPECT_EQ(scanned->developmentLanguage, Language::english());
    // Files keep the folder names they have.
    EXPECT_TRUE(scanned->groups.first()->file(*lang("pt-BR"))->path.endsWith(u"/pt_BR/common.json"));
}

TEST(LanguageFolders, AndroidProjectScan)
{
    test::TempHome home;
    const QString res = test::copyFixture(QStringLiteral("android/regions/res"), home.path());
    XMLFileReader reader;
    const auto scanned = reader.scan(project(LocalizeProjectType::xml, {res}, Language::english()));
    ASSERT_TRUE(scanned);
    EXPECT_EQ(languagesByFolder(scanned->groups),
              (QStringList{u"values=en"_qs, u"values-b+es+419=es-419"_qs, u"values-b+sr+Latn=sr"_qs,
                           u"values-de=de"_qs, u"values-nb-rNO=nb"_qs, u"values-pt=pt"_qs, u"values-ta-rIN=ta"_qs}));
    // values-night is no language folder at all; values-pt-rAO would be a second Portuguese.
    EXPECT_TRUE(scanned->unrecognisedFolders.isEmpty());
    EXPECT_EQ(scanned->repeatedFolders, (QList<RepeatedLanguageFolder>{{u"values-pt-rAO"_qs, *lang("pt"), u"values-pt"_qs, true}}));
    EXPECT_EQ(scanned->developmentLanguage, Language::english());
}

// A language added later takes the form the project's folders already have.
TEST(LanguageFolders, NewLanguageFolderTakesTheProjectsForm)
{
    struct Case {
        QStringList folders;
        const char *language;
        const char *made;
    };
    const Case cases[] = {
        {{u"de_DE"_qs, u"en_US"_qs}, "pt-BR", "pt_BR"},
        {{u"de_DE"_qs, u"en_US"_qs}, "zh-Hant", "zh_Hant"},
        {{u"de_DE"_qs, u"en_US"_qs}, "fr", "fr"},
        {{u"de-DE"_qs, u"en"_qs}, "pt-BR", "pt-BR"},
        {{u"de"_qs, u"en"_qs}, "pt-BR", "pt-BR"},
        {{u"de_DE"_qs, u"en-US"_qs}, "pt-BR", "pt-BR"}, // mixed: the hyphen, the table's form
    };
    for (const Case &c : cases) {
        test::TempHome home;
        const QString root = home.filePath(QStringLiteral("locales"));
        for (const QString &folder : c.folders)
            ASSERT_TRUE(test::writeFileBytes(root + u'/' + folder + QStringLiteral("/common.json"), "{}\n"));
        JSONFileReader reader;
        const auto groups = reader.fileGroups(project(LocalizeProjectType::json, {root}));
        ASSERT_TRUE(groups);
        JSONFileWriter writer;
        const auto made = writer.addLanguage(*lang(c.language), *groups, root, nullptr);
        ASSERT_TRUE(made) << c.language;
        ASSERT_EQ(made->size(), 1);
        EXPECT_EQ(made->first()->path, root + u'/' + QString::fromLatin1(c.made) + QStringLiteral("/common.json"))
            << c.language << " in " << c.folders.join(u',').toStdString();
        EXPECT_TRUE(QFile::exists(made->first()->path));
        // The next scan reads it back as the language added.
        const auto again = reader.fileGroups(project(LocalizeProjectType::json, {root}));
        ASSERT_TRUE(again);
        EXPECT_TRUE(again->first()->file(*lang(c.language))) << c.made;
    }
}

// The warning says what is true of each folder left out: a second spelling or alias of a
// language repeats it; a region or script form the table lacks is read as its base language,
// which another folder holds. Each names the folder read instead.
TEST(LanguageFolders, WarningLinesTellRepeatsFromFoldersReadAsTheirBaseLanguage)
{
    const auto code = [](const char *c) { return *Language::fromCode(QString::fromLatin1(c)); };
    const QList<RepeatedLanguageFolder> left{
        {u"pt_BR"_qs, code("pt-BR"), u"pt-BR"_qs, false},
        {u"values-b+pt+BR"_qs, code("pt-BR"), u"values-pt-rBR"_qs, false},
        {u"values-in"_qs, code("id"), u"values-id"_qs, false},
        {u"values-ar-rLY"_qs, code("ar"), u"values-ar"_qs, true},
        {u"values-b+sr+Latn+ME"_qs, code("sr-Latn"), u"values-b+sr+Latn"_qs, true},
        {u"nl_BE.lproj"_qs, code("nl"), u"nl.lproj"_qs, true},
    };
    EXPECT_EQ(languagefolders::scanWarning({u"values-br"_qs, u"values-nn"_qs}, left),
              u"Language folders not read, as their language is not one Varnolt offers: values-br, values-nn\n"
              u"Language folders that repeat a language: pt_BR left out, pt-BR is read; values-b+pt+BR left out, "
              u"values-pt-rBR is read; values-in left out, values-id is read\n"
              u"Language folders read as another folder's language: values-ar-rLY left out, values-ar is read; "
              u"values-b+sr+Latn+ME left out, values-b+sr+Latn is read; nl_BE.lproj left out, nl.lproj is read"_qs);
}

// One wording per case, however the folder's name is written: an alias of a language written
// with a region ("de_DE" for German) repeats the language, as "values-in" does; a region the
// table lacks ("es-AR") is read as another folder's language.
TEST(LanguageFolders, AWarningWordsEachCaseOneWay)
{
    test::TempHome home;
    const QString root = home.filePath(QStringLiteral("locales"));
    for (const char *folder : {"de", "de_DE", "es", "es-AR"})
        ASSERT_TRUE(test::writeFileBytes(root + u'/' + QLatin1String(folder) + QStringLiteral("/common.json"), "{}\n"));
    JSONFileReader reader;
    const auto scanned = reader.scan(project(LocalizeProjectType::json, {root}));
    ASSERT_TRUE(scanned);
    EXPECT_EQ(languagefolders::scanWarning(scanned->unrecognisedFolders, scanned->repeatedFolders),
              u"Language folders that repeat a language: de_DE left out, de is read\n"
              u"Language folders read as another folder's language: es-AR left out, es is read"_qs);
}
