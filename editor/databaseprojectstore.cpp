/*
 * Runs each project operation through the free function of the same name, on the database that
 * database() picks. The three writes also pass their result through printFailure; the read does
 * not.
 */
#include "editor/databaseprojectstore.h"

#include "core/storage/database.h"
#include "core/storage/projectrecords.h"

#include <QDebug>

namespace varnolt {

namespace {

// A failure is printed here and handed back, so the editor can tell the user.
DatabaseResult printFailure(const char *prefix, DatabaseResult result)
{
    // noquote() drops the quotes and escapes QDebug would put around a QString.
    if (!result)
        qWarning().noquote() << QString::fromUtf8(prefix) + result.error()->debugDescription();
    return result;
}

} // namespace

DatabaseProjectStore::DatabaseProjectStore(std::shared_ptr<Database> database) : m_database(std::move(database)) {}

Database &DatabaseProjectStore::database() const
{
    // Chosen at each call, so constructing a store without a database does not open the shared
    // one.
    return m_database ? *m_database : appDatabase();
}

QList<LocalizeProjectPtr> DatabaseProjectStore::fetchAllWithPaths()
{
    // Without varnolt:: the name would find this member, which takes no argument, and not compile.
    return varnolt::fetchAllWithPaths(database());
}

std::expected<void, Error> DatabaseProjectStore::saveWithPaths(const LocalizeProject &project)
{
    return printFailure("save失败:", varnolt::saveWithPaths(project, database()));
}

std::expected<void, Error> DatabaseProjectStore::saveReplacingPaths(const LocalizeProject &project)
{
    return printFailure("save失败:", varnolt::saveReplacingPaths(project, database()));
}

std::expected<void, Error> DatabaseProjectStore::deleteProject(const LocalizeProject &project)
{
    return printFailure("删除异常:", varnolt::deleteProject(project, database()));
}

} // namespace varnolt
