/*
 * Maps projects and their resource folders to rows of two tables and back, and saves, loads and
 * deletes them. On the way in, a record becomes a value list that runs parallel to its column
 * list; on the way out, a row becomes a JSON object that the model's own fromJson decodes. Both
 * save functions work inside a single write call and return the first failure from it, so that the
 * steps already taken are undone. Loading reads both tables in one read call and joins folders to
 * projects in memory.
 */
#include "core/storage/projectrecords.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

namespace varnolt {

namespace {

QVariant optionalValue(const std::optional<QString> &value)
{
    // An invalid QVariant stands for NULL, the same form that jsonFromRow skips when a row is read
    // back.
    return value ? QVariant(*value) : QVariant();
}

// A row as the records' coding form: NULL columns are left out, texts stay texts, and anything
// else becomes a value that no text key accepts.
QJsonObject jsonFromRow(const Row &row)
{
    QJsonObject json;
    for (qsizetype i = 0; i < row.columns().size(); ++i) {
        const QVariant &value = row.values().at(i);
        if (!value.isValid())
            continue;
        if (value.metaType().id() == QMetaType::QString)
            json.insert(row.columns().at(i), value.toString());
        else if (value.metaType().id() == QMetaType::LongLong || value.metaType().id() == QMetaType::Double)
            json.insert(row.columns().at(i), value.toDouble());
        else
            json.insert(row.columns().at(i), QJsonObject());
    }
    return json;
}

} // namespace

// ---- Folders ----

const QStringList &RecordTraits<LocalizePath>::columns()
{
    static const QStringList columns{QStringLiteral("id"), QStringLiteral("path"), QStringLiteral("projectId"),
                                     QStringLiteral("createdAt")};
    return columns;
}

const QStringList &RecordTraits<LocalizePath>::insertOnlyColumns()
{
    static const QStringList columns{QStringLiteral("createdAt")};
    return columns;
}

QVariantList RecordTraits<LocalizePath>::values(const LocalizePath &folder)
{
    // The order must match columns(), since values are paired with columns by position;
    // saveReplacingPaths also relies on it when it finds createdAt at index 3 through
    // columns().indexOf.
    return {folder.id, folder.path, folder.projectId, recordDateText(folder.createdAt)};
}

Result<LocalizePath> RecordTraits<LocalizePath>::decode(const Row &row)
{
    return LocalizePath::fromJson(jsonFromRow(row));
}

// ---- Projects ----

const QStringList &RecordTraits<LocalizeProject>::columns()
{
    static const QStringList columns{QStringLiteral("id"),       QStringLiteral("name"),     QStringLiteral("type"),
                                     QStringLiteral("path"),     QStringLiteral("language"), QStringLiteral("rootPath"),
                                     QStringLiteral("createdAt")};
    return columns;
}

const QStringList &RecordTraits<LocalizeProject>::insertOnlyColumns()
{
    static const QStringList columns{QStringLiteral("createdAt")};
    return columns;
}

QVariantList RecordTraits<LocalizeProject>::values(const LocalizeProject &project)
{
    // Seven values for seven columns, in the same order: a column added to columns() needs its
    // value at the same place here. The language is stored as its code and, like the optional
    // texts, as NULL when absent.
    return {project.id,
            project.name,
            rawValue(project.type),
            optionalValue(project.path),
            project.language ? QVariant(project.language->code()) : QVariant(),
            optionalValue(project.rootPath),
            recordDateText(project.createdAt)};
}

Result<LocalizeProjectPtr> RecordTraits<LocalizeProject>::decode(const Row &row, const QList<Row> &folders)
{
    QJsonObject json = jsonFromRow(row);
    QJsonArray paths;
    for (const Row &folder : folders)
        paths.append(jsonFromRow(folder));
    json.insert(QStringLiteral("paths"), paths);
    return LocalizeProject::fromJson(json);
}

// ---- Project operations ----

namespace {

using Projects = Databasable<LocalizeProject>;
using Folders = Databasable<LocalizePath>;

DatabaseResult saveFolders(Connection &c, const QList<LocalizePath> &folders)
{
    for (const LocalizePath &folder : folders) {
        // Stops at the first folder that fails; those saved before it are undone only because the
        // caller returns the failure from its db.write block.
        if (DatabaseResult saved = Folders::saveRecord(c, folder); !saved)
            return saved;
    }
    return {};
}

} // namespace

DatabaseResult saveWithPaths(const LocalizeProject &project, Database &db)
{
    return db.write([&](Connection &c) -> DatabaseResult {
        if (DatabaseResult saved = Projects::saveRecord(c, project); !saved)
            return saved;
        return saveFolders(c, project.paths);
    });
}

DatabaseResult saveReplacingPaths(const LocalizeProject &project, Database &db)
{
    return db.write([&](Connection &c) -> DatabaseResult {
        if (DatabaseResult saved = Projects::saveRecord(c, project); !saved)
            return saved;
        // Read before the delete below, which would lose the creation times along with the rows.
        Result<QList<Row>> stored = c.fetchRows(QStringLiteral("SELECT \"id\", \"createdAt\" FROM \"localizePath\" WHERE \"projectId\" = ?"),
                                                {project.id});
        if (!stored)
            return std::unexpected(stored.error());
        QHash<QString, QVariant> storedCreatedAt;
        for (const Row &row : *stored)
            storedCreatedAt.insert(row.value(QStringLiteral("id")).toString(), row.value(QStringLiteral("createdAt")));
        if (DatabaseResult deleted = Folders::deleteWhere(c, QStringLiteral("projectId"), project.id); !deleted)
            return deleted;
        // Inserted again in the list's order, which is the order they are read back in.
        for (const LocalizePath &folder : project.paths) {
            QVariantList values = RecordTraits<LocalizePath>::values(folder);
            // A folder that was already stored gets its stored time back, and a new one keeps the
            // time it carries. With folder a stored and the list b, a, both are inserted afresh, b
            // first: a has its old createdAt, b its own. A stored NULL is not copied over.
            if (const auto it = storedCreatedAt.constFind(folder.id); it != storedCreatedAt.cend() && it->isValid())
                values[RecordTraits<LocalizePath>::columns().indexOf(QStringLiteral("createdAt"))] = *it;
            // Saved through the row-level call because the kept time was put into the value list,
            // not into the folder that Folders::saveRecord would take.
            if (DatabaseResult saved = detail::saveRow(c, Folders::tableName(), RecordTraits<LocalizePath>::columns(), {}, values); !saved)
                return saved;
        }
        return {};
    });
}

QList<LocalizeProjectPtr> fetchAllWithPaths(Database &db)
{
    struct Rows {
        QList<Row> projects;
        QList<Row> folders;
    };
    Result<Rows> rows = db.read([](Connection &c) -> Result<Rows> {
        // Equal creation times keep the order the rows were stored in.
        Result<QList<Row>> projects = c.fetchRows(QStringLiteral("SELECT * FROM \"localizeProject\" ORDER BY \"createdAt\", rowid"));
        if (!projects)
            return std::unexpected(projects.error());
        Result<QList<Row>> folders = c.fetchRows(QStringLiteral("SELECT * FROM \"localizePath\" ORDER BY rowid"));
        if (!folders)
            return std::unexpected(folders.error());
        return Rows{std::move(*projects), std::move(*folders)};
    });
    QList<LocalizeProjectPtr> result;
    if (!rows)
        return result;

    QHash<QString, QList<Row>> foldersByProject;
    // Each folder is decoded only as a test and its raw row is kept, since the project decodes its
    // folders again from rows. Appending keeps the rowid order inside each group.
    for (const Row &folder : std::as_const(rows->folders)) {
        // One unreadable folder row costs that folder only, not its project.
        if (Result<LocalizePath> decoded = RecordTraits<LocalizePath>::decode(folder); !decoded) {
            detail::reportUndecodableRow(Folders::tableName(), folder, decoded.error());
            continue;
        }
        foldersByProject[folder.value(QStringLiteral("projectId")).toString()].append(folder);
    }
    for (const Row &row : std::as_const(rows->projects)) {
        const QString id = row.value(QStringLiteral("id")).toString();
        // value(id) gives an empty list for a project without folders; a folder whose projectId
        // matches no project is never looked up and does not appear in the result.
        Result<LocalizeProjectPtr> project = RecordTraits<LocalizeProject>::decode(row, foldersByProject.value(id));
        if (project)
            result.append(*project);
        else
            detail::reportUndecodableRow(Projects::tableName(), row, project.error());
    }
    return result;
}

DatabaseResult deleteProject(const LocalizeProject &project, Database &db)
{
    // Passes on the project's record alone; this function issues no delete for the folders itself.
    return Projects::deleteRecord(project, db);
}

} // namespace varnolt
