#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QRect>
#include <QString>
#include <QStringList>

#include <limits>

class QScreen;
class QWidget;

namespace varnolt {

/// Where a bezel sits: centred horizontally, its bottom edge 140 points above the screen's.
enum class ToastLocation { normal };

/// How big a bezel is: 200 × 200, or as wide as its text (plus 30) when that is wider.
class ToastSize {
public:
    /// As wide as `text` in `font` plus 30, at least 200.
    static ToastSize auto_(QString text, QFont font) { return ToastSize(true, std::move(text), std::move(font)); }
    static ToastSize normal() { return ToastSize(false, {}, {}); }

    bool isAuto() const { return m_auto; }
    const QString &text() const { return m_text; }
    const QFont &font() const { return m_font; }

private:
    ToastSize(bool isAuto, QString text, QFont font) : m_auto(isAuto), m_text(std::move(text)), m_font(std::move(font)) {}

    bool m_auto;
    QString m_text;
    QFont m_font;
};

/// How long a bezel stays after appearing.
class ToastTimeToLive {
public:
    static ToastTimeToLive exactly(double seconds) { return ToastTimeToLive(seconds); }
    static ToastTimeToLive short_() { return ToastTimeToLive(3); }
    static ToastTimeToLive long_() { return ToastTimeToLive(6); }
    /// Never hides (Qt takes the plain name for a macro).
    static ToastTimeToLive forever_() { return ToastTimeToLive(-1); }

    bool isForever() const { return m_seconds < 0; }
    double seconds() const { return m_seconds; }

private:
    explicit ToastTimeToLive(double seconds) : m_seconds(seconds) {}
    double m_seconds;
};

/// Everything a bezel toast shows and how it lives. The window reads the text, icon, size,
/// location and corner radius; the look of the label comes from its Designer file.
struct ToastParameters {
    QString messageText;
    /// A null icon hides the image.
    QIcon icon;
    ToastLocation location = ToastLocation::normal;
    ToastSize size = ToastSize::normal();
    ToastTimeToLive timeToLive = ToastTimeToLive::long_();
    double fadeInAnimationDuration = 0;
    double fadeOutAnimationDuration = 0.25;
    double cornerRadius = 18;
    QColor backgroundTint;
    double messageLabelBaselineOffsetFromBottomOfBezel = 20;
    QFont messageLabelFont;
    QColor messageLabelColor;
    /// What the bezel is about (a project's id), for ToastMessage::hideAllNotAbout(); empty
    /// for nothing in particular.
    QString subject;
};

/// The shared defaults of bezel toasts.
namespace ToastDefaults {
inline constexpr ToastLocation location = ToastLocation::normal;
inline constexpr double cornerRadius = 18;
inline constexpr double messageLabelBaselineOffsetFromBottomOfBezel = 20;
inline constexpr int messageFontSize = 18;
/// Points between the screen's bottom edge and the bezel's.
inline constexpr int bottomMargin = 140;
/// Opaque black.
QColor backgroundTint();
/// The application font at 18 pixels, made once.
const QFont &messageFont();
/// The palette's text colour.
QColor messageColor();
} // namespace ToastDefaults

/// No limit on a bezel's width.
inline constexpr int unlimitedBezelWidth = std::numeric_limits<int>::max();

/// The bezel's size: 200 high; 200 wide, or the text's width in its font plus 30 when wider.
/// A text wider than `widthLimit` allows wraps to that width (never below 200), and the bezel
/// grows upwards by the lines it needs beyond the first two.
QSize bezelSize(const ToastSize &size, int widthLimit = unlimitedBezelWidth);
/// `text` in `font` broken into lines of at most `width`: at spaces where it can, inside a word
/// (a long path) where it must. One line when it fits.
QStringList bezelTextLines(const QString &text, const QFont &font, int width);
/// The widest text a bezel of `bezelWidth` holds on one line.
int bezelTextWidth(int bezelWidth);
/// The screen bezels show on: the primary screen, else the first; null without any screen.
QScreen *bezelScreen();
/// The bezel's frame on `screen` in Qt's coordinates (y grows downwards): centred horizontally,
/// its bottom edge 140 above the screen's; at (48, 48) without a screen.
QRect bezelFrame(const ToastParameters &parameters, const QScreen *screen, int widthLimit = unlimitedBezelWidth);
/// The same over a window's frame, for window systems where no program may place its windows on
/// the screen (Wayland): the bezel shows at the bottom centre of that window, no wider than it.
QRect bezelFrame(const ToastParameters &parameters, const QRect &windowFrame);

} // namespace varnolt
