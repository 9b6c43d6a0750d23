// The scan warnings of several projects at start and later, as the user sees them: a project's
// own over its table only, inside the window, every line whole.
#include "shellfixture.h"

#include "editorui/sidebarviewcontroller.h"
#include "formats/languagefolders.h"
#include "screenshots.h"
#include "support/eventloop.h"
#include "support/testfiles.h"
#include "uikit/kitservices.h"
#include "uikit/toast/bezeltoastmessage.h"
#include "uikit/toast/bezeltoastwindow.h"

#include <gtest/gtest.h>

#include <QDir>
#include <algorithm>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QUuid>

using namespace varnolt;
using namespace varnolt::test;

namespace {

// Folders the table has no language for, with and without hyphens: a long warning.
const QStringList kUnknownFolders{
    u"ast"_qs,        u"brh"_qs,          u"enm"_qs,          u"kab"_qs,           u"mnw"_qs,
    u"qaa-Latn"_qs,   u"qab-Cyrl-XK"_qs,  u"qac-x-legacy"_qs, u"qad-Tfng-MA"_qs,   u"qae-Arab-EG"_qs,
    u"qaf-Hant-HK"_qs, u"qag-Latn-BA"_qs, u"qah-Deva-IN"_qs,  u"qai-Ethi-ER"_qs,   u"qaj-Mong-CN"_qs,
};

// A JSON project of `folders` (English and German read, the others warned of), stored as an
// earlier session left it.
LocalizeProjectPtr storeProject(EditorFixture &fx, const QString &name, const QStringList &unknown)
{
    const QString root = fx.home() + u'/' + name;
    for (const QString &folder : QStringList{u"en"_qs, u"de"_qs} + unknown) {
        if (!writeFileBytes(root + QStringLiteral("/locales/") + folder + QStringLiteral("/app.json"),
                            "{\n  \"title\": \"" + name.toUtf8() + "\"\n}\n"))
            return nullptr;
    }
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto project = std::make_shared<LocalizeProject>(id, name, LocalizeProjectType::json, std::nullopt, root,
                                                     QList<LocalizePath>{LocalizePath(root + QStringLiteral("/locales"), id)},
                                                     std::nullopt);
    if (!fx.store->saveWithPaths(*project))
        return nullptr;
    return project;
}

int rowOf(QListWidget *list, const QString &name)
{
    for (int r = 0; r < list->count(); ++r)
        if (list->item(r)->data(Qt::AccessibleTextRole).toString() == name || list->item(r)->text() == name)
            return r;
    return -1;
}

void clickRow(QListWidget *list, int row)
{
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    QApplication::processEvents();
}

// The window with the bezels over it, as they lie on the screen.
QString screenshotWithBezels(QWidget &window, const QString &name)
{
    const QRect frame = window.frameGeometry();
    QImage image(frame.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::darkGray);
    QPainter painter(&image);
    painter.drawPixmap(window.geometry().topLeft() - frame.topLeft(), window.grab());
    for (ToastWindow *bezel : ToastMessage::openWindows())
        if (bezel->isVisible())
            painter.drawPixmap(bezel->geometry().topLeft() - frame.topLeft(), bezel->grab());
    painter.end();
    QDir().mkpath(screenshotFolder());
    const QString path = screenshotFolder() + u'/' + name + QStringLiteral(".png");
    image.save(path);
    return path;
}

// The warnings shown now, by their text.
QStringList bezelTexts()
{
    QStringList texts;
    for (ToastWindow *bezel : ToastMessage::openWindows())
        if (bezel->isVisible())
            texts.append(bezel->bezelContentView()->messageLabel()->text().simplified());
    return texts;
}

void closeBezels()
{
    for (ToastWindow *bezel : ToastMessage::openWindows())
        delete bezel;
}

} // namespace

// Six projects, four with warnings, the program started again on a project without any: no
// warning at start; a warned project clicked shows its own, once, inside the window; a long
// one keeps every folder name whole on its lines at 1280 px and at the window's narrowest.
TEST(StartWarningsTest, EachProjectsWarningShowsOverItsOwnTableOnly)
{
    ShellFixture shell;
    EditorFixture &fx = shell.editor;
    const QList<std::pair<QString, QStringList>> made{
        {u"homepage"_qs, {u"ua"_qs, u"yue-Hant-XX"_qs}},
        {u"iina"_qs, {u"sr-Latn-ZZ"_qs}},
        {u"thunderbird"_qs, kUnknownFolders},
        {u"Beispiel"_qs, {}},
        {u"notes"_qs, {u"qzz"_qs}},
        {u"Shop"_qs, {}},
    };
    QHash<QString, LocalizeProjectPtr> stored;
    for (const auto &[name, unknown] : made) {
        stored.insert(name, storeProject(fx, name, unknown));
        ASSERT_TRUE(stored.value(name)) << name.toStdString();
    }
    // The last session ended on Beispiel's group.
    {
        LocalizeViewModel probe(fx.dependencies());
        const QList<FileGroupPtr> groups = probe.fileGroups(stored.value(u"Beispiel"_qs));
        ASSERT_EQ(groups.size(), 1);
        fx.settings->setLocalizeLastSelectedId(LocalizeViewModel::groupDigest(*groups.first()));
    }

    // Started again, with the program's bezels.
    LocalizeViewModel::Dependencies deps = fx.dependencies();
    deps.ui = std::make_shared<KitServices>(fx.ui);
    fx.installViewModel(deps);
    LocalizeViewModel &vm = *fx.viewModel;
    MainWindowController &window = shell.start();
    window.resize(1280, 800);
    auto *projects = window.findChild<SideBarViewController *>()->outlineView();
    ASSERT_TRUE(runUntil([&] { return projects->count() == 6; }));
    ASSERT_TRUE(vm.selectProj.value());
    ASSERT_EQ(vm.selectProj.value()->name, u"Beispiel"_qs);
    // Every project's groups are listed by now (the restored group is looked for among them).
    for (const LocalizeProjectPtr &project : vm.projects.value())
        vm.fileGroups(project);
    runUntil([] { return false; }, 300);
    EXPECT_EQ(bezelTexts(), QStringList()) << "other projects' warnings over Beispiel";
    screenshotWithBezels(window, QStringLiteral("start-six-projects"));

    // A project opened after the start: its own warning, named, inside the window.
    clickRow(projects, rowOf(projects, u"homepage"_qs));
    ASSERT_EQ(vm.selectProj.value()->name, u"homepage"_qs);
    ASSERT_TRUE(runUntil([] { return !bezelTexts().isEmpty(); }));
    const QStringList shown = bezelTexts();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.first().startsWith(u"homepage: "_qs)) << shown.first().toStdString();
    screenshotWithBezels(window, QStringLiteral("start-project-opened-after"));
    closeBezels();
    // Said once: opened again, the project shows nothing new.
    clickRow(projects, rowOf(projects, u"Shop"_qs));
    clickRow(projects, rowOf(projects, u"homepage"_qs));
    runUntil([] { return false; }, 200);
    EXPECT_EQ(bezelTexts(), QStringList());

    // A long warning, at 1280 px and at the window's narrowest: the project's own, clicked, then
    // the same text again.
    QString longWarning;
    for (const int width : {1280, window.minimumSizeHint().width()}) {
        SCOPED_TRACE(width);
        window.resize(width, 800);
        ASSERT_TRUE(runUntil([&] { return window.width() == std::max(width, window.minimumWidth()); }, 2000));
        if (longWarning.isEmpty()) {
            clickRow(projects, rowOf(projects, u"thunderbird"_qs));
            ASSERT_TRUE(runUntil([] { return !bezelTexts().isEmpty(); }));
            const LocalizeProjectPtr project = vm.selectProj.value();
            longWarning = project->name + QStringLiteral(": ")
                          + languagefolders::scanWarning(project->unrecognisedLanguageFolders(),
                                                         project->repeatedLanguageFolders());
            EXPECT_EQ(bezelTexts(), QStringList{longWarning.simplified()});
        } else {
            ToastMessage::warning(longWarning);
        }
        ASSERT_TRUE(longWarning.startsWith(u"thunderbird: "_qs)) << longWarning.toStdString();
        ASSERT_EQ(ToastMessage::openWindows().size(), 1);
        ToastWindow *bezel = ToastMessage::openWindows().first();
        EXPECT_TRUE(window.frameGeometry().contains(bezel->geometry())) << "the bezel lies inside the window";
        QLabel *label = bezel->bezelContentView()->messageLabel();
        EXPECT_TRUE(bezel->rect().contains(QRect(label->mapTo(bezel, QPoint(0, 0)), label->size())));
        const QFontMetricsF metrics(label->font());
        for (const QString &line : label->text().split(u'\n')) {
            EXPECT_LE(metrics.horizontalAdvance(line), label->contentsRect().width()) << line.toStdString();
            // Lines break between names: each word with a hyphen is a whole folder name.
            for (QString word : line.split(u' ', Qt::SkipEmptyParts)) {
                word.remove(u',');
                EXPECT_TRUE(!word.contains(u'-') || kUnknownFolders.contains(word)) << word.toStdString() << " in " << line.toStdString();
            }
        }
        for (const QString &folder : kUnknownFolders)
            EXPECT_TRUE(label->text().contains(folder)) << folder.toStdString();
        screenshotWithBezels(window, QStringLiteral("start-long-warning-%1").arg(width));
        closeBezels();
    }
    resetAppStoreForTesting();
}

// A warning belongs to its project: the start's warning of the project restored, and a warning
// of a project clicked, go when another project is shown (on a click 0.3 s later), whether that
// one brings a warning of its own or none.
TEST(StartWarningsTest, AWarningGoesWhenAnotherProjectIsShown)
{
    ShellFixture shell;
    EditorFixture &fx = shell.editor;
    const QList<std::pair<QString, QStringList>> made{
        {u"Tusky"_qs, {u"qzz"_qs, u"yue-Hant-XX"_qs}},
        {u"outline"_qs, {u"ua"_qs}},
        {u"homepage"_qs, {u"ast"_qs}},
        {u"Shop"_qs, {}},
    };
    QHash<QString, LocalizeProjectPtr> stored;
    for (const auto &[name, unknown] : made) {
        stored.insert(name, storeProject(fx, name, unknown));
        ASSERT_TRUE(stored.value(name)) << name.toStdString();
    }
    // The last session ended on Tusky's group.
    {
        LocalizeViewModel probe(fx.dependencies());
        const QList<FileGroupPtr> groups = probe.fileGroups(stored.value(u"Tusky"_qs));
        ASSERT_EQ(groups.size(), 1);
        fx.settings->setLocalizeLastSelectedId(LocalizeViewModel::groupDigest(*groups.first()));
    }
    LocalizeViewModel::Dependencies deps = fx.dependencies();
    deps.ui = std::make_shared<KitServices>(fx.ui);
    // The shell's first editor state goes before this one is made: its teardown runs the jobs
    // waiting on the main queue, which in the program run once the window has loaded.
    resetAppStoreForTesting();
    fx.viewModel.reset();
    fx.installViewModel(deps);
    LocalizeViewModel &vm = *fx.viewModel;
    MainWindowController &window = shell.start();
    window.resize(1280, 800);
    auto *projects = window.findChild<SideBarViewController *>()->outlineView();
    ASSERT_TRUE(runUntil([&] { return projects->count() == int(made.size()); }));

    auto warningOf = [](const QString &name) {
        return [name] {
            const QStringList shown = bezelTexts();
            return shown.size() == 1 && shown.first().startsWith(name + QStringLiteral(": "));
        };
    };
    // Shown at once, and gone by the time its fade-out has ended; up to six seconds otherwise.
    auto switchTo = [&](const QString &name) {
        runFor(300);
        clickRow(projects, rowOf(projects, name));
        ASSERT_EQ(vm.selectProj.value()->name, name);
    };
    constexpr int kGone = 1500;

    ASSERT_TRUE(runUntil(warningOf(u"Tusky"_qs))) << bezelTexts().join(u'|').toStdString();
    screenshotWithBezels(window, QStringLiteral("warning-start-Tusky"));

    struct Step {
        const char *project;
        bool warns;
    };
    const Step steps[] = {{"outline", true}, {"Shop", false}, {"homepage", true}, {"outline", false}, {"Tusky", false}};
    int at = 0;
    for (const Step &step : steps) {
        const QString name = QString::fromLatin1(step.project);
        SCOPED_TRACE(step.project);
        switchTo(name);
        if (step.warns)
            EXPECT_TRUE(runUntil(warningOf(name), kGone)) << bezelTexts().join(u'|').toStdString();
        else
            EXPECT_TRUE(runUntil([] { return bezelTexts().isEmpty(); }, kGone)) << bezelTexts().join(u'|').toStdString();
        screenshotWithBezels(window, QStringLiteral("warning-switch-%1-to-%2").arg(++at).arg(name));
    }
    closeBezels();
    resetAppStoreForTesting();
}

// Once its project is left, a warning does not show: the click on another project takes it off
// the screen at once, not after a fade that the next project's reading holds up (a large one
// kept it over its own table for up to two seconds). The next project's own warning still comes.
TEST(StartWarningsTest, AWarningIsOffTheScreenAsSoonAsItsProjectIsLeft)
{
    ShellFixture shell;
    EditorFixture &fx = shell.editor;
    closeBezels();
    for (const auto &[name, unknown] : QList<std::pair<QString, QStringList>>{{u"Tusky"_qs, {u"qzz"_qs}},
                                                                             {u"outline"_qs, {u"ua"_qs}},
                                                                             {u"Shop"_qs, {}}})
        ASSERT_TRUE(storeProject(fx, name, unknown)) << name.toStdString();
    LocalizeViewModel::Dependencies deps = fx.dependencies();
    deps.ui = std::make_shared<KitServices>(fx.ui);
    resetAppStoreForTesting();
    fx.viewModel.reset();
    fx.installViewModel(deps);
    MainWindowController &window = shell.start();
    window.resize(1280, 800);
    auto *projects = window.findChild<SideBarViewController *>()->outlineView();
    ASSERT_TRUE(runUntil([&] { return projects->count() == 3; }));

    auto shows = [](const QString &name) {
        const QStringList shown = bezelTexts();
        return std::any_of(shown.begin(), shown.end(),
                           [&](const QString &text) { return text.startsWith(name + QStringLiteral(": ")); });
    };
    clickRow(projects, rowOf(projects, u"Tusky"_qs));
    ASSERT_TRUE(runUntil([&] { return shows(u"Tusky"_qs); }, 1500));
    for (const QString &next : {u"outline"_qs, u"Shop"_qs}) {
        SCOPED_TRACE(next.toStdString());
        const QString left = fx.viewModel->selectProj.value()->name;
        runFor(300);
        clickRow(projects, rowOf(projects, next));
        ASSERT_EQ(fx.viewModel->selectProj.value()->name, next);
        EXPECT_FALSE(shows(left)) << bezelTexts().join(u'|').toStdString();
        screenshotWithBezels(window, QStringLiteral("warning-left-") + left);
        if (next == u"outline"_qs) {
            EXPECT_TRUE(runUntil([&] { return shows(next); }, 1500));
        }
        runFor(200);
        EXPECT_FALSE(shows(left)) << bezelTexts().join(u'|').toStdString();
    }
    closeBezels();
    resetAppStoreForTesting();
}
