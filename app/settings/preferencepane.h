#pragma once

#include <QIcon>
#include <QString>
#include <QWidget>

namespace varnolt {

/// One pane of the settings window: its identity (the window opens at a pane by it), the title
/// under its toolbar button and the button's icon.
class PreferencePane : public QWidget {
    Q_OBJECT

public:
    PreferencePane(QString paneIdentifier, QString paneTitle, QIcon toolbarItemIcon, QWidget *parent = nullptr)
        : QWidget(parent), paneIdentifier(std::move(paneIdentifier)), paneTitle(std::move(paneTitle)),
          toolbarItemIcon(std::move(toolbarItemIcon))
    {
    }

    const QString paneIdentifier;
    const QString paneTitle;
    const QIcon toolbarItemIcon;
};

} // namespace varnolt
