#pragma once

// An editor over the real readers and writers, as the view-model tests set one up: for the tests
// of the editor state that build their own instead of an EditorFixture.

#include "core/storage/database.h"
#include "core/uikitservices.h"
#include "editor/databaseprojectstore.h"
#include "editor/editorstores.h"
#include "editor/localizeviewmodel.h"
#include "formats/fileiofactory.h"
#include "support/tempdir.h"

#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

namespace varnolt::test {

/// The collaborators: projects stored in `home`'s database, settings in memory (source language
/// "en"), the given UI services, and the formats' file IO unless `fileIO` is given.
inline LocalizeViewModel::Dependencies editorDependencies(const TempHome &home, std::shared_ptr<UiKitServices> ui,
                                                          int saveDelayMs,
                                                          std::shared_ptr<FileIOFactory> fileIO = nullptr)
{
    auto db = openAppDatabase(home.filePath(QStringLiteral("db/varnolt.sqlite")));
    EXPECT_TRUE(db.has_value());
    LocalizeViewModel::Dependencies deps;
    deps.projectStore = std::make_shared<DatabaseProjectStore>(db ? *db : nullptr);
    deps.settings = std::make_shared<MemoryEditorSettings>(QStringLiteral("en"));
    deps.fileIO = fileIO ? std::move(fileIO) : std::make_shared<FormatsFileIOFactory>();
    deps.ui = std::move(ui);
    deps.analytics = std::make_shared<RecordingAnalytics>();
    deps.saveDelayMs = saveDelayMs;
    return deps;
}

/// A project of resource folders (JSON folders, Android res folders) in English, with a new id.
inline LocalizeProjectPtr resourceProject(LocalizeProjectType type, const QString &root, const QStringList &folders,
                                          const QString &name = QStringLiteral("App"))
{
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QList<LocalizePath> paths;
    for (const QString &folder : folders)
        paths.append(LocalizePath(folder, id));
    return std::make_shared<LocalizeProject>(id, name, type, std::nullopt, root, paths, Language::english());
}

} // namespace varnolt::test
