/*
 * Decides who scrolls and what a scroll area shows. Two views filter wheel events and leave
 * unwanted ones to their parents, while another assembles a scroll area around a container for
 * callers to fill. The centring view sends scrolling, resizing and inset changes through one
 * relayout step. That step reads the scroll bars, lets a pure geometry function correct the
 * proposed rectangle, and moves the document to match.
 */
#include "uikit/scrollviews.h"

#include "uikit/pinning.h"

#include <QEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

namespace varnolt {

DirectionScrollView::DirectionScrollView(QWidget *parent) : QScrollArea(parent) {}

void DirectionScrollView::wheelEvent(QWheelEvent *event)
{
    const bool horizontal = m_directions.contains(ScrollDirection::horizontal);
    const bool vertical = m_directions.contains(ScrollDirection::vertical);
    // Some devices report only pixel deltas, so those stand in when the angle delta is zero.
    const QPoint delta = event->angleDelta().isNull() ? event->pixelDelta() : event->angleDelta();
    const int dx = std::abs(delta.x());
    const int dy = std::abs(delta.y());
    bool handOn = false;
    // With horizontal alone, a delta of (30, 120) is handed on because 120 > 30, while (50, 50)
    // stays here. An empty direction list hands on every turn.
    if (horizontal && vertical)
        handOn = false;
    else if (horizontal)
        handOn = dy > dx;
    else if (vertical)
        handOn = dx > dy;
    else
        handOn = true;
    if (handOn) {
        event->ignore(); // Qt hands an ignored wheel event to the parent widget
        return;
    }
    QScrollArea::wheelEvent(event);
}

void UnScrollView::wheelEvent(QWheelEvent *event)
{
    event->ignore();
}

NestScrollView::NestScrollView(QWidget *parent)
    : QWidget(parent), m_container(new QWidget), m_scrollView(new QScrollArea), m_clipView(new FlipView)
{
    // While this constructor runs, a virtual call stops at this class, so a subclass's
    // setupViews() is not reached from here.
    setupViews();
}

void NestScrollView::setupViews()
{
    const bool vertical = m_direction == ScrollDirection::vertical;
    m_scrollView->setFrameShape(QFrame::NoFrame);
    m_scrollView->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    m_scrollView->setHorizontalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    // Must precede setWidget(): setting a viewport deletes the previous one, together with a
    // container already placed in it.
    m_scrollView->setViewport(m_clipView);
    m_clipView->setAutoFillBackground(false);
    m_scrollView->viewport()->setAutoFillBackground(false);
    pinEdges(m_scrollView, this);
    // Resizable: the container takes the viewport's extent across the scroll direction and at
    // least its own size hint along it.
    m_scrollView->setWidgetResizable(true);
    m_scrollView->setWidget(m_container);
    // Has to follow setWidget(), which turns the container's background filling on.
    m_container->setAutoFillBackground(false);
}

QRectF centerClipBounds(const QRectF &proposed, const QRectF &currentBounds, const QRectF &documentFrame,
                        const QMarginsF &insets, bool flipped, qreal devicePixelRatio)
{
    const QRectF constrained = proposed;
    // Insets are scaled by the magnification: 200 wide bounds going to 100 give 0.5, so an inset
    // of 10 counts as 5. Empty bounds count as unscaled.
    const qreal scale = currentBounds.width() > 0 ? constrained.width() / currentBounds.width() : 1.0;
    const qreal left = insets.left() * scale;
    const qreal right = insets.right() * scale;
    const qreal lowY = (flipped ? insets.top() : insets.bottom()) * scale;
    const qreal highY = (flipped ? insets.bottom() : insets.top()) * scale;
    const QRectF content(documentFrame.x() - left, documentFrame.y() - lowY, documentFrame.width() + left + right,
                         documentFrame.height() + lowY + highY);

    // Corrects one axis and returns the new low edge. A view of 100 over content 0 to 40 gives 0 -
    // 60 / 2 = -30, which leaves 30 free on both sides. Over content 0 to 500, a proposal of 450
    // would end at 550 and is pulled back to 400.
    const auto axis = [](qreal cMin, qreal cSize, qreal rMin, qreal rSize) {
        const qreal cMax = cMin + cSize;
        const qreal rMax = rMin + rSize;
        if (cSize > rSize)
            return rMin - (cSize - rSize) / 2;
        if (cSize < rSize) {
            if (cMax > rMax)
                return rMax - cSize;
            if (cMin < rMin)
                return rMin;
        }
        return cMin;
    };
    const qreal x = axis(constrained.x(), constrained.width(), content.x(), content.width());
    const qreal y = axis(constrained.y(), constrained.height(), content.y(), content.height());
    // Both edges are rounded and the size is their difference, so the far edge also lies on a
    // device pixel. At a ratio of 2, 10.3 becomes 21 / 2 = 10.5.
    const auto align = [devicePixelRatio](qreal value) { return std::round(value * devicePixelRatio) / devicePixelRatio; };
    const qreal x0 = align(x);
    const qreal y0 = align(y);
    return QRectF(x0, y0, align(x + constrained.width()) - x0, align(y + constrained.height()) - y0);
}

CenterClipView::CenterClipView(QWidget *parent) : QAbstractScrollArea(parent) {}

void CenterClipView::setDocument(QWidget *document)
{
    if (m_document)
        m_document->removeEventFilter(this);
    m_document = document;
    if (document) {
        document->setParent(viewport());
        // The filter reports the document's own size changes, which do not resize this view.
        document->installEventFilter(this);
        document->show();
    }
    relayout();
}

void CenterClipView::setContentInsets(const QMarginsF &insets)
{
    m_insets = insets;
    relayout();
}

void CenterClipView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void CenterClipView::scrollContentsBy(int, int)
{
    // The deltas are not needed: relayout() places the document from the absolute scroll bar
    // values.
    relayout();
}

bool CenterClipView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_document && event->type() == QEvent::Resize)
        relayout();
    return QAbstractScrollArea::eventFilter(watched, event);
}

// The scroll bars propose an origin in the content rectangle (document plus insets); the
// bounds rule decides what is shown, and the document is placed to match.
void CenterClipView::relayout()
{
    if (!m_document || m_relayouting)
        return;
    // Setting a range can change a bar's value, which comes back through scrollContentsBy(); the
    // flag stops that recursion.
    m_relayouting = true;
    const QSize view = viewport()->size();
    const QRectF document(QPointF(0, 0), QSizeF(m_document->size()));
    const QSizeF content = document.size().grownBy(m_insets);
    // Content of 500 in a view of 200 gives 0 to 300, so the last value shows the far edge. The
    // ranges are set before the values are read below, because setRange() clamps them.
    horizontalScrollBar()->setRange(0, qMax(0, qCeil(content.width()) - view.width()));
    verticalScrollBar()->setRange(0, qMax(0, qCeil(content.height()) - view.height()));
    horizontalScrollBar()->setPageStep(view.width());
    verticalScrollBar()->setPageStep(view.height());
    const QRectF proposed(horizontalScrollBar()->value() - m_insets.left(), verticalScrollBar()->value() - m_insets.top(),
                          view.width(), view.height());
    const QRectF current = m_bounds.isValid() ? m_bounds : proposed;
    m_bounds = centerClipBounds(proposed, current, document, m_insets, true, devicePixelRatioF());
    // The bounds say where the viewport lies on the document, so the document moves the opposite
    // way: bounds at -30 put it at 30.
    m_document->move(qRound(-m_bounds.x()), qRound(-m_bounds.y()));
    m_relayouting = false;
}

} // namespace varnolt
