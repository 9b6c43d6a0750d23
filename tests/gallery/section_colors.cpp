#include "gallery.h"

#include "uikit/colorasset.h"
#include "uikit/layer.h"

#include <QGridLayout>
#include <QLabel>

namespace varnolt::gallery {

namespace {

QWidget *swatches()
{
    auto *grid = new QWidget;
    auto *layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    const ColorAsset *colors[] = {&ColorName::gray350, &ColorName::gray500,    &ColorName::error,       &ColorName::info,
                                  &ColorName::success, &ColorName::systemMask, &ColorName::systemWhite, &ColorName::warn};
    int index = 0;
    for (const ColorAsset *color : colors) {
        auto *swatch = new QLabel;
        swatch->setFixedSize(36, 24);
        setCornerRadius(swatch, 6);
        setBorderW(swatch, 1);
        setBorderColor(swatch, ColorName::gray350.dynamicColor());
        setBackColor(swatch, color->dynamicColor());
        layout->addWidget(swatch, index / 2, (index % 2) * 2);
        layout->addWidget(new QLabel(color->name()), index / 2, (index % 2) * 2 + 1);
        ++index;
    }
    return grid;
}

} // namespace

Section colorsSection()
{
    return {QStringLiteral("colors"), QStringLiteral("Named colours, light and dark"), [] { return lightAndDark(swatches); }};
}

} // namespace varnolt::gallery
