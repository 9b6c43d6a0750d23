#pragma once

#include <QList>
#include <QPixmap>
#include <QString>

#include <functional>
#include <variant>

class QWidget;

namespace varnolt {

/// The kinds of alert button. `delete_` (the keyword takes the underscore) is destructive and
/// chosen with Backspace or Delete; `cancel` with Escape; `ok` and `gotIt` with Return.
enum class AlertButton { delete_, cancel, ok, gotIt };

/// The button's title from the UI text catalogue.
QString alertButtonTitle(AlertButton button);

/// How an alert presents itself: the icon it shows.
enum class AlertStyle { warning, informational, critical };

/// One alert in full. It has one to three buttons; an alert without any shows one `ok`.
struct AlertConfiguation {
    QString message;
    QString informativeText;
    AlertStyle style = AlertStyle::warning;
    QList<AlertButton> buttons;
    /// Shown below the texts, at most 500 wide (a wider image is scaled down keeping its ratio).
    QPixmap image;
    bool showsSuppressionButton = false;
    bool showHelp = false;
};

/// What to show: a ready-made preset or a configuration of the caller's.
class AlertField {
public:
    enum class Preset { delete_, keyToSourceLang, clearColumn };

    static AlertField delete_() { return AlertField(Preset::delete_); }
    static AlertField keyToSourceLang() { return AlertField(Preset::keyToSourceLang); }
    static AlertField clearColumn() { return AlertField(Preset::clearColumn); }
    static AlertField custom(AlertConfiguation configuration) { return AlertField(std::move(configuration)); }

    /// The configuration to show. A preset's is built at its first use, its texts looked up
    /// then, and kept for the rest of the run.
    const AlertConfiguation &configuration() const;

private:
    explicit AlertField(std::variant<Preset, AlertConfiguation> value) : m_value(std::move(value)) {}
    std::variant<Preset, AlertConfiguation> m_value;
};

/// Confirmations: one application-modal dialog per call, answered with the button chosen.
class Alert {
public:
    Alert() = delete;

    /// Shows `field` modally and runs `completion` once, before returning, with the button the
    /// user chose. Closing the dialog any other way answers `cancel`. Main thread only.
    static void show(const AlertField &field, const std::function<void(AlertButton)> &completion,
                     QWidget *parent = nullptr);

    /// The size an image of `size` is shown at: at most 500 wide, keeping its ratio.
    static QSize accessorySize(QSizeF size);
};

} // namespace varnolt
