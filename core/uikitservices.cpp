/*
 * Gives the model one process-wide object for error toasts and image lookups, so that it needs no
 * direct tie to a window system. The installed object sits behind a mutex, and a console version
 * is created when a caller asks while none is installed. The free helpers go through that object,
 * and a recording version keeps what it was asked for later inspection.
 */
#include "core/uikitservices.h"

#include "platform/runtime/queue.h"

#include <QDebug>
#include <QFile>

namespace varnolt {

namespace {

/// Without a window system: errors go to the console, assets come from the Qt resources.
class ConsoleUiKitServices final : public UiKitServices {
public:
    void showError(const Error &error) override
    {
        // A null error has no message to read, so it prints as an empty line.
        qWarning().noquote() << (error ? error->message() : QString());
    }

    std::optional<ImageAsset> findImageAsset(const QString &name) override
    {
        // The order decides which file wins: with both icon.svg and icon.png present, the SVG is
        // returned.
        for (const QString &suffix : {QStringLiteral(".svg"), QStringLiteral(".png")}) {
            const QString path = QStringLiteral(":/assets/") + name + suffix;
            if (QFile::exists(path))
                return ImageAsset{name, path, false};
        }
        return std::nullopt;
    }
};

// Guards the pointer below, not the calls made on the services it points to.
std::mutex servicesMutex;
std::shared_ptr<UiKitServices> installedServices;

} // namespace

void setUiKitServices(std::shared_ptr<UiKitServices> services)
{
    const std::lock_guard lock(servicesMutex);
    installedServices = std::move(services);
}

// Returns a shared pointer by value, so a caller's services stay alive even if another thread
// installs others meanwhile.
std::shared_ptr<UiKitServices> uiKitServices()
{
    const std::lock_guard lock(servicesMutex);
    if (!installedServices)
        installedServices = std::make_shared<ConsoleUiKitServices>();
    return installedServices;
}

void UiKitServices::showWarning(const QString &text)
{
    qWarning().noquote() << text;
}

void showErrorToast(const Error &error)
{
    uiKitServices()->showError(error);
}

std::shared_ptr<UiKitServices> makeConsoleUiKitServices()
{
    return std::make_shared<ConsoleUiKitServices>();
}

ImageAsset imageAsset(const QString &name)
{
    return imageAsset(name, *uiKitServices());
}

ImageAsset imageAsset(const QString &name, UiKitServices &services)
{
    std::optional<ImageAsset> asset = services.findImageAsset(name);
    if (!asset)
        fatalError(QStringLiteral("Unable to load image asset named ") + name + QStringLiteral("."));
    return *asset;
}

void RecordingUiKitServices::showError(const Error &error)
{
    const std::lock_guard lock(m_mutex);
    m_errors.append(error);
}

void RecordingUiKitServices::showWarning(const QString &text)
{
    const std::lock_guard lock(m_mutex);
    m_warnings.append(text);
}

QStringList RecordingUiKitServices::shownWarnings() const
{
    const std::lock_guard lock(m_mutex);
    return m_warnings;
}

std::optional<ImageAsset> RecordingUiKitServices::findImageAsset(const QString &name)
{
    const std::lock_guard lock(m_mutex);
    // Recorded before the missing check, so failed lookups are listed too.
    m_assets.append(name);
    if (m_missing.contains(name))
        return std::nullopt;
    return ImageAsset{name, QStringLiteral(":/assets/") + name + QStringLiteral(".svg"), false};
}

QList<Error> RecordingUiKitServices::shownErrors() const
{
    const std::lock_guard lock(m_mutex);
    return m_errors;
}

QStringList RecordingUiKitServices::requestedAssets() const
{
    const std::lock_guard lock(m_mutex);
    return m_assets;
}

void RecordingUiKitServices::setMissingAssets(QSet<QString> names)
{
    const std::lock_guard lock(m_mutex);
    m_missing = std::move(names);
}

} // namespace varnolt
