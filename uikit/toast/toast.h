#pragma once

#include "uikit/toast/toastconfiguration.h"
#include "uikit/toast/toastkind.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace varnolt {

class OverlayToastModifier;

/// The overlay toast's state: whether it shows, and what it shows.
class ToastViewModel : public QObject {
    Q_OBJECT

public:
    explicit ToastViewModel(QObject *parent = nullptr) : QObject(parent) {}

    bool showToast() const { return m_showToast; }
    /// Sets the flag and announces it, also when it does not change.
    void setShowToast(bool show);

    /// What the next presentation shows; callers may replace it before `Toast::present`.
    ToastConfiguration configuration = ToastConfiguration::defaultConfiguration();

signals:
    void showToastChanged(bool show);

private:
    bool m_showToast = false;
};

/// The layer a toast is shown in: it covers its host at the host's size when it was made and
/// runs the toast that `viewModel` describes. Only the toast itself takes the mouse; clicks
/// anywhere else reach the host's controls.
class ToastWrapper : public QWidget {
    Q_OBJECT

public:
    ToastWrapper(ToastViewModel *viewModel, std::function<void()> complete, QWidget *host);

    OverlayToastModifier *modifier() const { return m_modifier; }
    /// Takes the layer off its host for good: its timer and completion die with it.
    void retire();

private:
    void updateMask(const QRect &toastRect);

    OverlayToastModifier *m_modifier = nullptr;
};

/// The windows' overlay toasts: one at a time, over a given widget or the active window.
/// Main thread only.
class Toast : public QObject {
    Q_OBJECT

public:
    explicit Toast(QObject *parent = nullptr);
    ~Toast() override;

    /// The one toast of the program, made on first use.
    static Toast &shared();

    ToastViewModel &viewModel() { return m_viewModel; }
    /// The layers this toast has added, most recent last; a replaced one stays listed, off
    /// screen, until the next dismissal or completion.
    const QList<QPointer<ToastWrapper>> &toastViews() const { return m_toastViews; }

    /// A HUD in `kind`'s symbol and colour over `host` (null: the active window) that closes
    /// after `duration` seconds.
    void show(ToastKind kind, QWidget *host, const QString &title, const std::optional<QString> &subTitle = {},
              double duration = 3);
    /// A banner at the bottom of `host`; without `autoDismiss` it stays until clicked.
    void showBanner(ToastKind kind, QWidget *host, const QString &title, const std::optional<QString> &subTitle = {},
                    double duration = 3, bool autoDismiss = true);
    /// Shows the view model's configuration over `host`, or over the active window's content
    /// when it is null; with neither nothing is shown.
    void present(QWidget *host = nullptr);
    /// Hides the toast and takes every layer off screen.
    void dismiss();

    /// The widget a toast goes over when no host is given: the active window's central widget
    /// for a main window, else the window itself; null without an active window.
    static QWidget *defaultHost();

private:
    void removeToastViews();

    ToastViewModel m_viewModel;
    QList<QPointer<ToastWrapper>> m_toastViews;
};

} // namespace varnolt
