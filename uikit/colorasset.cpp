/*
 * Looks up named light and dark colours and decides which of the two applies. The catalogue is
 * parsed once into a hash; each ColorAsset copies its entry on first read and afterwards returns
 * that copy without locking. Which value is used is worked out from the palette at each call and
 * not stored here.
 */
#include "uikit/colorasset.h"

#include "platform/runtime/queue.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QWidget>

namespace varnolt {

namespace {

// The catalogue: {"name": {"light": "#RRGGBB", "dark": "#AARRGGBB"}, ...}, read once.
const QHash<QString, DynamicColor> &catalogue()
{
    static const QHash<QString, DynamicColor> colors = [] {
        QHash<QString, DynamicColor> result;
        QFile file(QStringLiteral(":/assets/colors.json"));
        // The result is kept even when it is empty: if the resource cannot be opened, each later
        // lookup finds nothing.
        if (!file.open(QIODevice::ReadOnly))
            return result;
        const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
        for (auto it = root.begin(); it != root.end(); ++it) {
            const QJsonObject pair = it.value().toObject();
            const QColor light = QColor::fromString(pair.value(u"light").toString());
            const QColor dark = QColor::fromString(pair.value(u"dark").toString());
            // Both values have to parse. An entry with only a light colour is left out and then
            // counts as a missing name.
            if (light.isValid() && dark.isValid())
                result.insert(it.key(), DynamicColor(light, dark));
        }
        return result;
    }();
    return colors;
}

// One mutex for all assets, taken only until an asset has loaded.
QMutex loadMutex;

} // namespace

bool isDarkMode(const QWidget *widget)
{
    const QPalette palette = widget ? widget->palette() : QApplication::palette();
    // White window and black text give 1.0 against 0.0, so light; swapped, dark. Equal lightness
    // counts as light.
    return palette.color(QPalette::Window).lightnessF() < palette.color(QPalette::WindowText).lightnessF();
}

bool isAppearanceChange(const QEvent *event)
{
    return event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange;
}

std::optional<DynamicColor> ColorAsset::find(const QString &name)
{
    auto it = catalogue().constFind(name);
    if (it == catalogue().constEnd())
        return std::nullopt;
    return *it;
}

const DynamicColor &ColorAsset::dynamicColor() const
{
    // The acquire pairs with the release below: a thread that sees true also sees the finished
    // m_color.
    if (!m_loaded.load(std::memory_order_acquire)) {
        const QMutexLocker lock(&loadMutex);
        // Checked again because another thread may have loaded the colour while this one waited.
        // The mutex already gives the ordering, so a relaxed read is enough.
        if (!m_loaded.load(std::memory_order_relaxed)) {
            std::optional<DynamicColor> color = find(name());
            if (!color)
                fatalError(QStringLiteral("Unable to load color asset named ") + name() + QStringLiteral("."));
            m_color = *color;
            // Has to come after m_color is written, since readers that see true skip the lock.
            m_loaded.store(true, std::memory_order_release);
        }
    }
    return m_color;
}

namespace ColorName {
// Construction only stores the name, so a name the catalogue lacks shows up at its first read, not
// at start-up.
ColorAsset gray350(u"gray-350");
ColorAsset gray500(u"gray-500");
ColorAsset error(u"error");
ColorAsset info(u"info");
ColorAsset success(u"success");
ColorAsset systemMask(u"system-mask");
ColorAsset systemWhite(u"system-white");
ColorAsset warn(u"warn");
} // namespace ColorName

} // namespace varnolt
