#include "app/mainsplitviewcontroller.h"

#include "app/whatsnew.h"
#include "editorui/localizedsideviewcontroller.h"
#include "editorui/paramviewcontroller.h"
#include "uikit/yieldingpane.h"

#include <QEvent>
#include <QTimer>

#include <algorithm>

namespace varnolt {

MainSplitViewController::MainSplitViewController(QWidget *parent) : QSplitter(Qt::Horizontal, parent)
{
    setObjectName(QStringLiteral("MainSplitViewController"));
    // The parameter pane's controller is made with this one and lives as long.
    auto *param = new ParamViewController;
    param->setObjectName(QStringLiteral("paramViewController"));
    m_paramViewController = param;
}

MainSplitViewController::~MainSplitViewController()
{
    if (m_whatsNewViewController)
        delete m_whatsNewViewController.data();
}

void MainSplitViewController::awakeFromStoryboard(const SceneObjects &objects)
{
    const QString scene = QStringLiteral("MainSplitViewController");
    m_sideBarItem = outlet<QWidget>(objects, scene, QStringLiteral("sideBarItem"));
    m_contentItem = outlet<QWidget>(objects, scene, QStringLiteral("contentItem"));
    viewDidLoad();
}

void MainSplitViewController::viewDidLoad()
{
    configureItems();
    presentWhatsNewIfNeeded();
}

void MainSplitViewController::configureItems()
{
    // Panes keep to their sizes: dragging a divider never collapses one.
    setChildrenCollapsible(false);
    m_sideBarItem->setMinimumWidth(200);
    m_sideBarItem->setMaximumWidth(400);
    // At least what the group list and the table beside it need: the window goes no narrower.
    m_contentItem->setMinimumWidth(std::max(300, m_contentItem->minimumSizeHint().width()));
    // Never narrower than its rows need: their labels and menus would be cut.
    m_paramViewController->setMinimumWidth(std::max(200, m_paramViewController->minimumSizeHint().width()));
    setCollapsed(m_paramViewController, true);
    addWidget(m_paramViewController);
    setStretchFactor(0, 0);
    setStretchFactor(1, 1);
    // Holds its width a little more firmly than the content when the window resizes.
    setStretchFactor(2, 0);
    resize(1200, 800);
    setSizes({m_sideWidth, 960, 0});
    m_paramViewController->installEventFilter(this);
    connect(this, &QSplitter::splitterMoved, this, [this](int, int handle) {
        if (handle == indexOf(m_contentItem))
            m_sideWidth = m_sideBarItem->width();
        if (!isCollapsed(m_paramViewController))
            m_paramWidth = sizes().value(indexOf(m_paramViewController));
    });
}

int MainSplitViewController::paramPaneWidth() const
{
    // The user's width once there is one; until then, wide enough for the rows' labels and menus.
    if (m_paramWidth > 0)
        return std::max(m_paramWidth, m_paramViewController->minimumWidth());
    return std::max({kParamPaneMinimumWidth, m_paramViewController->minimumSizeHint().width(),
                     m_paramViewController->sizeHint().width()});
}

void MainSplitViewController::setParamPaneWidth(int width)
{
    m_paramWidth = width;
    if (!isCollapsed(m_paramViewController))
        applyParamPaneWidth();
}

int MainSplitViewController::sideBarWidth() const
{
    return m_sideWidth;
}

void MainSplitViewController::setSideBarWidth(int width)
{
    m_sideWidth = std::clamp(width, m_sideBarItem->minimumWidth(), m_sideBarItem->maximumWidth());
    layOutSideBar();
}

void MainSplitViewController::layOutSideBar()
{
    // The editor content wants its group list's width and the table's room; the parameter pane
    // keeps what it has.
    int room = m_contentItem->minimumWidth();
    if (const auto *content = m_contentItem->findChild<SideBarLocalizeViewController *>())
        room = std::max(room, content->wantedWidth());
    if (!isCollapsed(m_paramViewController))
        room += sizes().value(indexOf(m_paramViewController));
    layOutYieldingPane(this, indexOf(m_sideBarItem), m_sideWidth, room);
}

void MainSplitViewController::resizeEvent(QResizeEvent *event)
{
    QSplitter::resizeEvent(event);
    layOutSideBar();
}

void MainSplitViewController::applyParamPaneWidth()
{
    const int param = indexOf(m_paramViewController);
    QList<int> widths = sizes();
    if (param < 0 || widths.size() <= param)
        return;
    const int wanted = std::min(paramPaneWidth(), std::max(0, widths[param] + widths[1] - m_contentItem->minimumWidth()));
    if (wanted == widths[param])
        return;
    // The room comes from the editor content, never the side bar.
    widths[1] += widths[param] - wanted;
    widths[param] = wanted;
    setSizes(widths);
}

bool MainSplitViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_paramViewController && event->type() == QEvent::Show)
        QMetaObject::invokeMethod(this, &MainSplitViewController::applyParamPaneWidth, Qt::QueuedConnection);
    return QSplitter::eventFilter(watched, event);
}

void MainSplitViewController::toggleSidebar()
{
    setCollapsed(m_sideBarItem, !isCollapsed(m_sideBarItem));
}

void MainSplitViewController::presentWhatsNewIfNeeded()
{
    WhatsNewVersionStore store;
    WhatsNewWindow *whatsNew = WhatsNewWindow::makeIfNeeded(
        WhatsNew::current([self = QPointer(this)] {
            if (self)
                self->closeWhatsNew();
        }),
        store, nullptr);
    if (!whatsNew)
        return;
    m_whatsNewViewController = whatsNew;
    QTimer::singleShot(kWhatsNewDelayMs, this, [this] {
        if (!m_whatsNewViewController)
            return;
        // A modal window over the main window, not a sheet.
        QWidget *host = window();
        m_whatsNewViewController->setParent(host, m_whatsNewViewController->windowFlags());
        m_whatsNewViewController->setWindowModality(Qt::ApplicationModal);
        m_whatsNewViewController->setWindowTitle(QString());
        m_whatsNewViewController->show();
        m_whatsNewViewController->raise();
        m_whatsNewViewController->activateWindow();
    });
}

void MainSplitViewController::closeWhatsNew()
{
    if (m_whatsNewViewController) {
        m_whatsNewViewController->hide();
        m_whatsNewViewController->deleteLater();
    }
    m_whatsNewViewController = nullptr;
}

} // namespace varnolt
