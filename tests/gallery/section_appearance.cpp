/*
 * Shows the appearance views and layer properties in one row, once per palette. The section holds
 * only a factory: when the page is built, lightAndDark() calls panels() twice, so each call has to
 * create its widgets afresh.
 */
#include "gallery.h"

#include "uikit/appearanceviews.h"
#include "uikit/colorasset.h"
#include "uikit/imageassets.h"
#include "uikit/layer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace varnolt::gallery {

namespace {

// Stripes behind the translucent panel show that it lets what is behind it through.
class Stripes final : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // Bars are 8 pixels wide with 8 pixel gaps. At height 70 they start at -70, -54 and so on;
        // the first to show starts at -6 and covers pixels 0 and 1.
        for (int x = -height(); x < width(); x += 16)
            painter.fillRect(QRect(x, 0, 8, height()), ColorName::info.color(this));
    }
};

QWidget *panels()
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(16);

    auto *content = new SystemContentView;
    content->setShadowColor(DynamicColor(Qt::black));
    content->setLightShadowOpacity(0.35f);
    content->setDarkShadowOpacity(0.8f);
    content->setFixedSize(110, 70);
    // Placed by hand with move(), as no layout is set on the view.
    auto *contentLabel = new QLabel(QStringLiteral("System content"), content);
    contentLabel->move(8, 8);
    layout->addWidget(content);

    auto *stripes = new Stripes;
    stripes->setFixedSize(110, 70);
    // A child of the stripes, so it is painted over them. Its 90x50 area leaves a 10 pixel rim of
    // bare stripes on each side for comparison.
    auto *blur = new BlurView(stripes);
    blur->setGeometry(10, 10, 90, 50);
    auto *blurLabel = new QLabel(QStringLiteral("Blur"), blur);
    blurLabel->move(8, 8);
    layout->addWidget(stripes);

    // The leading spaces keep the text clear of the border and the rounded corners.
    auto *rounded = new QLabel(QStringLiteral("  Radius 10, border 2"));
    rounded->setFixedSize(150, 70);
    setCornerRadius(rounded, 10);
    setBorderW(rounded, 2);
    setBorderColor(rounded, ColorName::info.dynamicColor());
    setBackColor(rounded, ColorName::systemWhite.dynamicColor());
    layout->addWidget(rounded);

    auto *button = new QPushButton(QStringLiteral("Template"));
    button->setIcon(imageAsset(SymbolName::playCircle));
    // Set after the icon, so the button already has the image that is to be shown as a template.
    setTemplate(button, true);
    layout->addWidget(button);
    layout->addStretch(1);
    return row;
}

} // namespace

Section appearanceSection()
{
    return {QStringLiteral("appearance"), QStringLiteral("Appearance views and layer properties"),
            [] { return lightAndDark(panels); }};
}

} // namespace varnolt::gallery
