#include "editor/databaseprojectstore.h"

#include "core/database.h"
#include "core/projectrecords.h"

#include <QDebug>

namespace varnolt {

namespace {

// The list on screen changes whatever the database answers; a failure is printed.
void printFailure(const char *prefix, const DatabaseResult &result)
{
    if (!result)
        qWarning().noquote() << QString::fromUtf8(prefix) + result.error()->debugDescription();
}

} // namespace

DatabaseProjectStore::DatabaseProjectStore(std::shared_ptr<Database> database) : m_database(std::move(database)) {}

Database &DatabaseProjectStore::database() const
{
    return m_database ? *m_database : appDatabase();
}

QList<LocalizeProjectPtr> DatabaseProjectStore::fetchAllWithPaths()
{
    return varnolt::fetchAllWithPaths(database());
}

void DatabaseProjectStore::saveWithPaths(const LocalizeProject &project)
{
    printFailure("save失败:", varnolt::saveWithPaths(project, database()));
}

void DatabaseProjectStore::saveReplacingPaths(const LocalizeProject &project)
{
    printFailure("save失败:", varnolt::saveReplacingPaths(project, database()));
}

void DatabaseProjectStore::deleteProject(const LocalizeProject &project)
{
    printFailure("删除异常:", varnolt::deleteProject(project, database()));
}

} // namespace varnolt
