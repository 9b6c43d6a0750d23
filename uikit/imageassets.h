#pragma once

#include "core/uikitservices.h"

#include <QColor>
#include <QIcon>
#include <QPalette>
#include <QString>
#include <QStringList>

#include <optional>

namespace varnolt {

/// Names of the image assets the views share (SVGs in resources/assets/).
namespace ImageName {
inline constexpr QStringView android = u"icon-android";
inline constexpr QStringView error = u"icon-error";
inline constexpr QStringView ios = u"icon-ios";
inline constexpr QStringView json = u"icon-json";
inline constexpr QStringView menuEarth = u"icon-menu-earth";
inline constexpr QStringView retry = u"icon-retry";
inline constexpr QStringView siri = u"icon-siri";
inline constexpr QStringView warnSmall = u"icon-warn-small";
inline constexpr QStringView warn = u"icon-warn";
inline constexpr QStringView xmark = u"icon-xmark";
inline constexpr QStringView sampleXcode = u"sample-xcode";
inline constexpr QStringView sampleXml = u"sample-xml";
inline constexpr QStringView sampleJson = u"sample-json";
} // namespace ImageName

/// Names of the symbol images the views share; they load through imageAsset() like assets.
namespace SymbolName {
inline constexpr QStringView sidebarLeft = u"sidebar.left";
inline constexpr QStringView sidebarRight = u"sidebar.right";
inline constexpr QStringView globe = u"globe";
inline constexpr QStringView plus = u"plus";
inline constexpr QStringView playCircle = u"play.circle";
inline constexpr QStringView minusCircle = u"minus.circle";
} // namespace SymbolName

/// The named image as an icon that renders its SVG at each requested size and pixel ratio. It
/// comes through core's asset catalogue, the one the model uses too, so a missing asset stops
/// the program with "Unable to load image asset named <name>.". A template asset is drawn in
/// the application palette's text colour. It takes a QStringView: core's imageAsset(const
/// QString &) gives the model's description of the asset, so a QString name is passed as
/// `imageAsset(QStringView(name))`.
QIcon imageAsset(QStringView name);
/// The icon of an asset the model described (a template one as templateIcon()).
QIcon iconFromAsset(const ImageAsset &asset);

/// `icon` filled with `color` over its own shape, rendered for each requested size and pixel
/// ratio (never a scaled 1x bitmap). A disabled icon takes the colour at 40 % opacity.
QIcon tinted(const QIcon &icon, const QColor &color);
/// `pixmap` filled with `color` over its own shape, at the pixmap's own resolution.
QPixmap tinted(const QPixmap &pixmap, const QColor &color);
/// `icon` drawn in the application palette's colour of `role`, read at each rendering, so it
/// follows a change to a dark palette.
QIcon templateIcon(const QIcon &icon, QPalette::ColorRole role = QPalette::WindowText);

/// Identifiers of the placeholder items of form menus.
enum class IgnoreMenuItemIdentifier { language, category, chooseAge, chooseAategory, pleaseChoose };
/// The raw value of a case: its name.
QString rawValue(IgnoreMenuItemIdentifier identifier);
/// The case of a raw value, or none.
std::optional<IgnoreMenuItemIdentifier> ignoreMenuItemIdentifier(const QString &rawValue);
/// The five raw values, in case order.
const QStringList &allIdentifiers();

} // namespace varnolt
