#pragma once

#include <QColor>
#include <QDialog>
#include <QIcon>
#include <QString>

#include <functional>
#include <optional>

namespace varnolt {

/// One feature of a what's-new window.
struct WhatsNewFeature {
    QString image; ///< a symbol or asset name
    QColor imageColor;
    QString title;
    QString subtitle;
};

/// What a version's what's-new window says.
struct WhatsNew {
    QString version;
    QString title;
    QList<WhatsNewFeature> features;
    QString primaryTitle;
    QColor primaryBackground;
    QColor primaryForeground;
    std::function<void()> onDismiss;

    /// Version "1.7.0" of the main window: one feature, a "Continue" button.
    static WhatsNew current(std::function<void()> onDismiss);
};

/// Which versions were presented, kept in the user's settings: one key per version that holds
/// the version text ("whatsNewPresented.1.7.0").
class WhatsNewVersionStore {
public:
    static QString key(const QString &version);
    bool hasPresented(const QString &version) const;
    void setPresented(const QString &version);
};

/// The what's-new window: a fixed-size window with no title, no minimise or maximise, the
/// features under a title and one button that closes it.
class WhatsNewWindow final : public QDialog {
    Q_OBJECT

public:
    explicit WhatsNewWindow(WhatsNew whatsNew, QWidget *parent = nullptr);

    /// A window for `whatsNew` unless `store` says its version was presented; the version is
    /// recorded when the window is made, so it shows once even if the program ends meanwhile.
    static WhatsNewWindow *makeIfNeeded(WhatsNew whatsNew, WhatsNewVersionStore &store, QWidget *parent);

private:
    WhatsNew m_whatsNew;
};

} // namespace varnolt
