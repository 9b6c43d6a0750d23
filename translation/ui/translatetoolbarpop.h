#pragma once

#include "translation/ui/toolbartipitem.h"
#include "uikit/nibloadable.h"

#include <QFrame>
#include <QWidget>

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace varnolt {

/// One row of the tip popover: the batch's icon, its language and its text on up to two lines.
class TranslateToolBarPopItem : public QWidget, public NibLoadable {
    Q_OBJECT

public:
    explicit TranslateToolBarPopItem(QWidget *parent = nullptr);

    const ToolBarTipItemPtr &item() const { return m_item; }
    void setItem(ToolBarTipItemPtr item);

    QLabel *titleLabel() const { return m_titleLabel; }
    QLabel *descLabel() const { return m_descLabel; }
    QToolButton *retryButton() const { return m_retryButton; }

    /// Does nothing: a batch is not retried from here.
    void retryAction();

    /// The title line and at most two lines of text, at `width`.
    int rowHeight(int width) const;

private:
    QLabel *m_titleLabel;
    QLabel *m_descLabel;
    QToolButton *m_retryButton;
    QLabel *m_iconImageView;
    ToolBarTipItemPtr m_item;
};

/// The content of the tip popover: one row per item, in order, as the list was when it opened.
/// Rows are the records themselves, so two equal records get two rows.
class TranslateToolbarPopViewController : public QWidget, public NibLoadable {
    Q_OBJECT

public:
    static constexpr int contentInset = 10;
    static constexpr int rowSpacing = 10;
    static constexpr int maximumHeight = 360;
    static constexpr int popoverWidth = 320;

    explicit TranslateToolbarPopViewController(QWidget *parent = nullptr);

    /// Set before the view shows.
    ToolBarTipItems items;

    virtual void registerItems();
    virtual void applySnapshot();

    QList<TranslateToolBarPopItem *> rows() const { return m_rows; }
    QSize sizeHint() const override;

private:
    QScrollArea *m_scrollView;
    QWidget *m_collectionView;
    QVBoxLayout *m_layout = nullptr;
    QList<TranslateToolBarPopItem *> m_rows;
};

/// A transient popover: a frameless pop-up that closes when the user clicks elsewhere.
class TipPopover : public QFrame {
    Q_OBJECT

public:
    explicit TipPopover(QWidget *content, QWidget *parent = nullptr);
    /// Shows the popover above `anchor`, or below it where there is no room above.
    void showRelativeTo(QWidget *anchor);
};

} // namespace varnolt
