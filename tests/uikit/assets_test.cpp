/*
 * Checks that the named images and colours load, and that what is drawn from them follows the
 * pixel ratio, the tint and the palette. Most tests render an icon or widget to a QImage and read
 * single pixels, so a picture that loads but draws nothing, or keeps an old colour, fails too. The
 * application palette is shared by the whole process, which is why the tests that change it hold a
 * `PaletteGuard`. The last tests apply the same pixel and mask checks to a view's shadow and to
 * rounded corners.
 */
#include "screenshots.h"
#include "support/eventloop.h"
#include "uikit/appearanceviews.h"
#include "uikit/colorasset.h"
#include "uikit/imageassets.h"
#include "uikit/layer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QSvgRenderer>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

namespace varnolt {
namespace {

// Changes three roles of the current application palette and leaves the others as they are. The
// window colour is near black and both text roles are 0xf0f0f0, so a test that expects that grey
// is reading `WindowText` or `ButtonText`.
QPalette darkApplicationPalette()
{
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, QColor(0x20, 0x20, 0x22));
    palette.setColor(QPalette::WindowText, QColor(0xf0, 0xf0, 0xf0));
    palette.setColor(QPalette::ButtonText, QColor(0xf0, 0xf0, 0xf0));
    return palette;
}

// Restores the application palette a test changed.
class PaletteGuard {
public:
    // The copy is taken here, so the guard has to be declared before the test's first
    // `setPalette`.
    PaletteGuard() : m_saved(QApplication::palette()) {}
    ~PaletteGuard() { QApplication::setPalette(m_saved); }

private:
    QPalette m_saved;
};

// The colour of the first fully opaque pixel: the tint of a one-colour icon.
QColor opaqueColor(const QImage &image)
{
    // Goes row by row from the top left. Half-transparent edge pixels are skipped because their
    // colour may be rounded away from the exact tint once alpha is divided out.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y).alpha() == 255)
                return image.pixelColor(x, y);
        }
    }
    // An invalid colour says that no pixel was opaque; the loading test uses this to tell an empty
    // picture from a drawn one.
    return {};
}

TEST(ImageAssetTest, EveryNamedAssetAndSymbolLoads)
{
    const QStringView names[] = {ImageName::android,     ImageName::error,       ImageName::ios,
                                 ImageName::json,        ImageName::menuEarth,   ImageName::retry,
                                 ImageName::siri,        ImageName::warnSmall,   ImageName::warn,
                                 ImageName::xmark,       ImageName::sampleXcode, ImageName::sampleXml,
                                 ImageName::sampleJson,  SymbolName::sidebarLeft, SymbolName::sidebarRight,
                                 SymbolName::globe,      SymbolName::plus,       SymbolName::playCircle,
                                 SymbolName::minusCircle, u"icon-success-small", u"icon-error-small",
                                 u"icon-folder-fill",    u"icon-circle-arrow-right", u"bell.badge.fill",
                                 u"exclamationmark.triangle.fill", u"checkmark", u"xmark", u"lock.fill"};
    for (QStringView name : names) {
        // The ratio is given as 1.0 so that the size in pixels does not depend on the screen the
        // test runs on.
        const QImage image = imageAsset(name).pixmap(QSize(24, 24), 1.0).toImage();
        EXPECT_FALSE(image.isNull()) << name.toString().toStdString();
        // A pixmap can be non-null and still fully transparent, so the null check alone would let
        // an icon through that draws nothing.
        EXPECT_TRUE(opaqueColor(image).isValid()) << name.toString().toStdString() << " draws nothing";
    }
}

TEST(ImageAssetTest, EverySvgOfTheCatalogueIsValid)
{
    const QStringList files = QDir(QStringLiteral(":/assets")).entryList({QStringLiteral("*.svg")}, QDir::Files);
    // A wrong folder gives an empty list, and the loop below would then pass without testing a
    // file. The lower bound equals the number of entries in the list of the test above.
    EXPECT_GE(files.size(), 28);
    for (const QString &file : files)
        EXPECT_TRUE(QSvgRenderer(QStringLiteral(":/assets/") + file).isValid()) << file.toStdString();
}

TEST(ImageAssetDeathTest, AnUnknownNameStopsTheProgram)
{
    // The statement runs in a child process and the text is matched as a regular expression
    // against its error output, hence the escaped full stop.
    EXPECT_DEATH(imageAsset(u"icon-nowhere"), "Unable to load image asset named icon-nowhere\\.");
}

TEST(ImageAssetTest, RatioTwoIsRenderedNotScaled)
{
    const QIcon icon = imageAsset(SymbolName::globe);
    const QPixmap one = icon.pixmap(QSize(16, 16), 1.0);
    const QPixmap two = icon.pixmap(QSize(16, 16), 2.0);
    EXPECT_EQ(one.size(), QSize(16, 16));
    // `QPixmap::size` counts device pixels: 16 logical pixels at ratio 2 make 32.
    EXPECT_EQ(two.size(), QSize(32, 32));
    EXPECT_EQ(two.devicePixelRatio(), 2.0);
    // QImage treats images of different formats as unequal. Without the same conversion on both
    // sides, the check below could pass even if the large icon were just the small one scaled up.
    const QImage scaledUp = one.toImage().scaled(32, 32).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_NE(two.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), scaledUp);

    // The same holds for a tinted icon: the tint is applied to the rendering of each ratio.
    const QIcon red = tinted(icon, Qt::red);
    const QPixmap redTwo = red.pixmap(QSize(16, 16), 2.0);
    EXPECT_EQ(redTwo.size(), QSize(32, 32));
    const QImage redScaledUp = red.pixmap(QSize(16, 16), 1.0).toImage().scaled(32, 32).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_NE(redTwo.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), redScaledUp);
}

TEST(ImageAssetTest, TintedAndTemplateIconsTakeTheirColourAndFollowADarkPalette)
{
    PaletteGuard guard;
    const QIcon icon = imageAsset(ImageName::json);
    EXPECT_EQ(opaqueColor(tinted(icon, QColor(0, 128, 255)).pixmap(QSize(24, 24), 1.0).toImage()), QColor(0, 128, 255));

    // The icon is made once, under the first palette. The second reading below uses the same
    // QIcon, so the new colour must come from looking up the palette when the pixmap is drawn.
    const QIcon templ = templateIcon(icon);
    EXPECT_EQ(opaqueColor(templ.pixmap(QSize(24, 24), 1.0).toImage()), QApplication::palette().color(QPalette::WindowText));
    QApplication::setPalette(darkApplicationPalette());
    EXPECT_EQ(opaqueColor(templ.pixmap(QSize(24, 24), 1.0).toImage()), QColor(0xf0, 0xf0, 0xf0));

    // A model asset marked as a template becomes a template icon.
    const QIcon fromModel = iconFromAsset(ImageAsset{QStringLiteral("icon-ios"), QStringLiteral(":/assets/icon-ios.svg"), true});
    // The dark palette is still set here, so the light text colour is expected straight away.
    EXPECT_EQ(opaqueColor(fromModel.pixmap(QSize(24, 24), 1.0).toImage()), QColor(0xf0, 0xf0, 0xf0));
}

TEST(ImageAssetTest, ATemplateButtonIsRetintedWhenThePaletteChanges)
{
    PaletteGuard guard;
    QToolButton button;
    EXPECT_FALSE(isTemplate(&button));
    setTemplate(&button, true); // no image: ignored
    EXPECT_FALSE(isTemplate(&button));

    button.setIcon(imageAsset(ImageName::android));
    // The image has to be there first: the same call on the button without an icon, a few lines
    // up, left no mark.
    setTemplate(&button, true);
    EXPECT_TRUE(isTemplate(&button));
    // Asks the button for its icon at each call, since a QIcon kept from before the palette change
    // might still show the old tint.
    const auto iconColor = [&] { return opaqueColor(button.icon().pixmap(QSize(24, 24), 1.0).toImage()); };
    EXPECT_EQ(iconColor(), button.palette().color(QPalette::ButtonText));
    QApplication::setPalette(darkApplicationPalette());
    // Lets events queued by the palette change arrive before the icon is read again.
    QApplication::processEvents();
    EXPECT_EQ(iconColor(), QColor(0xf0, 0xf0, 0xf0));

    QLabel label;
    label.setPixmap(imageAsset(ImageName::ios).pixmap(QSize(24, 24)));
    setTemplate(&label, true);
    EXPECT_TRUE(isTemplate(&label));
    // The label is marked after the palette has turned dark, so this covers the first tint, not a
    // later retint. `WindowText` and `ButtonText` have the same value in this palette, so the
    // check does not tell which of them was used.
    EXPECT_EQ(opaqueColor(label.pixmap().toImage()), QColor(0xf0, 0xf0, 0xf0));
}

TEST(IgnoreMenuItemIdentifierTest, RawValuesRoundTripAndNearMissesAreNotPlaceholders)
{
    for (const QString &raw : allIdentifiers())
        EXPECT_EQ(rawValue(*ignoreMenuItemIdentifier(raw)), raw);
    // The raw value is matched letter for letter, so this spelling is the one that must be found.
    // The usual spelling is among the near misses below, along with a different case, a trailing
    // space and the empty string.
    EXPECT_EQ(ignoreMenuItemIdentifier(QStringLiteral("chooseAategory")), IgnoreMenuItemIdentifier::chooseAategory);
    for (const char *nearMiss : {"chooseCategory", "PleaseChoose", "language ", ""})
        EXPECT_FALSE(ignoreMenuItemIdentifier(QString::fromLatin1(nearMiss))) << nearMiss;
}

TEST(ColorAssetTest, AColourIsLoadedOnceOnItsFirstRead)
{
    // Nothing else in this test program reads "gray-500".
    EXPECT_FALSE(ColorName::gray500.isLoaded());
    const DynamicColor &first = ColorName::gray500.dynamicColor();
    EXPECT_TRUE(ColorName::gray500.isLoaded());
    // Compares addresses, not values: the second read must return the very object the first one
    // loaded.
    EXPECT_EQ(&ColorName::gray500.dynamicColor(), &first);
    EXPECT_TRUE(first.isValid());
    EXPECT_NE(first.light, first.dark);
}

TEST(ColorAssetTest, LightAndDarkValuesFollowThePalette)
{
    PaletteGuard guard;
    QWidget light;
    QWidget dark;
    // A palette set on a widget decides for that widget alone; the application is still light at
    // this point.
    dark.setPalette(darkApplicationPalette());
    EXPECT_FALSE(isDarkMode(&light));
    EXPECT_TRUE(isDarkMode(&dark));
    EXPECT_EQ(ColorName::error.color(&light), ColorName::error.dynamicColor().light);
    EXPECT_EQ(ColorName::error.color(&dark), ColorName::error.dynamicColor().dark);

    // `light` has no palette of its own and inherits this one, so the same widget that answered
    // light above now answers dark. The calls without a widget turn dark as well.
    QApplication::setPalette(darkApplicationPalette());
    QApplication::processEvents();
    EXPECT_TRUE(isDarkMode());
    EXPECT_TRUE(isDarkMode(&light));
    EXPECT_EQ(ColorName::error.color(), ColorName::error.dynamicColor().dark);
}

TEST(ColorAssetDeathTest, AMissingColourStopsTheProgram)
{
    // Creating the asset must succeed even for an unknown name; the lookup, and with it the stop,
    // comes when the colour is read.
    static ColorAsset missing(u"no-such-colour");
    EXPECT_DEATH(missing.color(), "Unable to load color asset named no-such-colour\\.");
}

// Pixels of `parent`'s grab in a band around `child`: all equal to `background` when `child`
// casts no shadow.
bool bandIsPlain(QWidget *parent, QWidget *child, const QColor &background)
{
    const QImage image = parent->grab().toImage();
    // Eight pixels on each side: a child at (50, 40) of 100 x 60 gives a band from (42, 32) of 116
    // x 76. The band must lie inside the parent, because a pixel outside the image has an invalid
    // colour and would count as a shadow.
    const QRect band = child->geometry().adjusted(-8, -8, 8, 8);
    for (int y = band.top(); y <= band.bottom(); ++y) {
        for (int x = band.left(); x <= band.right(); ++x) {
            // The child's own pixels are left out, as they may differ from the background without
            // any shadow.
            if (!child->geometry().contains(x, y) && image.pixelColor(x, y) != background)
                return false;
        }
    }
    return true;
}

TEST(SystemContentViewTest, ShadowOpacityZeroCastsNoShadowInEitherAppearance)
{
    for (bool dark : {false, true}) {
        QWidget parent;
        parent.resize(200, 140);
        parent.setAutoFillBackground(true);
        if (dark)
            parent.setPalette(darkApplicationPalette());
        const QColor background = parent.palette().color(QPalette::Window);
        auto *view = new SystemContentView(&parent);
        view->setGeometry(50, 40, 100, 60);
        // The shadow gets a colour but no opacity, so a plain band shows that the default opacity
        // alone keeps it away.
        view->setShadowColor(DynamicColor(Qt::black));
        parent.show();
        QApplication::processEvents();
        EXPECT_EQ(isDarkMode(view), dark);
        EXPECT_TRUE(bandIsPlain(&parent, view, background)) << "dark " << dark;
        // (50, 30) is the centre of the 100 x 60 view, away from its edges.
        EXPECT_EQ(view->grab().toImage().pixelColor(50, 30),
                  dark ? ColorName::systemWhite.dynamicColor().dark : ColorName::systemWhite.dynamicColor().light);

        // The band does see a shadow once the appearance's opacity is above 0.
        if (dark)
            view->setDarkShadowOpacity(1);
        else
            view->setLightShadowOpacity(1);
        QApplication::processEvents();
        EXPECT_FALSE(bandIsPlain(&parent, view, background)) << "dark " << dark;
        test::saveScreenshot(&parent, dark ? QStringLiteral("systemcontentview-dark") : QStringLiteral("systemcontentview-light"));
    }
}

TEST(LayerTest, RadiusClipsAndTheClipFollowsResizes)
{
    QWidget view;
    EXPECT_EQ(cornerRadius(&view), 0);
    EXPECT_EQ(borderColor(&view).light.alpha(), 0); // no layer yet: the clear colour
    view.resize(100, 50);
    view.show();
    setCornerRadius(&view, 8);
    EXPECT_FALSE(view.mask().isEmpty());
    // With radius 8 the corner's arc is centred at (8, 8). The point (0, 0) is about 11.3 away
    // from there and so is cut off, while the middle of the view stays.
    EXPECT_FALSE(view.mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(view.mask().contains(QPoint(50, 25)));
    view.resize(240, 90);
    QApplication::processEvents();
    // x = 230 lies beyond the old width of 100, so a mask left from before the resize would not
    // contain it. (239, 89) is the last pixel of the new size and must fall outside the new
    // rounded corner.
    EXPECT_TRUE(view.mask().contains(QPoint(230, 45)));
    EXPECT_FALSE(view.mask().contains(QPoint(239, 89)));
    setCornerRadius(&view, 0);
    // An empty region is how QWidget reports that no mask is set, so radius 0 has to remove the
    // mask rather than set a square one.
    EXPECT_TRUE(view.mask().isEmpty());
}

} // namespace
} // namespace varnolt
