/*
 * Shows the image assets in three blocks: a grid of icons with their names, a row of template and
 * tinted icons, and the larger samples. The grid and the samples are read from the resource folder
 * at run time, so a new SVG there appears without a change here. Only the middle row goes through
 * lightAndDark(), which calls its factory once per palette.
 */
#include "gallery.h"

#include "uikit/colorasset.h"
#include "uikit/imageassets.h"
#include "uikit/layer.h"

#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace varnolt::gallery {

namespace {

// Splits the assets into two groups by the "sample-" prefix: true returns only the samples, false
// only the rest, so no asset is in both.
QStringList assetNames(bool samples)
{
    QStringList names;
    // Sorting by name keeps the page's order the same from run to run, which makes screenshots
    // comparable.
    for (const QString &file : QDir(QStringLiteral(":/assets")).entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name)) {
        // Drops the four characters of ".svg", as imageAsset() is given names without a suffix.
        const QString name = file.chopped(4);
        if (name.startsWith(QLatin1String("sample-")) == samples)
            names.append(name);
    }
    return names;
}

QWidget *iconGrid()
{
    auto *grid = new QWidget;
    auto *layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    const QStringList names = assetNames(false);
    constexpr int columns = 4;
    for (int i = 0; i < names.size(); ++i) {
        auto *icon = new QLabel;
        icon->setPixmap(imageAsset(QStringView(names[i])).pixmap(QSize(24, 24)));
        auto *name = new QLabel(names[i]);
        // Each asset takes two grid columns, icon and name. With four assets to a row, index 5
        // lands in row 1, columns 2 and 3.
        layout->addWidget(icon, i / columns, (i % columns) * 2);
        layout->addWidget(name, i / columns, (i % columns) * 2 + 1);
    }
    return grid;
}

// Template icons take the palette's text colour; tinted ones keep their colour.
QWidget *tintedRow()
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QStringView name : {ImageName::android, ImageName::ios, ImageName::json, SymbolName::globe}) {
        auto *button = new QToolButton;
        button->setIcon(imageAsset(name));
        button->setIconSize(QSize(24, 24));
        button->setAutoRaise(true);
        setTemplate(button, true);
        layout->addWidget(button);
    }
    // The table keeps pointers to the colour assets, not colours, because a colour is worked out
    // for a given widget.
    const std::pair<QStringView, ColorAsset *> colored[] = {{u"icon-success-small", &ColorName::success},
                                                           {u"icon-warn-small", &ColorName::warn},
                                                           {u"icon-error-small", &ColorName::error},
                                                           {ImageName::retry, &ColorName::gray500}};
    for (const auto &[name, color] : colored) {
        auto *label = new QLabel;
        // The colour goes into the pixmap here, so a later palette change does not alter these
        // icons, unlike the template buttons above.
        label->setPixmap(tinted(imageAsset(name), color->color(label)).pixmap(QSize(24, 24)));
        layout->addWidget(label);
    }
    layout->addStretch(1);
    return row;
}

QWidget *samples()
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    for (const QString &name : assetNames(true)) {
        auto *label = new QLabel;
        label->setPixmap(imageAsset(QStringView(name)).pixmap(QSize(192, 120)));
        layout->addWidget(label);
    }
    // Takes up the spare width, so the samples stay together at the left.
    layout->addStretch(1);
    return row;
}

} // namespace

Section assetsSection()
{
    return {QStringLiteral("assets"), QStringLiteral("Image assets and symbols"), [] {
                auto *section = new QWidget;
                auto *layout = new QVBoxLayout(section);
                layout->setContentsMargins(0, 0, 0, 0);
                layout->addWidget(iconGrid());
                layout->addWidget(lightAndDark(tintedRow));
                layout->addWidget(samples());
                return section;
            }};
}

} // namespace varnolt::gallery
