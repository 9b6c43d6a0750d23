// One language, one file: two folders that name one language put only one of them in a group,
// an edit of that language reaches that file alone, and removing the language leaves the other.
// Rows are added or removed only when every file they reach may be written.

#include "editorfixture.h"
#include "editor/filesaveinput.h"
#include "platform/fs/files.h"
#include "platform/xcodeproj/xcodeproj.h"
#include "support/testfiles.h"

#include <gtest/gtest.h>

#include <QDir>

#include <atomic>

namespace varnolt {
namespace {

using test::runUntil;
using namespace xcodeproj;

LocalizeProjectPtr folderProject(LocalizeProjectType type, const QString &root, const QString &folder,
                                 std::optional<Language> language = std::nullopt)
{
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return std::make_shared<LocalizeProject>(id, QStringLiteral("P"), type, std::nullopt, root,
                                             QList<LocalizePath>{LocalizePath(folder, id)}, language);
}

Language lang(const char *code)
{
    return *Language::fromCode(QString::fromLatin1(code));
}

/// The files whose bytes differ between two trees, and how many lines of them differ.
struct TreeChange {
    QStringList files;
    int lines = 0;
};

TreeChange changeBetween(const QMap<QString, QByteArray> &before, const QMap<QString, QByteArray> &after)
{
    TreeChange change;
    QSet<QString> paths(before.keyBegin(), before.keyEnd());
    paths.unite(QSet<QString>(after.keyBegin(), after.keyEnd()));
    QStringList sorted(paths.begin(), paths.end());
    sorted.sort();
    for (const QString &path : sorted) {
        if (before.value(path) == after.value(path))
            continue;
        change.files.append(path);
        const QList<QByteArray> a = before.value(path).split('\n');
        const QList<QByteArray> b = after.value(path).split('\n');
        for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i)
            change.lines += a.value(i) != b.value(i) ? 1 : 0;
    }
    return change;
}

/// A project holding Portuguese (Brazil) in two folders, each with its own translations.
struct RepeatCase {
    const char *kind;
    /// Makes the project's files below `home` and returns the project.
    std::function<LocalizeProjectPtr(const QString &home)> make;
    /// The group, the file read for pt-BR and the one left out, relative to the project root.
    QString group;
    QString read;
    QString leftOut;
    /// What the warning names.
    QString warned;
};

/// The fixture folders that hold Portuguese (Brazil) twice, each folder with its own values.
LocalizeProjectPtr jsonProject(const QString &home)
{
    const QString root = test::copyFixture(QStringLiteral("json/repeated"), home + QStringLiteral("/web"));
    return folderProject(LocalizeProjectType::json, root, root);
}

LocalizeProjectPtr androidProject(const QString &home)
{
    const QString app = test::copyFixture(QStringLiteral("android/repeated"), home);
    return folderProject(LocalizeProjectType::xml, app, app + QStringLiteral("/res"), Language::english());
}

QByteArray androidStrings(const char *a, const char *b)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<resources>\n    <string name=\"a\">") + a
           + "</string>\n    <string name=\"b\">" + b + "</string>\n</resources>\n";
}

/// The fixture's Xcode project with Localizable.strings also in pt-BR.lproj and pt_BR.lproj.
LocalizeProjectPtr xcodeProject(const QString &root)
{
    const QString bundle = root + QStringLiteral("/Shop.xcodeproj");
    auto project = XcodeProject::open(bundle);
    if (!project) {
        ADD_FAILURE() << "the fixture's project does not open";
        return nullptr;
    }
    for (const PBXVariantGroup &variant : project->variantGroups()) {
        if (variant.name() != std::optional<QString>(QStringLiteral("Localizable.strings")))
            continue;
        const QString folder = *project->fullPath(variant);
        for (const char *region : {"pt-BR", "pt_BR"}) {
            const QString code = QString::fromLatin1(region);
            const QString path = folder + u'/' + code + QStringLiteral(".lproj/Localizable.strings");
            test::writeFileBytes(path, "\"apple\" = \"Maçã " + QByteArray(region) + "\";\n");
            auto reference = project->addFileReference(variant, path);
            if (reference)
                reference->setName(code);
        }
    }
    QStringList regions = project->rootObject().knownRegions();
    regions << QStringLiteral("pt-BR") << QStringLiteral("pt_BR");
    project->rootObject().setKnownRegions(regions);
    if (!project->write(bundle, {root}))
        ADD_FAILURE() << "the fixture's project is not written";
    return std::make_shared<LocalizeProject>(QUuid::createUuid().toString(QUuid::WithoutBraces), QStringLiteral("Shop"),
                                             LocalizeProjectType::ios, bundle, root, QList<LocalizePath>{},
                                             std::nullopt);
}

/// Adds the project to the fixture's view model, selects its group `name` and waits for its rows.
FileGroupPtr openGroup(test::EditorFixture &fx, const LocalizeProjectPtr &project, const QString &name)
{
    {
        LocalizeViewModel &vm = *fx.viewModel;
        vm.appendProject(project);
        FileGroupPtr group;
        for (const FileGroupPtr &candidate : vm.fileGroups(project)) {
            if (candidate->name == name)
                group = candidate;
        }
        if (!group)
            return nullptr;
        vm.setSelectGroup(group);
        if (!runUntil([&] { return group->status != LocalizableStatus::unloaded && !vm.isLoadingValueSets.value(); },
                      10000))
            ADD_FAILURE() << "the rows of " << name.toStdString() << " did not load";
        return group;
    }
}

// Each kind: the group reads one folder of the language, the scan names the other, an edit of
// that language changes one line of one file, and removing the language leaves the other.
TEST(RepeatedLanguages, OneFolderPerLanguageIsReadWrittenAndRemoved)
{
    const QList<RepeatCase> cases{
        // Most folders write their regions with "_": that form is read.
        {"json folders", jsonProject, u"common"_qs, u"web/repeated/pt_BR/common.json"_qs,
         u"web/repeated/pt-BR/common.json"_qs, u"pt-BR left out, pt_BR is read"_qs},
        // values/ is always read; of the two region forms, the "-r" that values-en-rGB uses.
        {"android folders", androidProject, u"strings"_qs, u"repeated/res/values-pt-rBR/strings.xml"_qs,
         u"repeated/res/values-b+pt+BR/strings.xml"_qs, u"values-b+pt+BR left out, values-pt-rBR is read; values-en left out, values is read"_qs},
        // No other folder writes a region: the first name by byte order.
        {"xcode lproj", [](const QString &root) { return xcodeProject(root); }, u"Localizable.strings"_qs,
         u"App/pt-BR.lproj/Localizable.strings"_qs, u"App/pt_BR.lproj/Localizable.strings"_qs,
         u"pt_BR.lproj left out, pt-BR.lproj is read"_qs},
    };
    for (const RepeatCase &c : cases) {
        SCOPED_TRACE(c.kind);
        test::EditorFixture fx;
        const auto vm = fx.installViewModel();
        // The Xcode case edits the fixture's own project; the others are made beside it.
        const bool xcode = QString::fromLatin1(c.kind) == u"xcode lproj"_qs;
        const QString base = xcode ? fx.root() : fx.home();
        const LocalizeProjectPtr project = c.make(base);
        ASSERT_TRUE(project);
        const FileGroupPtr group = openGroup(fx, project, c.group);
        ASSERT_TRUE(group);
        const Language portuguese = lang("pt-BR");
        ASSERT_EQ(std::count_if(group->files.begin(), group->files.end(),
                                [&](const FilePtr &f) { return f->language == portuguese; }),
                  1);
        EXPECT_EQ(group->file(portuguese)->path, base + u'/' + c.read);
        ASSERT_FALSE(fx.ui->shownWarnings().isEmpty());
        EXPECT_EQ(fx.ui->shownWarnings().last(),
                  project->name + QStringLiteral(": Language folders that repeat a language: ") + c.warned);

        // The project's own folder: the fixture's database lies beside it.
        const QString tree = base + (xcode ? QString() : u'/' + c.read.section(u'/', 0, 0));
        const QString read = c.read.section(u'/', xcode ? 0 : 1);
        const QString leftOut = c.leftOut.section(u'/', xcode ? 0 : 1);
        const auto before = test::fileTree(tree);
        const FileValueSetPtr row = group->valueSets.first();
        ASSERT_TRUE(vm->setValue(QStringLiteral("Editado"), row, portuguese.code()).isApplied());
        ASSERT_TRUE(runUntil([&] { return !vm->hasPendingSaves(); }, 5000));
        const TreeChange change = changeBetween(before, test::fileTree(tree));
        EXPECT_EQ(change.files, QStringList{read}) << "only the file read is written";
        EXPECT_EQ(change.lines, 1);
        EXPECT_TRUE(fx.ui->shownErrors().isEmpty());

        std::optional<std::expected<void, Error>> removed;
        vm->removeLanguage(portuguese, [&](const std::expected<void, Error> &result) { removed = result; });
        ASSERT_TRUE(runUntil([&] { return removed.has_value(); }, 5000));
        ASSERT_TRUE(*removed);
        EXPECT_FALSE(QFile::exists(base + u'/' + c.read));
        EXPECT_EQ(test::readFileBytes(base + u'/' + c.leftOut), before.value(leftOut)) << "left as it was";
        EXPECT_TRUE(fx.ui->shownWarnings().last().startsWith(u"Left in place, as they repeat the language: "_qs))
            << fx.ui->shownWarnings().last().toStdString();
        if (project->type == LocalizeProjectType::ios) {
            const auto reopened = XcodeProject::open(*project->path);
            ASSERT_TRUE(reopened);
            EXPECT_TRUE(reopened->rootObject().knownRegions().contains(u"pt_BR"_qs));
            QStringList names;
            for (const PBXVariantGroup &variant : reopened->variantGroups())
                for (const auto &child : variant.children())
                    names.append(child.name().value_or(QString()));
            EXPECT_TRUE(names.contains(u"pt_BR"_qs)) << "the left-out file keeps its reference";
            EXPECT_FALSE(names.contains(u"pt-BR"_qs));
        }
    }
}

// Should a group ever hold two files of one language, neither is edited nor written.
TEST(RepeatedLanguages, AGroupWithALanguageTwiceWritesNeitherFile)
{
    test::EditorFixture fx;
    const auto vm = fx.installViewModel();
    const LocalizeProjectPtr project = jsonProject(fx.home());
    const FileGroupPtr group = [&] {
        vm->appendProject(project);
        const FileGroupPtr found = vm->fileGroups(project).first();
        const FilePtr read = found->file(lang("pt-BR"));
        auto twin = std::make_shared<File>(*read);
        twin->path = fs::join(fs::parent(fs::parent(read->path)), QStringLiteral("pt-BR/common.json"));
        found->files.append(twin);
        return found;
    }();
    EXPECT_TRUE(saveRefusal(*group, *group->files.last()));
    EXPECT_FALSE(saveRefusal(*group, *group->file(Language::english())));
    vm->setSelectGroup(group);
    ASSERT_TRUE(runUntil([&] { return group->status == LocalizableStatus::ready && !vm->isLoadingValueSets.value(); }, 10000));
    const QString web = fx.home() + QStringLiteral("/web");
    const auto before = test::fileTree(web);
    const EditResult edit = vm->setValue(QStringLiteral("x"), group->valueSets.first(), u"pt-BR"_qs);
    ASSERT_TRUE(edit.isRefused());
    EXPECT_TRUE(edit.refusal->message().contains(u"in the same language"_qs)) << edit.refusal->message().toStdString();
    // Rows that would reach the language are refused too.
    EXPECT_TRUE(vm->removeValueSets({group->valueSets.first()}).isRefused());
    EXPECT_TRUE(vm->flushPendingSavesBlocking());
    EXPECT_EQ(test::fileTree(web), before);
}

// A file refused for writing refuses every row operation that would write it, before anything
// changes, with the reason; operations that write only other files go ahead.
TEST(RepeatedLanguages, RowOperationsReachingARefusedFileAreRefused)
{
    test::EditorFixture fx;
    const auto vm = fx.installViewModel();
    // The French file repeats a key: it opens read-only.
    const QString app = fx.home() + QStringLiteral("/app");
    const QString res = app + QStringLiteral("/res");
    test::writeFileBytes(res + QStringLiteral("/values/strings.xml"), androidStrings("Yes", "No"));
    test::writeFileBytes(res + QStringLiteral("/values-de/strings.xml"), androidStrings("Ja", "Nein"));
    test::writeFileBytes(res + QStringLiteral("/values-fr/strings.xml"),
                         "<resources>\n    <string name=\"a\">Oui</string>\n    <string name=\"a\">Si</string>\n</resources>\n");
    const FileGroupPtr group =
        openGroup(fx, folderProject(LocalizeProjectType::xml, app, res, Language::english()), QStringLiteral("strings"));
    ASSERT_TRUE(group);
    const QString french = group->file(lang("fr"))->path;
    const auto before = test::fileTree(app);
    const FileValueSetPtr a = fx.row(group, u"a"_qs);
    ASSERT_TRUE(a);

    const EditResult removal = vm->removeValueSets({a});
    ASSERT_TRUE(removal.isRefused());
    EXPECT_TRUE(removal.refusal->message().contains(u"values-fr/strings.xml"_qs)) << removal.refusal->message().toStdString();
    EXPECT_TRUE(fx.row(group, u"a"_qs)) << "the row stays";
    EXPECT_TRUE(vm->dirtyFilesUUids().isEmpty()) << "no file is marked: all files or none";
    ASSERT_FALSE(fx.ui->shownErrors().isEmpty());
    EXPECT_EQ(fx.ui->shownErrors().last()->message(), removal.refusal->message()) << "the user is told why";

    // A new key with a French value would reach the refused file; one without goes ahead.
    auto withFrench = std::make_shared<FileValueSet>(u"c"_qs);
    withFrench->setValue(u"C"_qs, Language::english());
    withFrench->setValue(u"Cé"_qs, lang("fr"));
    EXPECT_TRUE(vm->addValueSets({withFrench}).isRefused());
    EXPECT_FALSE(fx.row(group, u"c"_qs));
    EXPECT_TRUE(vm->flushPendingSavesBlocking());
    EXPECT_EQ(test::fileTree(app), before) << "nothing is written";

    auto elsewhere = std::make_shared<FileValueSet>(u"d"_qs);
    elsewhere->setValue(u"D"_qs, Language::english());
    elsewhere->setValue(u"Dé"_qs, lang("de"));
    ASSERT_TRUE(vm->addValueSets({elsewhere}).isApplied());
    EXPECT_TRUE(vm->flushPendingSavesBlocking()) << "the refused file is not left unsaved";
    EXPECT_EQ(test::readFileBytes(french), before.value(u"res/values-fr/strings.xml"_qs));
    EXPECT_TRUE(test::readFileBytes(res + u"/values-de/strings.xml"_qs).contains("Dé"));
    // Its undo, a removal of the row French never had, goes ahead too.
    ASSERT_TRUE(vm->removeValueSets({elsewhere}).isApplied());
    EXPECT_TRUE(vm->flushPendingSavesBlocking());
    EXPECT_EQ(test::fileTree(app), before);
}

} // namespace
} // namespace varnolt

namespace varnolt {
namespace {

// A load whose files held entries but gave no rows is an error, not a ready group: no edit,
// added key or removal writes anything of it.
TEST(EmptyLoad, AGroupThatLostItsRowsWritesNothing)
{
    test::EditorFixture fx;
    LocalizeViewModel::Dependencies deps = fx.dependencies();
    std::atomic<bool> breakLoads{true};
    deps.inspectLoadedRows = [&breakLoads](QList<FileValueSetPtr> &rows) {
        if (breakLoads)
            rows.clear();
    };
    LocalizeViewModel vm(deps);
    const LocalizeProjectPtr project = jsonProject(fx.home());
    vm.appendProject(project);
    const FileGroupPtr group = vm.fileGroups(project).first();
    const QString web = fx.home() + QStringLiteral("/web");
    const auto before = test::fileTree(web);
    vm.setSelectGroup(group);
    ASSERT_TRUE(runUntil([&] { return !vm.isLoadingValueSets.value(); }, 10000));
    EXPECT_EQ(group->status, LocalizableStatus::unloaded);
    EXPECT_TRUE(group->valueSets.isEmpty());
    ASSERT_FALSE(fx.ui->shownErrors().isEmpty());
    EXPECT_TRUE(errorAs<GroupLoadError>(fx.ui->shownErrors().last()));

    // A row the table may still hold from before, and a new one.
    auto stray = std::make_shared<FileValueSet>(u"a"_qs);
    stray->setValue(u"Yes"_qs, Language::english());
    EXPECT_TRUE(vm.setValue(u"Sure"_qs, stray, u"en"_qs).isRefused());
    EXPECT_TRUE(vm.setValue(u"a2"_qs, stray, u"key"_qs).isRefused());
    EXPECT_TRUE(vm.restoreColumnValues({stray}, u"en"_qs, {u"Sure"_qs}).outcome != EditResult::Outcome::applied);
    EXPECT_FALSE(vm.clearValues(stray, {u"en"_qs}).isApplied());
    auto added = std::make_shared<FileValueSet>(u"c"_qs);
    added->setValue(u"C"_qs, Language::english());
    EXPECT_TRUE(vm.addValueSets({added}).isRefused());
    EXPECT_FALSE(vm.removeValueSets({stray}).isApplied());
    EXPECT_TRUE(vm.flushPendingSavesBlocking());
    EXPECT_EQ(test::fileTree(web), before);

    // Read again whole, the group is ready and edits reach its files.
    breakLoads = false;
    bool reloaded = false;
    vm.loadValueSets(group, true, [&] { reloaded = true; });
    ASSERT_TRUE(runUntil([&] { return reloaded; }, 10000));
    EXPECT_EQ(group->status, LocalizableStatus::ready);
    EXPECT_EQ(group->valueSets.size(), 2);
}

} // namespace
} // namespace varnolt
