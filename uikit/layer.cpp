/*
 * Gives any widget rounded corners, a border, a background and a tinted template image without
 * subclassing it. The values live in a Layer object, a child of the widget, which the first setter
 * creates and later calls find by name. Most setters store a value and call Layer::update(), which
 * renews the mask and the border overlay; the background is painted from an event filter. Getters
 * on a widget without a Layer return defaults and create nothing.
 */
#include "uikit/layer.h"

#include "uikit/imageassets.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace varnolt {

namespace {

const QString layerObjectName = QStringLiteral("varnoltLayer");

QPainterPath roundedPath(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// Drawn over the content and every child, as a layer's border is.
class BorderOverlay final : public QWidget {
public:
    explicit BorderOverlay(QWidget *owner) : QWidget(owner)
    {
        // The overlay covers the whole widget, so mouse events must pass through it to the
        // content, and it paints no background that would hide that content.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(owner->rect());
        show();
    }
    qreal width = 0;
    qreal radius = 0;
    DynamicColor color;

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (width <= 0)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(color.resolved(parentWidget()), width));
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so the path moves in by half the width to keep the stroke
        // inside. Width 4 and radius 10 give an inset of 2 and a path radius of 8, which puts the
        // outer edge at radius 10.
        const qreal half = width / 2;
        painter.drawPath(roundedPath(QRectF(rect()).adjusted(half, half, -half, -half), qMax<qreal>(0, radius - half)));
    }
};

// The widget's "layer": what the properties set, kept beside the widget as a child object that
// watches its paint, resize and palette events.
class Layer final : public QObject {
public:
    // Parented to the widget, so it is destroyed with it and needs no other owner.
    explicit Layer(QWidget *owner) : QObject(owner), m_owner(owner)
    {
        setObjectName(layerObjectName);
        owner->installEventFilter(this);
    }

    // Layer declares no Q_OBJECT, so the name rather than the type identifies it: no other direct
    // child may bear that name. The search stays at direct children, or a nested widget's layer
    // would be taken for this one's.
    static Layer *of(const QWidget *widget) { return widget->findChild<Layer *>(layerObjectName, Qt::FindDirectChildrenOnly); }
    static Layer *ensure(QWidget *widget)
    {
        Layer *layer = of(widget);
        return layer ? layer : new Layer(widget);
    }

    qreal radius = 0;
    qreal borderWidth = 0;
    DynamicColor border{Qt::transparent};
    DynamicColor back{Qt::transparent};
    bool isTemplate = false;

    void update()
    {
        updateClip();
        // The overlay is created when a border first has a width and is then kept; at width 0 it
        // simply paints nothing.
        if (borderWidth > 0 && !m_overlay)
            m_overlay = new BorderOverlay(m_owner);
        if (m_overlay) {
            m_overlay->width = borderWidth;
            m_overlay->radius = radius;
            m_overlay->color = border;
            m_overlay->setGeometry(m_owner->rect());
            m_overlay->raise();
            m_overlay->update();
        }
        m_owner->update();
    }

    bool showsImage() const
    {
        if (auto *button = qobject_cast<QAbstractButton *>(m_owner))
            return !button->icon().isNull() || !m_originalIcon.isNull();
        if (auto *label = qobject_cast<QLabel *>(m_owner))
            return !label->pixmap().isNull() || !m_originalPixmap.isNull();
        return false;
    }

    // Re-tints from the image the view was given; an image set since our last tint is the new
    // original.
    void applyTemplate()
    {
        // The tint is the widget's own foreground colour, so it can differ between widgets.
        const QColor color = m_owner->palette().color(m_owner->foregroundRole());
        if (auto *button = qobject_cast<QAbstractButton *>(m_owner)) {
            // The cache key tells our own last result from an image set since. Without the check,
            // a second pass would take the tinted image for the original, and turning the template
            // off could not restore it.
            if (button->icon().cacheKey() != m_tintedKey)
                m_originalIcon = button->icon();
            const QIcon icon = isTemplate ? tinted(m_originalIcon, color) : m_originalIcon;
            button->setIcon(icon);
            // Read back from the button, since this is the key the next pass compares with.
            m_tintedKey = button->icon().cacheKey();
        } else if (auto *label = qobject_cast<QLabel *>(m_owner)) {
            const QPixmap current = label->pixmap();
            if (current.cacheKey() != m_tintedKey)
                m_originalPixmap = current;
            label->setPixmap(isTemplate ? tinted(m_originalPixmap, color) : m_originalPixmap);
            m_tintedKey = label->pixmap().cacheKey();
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_owner)
            return false;
        switch (event->type()) {
        case QEvent::Paint:
            // The filter runs before the widget's own paint handling, so the background lies
            // beneath the content. The default transparent colour has alpha 0 and skips the
            // painter.
            if (back.isValid()) {
                const QColor color = back.resolved(m_owner);
                if (color.alpha() > 0) {
                    QPainter painter(m_owner);
                    painter.setRenderHint(QPainter::Antialiasing);
                    painter.fillPath(roundedPath(QRectF(m_owner->rect()), radius), color);
                }
            }
            break;
        case QEvent::Resize:
            // Both the mask and the overlay are sized from the widget's rectangle, so they must be
            // rebuilt for the new size.
            update();
            break;
        case QEvent::ChildAdded:
            // A new child is stacked on top of its siblings, so the border has to be raised above
            // it again.
            if (m_overlay)
                m_overlay->raise();
            break;
        case QEvent::PaletteChange:
        case QEvent::ApplicationPaletteChange:
            if (isTemplate)
                applyTemplate();
            if (m_overlay)
                m_overlay->update();
            break;
        default:
            break;
        }
        // The event is only observed; returning true would keep it from the widget.
        return false;
    }

private:
    void updateClip()
    {
        if (radius > 0) {
            // A mask is made of whole pixels and also cuts off children and mouse input outside
            // the rounded shape.
            const QPolygon polygon = roundedPath(QRectF(m_owner->rect()), radius).toFillPolygon().toPolygon();
            // The layer takes charge of the widget's mask: this replaces any earlier one, and a
            // radius of 0 clears whatever is set.
            m_owner->setMask(QRegion(polygon));
        } else if (!m_owner->mask().isEmpty()) {
            m_owner->clearMask();
        }
    }

    QWidget *m_owner;
    // The overlay is a child of the widget, not of the layer; the guarded pointer becomes null if
    // it is deleted first.
    QPointer<BorderOverlay> m_overlay;
    QIcon m_originalIcon;
    QPixmap m_originalPixmap;
    qint64 m_tintedKey = 0;
};

DynamicColor colorFromVariant(const QVariant &value)
{
    // A QColor is used as it is. Other values are read as text, first as a colour asset's name and
    // then in QColor's notation, such as "#ff0000"; text that is neither gives an invalid QColor.
    if (value.metaType().id() == QMetaType::QColor)
        return value.value<QColor>();
    const QString text = value.toString();
    if (std::optional<DynamicColor> asset = ColorAsset::find(text))
        return *asset;
    return QColor::fromString(text);
}

} // namespace

qreal cornerRadius(const QWidget *widget)
{
    const Layer *layer = Layer::of(widget);
    return layer ? layer->radius : 0;
}

void setCornerRadius(QWidget *widget, qreal radius)
{
    Layer *layer = Layer::ensure(widget);
    // A negative radius is stored as 0, which means square corners.
    layer->radius = qMax<qreal>(0, radius);
    layer->update();
}

DynamicColor borderColor(const QWidget *widget)
{
    const Layer *layer = Layer::of(widget);
    return layer ? layer->border : DynamicColor(Qt::transparent);
}

void setBorderColor(QWidget *widget, const DynamicColor &color)
{
    Layer *layer = Layer::ensure(widget);
    layer->border = color;
    layer->update();
}

qreal borderW(const QWidget *widget)
{
    const Layer *layer = Layer::of(widget);
    return layer ? layer->borderWidth : 0;
}

void setBorderW(QWidget *widget, qreal width)
{
    Layer *layer = Layer::ensure(widget);
    layer->borderWidth = qMax<qreal>(0, width);
    layer->update();
}

DynamicColor backColor(const QWidget *widget)
{
    const Layer *layer = Layer::of(widget);
    return layer ? layer->back : DynamicColor(Qt::transparent);
}

void setBackColor(QWidget *widget, const DynamicColor &color)
{
    Layer *layer = Layer::ensure(widget);
    layer->back = color;
    layer->update();
}

bool isTemplate(const QWidget *widget)
{
    const Layer *layer = Layer::of(widget);
    // True only while there is an image to tint, even if the flag is set.
    return layer && layer->isTemplate && layer->showsImage();
}

void setTemplate(QWidget *widget, bool on)
{
    Layer *existing = Layer::of(widget);
    // Turning off what was never on creates no layer.
    if (!existing && !on)
        return;
    Layer *layer = existing ? existing : new Layer(widget);
    // Without an image the flag is not stored, so set the icon or pixmap before calling this.
    // Widgets other than buttons and labels never pass this test.
    if (!layer->showsImage())
        return;
    layer->isTemplate = on;
    layer->applyTemplate();
}

void applyLayerProperties(QWidget *widget)
{
    // Reads each dynamic property once: setting one later has no effect until this runs again. A
    // property that is not set leaves its layer value alone.
    const QVariant radius = widget->property("cornerRadius");
    if (radius.isValid())
        setCornerRadius(widget, radius.toDouble());
    const QVariant border = widget->property("borderColor");
    if (border.isValid())
        setBorderColor(widget, colorFromVariant(border));
    const QVariant width = widget->property("borderW");
    if (width.isValid())
        setBorderW(widget, width.toDouble());
    const QVariant back = widget->property("backColor");
    if (back.isValid())
        setBackColor(widget, colorFromVariant(back));
    // For the flag to take hold, the widget must already have its image when this runs.
    const QVariant templateFlag = widget->property("isTemplate");
    if (templateFlag.isValid())
        setTemplate(widget, templateFlag.toBool());
}

} // namespace varnolt
