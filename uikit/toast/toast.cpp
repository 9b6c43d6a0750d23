#include "uikit/toast/toast.h"

#include "platform/runtime/queue.h"
#include "uikit/toast/overlaytoastmodifier.h"

#include <QApplication>
#include <QMainWindow>
#include <QSplitter>

namespace varnolt {

namespace {

// The widget a layer over `host` is a child of: the host itself, unless it lays out every child
// it is given (a splitter makes each one a pane, and the toast would take room from the others).
// Then the nearest ancestor that does not; a splitter window keeps it, having none.
QWidget *layerParent(QWidget *host)
{
    for (QWidget *parent = host; parent; parent = parent->isWindow() ? nullptr : parent->parentWidget()) {
        if (!qobject_cast<QSplitter *>(parent))
            return parent;
    }
    return host;
}

} // namespace

void ToastViewModel::setShowToast(bool show)
{
    m_showToast = show;
    emit showToastChanged(show);
}

ToastWrapper::ToastWrapper(ToastViewModel *viewModel, std::function<void()> complete, QWidget *host)
    : QWidget(layerParent(host))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    const QPointer<ToastViewModel> model = viewModel;
    OverlayToastModifier::Binding presenting{[model] { return model && model->showToast(); },
                                             [model](bool show) {
                                                 if (model)
                                                     model->setShowToast(show);
                                             }};
    const ToastConfiguration &configuration = viewModel->configuration;
    // The toast is rebuilt from the configuration each time it is asked for.
    auto alert = [model] {
        const ToastConfiguration c = model ? model->configuration : ToastConfiguration::defaultConfiguration();
        OverlayToast toast;
        toast.displayMode = c.displayMode;
        toast.dismissMode = c.dismissMode;
        toast.type = c.alertType;
        toast.title = c.title;
        toast.subTitle = c.subTitle;
        toast.style = c.alertStyle;
        return toast;
    };
    m_modifier = new OverlayToastModifier(std::move(presenting), configuration.duration, true, configuration.offsetY,
                                          std::move(alert), {}, std::move(complete), this);
    connect(viewModel, &ToastViewModel::showToastChanged, m_modifier, &OverlayToastModifier::isPresentingChanged);
    connect(m_modifier, &OverlayToastModifier::toastGeometryChanged, this, &ToastWrapper::updateMask);
    updateMask({});
    // Over the host as it lies in the widget that holds the layer.
    setGeometry(QRect(parentWidget() ? host->mapTo(parentWidget(), QPoint(0, 0)) : QPoint(0, 0), host->size()));
    QWidget::show();
    raise();
    m_modifier->contentAppeared();
}

void ToastWrapper::updateMask(const QRect &toastRect)
{
    // Only the toast takes the mouse: without one the layer lets every event through.
    setAttribute(Qt::WA_TransparentForMouseEvents, toastRect.isEmpty());
    setMask(toastRect.isEmpty() ? QRegion(0, 0, 1, 1) : QRegion(toastRect));
}

void ToastWrapper::retire()
{
    m_modifier->retire();
    disconnect(m_modifier);
    m_modifier->disconnect();
    hide();
    setParent(nullptr);
}

Toast::Toast(QObject *parent) : QObject(parent) {}

Toast::~Toast()
{
    for (const QPointer<ToastWrapper> &view : std::as_const(m_toastViews))
        delete view.data();
}

Toast &Toast::shared()
{
    static QPointer<Toast> toast;
    if (!toast) {
        toast = new Toast(qApp);
        // Its layers are widgets: they must go while the application can still take widgets
        // down, not among its children after that (a crash at quit).
        qAddPostRoutine([] { delete toast.data(); });
    }
    return *toast;
}

QWidget *Toast::defaultHost()
{
    QWidget *window = QApplication::activeWindow();
    if (!window)
        return nullptr;
    if (auto *main = qobject_cast<QMainWindow *>(window))
        return main->centralWidget();
    return window;
}

void Toast::show(ToastKind kind, QWidget *host, const QString &title, const std::optional<QString> &subTitle,
                 double duration)
{
    ToastConfiguration c;
    c.title = title;
    c.subTitle = subTitle;
    c.displayMode = OverlayToast::DisplayMode::hud();
    c.dismissMode = OverlayToast::DismissMode::automatic;
    c.alertType = OverlayToast::AlertType::systemImage(symbolName(kind).toString(), toastColor(kind));
    c.alertStyle = ToastConfiguration::defaultConfiguration().alertStyle;
    c.offsetY = ToastConfiguration::defaultConfiguration().offsetY;
    c.duration = duration;
    m_viewModel.configuration = c;
    present(host);
}

void Toast::showBanner(ToastKind kind, QWidget *host, const QString &title, const std::optional<QString> &subTitle,
                       double duration, bool autoDismiss)
{
    ToastConfiguration c;
    c.title = title;
    c.subTitle = subTitle;
    c.displayMode = OverlayToast::DisplayMode::banner(OverlayToast::BannerAnimation::pop);
    c.dismissMode = autoDismiss ? OverlayToast::DismissMode::automatic : OverlayToast::DismissMode::button;
    c.alertType = OverlayToast::AlertType::systemImage(symbolName(kind).toString(), toastColor(kind));
    c.alertStyle = ToastConfiguration::defaultConfiguration().alertStyle;
    c.offsetY = 0;
    c.duration = duration;
    m_viewModel.configuration = c;
    present(host);
}

void Toast::present(QWidget *host)
{
    if (!host)
        host = defaultHost();
    if (!host)
        return;
    m_viewModel.setShowToast(false);
    // Earlier layers go off screen at once; their timers and completions end with them, so a
    // replaced toast can neither close nor remove its successor.
    for (const QPointer<ToastWrapper> &view : std::as_const(m_toastViews)) {
        if (view)
            view->retire();
    }
    auto *wrapper = new ToastWrapper(&m_viewModel, [this] { removeToastViews(); }, host);
    m_toastViews.append(wrapper);
    // The layer is attached while the flag is false and sees it turn true on the next turn.
    const QPointer<Toast> self = this;
    mainQueue().post([self] {
        if (self)
            self->m_viewModel.setShowToast(true);
    });
}

void Toast::dismiss()
{
    m_viewModel.setShowToast(false);
    removeToastViews();
}

void Toast::removeToastViews()
{
    for (const QPointer<ToastWrapper> &view : std::as_const(m_toastViews)) {
        if (view) {
            view->retire();
            view->deleteLater();
        }
    }
    m_toastViews.clear();
}

} // namespace varnolt
