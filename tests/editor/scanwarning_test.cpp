// Over which project a scan's warning (language folders left out) shows.

#include "editor/projectform.h"
#include "editorfixture.h"
#include "platform/fs/files.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace varnolt;

namespace {

LocalizeProjectPtr jsonProject(const QString &name, const QString &root)
{
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return std::make_shared<LocalizeProject>(id, name, LocalizeProjectType::json, std::nullopt, root,
                                             QList<LocalizePath>{LocalizePath(root + QStringLiteral("/locales"), id)},
                                             std::nullopt);
}

QStringList warningsOf(const QStringList &warnings, const QString &project)
{
    QStringList of;
    for (const QString &warning : warnings)
        if (warning.startsWith(project + QStringLiteral(": ")))
            of.append(warning);
    return of;
}

} // namespace

// Every project is scanned at start (the one restored is looked for among them) and whenever a
// panel lists groups of all projects: a warning shows over its own project only, when that is
// the one selected (added, restored, or opened by the user), once per scan.
TEST(ScanWarning, ShowsOverItsOwnProjectOnlyOncePerScan)
{
    test::EditorFixture fx(QStringLiteral("json/regions"));
    const QString cleanRoot = fx.home() + QStringLiteral("/clean");
    for (const char *language : {"en", "de"}) {
        const QString file = cleanRoot + QStringLiteral("/locales/") + QLatin1String(language) + QStringLiteral("/app.json");
        ASSERT_TRUE(QDir().mkpath(fs::parent(file)));
        ASSERT_TRUE(fs::writeText(QStringLiteral("{\"title\": \"Shop\"}\n"), file).has_value());
    }
    {
        LocalizeViewModel &vm = *fx.installViewModel();
        vm.appendProject(jsonProject(QStringLiteral("Web"), fx.root()));
        ASSERT_EQ(warningsOf(fx.ui->shownWarnings(), QStringLiteral("Web")).size(), 1) << "added and selected";
        vm.appendProject(jsonProject(QStringLiteral("Clean"), cleanRoot));
        const QList<FileGroupPtr> groups = vm.fileGroups(vm.selectProj.value());
        ASSERT_EQ(groups.size(), 1);
        vm.setSelectGroup(groups.first());
        ASSERT_TRUE(test::runUntil([&] { return groups.first()->status == LocalizableStatus::ready; }));
    }
    const qsizetype before = fx.ui->shownWarnings().size();

    // Started again on the clean project; every project's groups are listed, as panels do.
    LocalizeViewModel &vm = *fx.installViewModel();
    ASSERT_TRUE(vm.selectProj.value());
    ASSERT_EQ(vm.selectProj.value()->name, QStringLiteral("Clean"));
    LocalizeProjectPtr web;
    for (const LocalizeProjectPtr &project : vm.projects.value()) {
        vm.fileGroups(project);
        if (project->name == u"Web")
            web = project;
    }
    ASSERT_TRUE(web);
    EXPECT_EQ(fx.ui->shownWarnings().mid(before), QStringList()) << "another project's warning over Clean";

    // Opened by the user: its own warning, once.
    const LocalizeProjectPtr clean = vm.selectProj.value();
    vm.selectProj.set(web);
    EXPECT_EQ(warningsOf(fx.ui->shownWarnings().mid(before), QStringLiteral("Web")).size(), 1);
    vm.selectProj.set(clean);
    vm.selectProj.set(web);
    EXPECT_EQ(fx.ui->shownWarnings().mid(before).size(), 1);
}

// A project file whose groups hold themselves, the main group among them: the project is added
// with what its groups hold (not refused as having no internationalization folder), and the
// warning over it names each cycle and what a cut-off one left out.
TEST(ScanWarning, GroupsThatHoldThemselvesAreToldWhenTheProjectIsAdded)
{
    test::EditorFixture fx(QStringLiteral("xcode/Cycles"));
    LocalizeViewModel &vm = *fx.installViewModel();
    const auto project = std::make_shared<LocalizeProject>(QUuid::createUuid().toString(QUuid::WithoutBraces),
                                                           QStringLiteral("Cycles"), LocalizeProjectType::ios,
                                                           fx.root() + QStringLiteral("/Cycles.xcodeproj"), fx.root(),
                                                           QList<LocalizePath>{}, std::nullopt);
    const auto validated = validateProject(*project, {}, nullptr, [&](const LocalizeProjectPtr &candidate) {
        return vm.fileGroups(candidate);
    });
    ASSERT_TRUE(validated.has_value()) << int(validated.error());
    EXPECT_EQ(vm.fileGroups(validated->project).size(), 2);
    EXPECT_EQ(warningsOf(fx.ui->shownWarnings(), QStringLiteral("Cycles")),
              QStringList{QStringLiteral("Cycles: A group of the project file holds itself: Assets > Assets\n"
                                         "A group of the project file holds itself: Loop1 > Loop2 > Loop1; left out, as "
                                         "they lie only inside it: InfoPlist.strings\n"
                                         "A group of the project file holds itself: Cycles > App > Cycles")});
}
