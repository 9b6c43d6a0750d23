/*
 * Keeps a widget's edges at fixed offsets from another widget's rectangle. A view that is the
 * target's child goes into a PinLayout on the target, which also passes its size hints up. A view
 * with another parent, or a target that already has a different layout, gets a PinFollower, which
 * sets the geometry again on the target's resize and move events. Both take their rectangle from
 * the same helper, so insets mean the same in each.
 */
#include "uikit/pinning.h"

#include <QEvent>
#include <QLayout>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace varnolt {

namespace {

// Insets are added to the edges: a 100 by 50 rectangle with top 5, left 10, bottom -5 and right
// -10 gives 80 by 40 at (10, 5).
QRect pinnedRect(const QWidget *to, bool safeArea, const EdgeInsets &insets)
{
    const QRect base = safeArea ? to->contentsRect() : to->rect();
    return base.adjusted(insets.left, insets.top, insets.right, insets.bottom);
}

// Lays out a widget's pinned children, each over the widget's rectangle (or contents rectangle)
// moved by its own insets; several pinned children lie on top of each other.
class PinLayout final : public QLayout {
public:
    struct Pin {
        QLayoutItem *item;
        EdgeInsets insets;
        bool safeArea;
    };

    explicit PinLayout(QWidget *owner) : QLayout(owner)
    {
        setContentsMargins(0, 0, 0, 0);
        setSpacing(0);
    }
    // The items belong to the layout; the widgets in them do not and are left to their parent
    // widget.
    ~PinLayout() override
    {
        for (const Pin &pin : m_pins)
            delete pin.item;
    }

    void pin(QWidget *view, EdgeInsets insets, bool safeArea)
    {
        // A view already held has its values updated in place, since a second item would lay it
        // out twice.
        for (Pin &pin : m_pins) {
            if (pin.item->widget() == view) {
                pin.insets = insets;
                pin.safeArea = safeArea;
                invalidate();
                return;
            }
        }
        addChildWidget(view);
        m_pins.append({new QWidgetItem(view), insets, safeArea});
        invalidate();
    }

    void addItem(QLayoutItem *item) override { m_pins.append({item, {}, false}); }
    int count() const override { return int(m_pins.size()); }
    QLayoutItem *itemAt(int index) const override { return index >= 0 && index < m_pins.size() ? m_pins[index].item : nullptr; }
    // Ownership of the item passes to the caller, as Qt expects of this method.
    QLayoutItem *takeAt(int index) override
    {
        if (index < 0 || index >= m_pins.size())
            return nullptr;
        return m_pins.takeAt(index).item;
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal | Qt::Vertical; }

    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        // Qt passes a widget's layout the contents rectangle by default, so `rect` would keep an
        // edge pin inside the margins; the parent widget is measured instead.
        for (const Pin &pin : m_pins)
            pin.item->setGeometry(pinnedRect(parentWidget(), pin.safeArea, pin.insets));
    }

    QSize sizeHint() const override { return combined(&QLayoutItem::sizeHint); }
    QSize minimumSize() const override { return combined(&QLayoutItem::minimumSize); }

    // A child whose height follows its width (a strip that wraps) passes that on.
    bool hasHeightForWidth() const override
    {
        return std::any_of(m_pins.cbegin(), m_pins.cend(),
                           [](const Pin &pin) { return !pin.item->isEmpty() && pin.item->hasHeightForWidth(); });
    }
    int heightForWidth(int width) const override
    {
        int height = 0;
        for (const Pin &pin : m_pins) {
            if (pin.item->isEmpty())
                continue;
            // The insets are applied to the width and undone for the height: with left 10, right
            // -10, top 5 and bottom -5, a width of 100 leaves the child 80, and a child height of
            // 40 asks for 50.
            const int inner = width - pin.insets.left + pin.insets.right;
            const int child = pin.item->hasHeightForWidth() ? pin.item->heightForWidth(inner) : pin.item->sizeHint().height();
            height = std::max(height, child + pin.insets.top - pin.insets.bottom);
        }
        return height;
    }

private:
    // The largest size a child asks for, plus the space its insets keep free.
    QSize combined(QSize (QLayoutItem::*size)() const) const
    {
        QSize result(0, 0);
        for (const Pin &pin : m_pins) {
            // A hidden child counts as empty and asks for no space.
            if (pin.item->isEmpty())
                continue;
            const QSize child = (pin.item->*size)();
            result = result.expandedTo(QSize(child.width() + pin.insets.left - pin.insets.right,
                                             child.height() + pin.insets.top - pin.insets.bottom));
        }
        return result;
    }

    QList<Pin> m_pins;
};

// A view pinned to a widget that is not its parent follows that widget's rectangle, mapped into
// the view's parent.
class PinFollower final : public QObject {
public:
    PinFollower(QWidget *view, QWidget *to, EdgeInsets insets, bool safeArea)
        : QObject(view), m_view(view), m_to(to), m_insets(insets), m_safeArea(safeArea)
    {
        // The class has no Q_OBJECT, so findChild() can tell it from other child objects by this
        // name alone.
        setObjectName(QStringLiteral("varnoltPinFollower"));
        to->installEventFilter(this);
        follow();
    }

    void follow()
    {
        if (!m_to)
            return;
        const QRect rect = pinnedRect(m_to, m_safeArea, m_insets);
        QWidget *parent = m_view->parentWidget();
        // The corner goes through global coordinates because the two widgets need not share a
        // parent; a view without a parent is placed in screen coordinates.
        const QPoint origin = parent ? parent->mapFromGlobal(m_to->mapToGlobal(rect.topLeft())) : m_to->mapToGlobal(rect.topLeft());
        m_view->setGeometry(QRect(origin, rect.size()));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_to && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
            follow();
        return false;
    }

private:
    QWidget *m_view;
    QPointer<QWidget> m_to;
    EdgeInsets m_insets;
    bool m_safeArea;
};

void pin(QWidget *view, QWidget *to, EdgeInsets insets, bool safeArea)
{
    if (!view->parentWidget())
        view->setParent(to);
    // An earlier follower goes first, or two would move the view in turn.
    delete view->findChild<PinFollower *>(QStringLiteral("varnoltPinFollower"), Qt::FindDirectChildrenOnly);
    if (view->parentWidget() != to) {
        new PinFollower(view, to, insets, safeArea);
        return;
    }
    auto *layout = dynamic_cast<PinLayout *>(to->layout());
    if (!layout) {
        // A widget laid out otherwise keeps its layout; the pin then follows its rectangle.
        if (to->layout()) {
            new PinFollower(view, to, insets, safeArea);
            return;
        }
        layout = new PinLayout(to);
    }
    layout->pin(view, insets, safeArea);
    // setParent() hides a widget, so a view adopted above has to be shown again.
    view->show();
}

} // namespace

void pinEdges(QWidget *view, QWidget *to, EdgeInsets insets)
{
    pin(view, to, insets, false);
}

void pinToSafeArea(QWidget *view, QWidget *of, EdgeInsets insets)
{
    pin(view, of, insets, true);
}

} // namespace varnolt
