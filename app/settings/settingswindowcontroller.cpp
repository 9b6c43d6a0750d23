/*
 * Builds the settings window and switches between its panes. addPane puts a pane into the stack
 * and gives it a checkable toolbar action named after the pane's identifier. selectPane finds the
 * pane by that identifier and keeps stack, checked button and title in step, whether the call
 * comes from the toolbar, the constructor or show.
 */
#include "app/settings/settingswindowcontroller.h"

#include "app/settings/accountsettingsviewcontroller.h"
#include "app/settings/preferencegeneralviewcontroller.h"
#include "app/settings/preferencepane.h"
#include "uikit/smallviews.h"

#include <QAction>
#include <QApplication>
#include <QActionGroup>
#include <QStackedWidget>
#include <QToolBar>

namespace varnolt {

SettingsWindowController::SettingsWindowController(QWidget *parent)
    : QMainWindow(parent), m_stack(new QStackedWidget(this)), m_toolbar(new QToolBar(this)), m_actions(new QActionGroup(this))
{
    // Has to come before the panes are made, since they load Designer files that use these widget
    // classes.
    registerAppWidgets();
    setObjectName(QStringLiteral("settingsWindow"));
    m_toolbar->setObjectName(QStringLiteral("settingsToolbar"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolbar->setIconSize(QSize(24, 24));
    // Without this the window's context menu would offer to hide the toolbar, and with it the way
    // to the other panes.
    m_toolbar->toggleViewAction()->setVisible(false);
    addToolBar(Qt::TopToolBarArea, m_toolbar);
    setCentralWidget(m_stack);
    setUnifiedTitleAndToolBarOnMac(true);

    addPane(new PreferenceGeneralViewController);
    addPane(new AccountSettingsViewController);
    // With one pane the toolbar would only repeat the title.
    m_toolbar->setVisible(m_panes.size() > 1);
    selectPane(generalPane());
}

void SettingsWindowController::addPane(PreferencePane *pane)
{
    m_panes.append(pane);
    m_stack->addWidget(pane);
    QAction *action = m_toolbar->addAction(pane->toolbarItemIcon, pane->paneTitle);
    action->setObjectName(pane->paneIdentifier);
    action->setCheckable(true);
    // The group is exclusive by default, so clicking the checked button leaves it checked.
    m_actions->addAction(action);
    connect(action, &QAction::triggered, this, [this, id = pane->paneIdentifier] { selectPane(id); });
}

QWidget *SettingsWindowController::mainWindow()
{
    // The main window is found by its object name; a hidden one does not count, and null is
    // returned.
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->objectName() == u"MainWindowController" && window->isVisible())
            return window;
    return nullptr;
}

PreferencePane *SettingsWindowController::currentPane() const
{
    return qobject_cast<PreferencePane *>(m_stack->currentWidget());
}

void SettingsWindowController::selectPane(const QString &paneIdentifier)
{
    // "account/baidu": the pane, and a tab of it.
    const QString identifier = paneIdentifier.section(u'/', 0, 0);
    // "account/baidu" gives "account" and "baidu"; a plain "general" gives an empty tab, which
    // leaves the pane's tab alone.
    const QString tab = paneIdentifier.section(u'/', 1);
    for (PreferencePane *pane : m_panes) {
        if (pane->paneIdentifier != identifier)
            continue;
        m_stack->setCurrentWidget(pane);
        for (QAction *action : m_actions->actions())
            action->setChecked(action->objectName() == identifier);
        setWindowTitle(pane->paneTitle);
        if (auto *account = qobject_cast<AccountSettingsViewController *>(pane); account && !tab.isEmpty())
            account->selectTab(tab);
        return;
    }
}

void SettingsWindowController::show(const QString &paneIdentifier)
{
    if (!paneIdentifier.isEmpty())
        selectPane(paneIdentifier);
    // Each opening comes up over the main window, wholly on its screen.
    const bool opening = !isVisible();
    // A window already on screen stays where the user has put it.
    if (opening)
        placeCentred(this, mainWindow());
    const QSize placed = size();
    QMainWindow::show();
    // The pane's layout can still resize the window as it is shown: centre it on that size.
    if (opening && size() != placed)
        placeCentred(this, mainWindow());
    // Qt counts a minimized window as visible, so it has to be restored separately.
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

} // namespace varnolt
