/*
 * Paints two kinds of background panel that follow the palette. In SystemContentView each setter
 * and each appearance change runs updateLayer, which resolves the colours into m_background and a
 * drop-shadow effect; painting only uses what was resolved last. BlurView stores nothing and reads
 * the palette at each paint.
 */
#include "uikit/appearanceviews.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QPainter>

namespace varnolt {

SystemContentView::SystemContentView(QWidget *parent) : QWidget(parent), m_color(ColorName::systemWhite.dynamicColor())
{
    updateLayer();
}

void SystemContentView::setUsesDynamicBackgroundColor(bool uses)
{
    m_usesDynamicBackgroundColor = uses;
    updateLayer();
}

void SystemContentView::setColor(const DynamicColor &color)
{
    m_color = color;
    updateLayer();
}

void SystemContentView::setShadowColor(std::optional<DynamicColor> color)
{
    m_shadowColor = std::move(color);
    updateLayer();
}

void SystemContentView::setDarkShadowOpacity(float opacity)
{
    m_darkShadowOpacity = opacity;
    updateLayer();
}

void SystemContentView::setLightShadowOpacity(float opacity)
{
    m_lightShadowOpacity = opacity;
    updateLayer();
}

void SystemContentView::updateLayer()
{
    // The setters have already stored their values by now, so whatever was set while this was off
    // takes effect when it is turned on again.
    if (!m_usesDynamicBackgroundColor)
        return;
    m_background = m_color.resolved(this);
    const float opacity = isDarkMode(this) ? m_darkShadowOpacity : m_lightShadowOpacity;
    if (m_shadowColor && opacity > 0) {
        QColor shadow = m_shadowColor->resolved(this);
        // The opacity scales the colour's own alpha: alpha 0.5 at opacity 0.4 gives 0.2. The clamp
        // stops an opacity above 1 from raising it.
        shadow.setAlphaF(shadow.alphaF() * qBound(0.0f, opacity, 1.0f));
        auto *effect = qobject_cast<QGraphicsDropShadowEffect *>(graphicsEffect());
        if (!effect) {
            effect = new QGraphicsDropShadowEffect(this);
            effect->setBlurRadius(6);
            effect->setOffset(0, 3);
            // The widget takes ownership of the effect, so later updates find it again and only
            // change its colour. Setting null below deletes it.
            setGraphicsEffect(effect);
        }
        effect->setColor(shadow);
    } else if (graphicsEffect()) {
        setGraphicsEffect(nullptr); // an invisible shadow is no shadow: nothing drawn at all
    }
    update();
}

void SystemContentView::paintEvent(QPaintEvent *)
{
    // A default-constructed DynamicColor resolves to an invalid colour, which leaves the panel
    // unpainted.
    if (!m_background.isValid())
        return;
    QPainter painter(this);
    painter.fillRect(rect(), m_background);
}

void SystemContentView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (isAppearanceChange(event))
        updateLayer();
}

BlurView::BlurView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void BlurView::paintEvent(QPaintEvent *)
{
    QColor color = palette().color(QPalette::Window);
    // Replaces the palette colour's own alpha, so 15 percent of what lies behind shows through in
    // either appearance.
    color.setAlphaF(0.85f);
    QPainter painter(this);
    painter.fillRect(rect(), color);
}

} // namespace varnolt
