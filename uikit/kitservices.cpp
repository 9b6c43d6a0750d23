#include "uikit/kitservices.h"

#include "uikit/toast/bezeltoastmessage.h"

namespace varnolt {

KitServices::KitServices(std::shared_ptr<UiKitServices> assets) : m_assets(std::move(assets)) {}

void KitServices::showError(const Error &error)
{
    ToastMessage::show(error);
}

void KitServices::showWarning(const QString &text)
{
    ToastMessage::warning(text);
}

std::optional<ImageAsset> KitServices::findImageAsset(const QString &name)
{
    return m_assets->findImageAsset(name);
}

void KitServices::install()
{
    // The built-in services already find the assets among the resources; only the toast changes.
    setUiKitServices(nullptr);
    setUiKitServices(std::make_shared<KitServices>(uiKitServices()));
}

} // namespace varnolt
