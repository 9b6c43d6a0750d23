// Which language a group is translated and added from when the setting names one the group
// does not have.

#include "editor/sourcelanguage.h"
#include "editorfixture.h"

#include <gtest/gtest.h>

using namespace varnolt;

namespace {

QList<Language> languages(const QStringList &codes)
{
    QList<Language> out;
    for (const QString &code : codes)
        out.append(*Language::fromCode(code));
    return out;
}

} // namespace

TEST(SourceLanguage, ResolvedFromTheSettingTheGroupAndTheProject)
{
    struct Case {
        QStringList group;
        QString setting;
        std::optional<QString> development;
        std::optional<QString> expected;
    };
    const QList<Case> cases{
        // The setting's language, when the group has it.
        {{u"de"_qs, u"en"_qs, u"en-US"_qs}, u"en-US"_qs, u"de"_qs, u"en-US"_qs},
        // Else the same base language: the setting's default is often a region form.
        {{u"de"_qs, u"en"_qs, u"fr"_qs}, u"en-US"_qs, {}, u"en"_qs},
        {{u"de"_qs, u"en-GB"_qs}, u"en"_qs, {}, u"en-GB"_qs},
        {{u"de"_qs, u"en-GB"_qs, u"en"_qs}, u"en-US"_qs, {}, u"en"_qs}, // the bare code first in code order
        {{u"zh-Hant"_qs, u"zh-Hans"_qs}, u"zh-Hans-CN"_qs, {}, u"zh-Hans"_qs}, // most subtags shared
        {{u"de"_qs, u"en"_qs}, u"en_US"_qs, {}, u"en"_qs}, // a system locale's spelling
        {{u"de"_qs, u"fr"_qs}, u"de-DE"_qs, {}, u"de"_qs}, // an alias
        // Else the project's development language, when the group has it.
        {{u"Base"_qs, u"de"_qs, u"fr"_qs}, u"ja"_qs, u"fr"_qs, u"fr"_qs},
        // Else the setting's language as it stands.
        {{u"Base"_qs, u"de"_qs}, u"ja"_qs, u"en"_qs, u"ja"_qs},
        {{u"de"_qs}, u"xx"_qs, {}, {}},
        {{}, u"en-US"_qs, {}, u"en-US"_qs},
    };
    for (const Case &c : cases) {
        const std::optional<Language> development =
            c.development ? Language::fromCode(*c.development) : std::nullopt;
        const std::optional<Language> resolved = resolveSourceLanguage(languages(c.group), c.setting, development);
        const std::optional<Language> expected = c.expected ? Language::fromCode(*c.expected) : std::nullopt;
        EXPECT_EQ(resolved, expected) << c.setting.toStdString() << " in " << c.group.join(u',').toStdString();
    }
}

// A JSON project whose setting is the system's "en-US" while its folder is "en": the group's
// source is "en", the folders that name no language are said once per scan, and Add Key puts
// the value in the source column.
TEST(SourceLanguage, AJSONProjectOpenedWithARegionSetting)
{
    test::EditorFixture fx(QStringLiteral("json/regions"));
    fx.settings->setLocalizeSourceLang(QStringLiteral("en-US"));
    LocalizeViewModel &vm = *fx.installViewModel();
    QList<LocalizePath> paths{LocalizePath(fx.root() + QStringLiteral("/locales"), QStringLiteral("W"))};
    vm.appendProject(std::make_shared<LocalizeProject>(QStringLiteral("W"), QStringLiteral("Web"),
                                                       LocalizeProjectType::json, std::nullopt, fx.root(), paths,
                                                       std::nullopt));
    const LocalizeProjectPtr project = vm.selectProj.value();
    ASSERT_TRUE(project);
    const QList<FileGroupPtr> groups = vm.fileGroups(project);
    ASSERT_EQ(groups.size(), 1);
    vm.fileGroups(project);
    EXPECT_EQ(fx.ui->shownWarnings(), QStringList{u"Web: Language folders not read, as their language is not one Varnolt offers: ua, yue\n"
                                                  u"Language folders read as another folder's language: es-AR left out, es is read"_qs});
    EXPECT_EQ(project->developmentLanguage(), Language::english());

    EXPECT_EQ(sourceLanguage(vm, groups.first()), Language::english());
    fx.settings->setLocalizeSourceLang(QStringLiteral("pt"));
    EXPECT_EQ(sourceLanguageCode(vm, groups.first()), QStringLiteral("pt-BR"));
    fx.settings->setLocalizeSourceLang(QStringLiteral("ja"));
    EXPECT_EQ(sourceLanguageCode(vm, groups.first()), QStringLiteral("en")) << "the project's own language";
    EXPECT_EQ(sourceLanguageCode(vm, nullptr), QStringLiteral("ja"));
}
