/*
 * Checks the two steps that turn a project form into a stored project. makeProject takes the raw
 * form and returns either a project without an id or the first error it meets. validateProject
 * then takes such a project with the list of known ones, an optional project being edited and a
 * scanner callback, and yields an add or an update. The last test chains both steps, with lambdas
 * standing in for the scan, so its projects need no files on disk.
 */
#include "core/language.h"
#include "editor/projectform.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QUuid>

namespace varnolt {
namespace {

using E = LocalProjectCreateError;

// Several forms are wrong in more than one way, which pins the order of the checks: the first
// lacks everything yet reports the name, and the second lacks both root and folders yet reports
// the root.
TEST(ProjectFormTest, FailuresInTheirOrderPerKind)
{
    QTemporaryDir dir;
    const QString xcodeproj = dir.filePath(QStringLiteral("App.xcodeproj"));
    // An .xcodeproj is a directory, so creating an empty one is enough for the accepted form
    // below; "Gone.xcodeproj" has the right suffix but is never created, and is refused.
    QDir().mkpath(xcodeproj);
    struct Case {
        const char *name;
        ProjectFormInput form;
        E error;
    };
    using T = LocalizeProjectType;
    const QString root = dir.path();
    const Case cases[] = {
        {"empty name first", {T::ios, {}, {}, {}, {}, {}, {}}, E::localizeProjectNameEmpty},
        {"no workspace", {T::json, QStringLiteral("A"), {}, {}, {}, {}, {}}, E::localRootPathNotEmpty},
        {"no xcodeproj", {T::ios, QStringLiteral("A"), root, {}, {}, {}, {}}, E::localizeChooseProjectPath},
        {"not an xcodeproj", {T::ios, QStringLiteral("A"), root, root, {}, {}, {}}, E::localizeChooseProjectPath},
        {"vanished xcodeproj", {T::ios, QStringLiteral("A"), root, root + QStringLiteral("/Gone.xcodeproj"), {}, {}, {}},
         E::localizeChooseProjectPath},
        {"json without rows", {T::json, QStringLiteral("A"), root, {}, {}, {}, {}}, E::localizeFoldersEmpty},
        {"json with an empty row", {T::json, QStringLiteral("A"), root, {}, {root, QString()}, {}, {}},
         E::localizeFoldersEmpty},
        {"android without rows", {T::xml, QStringLiteral("A"), root, {}, {}, QStringLiteral("en"), {}},
         E::localizeFoldersEmpty},
        {"android with the placeholder", {T::xml, QStringLiteral("A"), root, {}, {root}, QStringLiteral("pleaseChoose"), {}},
         E::localXMLValuesLang},
        {"android with nothing chosen", {T::xml, QStringLiteral("A"), root, {}, {root}, std::nullopt, {}},
         E::localXMLValuesLang},
        {"android with an empty row", {T::xml, QStringLiteral("A"), root, {}, {QString()}, QStringLiteral("en"), {}},
         E::localizeFoldersEmpty},
    };
    for (const Case &c : cases) {
        const auto result = makeProject(c.form);
        // Stops here on an unexpected success, because error() may be read only when no value is
        // held.
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(result.error(), c.error) << c.name;
    }
    const auto ios = makeProject({T::ios, QStringLiteral(" "), root, xcodeproj, {}, {}, {}});
    ASSERT_TRUE(ios.has_value()) << "a name of blanks counts";
    EXPECT_EQ((*ios)->path, xcodeproj);
    // The id stays empty at this step; validateProject assigns one when the project is added.
    EXPECT_TRUE((*ios)->id.isEmpty());
    EXPECT_EQ(message(E::localizeFoldersEmpty), QStringLiteral("varnolt folder cannot be empty"));
}

TEST(ProjectFormTest, FoldersKeepTheirOrderAndDropRepeats)
{
    // Nothing creates these paths, so an xml form must pass without its folders or its .xcodeproj
    // existing.
    const auto project = makeProject({LocalizeProjectType::xml, QStringLiteral("A"), QStringLiteral("/w"),
                                      QStringLiteral("/w/Kept.xcodeproj"),
                                      {QStringLiteral("/w/c"), QStringLiteral("/w/a"), QStringLiteral("/w/c"),
                                       QStringLiteral("/w/b")},
                                      QStringLiteral("de"), {}});
    ASSERT_TRUE(project.has_value());
    QStringList folders;
    for (const LocalizePath &path : (*project)->paths)
        folders.append(path.path);
    // The first of two equal folders keeps its place: c, a, c, b gives c, a, b. Sorting would give
    // a, b, c, and keeping the later one a, c, b.
    EXPECT_EQ(folders, (QStringList{QStringLiteral("/w/c"), QStringLiteral("/w/a"), QStringLiteral("/w/b")}));
    EXPECT_EQ((*project)->language, Language::fromCode(QStringLiteral("de")));
    EXPECT_EQ((*project)->path, QStringLiteral("/w/Kept.xcodeproj")) << "the hidden row's path is kept";
}

TEST(ProjectFormTest, ValidationAgainstTheOtherProjects)
{
    auto existing = std::make_shared<LocalizeProject>(QStringLiteral("id-1"), QStringLiteral("Shop"),
                                                      LocalizeProjectType::json, std::nullopt, QStringLiteral("/w"),
                                                      QList<LocalizePath>{}, std::nullopt);
    // A fixed time in the past, so a creation time stamped afresh during the edit could not equal
    // it.
    existing->createdAt = QDateTime(QDate(2020, 1, 2), QTime(3, 4), Qt::UTC);
    const QList<LocalizeProjectPtr> projects{existing};
    int scans = 0;
    // Counts its calls, and returns a group without files: one group is enough for validation to
    // pass.
    const ProjectGroupScanner found = [&](const LocalizeProjectPtr &) {
        ++scans;
        return QList<FileGroupPtr>{std::make_shared<FileGroup>(QStringLiteral("en.json"), QStringLiteral("w"),
                                                              QList<FilePtr>{})};
    };
    const ProjectGroupScanner none = [](const LocalizeProjectPtr &) { return QList<FileGroupPtr>{}; };
    auto form = [](const QString &name) {
        return makeProject({LocalizeProjectType::json, name, QStringLiteral("/w"), {}, {QStringLiteral("/w/l")}, {}, {}})
            .value();
    };

    EXPECT_EQ(validateProject(*form(QStringLiteral("Shop")), projects, nullptr, found).error(), E::projectNameExist);
    // The duplicate name is refused before the scanner runs, so a clash costs no scan.
    EXPECT_EQ(scans, 0);
    EXPECT_EQ(validateProject(*form(QStringLiteral("Other")), projects, nullptr, none).error(),
              E::localizei18nGroupNotFound);

    const auto added = validateProject(*form(QStringLiteral("shop")), projects, nullptr, found);
    ASSERT_TRUE(added.has_value()) << "names compare case-sensitively";
    EXPECT_EQ(added->operation, LogicOperation::add);
    // fromString gives a null UUID for text it cannot parse, so this proves that a well-formed id
    // was assigned.
    EXPECT_FALSE(QUuid::fromString(added->project->id).isNull());
    ASSERT_EQ(added->project->paths.size(), 1);
    // The folders were built while the project had no id, so they must be given the new one too.
    EXPECT_EQ(added->project->paths.first().projectId, added->project->id);

    const auto edited = validateProject(*form(QStringLiteral("Shop")), projects, existing, found);
    ASSERT_TRUE(edited.has_value()) << "its own name is no duplicate";
    EXPECT_EQ(edited->operation, LogicOperation::update);
    EXPECT_EQ(edited->project->id, QStringLiteral("id-1"));
    EXPECT_EQ(edited->project->createdAt, existing->createdAt);

    // Built directly because makeProject would refuse an ios form without a project file. The name
    // is unused and the scanner finds a group, which leaves the missing path as the reason for the
    // error.
    auto iosForm = std::make_shared<LocalizeProject>(QString(), QStringLiteral("X"), LocalizeProjectType::ios,
                                                     std::nullopt, QStringLiteral("/w"), QList<LocalizePath>{},
                                                     std::nullopt);
    EXPECT_EQ(validateProject(*iosForm, projects, nullptr, found).error(), E::localizeChooseProjectPath);
}

} // namespace
} // namespace varnolt
