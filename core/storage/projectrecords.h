#pragma once

#include "core/storage/databasable.h"
#include "core/localizeproject.h"

#include <QList>

namespace varnolt {

/// A resource folder's row of "localizePath": id, path, projectId, createdAt (date text).
template <>
struct RecordTraits<LocalizePath> {
    static constexpr Table table = Table::localizePath;
    static const QStringList &columns();
    static const QStringList &insertOnlyColumns();
    static QVariantList values(const LocalizePath &folder);
    static QString primaryKey(const LocalizePath &folder) { return folder.id; }
    static Result<LocalizePath> decode(const Row &row);
};

/// A project's row of "localizeProject": id, name, type (its raw text), path, language (its
/// code), rootPath, createdAt. A project is read only together with its folders
/// (`fetchAllWithPaths`).
template <>
struct RecordTraits<LocalizeProject> {
    static constexpr Table table = Table::localizeProject;
    static const QStringList &columns();
    /// Saving an edited project keeps the creation time it was first stored with.
    static const QStringList &insertOnlyColumns();
    static QVariantList values(const LocalizeProject &project);
    static QString primaryKey(const LocalizeProject &project) { return project.id; }
    /// A project from its row and the rows of its folders.
    static Result<LocalizeProjectPtr> decode(const Row &row, const QList<Row> &folders);
};

/// Stores the project row and its folders, in one transaction: when the project or any folder
/// cannot be stored (a project without root path, say), nothing changes and the failure is
/// returned. Stored folders that are no longer in the list stay.
DatabaseResult saveWithPaths(const LocalizeProject &project, Database &db = appDatabase());

/// Stores the project row and replaces its stored folders by its current ones, in their order,
/// in one transaction; a folder stored before keeps its creation time.
DatabaseResult saveReplacingPaths(const LocalizeProject &project, Database &db = appDatabase());

/// Every stored project with its folders (in the order they were stored), earliest created
/// first. A project row that cannot be read, or a folder row that cannot, is left out and
/// reported on the console; the others load.
QList<LocalizeProjectPtr> fetchAllWithPaths(Database &db = appDatabase());

/// Deletes the project row; its folders go with it.
DatabaseResult deleteProject(const LocalizeProject &project, Database &db = appDatabase());

} // namespace varnolt
