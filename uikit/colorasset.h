#pragma once

#include <QColor>
#include <QString>

#include <atomic>
#include <optional>

class QEvent;
class QWidget;

namespace varnolt {

/// True when the widget's palette (the application's for null) is dark: its window colour is
/// darker than its text colour. Read on the main thread.
bool isDarkMode(const QWidget *widget = nullptr);
/// True for the events by which Qt announces an appearance change to a widget (Qt 6.4 has no
/// colour-scheme API: a switch between light and dark arrives as a new palette).
bool isAppearanceChange(const QEvent *event);

/// A colour with a value for the light and one for the dark appearance; a plain colour has the
/// same value in both.
struct DynamicColor {
    QColor light;
    QColor dark;

    DynamicColor() = default;
    // Implicit on purpose: a plain colour is a dynamic one with the same value in both.
    DynamicColor(const QColor &color) : light(color), dark(color) {}
    DynamicColor(const QColor &lightColor, const QColor &darkColor) : light(lightColor), dark(darkColor) {}

    bool isValid() const { return light.isValid(); }
    /// The value for `widget`'s appearance (the application's for null).
    QColor resolved(const QWidget *widget = nullptr) const { return isDarkMode(widget) ? dark : light; }

    friend bool operator==(const DynamicColor &, const DynamicColor &) = default;
};

/// One named colour of the program's colour catalogue (":/assets/colors.json"). Its value is
/// looked up on the first read and kept; a name the catalogue lacks stops the program with
/// "Unable to load color asset named <name>.".
class ColorAsset {
public:
    explicit constexpr ColorAsset(const char16_t *name) : m_name(name) {}
    ColorAsset(const ColorAsset &) = delete;
    ColorAsset &operator=(const ColorAsset &) = delete;

    QString name() const { return QString::fromUtf16(m_name); }
    /// Both appearance values; loaded on the first read.
    const DynamicColor &dynamicColor() const;
    /// The value for `widget`'s appearance (the application's for null).
    QColor color(const QWidget *widget = nullptr) const { return dynamicColor().resolved(widget); }
    bool isLoaded() const { return m_loaded.load(std::memory_order_acquire); }

    /// The colour named `name` in the catalogue, or none.
    static std::optional<DynamicColor> find(const QString &name);

private:
    const char16_t *m_name;
    mutable std::atomic<bool> m_loaded = false;
    mutable DynamicColor m_color;
};

/// The eight shared named colours.
namespace ColorName {
extern ColorAsset gray350;
extern ColorAsset gray500;
extern ColorAsset error;
extern ColorAsset info;
extern ColorAsset success;
extern ColorAsset systemMask;
extern ColorAsset systemWhite;
extern ColorAsset warn;
} // namespace ColorName

} // namespace varnolt
