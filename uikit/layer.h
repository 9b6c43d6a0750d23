#pragma once

#include "uikit/colorasset.h"

class QWidget;

namespace varnolt {

// Layer properties of any widget, also settable in Designer files as dynamic properties
// (`stdset="0"`) of the same names, which NibLoadable applies after loading. A colour there is a
// <color> or a <string> naming a colour asset ("system-mask") or a colour ("#RRGGBB").

/// The corner radius; above 0 the widget and its children are clipped to the rounded shape,
/// and the clip follows resizes.
qreal cornerRadius(const QWidget *widget);
void setCornerRadius(QWidget *widget, qreal radius);
/// The border's colour: the transparent colour when none was set.
DynamicColor borderColor(const QWidget *widget);
void setBorderColor(QWidget *widget, const DynamicColor &color);
/// The border's width (drawn over the widget's content, inside its rectangle).
qreal borderW(const QWidget *widget);
void setBorderW(QWidget *widget, qreal width);
/// The background drawn under the widget's content: the transparent colour when none was set.
DynamicColor backColor(const QWidget *widget);
void setBackColor(QWidget *widget, const DynamicColor &color);

/// Whether the image a label or button shows is drawn in the palette's text colour (re-tinted
/// when the palette changes); false, and writes ignored, while it shows no image.
bool isTemplate(const QWidget *widget);
void setTemplate(QWidget *widget, bool isTemplate);

/// Applies the layer properties `widget` holds as dynamic properties.
void applyLayerProperties(QWidget *widget);

} // namespace varnolt
