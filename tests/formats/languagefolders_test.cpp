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
    // then the earlier of two region forms.
    using F = languagefolders::FolderLanguage;
    const QList<std::optional<Language>> resolved = languagefolders::resolve(
        {F{{}, lang("es")}, F{lang("es"), {}}, F{{}, lang("nb")}, F{{}, lang("nb")}, F{{}, {}}});
    EXPECT_EQ(resolved, (QList<std::optional<Language>>{{}, lang("es"), lang("nb"), {}, {}}));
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
    EXPECT_EQ(scanned->unrecognisedFolders, (QStringList{u"es-AR"_qs, u"ua"_qs, u"yue"_qs}));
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
    EXPECT_EQ(scanned->unrecognisedFolders, QStringList{u"values-pt-rAO"_qs});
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
