/*
 * Turns named assets into icons, recolours icons and pixmaps, and maps the placeholder identifiers
 * of form menus to and from text. Recoloured icons keep their source and colour rule in an engine
 * that renders on demand, so each size and pixel ratio is drawn from the source. The tinted()
 * overload for pixmaps does the actual filling, for the engine as well as for direct callers.
 */
#include "uikit/imageassets.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>

namespace varnolt {

namespace {

// Renders the source icon for the asked size (in device pixels) and fills its opaque shape with
// a colour: fixed, or read from the application palette at each rendering.
class TintedIconEngine final : public QIconEngine {
public:
    TintedIconEngine(QIcon source, std::optional<QColor> color, QPalette::ColorRole role)
        : m_source(std::move(source)), m_color(std::move(color)), m_role(role)
    {
    }

    QColor colorFor(QIcon::Mode mode) const
    {
        // Without a fixed colour the palette is read at each call, which lets an existing icon
        // follow a palette change.
        if (!m_color) {
            const QPalette::ColorGroup group = mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active;
            return QGuiApplication::palette().color(group, m_role);
        }
        // The disabled factor multiplies the alpha the colour already has: 1.0 becomes 0.4 and 0.5
        // becomes 0.2.
        QColor color = *m_color;
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * 0.4f);
        return color;
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // QIcon passes the size in device pixels already, with the ratio they are for.
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // The size is already in device pixels, so the ratio asked for is 1.0; passing the real
        // one would scale twice. Normal mode is requested because colorFor() handles the disabled
        // case.
        QPixmap shape = m_source.pixmap(size, 1.0, QIcon::Normal, state);
        if (shape.isNull())
            return shape;
        QPixmap result = tinted(shape, colorFor(mode));
        // Marks the pixels with their ratio: 30 pixels at ratio 2 draw as 15 logical units.
        result.setDevicePixelRatio(scale);
        return result;
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        // A 15 by 15 rectangle on a device of ratio 2 is rendered at 30 by 30, then drawn into the
        // logical rectangle.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        const QPixmap pm = scaledPixmap((QSizeF(rect.size()) * ratio).toSize(), mode, state, ratio);
        painter->drawPixmap(rect, pm);
    }

    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return m_source.actualSize(size, mode, state);
    }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return m_source.availableSizes(mode, state);
    }

    bool isNull() override { return m_source.isNull(); }
    QString key() const override { return QStringLiteral("varnolt-tinted"); }
    QIconEngine *clone() const override { return new TintedIconEngine(m_source, m_color, m_role); }

private:
    QIcon m_source;
    std::optional<QColor> m_color;
    QPalette::ColorRole m_role;
};

} // namespace

QIcon iconFromAsset(const ImageAsset &asset)
{
    QIcon icon(asset.path);
    return asset.isTemplate ? templateIcon(icon) : icon;
}

QIcon imageAsset(QStringView name)
{
    // toString() selects the overload that takes a QString and returns the asset's description;
    // passing the view itself would call this function again without end.
    return iconFromAsset(varnolt::imageAsset(name.toString()));
}

QIcon tinted(const QIcon &icon, const QColor &color)
{
    // With a colour given, colorFor() does not read the role.
    return QIcon(new TintedIconEngine(icon, color, QPalette::WindowText));
}

QPixmap tinted(const QPixmap &pixmap, const QColor &color)
{
    if (pixmap.isNull())
        return pixmap;
    QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        // Source-atop: the colour replaces the pixels where the image is opaque and keeps its
        // transparency.
        QPainter painter(&image);
        // For example, an opaque red over a half-transparent pixel gives a half-transparent red.
        painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        painter.fillRect(image.rect(), color);
    }
    // The painter's block has closed, so nothing is painting on the image when it is moved away.
    QPixmap result = QPixmap::fromImage(std::move(image));
    result.setDevicePixelRatio(pixmap.devicePixelRatio());
    return result;
}

QIcon templateIcon(const QIcon &icon, QPalette::ColorRole role)
{
    return QIcon(new TintedIconEngine(icon, std::nullopt, role));
}

QString rawValue(IgnoreMenuItemIdentifier identifier)
{
    // The case's number is the index in allIdentifiers(), so the enum and that list must keep the
    // same order and length.
    return allIdentifiers().at(static_cast<int>(identifier));
}

std::optional<IgnoreMenuItemIdentifier> ignoreMenuItemIdentifier(const QString &raw)
{
    // The exact, case-sensitive inverse of rawValue(); any other text gives no case.
    const qsizetype index = allIdentifiers().indexOf(raw);
    if (index < 0)
        return std::nullopt;
    return static_cast<IgnoreMenuItemIdentifier>(index);
}

const QStringList &allIdentifiers()
{
    // Built once at the first call, so the returned reference stays valid. Menu entries are
    // matched against these exact spellings.
    static const QStringList identifiers{QStringLiteral("language"), QStringLiteral("category"),
                                         QStringLiteral("chooseAge"), QStringLiteral("chooseAategory"),
                                         QStringLiteral("pleaseChoose")};
    return identifiers;
}

} // namespace varnolt
