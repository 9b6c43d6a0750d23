// The folder a new language goes into is the one a scan would read it from: a folder already
// there that a scan reads as the language, else the form most of the project's folders use, else
// the format's own.

#include "formats/json/jsonfilereader.h"
#include "formats/json/jsonfilewriter.h"
#include "formats/languagefolders.h"
#include "formats/xml/resourcelayout.h"
#include "support/tempdir.h"
#include "support/testfiles.h"

#include <gtest/gtest.h>

using namespace varnolt;
using namespace varnolt::test;
using namespace Qt::StringLiterals;

namespace {

struct ChoiceCase {
    const char *name;
    bool android;
    QStringList existing;
    QStringList candidates;
    QString chosen;
};

TEST(NewLanguageFolder, ChosenAsAScanReadsFolders)
{
    const Language brazil = Language::portugueseBrazil();
    const ChoiceCase cases[] = {
        // The project: two folders with "_" outvote one with "-".
        {"the form most folders use", false, {u"de_DE"_s, u"fr_FR"_s, u"es-ES"_s, u"en"_s}, {u"pt-BR"_s, u"pt_BR"_s},
         u"pt_BR"_s},
        {"no form to follow: the format's own", false, {u"de"_s, u"en"_s}, {u"pt-BR"_s, u"pt_BR"_s}, u"pt-BR"_s},
        {"a folder a scan left out is read now", false, {u"de_DE"_s, u"fr_FR"_s, u"pt-BR"_s}, {u"pt-BR"_s, u"pt_BR"_s},
         u"pt-BR"_s},
        {"Android: the format's own qualifier", true, {u"values"_s, u"values-de"_s}, {u"values-pt-rBR"_s, u"values-b+pt+BR"_s},
         u"values-pt-rBR"_s},
        {"Android: the project's BCP 47 folders", true, {u"values-b+sr+Latn"_s, u"values-b+es+419"_s},
         {u"values-pt-rBR"_s, u"values-b+pt+BR"_s}, u"values-b+pt+BR"_s},
        {"Android: the left-out form, there", true, {u"values-en-rGB"_s, u"values-b+pt+BR"_s},
         {u"values-pt-rBR"_s, u"values-b+pt+BR"_s}, u"values-b+pt+BR"_s},
    };
    for (const ChoiceCase &c : cases) {
        SCOPED_TRACE(c.name);
        auto parse = [&](const QString &name) {
            return c.android ? resources::folderLanguage(name, Language::english()) : languagefolders::jsonFolderLanguage(name);
        };
        QList<languagefolders::FolderLanguage> existing;
        for (const QString &name : c.existing)
            existing.append(parse(name));
        QList<languagefolders::FolderLanguage> candidates;
        for (const QString &name : c.candidates)
            candidates.append(parse(name));
        const QStringList all = c.existing + c.candidates;
        EXPECT_EQ(all.value(languagefolders::folderOfNewLanguage(brazil, existing, candidates)), c.chosen);
    }
}

// The JSON writer on the project: the new language's files go where a scan reads them.
TEST(NewLanguageFolder, JSONWriterFollowsTheFormAScanReads)
{
    TempHome home;
    const QString root = home.filePath(u"locales"_s);
    for (const QString &folder : {u"de_DE"_s, u"fr_FR"_s, u"es-ES"_s, u"en"_s})
        ASSERT_TRUE(writeFileBytes(root + u'/' + folder + u"/common.json"_s, "{\"a\": \"x\"}\n"));
    LocalizeProject project(u"J"_s, u"J"_s, LocalizeProjectType::json, std::nullopt, root, {LocalizePath(root, u"J"_s)},
                            std::nullopt);
    auto groups = JSONFileReader().fileGroups(project);
    ASSERT_TRUE(groups.has_value());
    auto made = JSONFileWriter().addLanguage(Language::portugueseBrazil(), *groups, {}, nullptr);
    ASSERT_TRUE(made.has_value()) << made.error()->message().toStdString();
    ASSERT_EQ(made->size(), 1);
    EXPECT_EQ(made->first()->path, root + u"/pt_BR/common.json"_s);
    EXPECT_EQ(readFileBytes(root + u"/pt_BR/common.json"_s), "{}\n");
}

} // namespace
