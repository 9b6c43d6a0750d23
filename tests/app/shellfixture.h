#pragma once

// The application shell over a real editor: the delegate with recording hooks, its main window
// loaded from storyboard "Main", and the editor state of an EditorFixture in the store.

#include "app/appdelegate.h"
#include "app/mainsplitviewcontroller.h"
#include "app/mainwindowcontroller.h"
#include "app/registerappwidgets.h"
#include "app/whatsnew.h"
#include "editor/editorfixture.h"
#include "uikit/nibloadable.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <memory>

namespace varnolt::test {

struct ShellFixture {
    EditorFixture editor;
    QStringList calls;
    QStringList settingsPanes;
    QList<QUrl> openedUrls;
    int quits = 0;
    bool statusItem = false;
    std::unique_ptr<AppDelegate> delegate;

    /// `whatsNewSeen`: the what's-new window of this version was already presented. `fixture`:
    /// the project copied for the editor (relative to tests/fixtures).
    explicit ShellFixture(bool whatsNewSeen = true, int saveDelayMs = 50,
                          const QString &fixture = QStringLiteral("editor/Shop"))
        : editor(fixture)
    {
        registerMainWindowWidgets(uiWidgetRegistry());
        if (whatsNewSeen)
            WhatsNewVersionStore().setPresented(QStringLiteral("1.7.0"));
        editor.installViewModel(saveDelayMs);
    }
    ~ShellFixture()
    {
        delegate.reset();
        QApplication::setQuitOnLastWindowClosed(true);
    }

    AppHooks hooks()
    {
        AppHooks h;
        h.startUpStep = [this](const QString &step) { calls.append(step); };
        h.takeStatusItem = [this] { calls.append(QStringLiteral("takeStatusItem")); };
        h.hasStatusItem = [this] { return statusItem; };
        h.startAnalytics = [this] { calls.append(QStringLiteral("startAnalytics")); };
        h.openDatabase = [this] { calls.append(QStringLiteral("openDatabase")); };
        h.showSettingsWindow = [this](const QString &pane) { settingsPanes.append(pane); };
        h.openUrl = [this](const QUrl &url) { openedUrls.append(url); };
        h.quit = [this] { ++quits; };
        return h;
    }

    MainWindowController &start()
    {
        delegate = std::make_unique<AppDelegate>(hooks());
        delegate->applicationDidFinishLaunching();
        MainWindowController &window = *delegate->windowController();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        return window;
    }
};

} // namespace varnolt::test
