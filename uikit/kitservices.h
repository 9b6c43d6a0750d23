#pragma once

#include "core/uikitservices.h"

#include <functional>
#include <memory>

namespace varnolt {

/// The UI kit's answer to what the model asks of it: errors show as bezel toasts (from any
/// thread, never waiting for the main thread), assets come from the application's resources.
/// A warning shows a turn of the main loop later, once a change of what is shown that asked for
/// it (a project selected) is done, and is about what is shown then (setWarningSubject()).
class KitServices final : public UiKitServices {
public:
    /// `assets` finds the assets; the built-in services by default.
    explicit KitServices(std::shared_ptr<UiKitServices> assets);

    void showError(const Error &error) override;
    void showWarning(const QString &text) override;
    std::optional<ImageAsset> findImageAsset(const QString &name) override;

    /// Installs the kit's services in place of the built-in console ones.
    static void install();
    /// What the warnings are about from now on, asked on the main thread as each shows (the
    /// project shown); none: about nothing in particular.
    static void setWarningSubject(std::function<QString()> subject);

private:
    std::shared_ptr<UiKitServices> m_assets;
};

} // namespace varnolt
