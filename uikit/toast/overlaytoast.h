#pragma once

#include "uikit/colorasset.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QTextOption;

namespace varnolt {

class BlurView;

/// What one overlay toast shows: its layout, how it closes, its icon, its texts and its style.
struct OverlayToast {
    enum class BannerAnimation { slide, pop };

    /// The layout; a banner's animation only chooses its transition.
    struct DisplayMode {
        enum class Kind { banner, alert, hud };
        Kind kind = Kind::hud;
        BannerAnimation animation = BannerAnimation::pop;

        static DisplayMode banner(BannerAnimation animation) { return {Kind::banner, animation}; }
        static DisplayMode alert() { return {Kind::alert, BannerAnimation::pop}; }
        static DisplayMode hud() { return {Kind::hud, BannerAnimation::pop}; }
        bool isBanner() const { return kind == Kind::banner; }
        friend bool operator==(const DisplayMode &a, const DisplayMode &b)
        {
            return a.kind == b.kind && (a.kind != Kind::banner || a.animation == b.animation);
        }
    };

    enum class DismissMode { automatic, button };

    /// The icon: a drawn check mark or cross, a symbol, a named image, a spinner or nothing.
    struct AlertType {
        enum class Kind { complete, error, systemImage, image, loading, regular };
        Kind kind = Kind::regular;
        QString name;
        QColor color;

        static AlertType complete(const QColor &color) { return {Kind::complete, {}, color}; }
        static AlertType error(const QColor &color) { return {Kind::error, {}, color}; }
        static AlertType systemImage(const QString &name, const QColor &color) { return {Kind::systemImage, name, color}; }
        static AlertType image(const QString &name, const QColor &color) { return {Kind::image, name, color}; }
        static AlertType loading() { return {Kind::loading, {}, {}}; }
        static AlertType regular() { return {Kind::regular, {}, {}}; }
        friend bool operator==(const AlertType &, const AlertType &) = default;
    };

    /// Colours and fonts; each absent member falls back to its layout's default on its own.
    struct AlertStyle {
        std::optional<DynamicColor> backgroundColor;
        std::optional<DynamicColor> titleColor;
        std::optional<DynamicColor> subTitleColor;
        std::optional<QFont> titleFont;
        std::optional<QFont> subTitleFont;
        friend bool operator==(const AlertStyle &, const AlertStyle &) = default;
    };

    DisplayMode displayMode;
    DismissMode dismissMode = DismissMode::automatic;
    AlertType type;
    std::optional<QString> title;
    std::optional<QString> subTitle;
    std::optional<AlertStyle> style;
};

/// The default fonts of the toasts' texts, derived from the widget's font in one place: body
/// bold and footnote (alert box and HUD), headline bold and subheadline (banner).
struct ToastFonts {
    QFont body;
    QFont footnote;
    QFont headline;
    QFont subheadline;
    static ToastFonts forFont(const QFont &base);
};

/// The look of one overlay toast in one of its three layouts. It sizes itself (sizeHint) to
/// its layout, draws its card, shadow, texts and icon, and reports taps on its card.
class OverlayToastView : public QWidget {
    Q_OBJECT

public:
    explicit OverlayToastView(const OverlayToast &toast, QWidget *parent = nullptr);
    ~OverlayToastView() override;

    const OverlayToast &toast() const { return m_toast; }
    /// Room outside the card for the shadow: the card is rect() less this on every side.
    static constexpr int shadowMargin = 8;
    /// Default padding and stack spacing of the layouts.
    static constexpr int padding = 16;
    static constexpr int spacing = 8;
    /// The card's rectangle within the view.
    QRect cardRect() const;
    /// The size of the card when `available` is the room the host offers.
    QSize cardSize(const QSize &available) const;
    /// The size of the whole view (card and shadow margin) for `available`.
    QSize sizeFor(const QSize &available) const;
    /// The drawn check mark or cross, or the spinner; null for the other icons.
    QWidget *iconWidget() const { return m_iconWidget; }
    /// Lays the toast out for the room `available` the host offers and resizes to fit.
    void setAvailableSize(const QSize &available);

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Layout;
    Layout layout(const QSize &available) const;
    void placeIconWidget();
    QIcon iconImage(bool tinted) const;

    OverlayToast m_toast;
    ToastFonts m_fonts;
    QSize m_available = {480, 320};
    QWidget *m_iconWidget = nullptr; // a drawn mark or the spinner, when the type has one
    // Drawn behind the card when the style gives no colour; a window of its own that is never
    // shown, since Qt renders no explicitly hidden child.
    std::unique_ptr<BlurView> m_blur;
    bool m_pressed = false;
};

/// A title or subtitle as the user sees it: looked up in the program's texts, an unknown key
/// reading as itself.
QString toastText(const QString &key);

} // namespace varnolt
