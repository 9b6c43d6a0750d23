#pragma once

#include "app/apphotkey.h"
#include "app/appstatusbar.h"
#include "stubhotkey.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <memory>

namespace varnolt::test {

/// A stand-in for the add-key panel: a key field, a module field and an add button that closes
/// the window as the panel does after an add.
inline QWidget *makeStandInPanel(std::function<void()> closeWindow)
{
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("standInPanel"));
    auto *layout = new QFormLayout(panel);
    auto *key = new QLineEdit;
    key->setObjectName(QStringLiteral("keyField"));
    key->setPlaceholderText(QStringLiteral("Enter key (e.g. action_done)"));
    auto *module = new QLineEdit;
    module->setObjectName(QStringLiteral("moduleField"));
    auto *add = new QPushButton(QStringLiteral("Add"));
    add->setObjectName(QStringLiteral("addButton"));
    QObject::connect(add, &QPushButton::clicked, panel, [closeWindow] { closeWindow(); });
    layout->addRow(QStringLiteral("Key"), key);
    layout->addRow(QStringLiteral("Module"), module);
    layout->addRow(add);
    panel->resize(360, 140);
    return panel;
}

/// A status bar over a stub hot key and the stand-in panel, counting the panels made.
struct StatusBarFixture {
    StatusBarFixture()
    {
        auto stub = std::make_unique<StubHotKey>();
        key = stub.get();
        hotKey = std::make_unique<AppHotKey>(std::move(stub));
        AppStatusBar::Options options;
        options.hotKey = hotKey.get();
        options.makePanel = [this](std::function<void()> closeWindow) {
            ++panelsMade;
            return makeStandInPanel(std::move(closeWindow));
        };
        options.showMainWindow = [this] { ++mainWindowShown; };
        options.showSettings = [this] { ++settingsShown; };
        statusBar = std::make_unique<AppStatusBar>(std::move(options));
    }

    StubHotKey *key = nullptr;
    std::unique_ptr<AppHotKey> hotKey;
    std::unique_ptr<AppStatusBar> statusBar;
    int panelsMade = 0;
    int mainWindowShown = 0;
    int settingsShown = 0;
};

} // namespace varnolt::test
