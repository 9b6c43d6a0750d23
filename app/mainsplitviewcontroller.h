#pragma once

#include "app/storyboard.h"
#include "app/whatsnew.h"

#include <QPointer>
#include <QSplitter>

namespace varnolt {

/// The main window's content: the side bar (project list), the editor content and, on the
/// right, the parameter pane, which starts collapsed. A collapsed pane is hidden, so no divider
/// can drag it back open; the panes keep their minimum and maximum widths. The side bar keeps the
/// width the user gave it while the editor content has the room it wants; narrower, it yields
/// first. Once loaded it presents the what's-new window once per version, a second later.
class MainSplitViewController final : public QSplitter, public StoryboardScene {
    Q_OBJECT

public:
    explicit MainSplitViewController(QWidget *parent = nullptr);
    ~MainSplitViewController() override;

    /// Milliseconds between loading and the what's-new window.
    static constexpr int kWhatsNewDelayMs = 1000;

    QWidget *sideBarItem() const { return m_sideBarItem; }
    QWidget *contentItem() const { return m_contentItem; }
    QWidget *paramViewController() const { return m_paramViewController; }
    /// The right pane (the parameter pane), the last item.
    QWidget *paramItem() const { return m_paramViewController; }
    /// The what's-new window while it is scheduled or shown.
    WhatsNewWindow *whatsNewViewController() const { return m_whatsNewViewController; }

    static bool isCollapsed(const QWidget *item) { return item->isHidden(); }
    static void setCollapsed(QWidget *item, bool collapsed) { item->setVisible(!collapsed); }
    /// The left toggle: collapses or expands the side bar.
    void toggleSidebar();
    /// The last item: the one the right toggle acts on.
    QWidget *lastItem() const { return count() > 0 ? widget(count() - 1) : nullptr; }

    void closeWhatsNew();

    /// The least width the parameter pane opens at.
    static constexpr int kParamPaneMinimumWidth = 300;
    /// The width the parameter pane opens at: the last one the user gave it, else what its
    /// controls need.
    int paramPaneWidth() const;
    /// Sets the width the pane opens at (a width kept from an earlier run).
    void setParamPaneWidth(int width);
    /// The width the user gave the side bar (also while collapsed, or narrower for want of
    /// room: the one it comes back to).
    int sideBarWidth() const;
    void setSideBarWidth(int width);

    void awakeFromStoryboard(const SceneObjects &objects) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyParamPaneWidth();
    void layOutSideBar();
    void viewDidLoad();
    void configureItems();
    void presentWhatsNewIfNeeded();

    QPointer<QWidget> m_sideBarItem;
    QPointer<QWidget> m_contentItem;
    QPointer<QWidget> m_paramViewController;
    QPointer<WhatsNewWindow> m_whatsNewViewController;
    int m_paramWidth = 0; ///< the width the user last gave the parameter pane
    int m_sideWidth = 240; ///< the width the user last gave the side bar
};

} // namespace varnolt
