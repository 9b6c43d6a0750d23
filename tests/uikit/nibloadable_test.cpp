/*
 * Tests how a NibLoadable widget loads the .ui file named after its class and gives typed access
 * to the objects in it. The small view classes here load in their constructors and keep the result
 * in content, and each has a file, or lacks one, that shows one situation. Custom classes used
 * inside a file have to be in the widget registry before the first view loads, which the fixture
 * sees to. Lookups and files that cannot work end the program with a message, so they are covered
 * by death tests.
 */
#include "platform/ui/uifileloader.h"
#include "screenshots.h"
#include "uikit/layer.h"
#include "uikit/nibloadable.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QLayout>
#include <QLabel>
#include <QPushButton>

namespace varnolt {
namespace {

class FillView : public QWidget, public NibLoadable {
    Q_OBJECT

public:
    // Delegates with loading switched on, which is right only when the object really is a
    // FillView.
    explicit FillView(QWidget *parent = nullptr) : FillView(parent, true) {}

    // Root widget of the loaded file, or null if there is no file for the class.
    QWidget *content = nullptr;

protected:
    // A subclass with a file of its own loads it itself, once its own class is being built.
    FillView(QWidget *parent, bool load) : QWidget(parent), NibLoadable(this)
    {
        // While this constructor runs, the object is still a FillView even inside a subclass, so
        // loading here would pick FillView.ui for the subclass too.
        if (load)
            content = loadFromNib();
    }
};

// Turns off the base's loading and loads in its own constructor body, where the class name is
// already FillSubView. Otherwise two files would be loaded into one view.
class FillSubView : public FillView {
    Q_OBJECT

public:
    FillSubView() : FillView(nullptr, false) { content = loadFromNib(); }
};

// The class name chooses the file, so these views differ in nothing but their name.
#define VARNOLT_PLAIN_VIEW(Name)                                                                 \
    class Name : public QWidget, public NibLoadable {                                           \
        Q_OBJECT                                                                                 \
    public:                                                                                      \
        explicit Name(QWidget *parent = nullptr) : QWidget(parent), NibLoadable(this)           \
        {                                                                                        \
            content = loadFromNib();                                                             \
        }                                                                                        \
        QWidget *content = nullptr;                                                              \
    };

// NoFileView has no file, NestingView holds a NestedView, SelfView holds another SelfView, and
// UnknownClassView names a class that is not registered.
VARNOLT_PLAIN_VIEW(NoFileView)
VARNOLT_PLAIN_VIEW(NestingView)
VARNOLT_PLAIN_VIEW(NestedView)
VARNOLT_PLAIN_VIEW(SelfView)
VARNOLT_PLAIN_VIEW(UnknownClassView)

class NibLoadableTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The way a layer above adds its classes: once, before its first view loads.
        uiWidgetRegistry().add<NestedView>();
        // Registered as well, so that SelfView is refused for containing itself and not for being
        // unknown.
        uiWidgetRegistry().add<SelfView>();
    }
};

TEST_F(NibLoadableTest, ContentFillsTheViewExactlyAfterResizes)
{
    FillView view;
    ASSERT_NE(view.content, nullptr);
    EXPECT_EQ(view.content->parentWidget(), &view);
    EXPECT_EQ(view.nibName(), QStringLiteral("FillView"));
    view.show();
    // The sizes both grow and shrink, so content that only ever expands would fail.
    for (const QSize size : {QSize(300, 200), QSize(517, 333), QSize(180, 400)}) {
        view.resize(size);
        QApplication::processEvents();
        EXPECT_EQ(view.content->geometry(), QRect(QPoint(0, 0), size));
    }
    test::saveScreenshot(&view, QStringLiteral("nibloadable-fillview"));
}

TEST_F(NibLoadableTest, OutletsAreTheFilesOwnObjects)
{
    FillView view;
    EXPECT_EQ(view.outlet<QLabel>(QStringLiteral("titleLabel"))->text(), QStringLiteral("Fill"));
    EXPECT_EQ(view.outlet<QPushButton>(QStringLiteral("okButton"))->text(), QStringLiteral("OK"));
    // Layouts can be looked up like widgets, although they are not widgets themselves.
    EXPECT_NE(view.outlet<QLayout>(QStringLiteral("contentLayout")), nullptr);
}

TEST_F(NibLoadableTest, ASubclassLoadsItsOwnFile)
{
    FillSubView view;
    EXPECT_EQ(view.nibName(), QStringLiteral("FillSubView"));
    ASSERT_NE(view.content, nullptr);
    EXPECT_EQ(view.outlet<QLabel>(QStringLiteral("subLabel"))->text(), QStringLiteral("Sub"));
}

// A missing file is not fatal: the view stays usable and empty, without a half-built layout or
// child.
TEST_F(NibLoadableTest, AMissingFileGivesNullAndNoChildren)
{
    NoFileView view;
    EXPECT_EQ(view.content, nullptr);
    EXPECT_TRUE(view.children().isEmpty());
    EXPECT_EQ(view.layout(), nullptr);
}

TEST_F(NibLoadableTest, NestedViewsLoadTheirOwnFiles)
{
    NestingView view;
    // The object has to be a real NestedView, not a plain QWidget in its place, since its
    // constructor is what loads the second file.
    auto *nested = view.outlet<NestedView>(QStringLiteral("nested"));
    EXPECT_EQ(nested->outlet<QLabel>(QStringLiteral("titleLabel"))->text(), QStringLiteral("Nested"));
}

using NibLoadableDeathTest = NibLoadableTest;

// Each EXPECT_DEATH statement runs in a child process, so the test program itself goes on. The
// text is a pattern matched against the child's error output.
TEST_F(NibLoadableDeathTest, BrokenFilesStopTheProgramNamingFileAndOutlet)
{
    // Missing, of another type, and present only in a nested view's own file.
    EXPECT_DEATH(FillView().outlet<QLabel>(QStringLiteral("nothing")), "FillView.ui has no QLabel named \"nothing\"");
    // The name exists in the file but belongs to a QPushButton, so the type has to be part of the
    // lookup.
    EXPECT_DEATH(FillView().outlet<QLabel>(QStringLiteral("okButton")), "FillView.ui has no QLabel named \"okButton\"");
    // titleLabel exists in NestedView.ui, so the search must stop at the nested view and not look
    // among its children.
    EXPECT_DEATH(NestingView().outlet<QLabel>(QStringLiteral("titleLabel")),
                 "NestingView.ui has no QLabel named \"titleLabel\"");
}

// Without this refusal every SelfView would build another one while loading, without end.
TEST_F(NibLoadableDeathTest, AFileThatHoldsItsOwnClassIsRefused)
{
    EXPECT_DEATH(SelfView(), "SelfView.ui contains a SelfView, which loads SelfView.ui again");
}

TEST_F(NibLoadableDeathTest, AnUnregisteredClassIsRefusedNotBuiltAsItsBase)
{
    EXPECT_DEATH(UnknownClassView(), "UnknownClassView.ui uses the class NobodysView, which is not registered");
}

TEST_F(NibLoadableTest, LayerPropertiesOfTheFileApply)
{
    FillView view;
    view.resize(300, 200);
    view.show();
    // The rounded mask depends on the size of the frame, so the layout has to settle before the
    // mask is read.
    QApplication::processEvents();
    auto *round = view.outlet<QFrame>(QStringLiteral("roundFrame"));
    EXPECT_EQ(cornerRadius(round), 8);
    EXPECT_EQ(borderW(round), 2);
    EXPECT_EQ(borderColor(round).light, QColor(255, 0, 0));
    EXPECT_EQ(backColor(round), ColorName::info.dynamicColor());
    // With a radius of 8 the corner pixel lies outside the rounded shape, while the centre lies
    // inside.
    EXPECT_FALSE(round->mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(round->mask().contains(round->rect().center()));

    auto *square = view.outlet<QFrame>(QStringLiteral("squareFrame"));
    EXPECT_EQ(cornerRadius(square), 0);
    // An empty mask means that the widget is not clipped at all, so a frame without a radius stays
    // a full rectangle.
    EXPECT_TRUE(square->mask().isEmpty());
}

} // namespace
} // namespace varnolt

#include "nibloadable_test.moc"
