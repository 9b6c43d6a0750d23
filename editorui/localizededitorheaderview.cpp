/*
 * Offers two buttons over the header section under the pointer and passes that column's identifier
 * to a callback. A mouse move leads to hoverAt, which records the section's logical index in
 * m_oldCol and places the group there; a click goes through press, which reads the index back.
 * hideOverlay resets the index and hides the group together, so a press never acts on a column
 * whose group was dismissed.
 */
#include "editorui/localizededitorheaderview.h"

#include "editorui/editortablemodel.h"
#include "text/uitext.h"
#include "uikit/imageassets.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QToolButton>

namespace varnolt {

namespace {

QToolButton *makeButton(QWidget *parent, QStringView symbol, const QString &toolTip, const QString &name)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(imageAsset(symbol));
    button->setIconSize(QSize(18, 18));
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setToolTip(toolTip);
    button->setFixedSize(22, 22);
    button->setCursor(Qt::ArrowCursor);
    return button;
}

} // namespace

LocalizedEditorHeaderView::LocalizedEditorHeaderView(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
    setSectionsMovable(true);
    setHighlightSections(false);
    setMouseTracking(true);
    setMinimumHeight(minimumHeaderHeight);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // The group is a child of the viewport, so the positions from sectionViewportPosition can be
    // used for it directly.
    m_stackView = new QWidget(viewport());
    m_stackView->setObjectName(QStringLiteral("stackView"));
    auto *layout = new QHBoxLayout(m_stackView);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_minusButton = makeButton(m_stackView, u"minus.circle", UIText::text(u"clear"), QStringLiteral("minusButton"));
    m_translateButton =
        makeButton(m_stackView, u"play.circle", UIText::text(u"translate"), QStringLiteral("translateButton"));
    layout->addWidget(m_minusButton);
    layout->addWidget(m_translateButton);
    m_stackView->adjustSize();
    m_stackView->hide();
    connect(m_minusButton, &QToolButton::clicked, this, [this] { press(onMinus); });
    connect(m_translateButton, &QToolButton::clicked, this, [this] { press(onColumn); });
    // Resizing or dragging a column hides the group; the next pointer movement shows it again.
    connect(this, &QHeaderView::sectionResized, this, [this] { hideOverlay(); });
    connect(this, &QHeaderView::sectionMoved, this, [this] { hideOverlay(); });
}

QSize LocalizedEditorHeaderView::sizeHint() const
{
    QSize size = QHeaderView::sizeHint();
    size.setHeight(std::max(size.height(), minimumHeaderHeight));
    return size;
}

void LocalizedEditorHeaderView::hideOverlay()
{
    m_oldCol = -1;
    m_stackView->hide();
}

QString LocalizedEditorHeaderView::identifierAt(int logical) const
{
    return model() ? model()->headerData(logical, Qt::Horizontal, IdentifierRole).toString() : QString();
}

void LocalizedEditorHeaderView::hoverAt(const QPoint &pos)
{
    if (!model())
        return;
    const int logical = logicalIndexAt(pos);
    if (logical < 0) {
        hideOverlay();
        return;
    }
    // The group already stands over this column, so it is not placed again at each movement.
    // hideOverlay sets m_oldCol to -1, which lets the same column show it anew.
    if (logical == m_oldCol || logical >= count())
        return;
    const QString identifier = identifierAt(logical);
    if (identifier == EditorColumns::key || identifier == EditorColumns::comment) {
        hideOverlay();
        return;
    }
    m_oldCol = logical;
    // The group ends 20 pixels before the section does, and is centred vertically. For a section
    // at 100 that is 200 wide, right is 300; two 22-pixel buttons with a gap of 6 make 50, so x is
    // 300 - 20 - 50 = 230.
    const int right = sectionViewportPosition(logical) + sectionSize(logical);
    const QSize size = m_stackView->sizeHint();
    m_stackView->setGeometry(right - 20 - size.width(), (height() - size.height()) / 2, size.width(), size.height());
    m_stackView->show();
    m_stackView->raise();
}

void LocalizedEditorHeaderView::mouseMoveEvent(QMouseEvent *event)
{
    QHeaderView::mouseMoveEvent(event);
    // With a button held, the base class may be resizing or moving a section, so the group is not
    // placed during that movement.
    if (event->buttons() == Qt::NoButton)
        hoverAt(event->position().toPoint());
}

void LocalizedEditorHeaderView::press(const std::function<void(const QString &)> &handler)
{
    // The columns may have changed since the buttons appeared.
    if (m_oldCol < 0 || m_oldCol >= count() || !handler)
        return;
    handler(identifierAt(m_oldCol));
}

} // namespace varnolt
