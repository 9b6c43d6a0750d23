#pragma once

// A real editor over a temporary copy of a fixture project, for tests of the windows: the same
// collaborators the view-model tests use, and the view model installed in the app store.

#include "core/storage/database.h"
#include "core/uikitservices.h"
#include "editor/appstore.h"
#include "editor/databaseprojectstore.h"
#include "editor/editorstores.h"
#include "editor/localizeviewmodel.h"
#include "editortestsupport.h"
#include "formats/fileiofactory.h"
#include "support/eventloop.h"
#include "support/tempdir.h"

#include <QUuid>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace varnolt::test {

class EditorFixture {
    // First, so the folder outlives everything that may still write into it.
    TempHome m_home;
    QString m_root;

public:
    /// Copies `fixture` (relative to tests/fixtures) into a temporary home.
    explicit EditorFixture(const QString &fixture = QStringLiteral("editor/Shop"))
    {
        m_root = copyFixture(fixture, m_home.path());
        auto db = openAppDatabase(m_home.filePath(QStringLiteral("db/varnolt.sqlite")));
        if (db)
            store = std::make_shared<DatabaseProjectStore>(*db);
        settings = std::make_shared<MemoryEditorSettings>(QStringLiteral("en"));
        ui = std::make_shared<RecordingUiKitServices>();
        analytics = std::make_shared<RecordingAnalytics>();
        fileIO = std::make_shared<RecordingFileIO>(std::make_shared<FormatsFileIOFactory>());
    }
    ~EditorFixture() { resetAppStoreForTesting(); }
    EditorFixture(const EditorFixture &) = delete;
    EditorFixture &operator=(const EditorFixture &) = delete;

    LocalizeViewModel::Dependencies dependencies(int saveDelayMs = 50) const
    {
        LocalizeViewModel::Dependencies deps;
        deps.projectStore = store;
        deps.settings = settings;
        deps.fileIO = fileIO;
        deps.ui = ui;
        deps.analytics = analytics;
        deps.makeTranslateManager = makeTranslateManager;
        deps.saveDelayMs = saveDelayMs;
        return deps;
    }

    /// A view model of these collaborators, also the one `appStore()` holds from now on.
    std::shared_ptr<LocalizeViewModel> installViewModel(int saveDelayMs = 50)
    {
        return installViewModel(dependencies(saveDelayMs));
    }
    /// The same over `deps` (these collaborators with some replaced: the program's toasts).
    std::shared_ptr<LocalizeViewModel> installViewModel(LocalizeViewModel::Dependencies deps)
    {
        resetAppStoreForTesting();
        viewModel = std::make_shared<LocalizeViewModel>(std::move(deps));
        setAppStoreViewModelFactory([vm = viewModel] { return vm; });
        appStore();
        setAppStoreViewModelFactory({});
        return viewModel;
    }

    /// The fixture's Xcode project, not yet added.
    LocalizeProjectPtr makeProject(const QString &name = QStringLiteral("Shop")) const
    {
        return std::make_shared<LocalizeProject>(QUuid::createUuid().toString(QUuid::WithoutBraces), name,
                                                 LocalizeProjectType::ios, m_root + QStringLiteral("/Shop.xcodeproj"),
                                                 m_root, QList<LocalizePath>{}, std::nullopt);
    }

    /// Adds the project when none is selected, selects the named group and waits for its rows.
    FileGroupPtr open(const QString &groupName = QStringLiteral("Localizable.strings"))
    {
        LocalizeViewModel &vm = *viewModel;
        if (!vm.selectProj.value())
            vm.appendProject(makeProject());
        FileGroupPtr group;
        for (const FileGroupPtr &g : vm.fileGroups(vm.selectProj.value()))
            if (g->name == groupName)
                group = g;
        if (!group)
            return nullptr;
        vm.setSelectGroup(group);
        // A machine busy with other builds can be slow; say so rather than hand back a group
        // without rows.
        if (!runUntil([&] { return group->status == LocalizableStatus::ready && !vm.isLoadingValueSets.value(); },
                      10000))
            ADD_FAILURE() << "the rows of " << groupName.toStdString() << " did not load";
        return group;
    }

    static FileValueSetPtr row(const FileGroupPtr &group, const QString &key)
    {
        for (const FileValueSetPtr &r : group->valueSets)
            if (r->key == key)
                return r;
        return nullptr;
    }

    const QString &root() const { return m_root; }
    QString home() const { return m_home.path(); }
    RecordingWriter &writer() { return *fileIO->writer(); }

    std::shared_ptr<DatabaseProjectStore> store;
    std::shared_ptr<MemoryEditorSettings> settings;
    std::shared_ptr<RecordingUiKitServices> ui;
    std::shared_ptr<RecordingAnalytics> analytics;
    std::shared_ptr<RecordingFileIO> fileIO;
    std::shared_ptr<LocalizeViewModel> viewModel;
    /// Makes the view model's translation manager (a real one for translation tests); none:
    /// an idle one.
    std::function<std::shared_ptr<TranslateManaging>()> makeTranslateManager;
};

} // namespace varnolt::test
