/*
 * Keeps the run's one editor state in a lazily built store, whose first state comes from the
 * installed factory.
 */
#include "editor/appstore.h"

#include "editor/localizeviewmodel.h"

namespace varnolt {

namespace {

ViewModelFactory &factory()
{
    static ViewModelFactory f;
    return f;
}

std::unique_ptr<Store<AppState>> &storage()
{
    static std::unique_ptr<Store<AppState>> store;
    return store;
}

} // namespace

AppState appReducer(const std::any &, const std::optional<AppState> &state)
{
    // Handing back the same pointer leaves the state equal, as AppState compares pointers, not
    // contents.
    if (state)
        return *state;
    // An empty std::function tests false, so a default view model is made when no factory was
    // installed.
    auto viewModel = factory() ? factory()() : std::make_shared<LocalizeViewModel>();
    return AppState{std::make_shared<ModuleLocal>(std::move(viewModel))};
}

Store<AppState> &appStore()
{
    auto &store = storage();
    if (!store)
        store = std::make_unique<Store<AppState>>(appReducer);
    return *store;
}

void setAppStoreViewModelFactory(ViewModelFactory f)
{
    factory() = std::move(f);
}

void resetAppStoreForTesting()
{
    storage().reset();
}

void subscribeModuleLocal(const void *subscriber, std::function<void(const ModuleLocalPtr &)> onNewState)
{
    appStore().subscribe<ModuleLocalPtr>(
        subscriber, [](const AppState &s) { return s.moduleLocalState; }, std::move(onNewState));
}

void unsubscribeAppStore(const void *subscriber)
{
    // Asks storage() because appStore() would build a new store and view model merely to
    // unsubscribe.
    if (storage())
        storage()->unsubscribe(subscriber);
}

} // namespace varnolt
