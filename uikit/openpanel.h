#pragma once

#include "uikit/uti.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <optional>



namespace varnolt {

/// What an open panel lets the user choose, where it starts and which folder the choice must lie
/// in.
struct OpenPanelConfiguation {
    QString title;
    QList<UTI> allowedContentTypes;
    bool canChooseDirectories = false;
    bool canCreateDirectories = false;
    bool canChooseFiles = false;
    bool allowsMultipleSelection = false;
    bool bookMark = false;                ///< remember the choice in the settings
    std::optional<QUrl> limitURL;         ///< the choice must be this folder or lie inside it
    std::optional<QUrl> initURL;          ///< the folder the panel opens in

    /// A folder; new folders may be made.
    static const OpenPanelConfiguation &folder();
    /// An existing YAML file.
    static const OpenPanelConfiguation &yamlFile();
    /// An Xcode project: a folder ending ".xcodeproj", or its "project.pbxproj" standing for it.
    static const OpenPanelConfiguation &xcodeProject();
};

/// Whether `path` is `limit` itself or lies inside it, comparing whole path components.
bool isInsideLimit(const QString &path, const QString &limit);

/// The settings key under which a chosen URL is remembered: "bd_" and the URL's text. QSettings
/// reads "/" and "\" in a key as group separators, so those two and "%" are percent-encoded
/// ("bd_file:%2F%2F%2Fa%2Fb"): one flat key per URL.
QString bookmarkKey(const QUrl &url);

/// The panel itself: Qt's own file dialog, which can refuse a choice and stay open (a native one
/// cannot). Accepting checks the choice against the configuration first.
class OpenPanelDialog : public QFileDialog {
    Q_OBJECT

public:
    OpenPanelDialog(const OpenPanelConfiguation &configuration, QWidget *parent);

    /// The path confirmed by the user, once the dialog was accepted.
    const std::optional<QString> &chosenPath() const { return m_chosen; }
    /// The refusal shown over the dialog, while it is open.
    QMessageBox *refusal() const { return m_refusal; }

    void accept() override;
    /// The path the user has chosen so far: the name field's text, else the list's selection.
    QString selection() const;

private:
    /// The path the current selection stands for, when it is a choice of the configured kind.
    std::optional<QString> candidate(const QString &selected) const;
    void refuse();

    OpenPanelConfiguation m_configuration;
    std::optional<QString> m_chosen;
    QPointer<QMessageBox> m_refusal;
};

/// Runs open panels: window-modal on the main window when there is one, else on their own.
class OpenPanel {
public:
    static OpenPanel &shared();

    /// Shows the panel and returns at once, window-modal on `parent` (null: the main window).
    /// `completion` runs on the main thread with the chosen URL only when the user confirms a
    /// choice; then, for a configuration with `bookMark`, the path is remembered under
    /// `bookmarkKey`.
    void run(const OpenPanelConfiguation &configuration, std::function<void(const QUrl &)> completion,
             QWidget *parent = nullptr);

    /// The configuration of the panel run last.
    const std::optional<OpenPanelConfiguation> &configuation() const { return m_configuation; }
    /// The panel on screen, if any.
    OpenPanelDialog *panel() const { return m_panel; }

    /// Whether `url` may be chosen under the configuration run last.
    bool validate(const QUrl &url) const;

private:
    OpenPanel() = default;

    std::optional<OpenPanelConfiguation> m_configuation;
    QPointer<OpenPanelDialog> m_panel;
};

} // namespace varnolt
