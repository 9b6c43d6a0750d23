#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QMenu;

namespace varnolt {

class AppHotKey;
class TrayIcon;

/// The small frameless window of the tray icon and the hot key: it holds the add-key panel and
/// closes when it loses activation, like a transient popover.
class LocalizedKeyWindow final : public QWidget {
    Q_OBJECT

public:
    explicit LocalizedKeyWindow(QWidget *panel);
    QWidget *panel() const { return m_panel; }
    /// Closes the window on request (not by losing activation).
    void dismiss();

    /// Time since the window last closed by losing activation; none when it never did.
    qint64 msSinceDeactivated() const { return m_deactivated.isValid() ? m_deactivated.elapsed() : -1; }

protected:
    bool event(QEvent *event) override;

private:
    QWidget *m_panel;
    QElapsedTimer m_deactivated;
    bool m_dismissing = false;
};

/// The tray icon and its window: a click on the icon, or the hot key anywhere on the desktop,
/// opens the window with the add-key panel under the icon (near the pointer when the tray does not
/// say where the icon is) and closes it again. The panel is made at the first opening and kept,
/// so a reopened window shows what was typed before. The tray menu offers Show Window, Settings
/// and Quit. Without a tray the hot key still works.
class AppStatusBar final : public QObject {
    Q_OBJECT

public:
    struct Options {
        /// Makes the add-key panel, once. `closeWindow` is what the panel calls after an add.
        std::function<QWidget *(std::function<void()> closeWindow)> makePanel;
        /// The tray menu's actions.
        std::function<void()> showMainWindow;
        std::function<void()> showSettings;
        std::function<void()> quit;
        /// The hot key whose key-down toggles the window; the program's Ctrl+Alt+K by default.
        AppHotKey *hotKey = nullptr;
    };

    explicit AppStatusBar(Options options, QObject *parent = nullptr);
    ~AppStatusBar() override;

    /// The program's status item, made once by `installStatusItem`; null before.
    static AppStatusBar *shared();

    /// Opens the window, or closes it when it is open. `byClick`: asked by a click on the tray
    /// icon, so the pointer is on the icon.
    void toggleLocalizedWindow(bool byClick = false);
    void closeLocalizedWindow();

    TrayIcon *localizeStatusItem() const { return m_statusItem.get(); }
    QMenu *menu() const { return m_menu.get(); }
    /// The window, made at the first toggle; null before.
    LocalizedKeyWindow *localizedWindow() const { return m_window; }
    QWidget *localizedKeyViewController() const { return m_window ? m_window->panel() : nullptr; }

    /// A click arriving this soon after the window closed by losing activation is the click that
    /// closed it (on the tray icon, or the hot key), not a request to open it again.
    static constexpr int reopenGuardMs = 300;

private:
    LocalizedKeyWindow *window();
    void place(LocalizedKeyWindow *window, bool byClick);
    QRect iconRect(bool byClick);

    Options m_options;
    std::unique_ptr<TrayIcon> m_statusItem;
    std::unique_ptr<QMenu> m_menu;
    QPointer<LocalizedKeyWindow> m_window;
    /// Where a click last found the icon.
    QRect m_clickedIcon;
};

/// Makes the program's status item (tray icon, window and hot-key observer) once; later calls
/// return the same object.
AppStatusBar &installStatusItem(AppStatusBar::Options options);

} // namespace varnolt
