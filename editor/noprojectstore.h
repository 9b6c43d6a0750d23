#pragma once

#include "editor/editorstores.h"

namespace varnolt {

/// A store of no projects: none at start, and every save or deletion succeeds keeping nothing;
/// for tools, benchmarks and a view model built without a store.
class NoProjectStore final : public ProjectStore {
public:
    QList<LocalizeProjectPtr> fetchAllWithPaths() override { return {}; }
    std::expected<void, Error> saveWithPaths(const LocalizeProject &) override { return {}; }
    std::expected<void, Error> saveReplacingPaths(const LocalizeProject &) override { return {}; }
    std::expected<void, Error> deleteProject(const LocalizeProject &) override { return {}; }
};

} // namespace varnolt
