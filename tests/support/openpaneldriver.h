#pragma once

// Drives the program's open panel (Qt's own file dialog) as a user would. Header-only: only
// window tests include it, and they link QtWidgets and QtTest.

#include "support/eventloop.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace varnolt::test {

/// The panel's button of `role` (AcceptRole confirms, RejectRole cancels).
inline QPushButton *panelButton(QFileDialog *panel, QDialogButtonBox::ButtonRole role)
{
    auto *box = panel->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    for (QAbstractButton *button : box->buttons())
        if (box->buttonRole(button) == role)
            return qobject_cast<QPushButton *>(button);
    return nullptr;
}

/// Goes to the folder that holds `path`, types its name into the name field and presses the
/// confirming button.
inline void chooseInPanel(QFileDialog *panel, const QString &path)
{
    auto *edit = panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(edit);
    panel->setDirectory(QFileInfo(path).absolutePath());
    QApplication::setActiveWindow(panel);
    edit->setFocus();
    edit->clear();
    QTest::keyClicks(edit, QFileInfo(path).fileName());
    // The completer's list would take the next click for closing itself.
    if (QCompleter *completer = edit->completer(); completer && completer->popup()->isVisible())
        completer->popup()->hide();
    QPushButton *ok = panelButton(panel, QDialogButtonBox::AcceptRole);
    ASSERT_TRUE(ok);
    ASSERT_TRUE(runUntil([ok] { return ok->isEnabled(); })) << "confirm button stays disabled for " << path.toStdString();
    QTest::mouseClick(ok, Qt::LeftButton);
    QApplication::processEvents();
}

} // namespace varnolt::test
