#pragma once

#include "platform/runtime/published.h"
#include "platform/runtime/store.h"

#include <any>
#include <functional>
#include <memory>
#include <optional>

namespace varnolt {

class LocalizeViewModel;

/// The holder of the editor state. Views keep the `ModuleLocal` they first receive and reach the
/// view model as its `publisher`.
class ModuleLocal {
public:
    explicit ModuleLocal(std::shared_ptr<LocalizeViewModel> viewModel) : publisher(std::move(viewModel)) {}
    ModuleLocal(const ModuleLocal &) = delete;
    ModuleLocal &operator=(const ModuleLocal &) = delete;

    Published<bool> isActive{false};
    /// The one editor state of the run.
    std::shared_ptr<LocalizeViewModel> publisher;
};

using ModuleLocalPtr = std::shared_ptr<ModuleLocal>;

struct AppState {
    ModuleLocalPtr moduleLocalState;

    friend bool operator==(const AppState &, const AppState &) = default;
};

/// With no state, makes the one `ModuleLocal` and its view model; any other action leaves the
/// state as it is.
AppState appReducer(const std::any &action, const std::optional<AppState> &state);

/// The store of the run, made (with the view model) on first use. Main thread.
Store<AppState> &appStore();

/// Makes the view model the store holds. The program installs one that wires its collaborators;
/// tests install one with theirs. Takes effect for a store not yet made.
using ViewModelFactory = std::function<std::shared_ptr<LocalizeViewModel>()>;
void setAppStoreViewModelFactory(ViewModelFactory factory);

/// Drops the store and its view model, so that the next `appStore()` makes new ones. For tests:
/// every view subscribed must be gone first.
void resetAppStoreForTesting();

/// Subscribes `subscriber` to the `ModuleLocal` of `appStore()`; the handler runs before this
/// returns.
void subscribeModuleLocal(const void *subscriber, std::function<void(const ModuleLocalPtr &)> onNewState);
void unsubscribeAppStore(const void *subscriber);

} // namespace varnolt
