#include "app/appstatusbar.h"

#include "app/apphotkey.h"
#include "platform/desktop/trayicon.h"
#include "text/uitext.h"
#include "uikit/imageassets.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QMenu>
#include <QScreen>
#include <QVBoxLayout>

namespace varnolt {

namespace {

AppStatusBar *sharedStatusBar = nullptr;

// The panel's key field when it names one as its focus proxy, else its first focusable widget.
void focusFirstField(QWidget *panel)
{
    if (panel->focusProxy() || panel->focusPolicy() != Qt::NoFocus) {
        panel->setFocus(Qt::PopupFocusReason);
        return;
    }
    for (QWidget *next = panel->nextInFocusChain(); next && next != panel; next = next->nextInFocusChain()) {
        if (panel->isAncestorOf(next) && next->isEnabled() && next->isVisibleTo(panel) && (next->focusPolicy() & Qt::TabFocus)) {
            next->setFocus(Qt::PopupFocusReason);
            return;
        }
    }
}

} // namespace

LocalizedKeyWindow::LocalizedKeyWindow(QWidget *panel)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_panel(panel)
{
    setWindowTitle(UIText::text(u"add_key_value"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);
}

bool LocalizedKeyWindow::event(QEvent *event)
{
    if (event->type() == QEvent::WindowDeactivate && isVisible() && !m_dismissing) {
        m_deactivated.start();
        hide();
    }
    return QWidget::event(event);
}

void LocalizedKeyWindow::dismiss()
{
    // Hiding the active window deactivates it on the way; that is no outside click.
    m_dismissing = true;
    hide();
    m_dismissing = false;
}

AppStatusBar::AppStatusBar(Options options, QObject *parent) : QObject(parent), m_options(std::move(options))
{
    QIcon icon = templateIcon(imageAsset(ImageName::menuEarth));
    m_statusItem = std::make_unique<TrayIcon>(icon, UIText::text(u"enter_key"));
    m_statusItem->onClick = [this] { toggleLocalizedWindow(true); };

    m_menu = std::make_unique<QMenu>();
    m_menu->addAction(UIText::text(u"tray_show_window"), this, [this] {
        if (m_options.showMainWindow)
            m_options.showMainWindow();
    });
    m_menu->addAction(UIText::text(u"tray_settings"), this, [this] {
        if (m_options.showSettings)
            m_options.showSettings();
    });
    m_menu->addSeparator();
    m_menu->addAction(UIText::text(u"tray_quit"), this, [this] {
        if (m_options.quit)
            m_options.quit();
    });
    m_statusItem->setMenu(m_menu.get());
    m_statusItem->show();

    AppHotKey &hotKey = m_options.hotKey ? *m_options.hotKey : appHotKey();
    QPointer<AppStatusBar> self(this);
    hotKey.keyDownObservers.push_back([self] {
        if (self)
            self->toggleLocalizedWindow();
    });
}

AppStatusBar::~AppStatusBar()
{
    if (sharedStatusBar == this)
        sharedStatusBar = nullptr;
    delete m_window;
}

AppStatusBar *AppStatusBar::shared()
{
    return sharedStatusBar;
}

LocalizedKeyWindow *AppStatusBar::window()
{
    if (!m_window) {
        QPointer<AppStatusBar> self(this);
        QWidget *panel = m_options.makePanel([self] {
            if (self)
                self->closeLocalizedWindow();
        });
        m_window = new LocalizedKeyWindow(panel);
    }
    return m_window;
}

void AppStatusBar::toggleLocalizedWindow(bool byClick)
{
    if (m_window && m_window->isVisible()) {
        closeLocalizedWindow();
        return;
    }
    if (m_window) {
        const qint64 since = m_window->msSinceDeactivated();
        if (since >= 0 && since < reopenGuardMs)
            return;
    }
    LocalizedKeyWindow *popup = window();
    popup->adjustSize();
    place(popup, byClick);
    popup->show();
    popup->raise();
    popup->activateWindow();
    focusFirstField(popup->panel());
}

void AppStatusBar::closeLocalizedWindow()
{
    if (m_window)
        m_window->dismiss();
}

QRect AppStatusBar::iconRect(bool byClick)
{
    // Some trays embed the icon without telling the program where: a reported place that the
    // clicking pointer is not on is not believed.
    const QRect reported = m_statusItem->geometry();
    const bool plausible = reported.isValid() && !reported.isEmpty() && reported.topLeft() != QPoint(0, 0);
    if (byClick) {
        const QPoint pointer = QCursor::pos();
        if (plausible && reported.contains(pointer))
            m_clickedIcon = reported;
        else
            m_clickedIcon = QRect(QPoint(0, 0), reported.isEmpty() ? QSize(22, 22) : reported.size()).translated(
                pointer - QPoint(11, 11));
        return m_clickedIcon;
    }
    if (plausible)
        return reported;
    return m_clickedIcon;
}

void AppStatusBar::place(LocalizedKeyWindow *popup, bool byClick)
{
    const QRect icon = iconRect(byClick);
    const QPoint anchor = icon.isValid() ? icon.center() : QCursor::pos();
    QScreen *screen = QGuiApplication::screenAt(anchor);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QSize size = popup->size();
    const QRect available = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), size);
    QPoint topLeft(anchor.x() - size.width() / 2, anchor.y() + 4);
    if (icon.isValid()) {
        // Under the icon, or above it when the tray sits at the bottom of the screen.
        topLeft.setY(icon.bottom() + 4);
        if (topLeft.y() + size.height() > available.bottom())
            topLeft.setY(icon.top() - size.height() - 4);
    }
    topLeft.setX(std::clamp(topLeft.x(), available.left(), std::max(available.left(), available.right() - size.width())));
    topLeft.setY(std::clamp(topLeft.y(), available.top(), std::max(available.top(), available.bottom() - size.height())));
    popup->move(topLeft);
}

AppStatusBar &installStatusItem(AppStatusBar::Options options)
{
    if (!sharedStatusBar)
        sharedStatusBar = new AppStatusBar(std::move(options));
    return *sharedStatusBar;
}

} // namespace varnolt
