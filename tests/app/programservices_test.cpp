// The program's wiring of the editor's collaborators.
#include "app/programservices.h"

#include "core/localizeproject.h"
#include "support/eventloop.h"
#include "support/tempdir.h"
#include "support/testfiles.h"
#include "uikit/toast/bezeltoastmessage.h"
#include "uikit/toast/bezeltoastwindow.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QUuid>

using namespace varnolt;
using namespace varnolt::test;

// Adding or opening an Android project one of whose folders is gone
// warns in the warning's own words, which name the folder; never with the text of a failed
// request, when no request was sent.
TEST(ProgramServicesTest, AReaderWarningNamesWhatItIsAbout)
{
    TempHome home;
    const QString res = home.filePath(QStringLiteral("app/res"));
    ASSERT_TRUE(writeFileBytes(res + QStringLiteral("/values/strings.xml"),
                               "<resources><string name=\"a\">A</string></resources>"));
    ASSERT_TRUE(writeFileBytes(res + QStringLiteral("/values-xx-rZZ/strings.xml"),
                               "<resources><string name=\"a\">Z</string></resources>"));
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const LocalizeProject project(id, QStringLiteral("App"), LocalizeProjectType::xml, std::nullopt,
                                  home.filePath(QStringLiteral("app")),
                                  QList<LocalizePath>{LocalizePath(res, id), LocalizePath(home.filePath(QStringLiteral("app/gone")), id)},
                                  Language::english());

    const LocalizeViewModel::Dependencies deps = programViewModelDependencies();
    ASSERT_TRUE(deps.fileIO);
    const auto groups = deps.fileIO->makeFileReader(LocalizeProjectType::xml)->fileGroups(project);
    ASSERT_TRUE(groups.has_value());
    EXPECT_EQ(groups->size(), 1);
    ASSERT_TRUE(runUntil([] { return !ToastMessage::openWindows().isEmpty(); }));
    const QList<ToastWindow *> shown = ToastMessage::openWindows();
    ASSERT_EQ(shown.size(), 1);
    const QString text = shown.first()->bezelContentView()->messageLabel()->text();
    EXPECT_TRUE(text.contains(QStringLiteral("gone"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Request failed"))) << text.toStdString();
    for (ToastWindow *window : ToastMessage::openWindows())
        delete window;
}
