#pragma once

#include <QList>
#include <QMainWindow>
#include <QString>

class QActionGroup;
class QStackedWidget;
class QToolBar;

namespace varnolt {

class PreferencePane;

/// The settings window: one toolbar button per pane (General, then Account) and the chosen pane
/// below. Its panes are made with the window and kept, so a closed and reopened window shows
/// what it showed before.
class SettingsWindowController final : public QMainWindow {
    Q_OBJECT

public:
    static QString generalPane() { return QStringLiteral("general"); }
    static QString accountPane() { return QStringLiteral("account"); }

    explicit SettingsWindowController(QWidget *parent = nullptr);

    /// Brings the window to the front at the pane `paneIdentifier` ("account", or "account/baidu"
    /// for a tab of it); an empty or unknown one keeps the pane the window shows.
    void show(const QString &paneIdentifier = {});
    /// Switches to a pane without showing the window.
    void selectPane(const QString &paneIdentifier);

    const QList<PreferencePane *> &panes() const { return m_panes; }
    PreferencePane *currentPane() const;
    QToolBar *toolbar() const { return m_toolbar; }

private:
    void addPane(PreferencePane *pane);

    QList<PreferencePane *> m_panes;
    QStackedWidget *m_stack;
    QToolBar *m_toolbar;
    QActionGroup *m_actions;
};

} // namespace varnolt
