#include "uikit/kitservices.h"

#include "platform/runtime/queue.h"
#include "uikit/toast/bezeltoastmessage.h"

namespace varnolt {

KitServices::KitServices(std::shared_ptr<UiKitServices> assets) : m_assets(std::move(assets)) {}

void KitServices::showError(const Error &error)
{
    ToastMessage::show(error);
}

namespace {

std::function<QString()> &warningSubject()
{
    static std::function<QString()> subject; // main thread only
    return subject;
}

} // namespace

void KitServices::showWarning(const QString &text)
{
    // The model warns of a project as it is selected, before the selection is stored and before
    // the window hears of it: the warning waits for both.
    mainQueue().post([text] {
        const std::function<QString()> &subject = warningSubject();
        ToastMessage::warning(text, subject ? subject() : QString());
    });
}

void KitServices::setWarningSubject(std::function<QString()> subject)
{
    warningSubject() = std::move(subject);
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
