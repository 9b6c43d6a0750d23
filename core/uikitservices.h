#pragma once

#include "core/error.h"

#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

namespace varnolt {

/// A named image of the application's assets, described without loading it: the UI kit turns
/// it into an icon. `isTemplate` asks for drawing in the tint of its context.
struct ImageAsset {
    QString name;
    /// Where the image is (a Qt resource path such as ":/assets/icon-ios.svg").
    QString path;
    bool isTemplate = false;

    friend bool operator==(const ImageAsset &, const ImageAsset &) = default;
};

/// What the model asks of the UI kit: the error toast and the asset catalogue.
class UiKitServices {
public:
    virtual ~UiKitServices() = default;

    /// Shows an error toast. May be called from any thread; must not wait for the main thread.
    virtual void showError(const Error &error) = 0;
    /// Shows a warning toast with `text`; from any thread, as showError. By default printed.
    virtual void showWarning(const QString &text);
    /// The named asset, or none when the catalogue lacks it.
    virtual std::optional<ImageAsset> findImageAsset(const QString &name) = 0;
};

/// Installs the services the model calls (the UI kit installs its own at start). Null restores
/// the built-in one, which prints errors and finds assets among the Qt resources ":/assets/".
void setUiKitServices(std::shared_ptr<UiKitServices> services);
/// The installed services.
std::shared_ptr<UiKitServices> uiKitServices();
/// New services of their own that print errors to the console and find assets among the Qt
/// resources ":/assets/"; for a model built without a window system. Installs nothing.
std::shared_ptr<UiKitServices> makeConsoleUiKitServices();

/// Shows `error` as an error toast through the installed services.
void showErrorToast(const Error &error);
/// The named asset; a missing one stops the program ("Unable to load image asset named ...").
ImageAsset imageAsset(const QString &name);
/// The same, looked up in `services`.
ImageAsset imageAsset(const QString &name, UiKitServices &services);

/// Services for tests: records every toast and asset request; every asset exists unless its
/// name is in `missingAssets`.
class RecordingUiKitServices final : public UiKitServices {
public:
    void showError(const Error &error) override;
    void showWarning(const QString &text) override;
    std::optional<ImageAsset> findImageAsset(const QString &name) override;

    QList<Error> shownErrors() const;
    QStringList shownWarnings() const;
    QStringList requestedAssets() const;
    void setMissingAssets(QSet<QString> names);

private:
    mutable std::mutex m_mutex;
    QList<Error> m_errors;
    QStringList m_warnings;
    QStringList m_assets;
    QSet<QString> m_missing;
};

} // namespace varnolt
