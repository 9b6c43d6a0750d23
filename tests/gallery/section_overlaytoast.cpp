#include "gallery.h"

#include "uikit/toast/animatedmarks.h"
#include "uikit/toast/toastconfiguration.h"
#include "uikit/toast/toastkind.h"

#include <QGridLayout>
#include <QLabel>

namespace varnolt::gallery {

namespace {

using AlertType = OverlayToast::AlertType;
using DisplayMode = OverlayToast::DisplayMode;

QList<std::pair<QString, AlertType>> alertTypes()
{
    return {{QStringLiteral("complete"), AlertType::complete(StandardColor::green())},
            {QStringLiteral("error"), AlertType::error(StandardColor::red())},
            {QStringLiteral("systemImage"), AlertType::systemImage(QStringLiteral("exclamationmark.triangle.fill"), StandardColor::orange())},
            {QStringLiteral("image"), AlertType::image(QStringLiteral("icon-error"), StandardColor::blue())},
            {QStringLiteral("loading"), AlertType::loading()},
            {QStringLiteral("regular"), AlertType::regular()}};
}

// A toast as it rests on screen, its mark already drawn.
QWidget *toastView(const OverlayToast &toast)
{
    auto *view = new OverlayToastView(toast);
    view->setAvailableSize(QSize(520, 400));
    view->setFixedSize(view->size());
    if (auto *mark = qobject_cast<AnimatedMark *>(view->iconWidget()))
        mark->setPercentage(1);
    return view;
}

QWidget *grid()
{
    auto *panel = new QWidget;
    // On the base colour, like the editor table, so that the blurred backgrounds show.
    panel->setAutoFillBackground(true);
    panel->setBackgroundRole(QPalette::Base);
    auto *layout = new QGridLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    const QStringList texts = sampleTexts();
    const QList<std::pair<QString, DisplayMode>> modes = {{QStringLiteral("HUD"), DisplayMode::hud()},
                                                          {QStringLiteral("Alert"), DisplayMode::alert()},
                                                          {QStringLiteral("Banner"), DisplayMode::banner(OverlayToast::BannerAnimation::pop)}};
    int row = 0;
    for (const auto &[modeName, mode] : modes) {
        layout->addWidget(new QLabel(modeName), row, 0);
        int column = 1;
        int sample = 0;
        for (const auto &[typeName, type] : alertTypes()) {
            OverlayToast toast;
            toast.displayMode = mode;
            toast.type = type;
            toast.title = texts[sample++ % texts.size()].left(18);
            if (typeName == u"regular")
                toast.subTitle = typeName;
            toast.style = ToastConfiguration::defaultConfiguration().alertStyle;
            layout->addWidget(toastView(toast), row, column++, Qt::AlignCenter);
        }
        ++row;
    }
    // The alert box's button mode, and a toast without a style on the blurred background.
    OverlayToast button;
    button.displayMode = DisplayMode::alert();
    button.dismissMode = OverlayToast::DismissMode::button;
    button.type = AlertType::complete(StandardColor::green());
    button.title = QStringLiteral("Saved");
    layout->addWidget(new QLabel(QStringLiteral("Close / blur")), row, 0);
    layout->addWidget(toastView(button), row, 1, Qt::AlignCenter);
    OverlayToast hud;
    hud.type = AlertType::systemImage(QStringLiteral("bell.badge.fill"), StandardColor::blue());
    hud.title = texts[2];
    hud.subTitle = QStringLiteral("Subtitle at 0.7 opacity");
    layout->addWidget(toastView(hud), row, 2, 1, 3, Qt::AlignCenter);
    const ToastConfiguration &loading = ToastConfiguration::loading();
    OverlayToast box;
    box.displayMode = loading.displayMode;
    box.type = loading.alertType;
    box.title = loading.title;
    box.style = loading.alertStyle;
    layout->addWidget(toastView(box), row, 5, Qt::AlignCenter);
    return panel;
}

} // namespace

Section overlayToastSection()
{
    return {QStringLiteral("overlaytoast"), QStringLiteral("Overlay toasts: HUD, alert box and banner with every icon"),
            [] { return lightAndDark(grid); }};
}

} // namespace varnolt::gallery
