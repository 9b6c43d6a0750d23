#pragma once

#include <QIcon>
#include <QObject>
#include <QRect>
#include <QString>

#include <functional>

class QMenu;
class QSystemTrayIcon;

namespace varnolt {

/// The program's icon in the desktop's tray (the menu bar's status item elsewhere). A left click
/// calls `onClick`; the context menu is the one given. Where the desktop has no tray the icon is
/// simply not shown.
class TrayIcon final : public QObject {
    Q_OBJECT

public:
    TrayIcon(const QIcon &icon, const QString &toolTip, QObject *parent = nullptr);
    ~TrayIcon() override;

    /// Whether the desktop offers a tray right now.
    static bool isAvailable();

    void setMenu(QMenu *menu);
    void show();
    bool isVisible() const;
    /// Where the icon sits on the screen; empty when the tray does not say.
    QRect geometry() const;
    QString toolTip() const;
    QIcon icon() const;

    std::function<void()> onClick;

private:
    QSystemTrayIcon *m_icon;
};

} // namespace varnolt
