#pragma once

#include "core/uikitservices.h"

#include <memory>

namespace varnolt {

/// The UI kit's answer to what the model asks of it: errors show as bezel toasts (from any
/// thread, never waiting for the main thread), assets come from the application's resources.
class KitServices final : public UiKitServices {
public:
    /// `assets` finds the assets; the built-in services by default.
    explicit KitServices(std::shared_ptr<UiKitServices> assets);

    void showError(const Error &error) override;
    void showWarning(const QString &text) override;
    std::optional<ImageAsset> findImageAsset(const QString &name) override;

    /// Installs the kit's services in place of the built-in console ones.
    static void install();

private:
    std::shared_ptr<UiKitServices> m_assets;
};

} // namespace varnolt
