#pragma once

#include "uikit/colorasset.h"

#include <QWidget>

#include <optional>

namespace varnolt {

/// A panel whose background and shadow follow the appearance: the background is `color`, the
/// shadow `shadowColor` at the opacity of the current appearance (none while that is 0).
class SystemContentView : public QWidget {
    Q_OBJECT

public:
    explicit SystemContentView(QWidget *parent = nullptr);

    /// While false the view keeps whatever background and shadow it has.
    bool usesDynamicBackgroundColor() const { return m_usesDynamicBackgroundColor; }
    void setUsesDynamicBackgroundColor(bool uses);
    /// The background; "system-white" at first.
    DynamicColor color() const { return m_color; }
    void setColor(const DynamicColor &color);
    std::optional<DynamicColor> shadowColor() const { return m_shadowColor; }
    void setShadowColor(std::optional<DynamicColor> color);
    float darkShadowOpacity() const { return m_darkShadowOpacity; }
    void setDarkShadowOpacity(float opacity);
    float lightShadowOpacity() const { return m_lightShadowOpacity; }
    void setLightShadowOpacity(float opacity);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateLayer();

    bool m_usesDynamicBackgroundColor = true;
    DynamicColor m_color;
    std::optional<DynamicColor> m_shadowColor;
    float m_darkShadowOpacity = 0;
    float m_lightShadowOpacity = 0;
    QColor m_background; // what the last update resolved
};

/// A translucent panel in the palette's window colour, the kit's stand-in for a blur of what
/// lies behind (Qt cannot blur behind a widget).
class BlurView : public QWidget {
    Q_OBJECT

public:
    explicit BlurView(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace varnolt
