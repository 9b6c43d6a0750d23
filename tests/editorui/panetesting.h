#pragma once

// Helpers for driving the side panes in window tests.

#include "editorui/sidepanewidgets.h"
#include "support/eventloop.h"
#include "uikit/alert.h"
#include "uikit/forms/formmenuview.h"
#include "uikit/nibloadable.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace varnolt::test {

inline void registerPaneWidgets()
{
    registerSidePaneWidgets(uiWidgetRegistry());
}

/// Picks the menu item with `identifier`, as choosing it in the open menu does.
inline void chooseMenuItem(FormMenuView *view, const QString &identifier)
{
    QAction *item = view->menuButton()->item(identifier);
    ASSERT_TRUE(item) << identifier.toStdString();
    item->trigger();
    QApplication::processEvents();
}

/// Answers the next alert with `button` once it is open; `seen` receives its informative text.
inline void answerNextAlert(AlertButton button, QString *seen = nullptr)
{
    auto attempt = std::make_shared<std::function<void(int)>>();
    *attempt = [=](int left) {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            if (left > 0)
                QTimer::singleShot(20, qApp, [=] { (*attempt)(left - 1); });
            return;
        }
        if (seen)
            *seen = box->informativeText();
        for (QAbstractButton *candidate : box->buttons())
            if (candidate->text() == alertButtonTitle(button)) {
                candidate->click();
                return;
            }
        box->reject();
    };
    QTimer::singleShot(20, qApp, [=] { (*attempt)(100); });
}

} // namespace varnolt::test
