#pragma once

#include "editor/editorstores.h"

#include <memory>

namespace varnolt {

class Database;

/// The projects of a database: the program's own, or one a tool or test opened.
class DatabaseProjectStore final : public ProjectStore {
public:
    /// `database` null: the program's shared database, opened on first use.
    explicit DatabaseProjectStore(std::shared_ptr<Database> database = nullptr);

    QList<LocalizeProjectPtr> fetchAllWithPaths() override;
    std::expected<void, Error> saveWithPaths(const LocalizeProject &project) override;
    std::expected<void, Error> saveReplacingPaths(const LocalizeProject &project) override;
    std::expected<void, Error> deleteProject(const LocalizeProject &project) override;

private:
    Database &database() const;
    std::shared_ptr<Database> m_database;
};

} // namespace varnolt
