/*
 * Drives small Qt widgets and helpers through short-lived windows: each test builds its objects,
 * acts on them and compares geometry, scroll positions or recorded callbacks. Where layout
 * matters, the event loop runs between showing and checking, because sizes settle only then. Input
 * comes from QTest or from the wheel and key helpers defined here, and much of what is checked is
 * which widget ends up handling an event. The text field tests share a fixture that first waits
 * for an active window, since focus decides when an edit ends.
 */
#include "screenshots.h"
#include "support/eventloop.h"
#include "uikit/debouncer.h"
#include "uikit/eventmonitor.h"
#include "uikit/pinning.h"
#include "uikit/scrollviews.h"
#include "uikit/smallviews.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <qtestspontaneevent.h>

#include <memory>

namespace varnolt {
namespace {

// A wheel turn at `widget`'s centre, marked as coming from the window system (as QTest marks
// its mouse events), so that Qt hands it to the parents when it is ignored.
void wheel(QWidget *widget, QPoint angleDelta)
{
    const QPointF local = QRectF(widget->rect()).center();
    // The pixel delta is null, so the receiver has only the angle delta to go by; 120 of its units
    // are one notch of 15 degrees.
    QWheelEvent event(local, widget->mapToGlobal(local), QPoint(), angleDelta, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    // notify() is called directly because sendEvent() clears the spontaneous mark before delivery,
    // and the ignored turn would then stay with the first widget.
    QApplication::instance()->notify(widget, &event);
    QApplication::processEvents();
}

// Returns a widget without a parent; each caller hands it at once to a scroll view or a layout,
// which takes it over. The minimum size keeps it from being squeezed to fit, so the overflow the
// tests need is certain.
QWidget *bigContent(QSize size)
{
    auto *content = new QWidget;
    content->setMinimumSize(size);
    return content;
}

TEST(PinningTest, APinnedWidgetFillsTheOtherAfterResizes)
{
    QWidget to;
    auto *view = new QWidget;
    pinEdges(view, &to);
    // Pinning gives a parentless view its parent, so `to` also deletes the view at the end of the
    // test.
    EXPECT_EQ(view->parentWidget(), &to);
    to.show();
    // With two unrelated sizes, a geometry computed just once at pinning time would fail on the
    // second.
    for (const QSize size : {QSize(200, 100), QSize(333, 517)}) {
        to.resize(size);
        QApplication::processEvents();
        EXPECT_EQ(view->geometry(), QRect(QPoint(0, 0), size));
    }
}

TEST(PinningTest, SafeAreaInsetsLeaveTheirSpace)
{
    QWidget of;
    of.setContentsMargins(5, 7, 5, 7);
    auto *view = new QWidget(&of);
    // Insets are given as top, left, bottom, right and are offsets of the edges, not thicknesses:
    // -15 at the bottom moves that edge up by 15.
    pinToSafeArea(view, &of, EdgeInsets{15, 0, -15, 0});
    of.resize(300, 200);
    of.show();
    QApplication::processEvents();
    // The margins leave 290 x 186 at (5, 7); 15 off the top and 15 off the bottom leave 290 x 156
    // at (5, 22).
    EXPECT_EQ(view->geometry(), QRect(5, 7 + 15, 290, 200 - 14 - 30));

    // A widget pinned to one that is not its parent follows it too.
    QWidget window;
    auto *target = new QWidget(&window);
    target->setGeometry(10, 20, 100, 50);
    auto *follower = new QWidget(&window);
    pinEdges(follower, target, EdgeInsets{1, 2, -3, -4});
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(follower->geometry(), QRect(12, 21, 100 - 2 - 4, 50 - 1 - 3));
    target->setGeometry(30, 40, 200, 60);
    // No events are processed between the move and this check, so the follower has to be updated
    // within setGeometry() itself: x is 30 + 2, y is 40 + 1, and the size is 194 x 56.
    EXPECT_EQ(follower->geometry(), QRect(32, 41, 200 - 2 - 4, 60 - 1 - 3));
}

TEST(DirectionScrollViewTest, WheelTurnsAlongOtherAxesGoToTheEnclosingScrollArea)
{
    using D = ScrollDirection;
    // States which directions the inner view keeps, the turn it gets, and which of the two areas
    // must have scrolled afterwards.
    struct Case {
        QList<D> directions;
        QPoint delta;
        bool innerMoves;
        bool outerMoves;
    };
    // The larger absolute delta decides the axis of a turn: (10, -120) is vertical, so a view that
    // only scrolls sideways stays at 0 and the outer area moves. With an empty list the inner view
    // keeps no turn.
    const Case cases[] = {
        // The default scrolls sideways and hands a mostly vertical turn on; a tie stays.
        {{D::horizontal}, QPoint(-120, 10), true, false},
        {{D::horizontal}, QPoint(10, -120), false, true},
        {{D::horizontal}, QPoint(-60, -60), true, false},
        {{D::vertical}, QPoint(10, -120), true, false},
        {{D::vertical}, QPoint(-120, 10), false, false}, // handed on; the outer area has nothing sideways
        {{D::horizontal, D::vertical}, QPoint(10, -120), true, false},
        {{}, QPoint(10, -120), false, true},
    };
    for (const Case &c : cases) {
        // Both areas are built anew for each case, so the bars start at 0 and a non-zero value
        // shows the effect of this one turn.
        QScrollArea outer;
        outer.resize(300, 200);
        auto *column = new QWidget;
        auto *layout = new QVBoxLayout(column);
        auto *inner = new DirectionScrollView;
        inner->setDirections(c.directions);
        inner->setFixedSize(250, 120);
        // 800 x 800 overflows the 250 x 120 view on both axes, so there is room to scroll either
        // way and only the direction rule can hold the view still.
        inner->setWidget(bigContent(QSize(800, 800)));
        layout->addWidget(inner);
        // These 600 pixels push the column past the outer area's height of 200 and give its
        // vertical bar a range to move in.
        layout->addWidget(bigContent(QSize(200, 600)));
        // The column goes in only after its layout is filled, because a QScrollArea that does not
        // resize its widget takes the size from the hint it finds at this point.
        outer.setWidget(column);
        outer.show();
        QApplication::processEvents();
        wheel(inner->viewport(), c.delta);
        const bool innerMoved = inner->horizontalScrollBar()->value() != 0 || inner->verticalScrollBar()->value() != 0;
        EXPECT_EQ(innerMoved, c.innerMoves) << c.directions.size() << " " << c.delta.x() << "," << c.delta.y();
        EXPECT_EQ(outer.verticalScrollBar()->value() != 0, c.outerMoves) << c.directions.size() << " " << c.delta.x()
                                                                          << "," << c.delta.y();
    }
}

TEST(UnScrollViewTest, TheWheelScrollsTheNestScrollViewAround)
{
    NestScrollView nest;
    nest.resize(300, 200);
    auto *layout = new QVBoxLayout(nest.container());
    auto *unscroll = new UnScrollView;
    unscroll->setFixedHeight(120);
    unscroll->setWidget(bigContent(QSize(200, 900)));
    layout->addWidget(unscroll);
    layout->addWidget(bigContent(QSize(100, 700)));
    nest.show();
    QApplication::processEvents();
    EXPECT_EQ(nest.scrollView()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // The container follows the viewport's width, so hiding the horizontal bar cuts nothing off.
    EXPECT_EQ(nest.container()->width(), nest.scrollView()->viewport()->width());
    wheel(unscroll->viewport(), QPoint(0, -120));
    // The view has 900 pixels of content in a height of 120, so its bar could move; staying at 0
    // shows that the turn was passed on, not that there was nothing to scroll.
    EXPECT_EQ(unscroll->verticalScrollBar()->value(), 0);
    EXPECT_GT(nest.scrollView()->verticalScrollBar()->value(), 0);
}

TEST(CenterClipViewTest, BoundsRule)
{
    // Each axis is settled by itself. A document smaller than the proposed rectangle is centred,
    // as in (200 - 500) / 2 = -150; a larger one limits the origin, so a proposed x of 400 with
    // 800 of document and 500 of view becomes 800 - 500 = 300.
    struct Case {
        const char *name;
        QRectF proposed;
        QRectF current;
        QRectF document;
        QMarginsF insets;
        bool flipped;
        QPointF origin;
    };
    const QRectF view500(0, 0, 500, 300);
    // Insets widen the range the origin may take: 20 at the left lets x go down to -20. They grow
    // with the ratio of proposed to current size, so 1000 over 500 turns 20 into 40. `flipped`
    // picks the vertical inset at low y: the top one, 30, when true and the bottom one, 10, when
    // false.
    const Case cases[] = {
        {"small document centred", view500, view500, QRectF(0, 0, 200, 300), {}, true, QPointF(-150, 0)},
        {"centred around its own origin", view500, view500, QRectF(40, 0, 200, 300), {}, true, QPointF(40 - 150, 0)},
        {"overflow at the right pulled back", QRectF(400, 0, 500, 300), view500, QRectF(0, 0, 800, 300), {}, true, QPointF(300, 0)},
        {"overflow at the left pulled back", QRectF(-50, 0, 500, 300), view500, QRectF(0, 0, 800, 300), {}, true, QPointF(0, 0)},
        {"origin inside stays", QRectF(120, 0, 500, 300), view500, QRectF(0, 0, 800, 300), {}, true, QPointF(120, 0)},
        {"equal widths keep x", QRectF(37, 0, 500, 300), view500, QRectF(0, 0, 500, 300), {}, true, QPointF(37, 0)},
        {"insets widen the content", QRectF(-80, 0, 500, 300), view500, QRectF(0, 0, 800, 300), QMarginsF(20, 0, 0, 0), true, QPointF(-20, 0)},
        {"insets scaled by magnification", QRectF(-80, 0, 1000, 600), view500, QRectF(0, 0, 1600, 600), QMarginsF(20, 0, 0, 0), true, QPointF(-40, 0)},
        {"flipped: low-y inset is the top", QRectF(0, -80, 500, 300), view500, QRectF(0, 0, 500, 800), QMarginsF(0, 30, 0, 10), true, QPointF(0, -30)},
        {"unflipped: low-y inset is the bottom", QRectF(0, -80, 500, 300), view500, QRectF(0, 0, 500, 800), QMarginsF(0, 30, 0, 10), false, QPointF(0, -10)},
        {"short document centred vertically", QRectF(0, 0, 500, 300), view500, QRectF(0, 0, 500, 100), {}, true, QPointF(0, -100)},
    };
    for (const Case &c : cases) {
        const QRectF bounds = centerClipBounds(c.proposed, c.current, c.document, c.insets, c.flipped);
        EXPECT_EQ(bounds.topLeft(), c.origin) << c.name;
        // Only the origin may be changed; the size comes back as proposed, also for the magnified
        // 1000 x 600.
        EXPECT_EQ(bounds.size(), c.proposed.size()) << c.name;
    }
    // Aligned to device pixels: half a point stays at ratio 2 and is rounded at ratio 1.
    EXPECT_EQ(centerClipBounds(view500, view500, QRectF(0, 0, 201, 300), {}, true, 2.0).x(), -149.5);
    // (201 - 500) / 2 is -149.5, which is 299 whole device pixels at ratio 2; at ratio 1 the half
    // pixel cannot stay and x becomes -150.
    EXPECT_EQ(centerClipBounds(view500, view500, QRectF(0, 0, 201, 300), {}, true, 1.0).x(), -150);
}

TEST(CenterClipViewTest, ASmallDocumentIsShownCentred)
{
    CenterClipView view;
    view.resize(300, 200);
    auto *document = new QLabel(QStringLiteral("Document"));
    document->setAutoFillBackground(true);
    document->resize(100, 60);
    view.setDocument(document);
    view.show();
    QApplication::processEvents();
    // The viewport is measured instead of assuming 300 x 200, since a frame would make it smaller.
    // The integer division below drops the half pixel of an odd difference.
    const QSize viewport = view.viewport()->size();
    EXPECT_EQ(document->pos(), QPoint((viewport.width() - 100) / 2, (viewport.height() - 60) / 2));
    test::saveScreenshot(&view, QStringLiteral("centerclipview"));
}

// Puts the field above a plain line edit, which gives the focus somewhere to go. `ended` records
// the text of each finished edit in order, so an edit reported twice shows up as an extra entry.
class EditableTextFieldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        field = new EditableTextField;
        QFont font = field->font();
        // A size in pixels makes the text height independent of the screen's resolution; at 11 a
        // single line stays below the 16 that HeightWhileEditing expects.
        font.setPixelSize(11);
        field->setFont(font);
        field->setText(QStringLiteral("Hello 世界 🌍"));
        field->onEndEditing = [this](const QString &text) { ended.append(text); };
        other = new QLineEdit;
        layout->addWidget(field);
        layout->addWidget(other);
        window->resize(300, 150);
        window->show();
        window->activateWindow();
        // Widgets get keyboard focus only in an active window. If the wait fails, the fatal
        // assertion in SetUp() makes GoogleTest skip the test body.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // Owns both widgets through its layout; the raw pointers below only borrow them.
    std::unique_ptr<QWidget> window;
    EditableTextField *field = nullptr;
    QLineEdit *other = nullptr;
    QStringList ended;
};

TEST_F(EditableTextFieldTest, ASingleClickDoesNothingADoubleClickEditsEverything)
{
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(field->isEditing());
    QTest::mouseDClick(field, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(field->isEditing());
    // All of the text is selected on entry, so the first typed character replaces it. The next
    // test builds on this when it types over the old value without clearing it.
    EXPECT_EQ(field->editor()->textCursor().selectedText(), QStringLiteral("Hello 世界 🌍"));
    EXPECT_TRUE(field->editor()->hasFocus());
    test::saveScreenshot(window.get(), QStringLiteral("editabletextfield-editing"));
}

TEST_F(EditableTextFieldTest, ReturnThenFocusLossEndsTheEditOnce)
{
    QTest::mouseDClick(field, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClicks(field->editor(), QStringLiteral("Bonjour"));
    QTest::keyClick(field->editor(), Qt::Key_Return, Qt::AltModifier); // a line break, not the end
    EXPECT_TRUE(field->isEditing());
    // CJK text arrives from an input method, as a commit.
    QInputMethodEvent commit;
    // The commit goes in at the caret, behind the line break that Alt+Return made, which gives the
    // two-line text expected below.
    commit.setCommitString(QStringLiteral("数据"));
    QApplication::sendEvent(field->editor(), &commit);
    QTest::keyClick(field->editor(), Qt::Key_Return);
    EXPECT_FALSE(field->isEditing());
    // Return has already ended the edit, so this focus change must not add a second entry.
    other->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(ended, QStringList{QStringLiteral("Bonjour\n数据")});
    EXPECT_EQ(field->text(), QStringLiteral("Bonjour\n数据"));

    // Focus loss alone ends an edit too.
    QTest::mouseDClick(field, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClicks(field->editor(), QStringLiteral("Ciao"));
    other->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(ended, (QStringList{QStringLiteral("Bonjour\n数据"), QStringLiteral("Ciao")}));
    test::saveScreenshot(window.get(), QStringLiteral("editabletextfield-readonly"));
}

TEST_F(EditableTextFieldTest, HeightWhileEditing)
{
    const QSize readOnly = field->sizeHint();
    EXPECT_EQ(readOnly, field->label()->sizeHint());
    QTest::mouseDClick(field, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(field->sizeHint().height(), 16); // one short line measures less
    const QString longText = QStringLiteral("A long value that wraps over several lines of the field. ").repeated(4);
    // The text is set in code without any key press, so the height hint has to follow from the
    // document's content.
    field->editor()->setPlainText(longText);
    // Wrapped: several lines high, and all of them fit in the editor once laid out.
    EXPECT_GT(field->sizeHint().height(), 3 * field->fontMetrics().lineSpacing());
    EXPECT_LE(field->sizeHint().height(), 300);
    QApplication::processEvents();
    // Checked only after events have run: the layout applies the grown hint then, and until that
    // point the viewport still has its old height.
    EXPECT_LE(field->editor()->document()->size().height(), field->editor()->viewport()->height());
}

TEST(MaskLoadingTest, ClicksReachTheButtonBeneathOnlyWhileNotLoading)
{
    QWidget window;
    window.resize(240, 120);
    auto *button = new QPushButton(QStringLiteral("Beneath"), &window);
    button->setGeometry(20, 20, 200, 80);
    auto *mask = new MaskLoading;
    // The mask gets its parent here, after the button did, so it is stacked above the button and
    // covers it.
    pinEdges(mask, &window);
    window.show();
    QApplication::processEvents();
    QSignalSpy clicks(button, &QPushButton::clicked);
    const QPoint centre = button->geometry().center();
    // childAt() finds the widget that really lies under the point, and mapFrom() converts the
    // point to that widget's coordinates. A click sent straight to the button would bypass the
    // mask and prove nothing.
    QTest::mouseClick(window.childAt(centre), Qt::LeftButton, {}, window.childAt(centre)->mapFrom(&window, centre));
    EXPECT_EQ(clicks.size(), 1);

    mask->setLoading(true);
    EXPECT_TRUE(mask->isLoading());
    // The hit may be the mask or a widget inside it, so the test asks only that there is one and
    // that it is not the button.
    QWidget *hit = window.childAt(centre);
    ASSERT_NE(hit, nullptr);
    EXPECT_NE(hit, button);
    QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(&window, centre));
    EXPECT_EQ(clicks.size(), 1);
    test::saveScreenshot(&window, QStringLiteral("maskloading-loading"));

    mask->setLoading(false);
    QTest::mouseClick(window.childAt(centre), Qt::LeftButton, {}, window.childAt(centre)->mapFrom(&window, centre));
    EXPECT_EQ(clicks.size(), 2);
}

TEST(StaticTextViewTest, NeverTakesAClick)
{
    QWidget window;
    window.resize(200, 100);
    auto *button = new QPushButton(QStringLiteral("Beneath"), &window);
    button->setGeometry(0, 0, 200, 100);
    auto *text = new StaticTextView(&window);
    text->setGeometry(0, 0, 200, 100);
    window.show();
    QApplication::processEvents();
    // childAt() passes over widgets that are transparent for mouse events, so the button is found
    // although the text was created later and covers it.
    EXPECT_EQ(window.childAt(100, 50), button);
}

// Counts the R presses that reach the field itself, independently of what a monitor sees. Each
// press then goes on to QLineEdit, so the field still decides as usual whether to accept it or let
// it go up to the parent.
class KeyCountingLineEdit : public QLineEdit {
public:
    int keyPresses = 0; // of R

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_R)
            ++keyPresses;
        QLineEdit::keyPressEvent(event);
    }
};

TEST(EventMonitorTest, StartStopAndOneCallPerKeyPress)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *edit = new KeyCountingLineEdit;
    layout->addWidget(edit);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    edit->setFocus();

    int calls = 0;
    auto monitor = std::make_unique<EventMonitor>(QList<QEvent::Type>{QEvent::KeyPress}, MonitorScope::local,
                                                  [&](QEvent *event) {
                                                      // The cast holds because KeyPress is the only event
                                                      // type this monitor asks for.
                                                      auto *key = static_cast<QKeyEvent *>(event);
                                                      // QTest sends a press of the Control key before the
                                                      // R, so the key is compared as well; counting every
                                                      // press would give two per click.
                                                      if (key->key() == Qt::Key_R && key->modifiers() == Qt::ControlModifier)
                                                          ++calls;
                                                  });
    monitor->stop(); // without start: nothing
    QTest::keyClick(edit, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(calls, 0);

    monitor->start();
    monitor->start(); // one filter, so one call
    EXPECT_TRUE(monitor->isInstalled());
    QTest::keyClick(edit, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(calls, 1);
    // One press came while the monitor was stopped and one while it was running.
    EXPECT_EQ(edit->keyPresses, 2); // the field still gets the key

    monitor->stop();
    monitor->start(); // start after stop installs again
    QTest::keyClick(edit, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(calls, 2);

    // Destroying a monitor that is still started must remove its filter too; the next press
    // reaches the field but no longer the callback.
    monitor.reset();
    QTest::keyClick(edit, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(calls, 2);

    // With an empty scope, or with the global one alone, start() installs nothing. These callbacks
    // count every press without a condition, so even one stray call would move `calls` from 2.
    EventMonitor nothing({QEvent::KeyPress}, {}, [&](QEvent *) { ++calls; });
    nothing.start();
    EXPECT_FALSE(nothing.isInstalled());
    EventMonitor global({QEvent::KeyPress}, MonitorScope::global, [&](QEvent *) { ++calls; });
    global.start();
    EXPECT_FALSE(global.isInstalled());
    QTest::keyClick(edit, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(calls, 2);
}

// A widget that takes every key press, as an editor that acts on Ctrl alone does.
class KeyTakingWidget : public QWidget {
public:
    KeyTakingWidget() { setFocusPolicy(Qt::StrongFocus); }

protected:
    void keyPressEvent(QKeyEvent *event) override { event->accept(); }
};

// Presses sent by code, all built at one address, as Qt's own presses are.
void sendPress(QWidget *receiver, int key, Qt::KeyboardModifiers modifiers)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(receiver, &press);
}

// Qt offers an ignored key press to one parent after another, and a filter on the application sees
// each of these deliveries. A monitor must report such a press once, yet still report a new press
// that happens to be built at the same address.
TEST(EventMonitorTest, ANewPressAtTheAddressOfAnEarlierOneIsSeenOnce)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *taker = new KeyTakingWidget;
    auto *inner = new QWidget;
    auto *innerLayout = new QVBoxLayout(inner);
    auto *edit = new KeyCountingLineEdit;
    innerLayout->addWidget(edit);
    layout->addWidget(taker);
    layout->addWidget(inner);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    QList<int> seen;
    EventMonitor monitor({QEvent::KeyPress}, MonitorScope::local,
                         [&](QEvent *event) { seen.append(static_cast<QKeyEvent *>(event)->key()); });
    monitor.start();

    struct Case {
        const char *what;
        QWidget *first;  // receives a press first
        QWidget *second; // then receives Ctrl+R
    };
    // The cases differ in how the first press ended, accepted by its receiver or ignored up to the
    // window, and in whether the second starts at a widget the first had already reached.
    const Case cases[] = {
        {"the focused widget took the Ctrl press, then the window gets Ctrl+R", taker, &window},
        {"a press went up from the field to the window, then the window gets Ctrl+R", edit, &window},
        {"a press went up from the field, then its parent gets Ctrl+R", edit, inner},
        {"the same widget twice", taker, taker},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // One monitor runs through all the rounds; only the record is emptied, so each round also
        // follows on the presses of the one before.
        seen.clear();
        sendPress(c.first, Qt::Key_Control, Qt::ControlModifier);
        sendPress(c.second, Qt::Key_R, Qt::ControlModifier);
        EXPECT_EQ(seen, (QList<int>{Qt::Key_Control, Qt::Key_R}));
    }

    // With no focus widget, QTest's presses go to the window; the press it leaves unhandled stops
    // there, and the one a field leaves unhandled is seen once on its way up.
    taker->setFocus();
    QTest::keyClick(taker, Qt::Key_A);
    window.setFocus();
    window.clearFocus();
    ASSERT_EQ(QApplication::focusWidget(), nullptr);
    seen.clear();
    QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_R, Qt::ControlModifier);
    // A click with Ctrl makes two presses, Control and then R, so two clicks give four entries; a
    // press reported again at a parent would add more.
    EXPECT_EQ(seen, (QList<int>{Qt::Key_Control, Qt::Key_R, Qt::Key_Control, Qt::Key_R}));
}

TEST(DebouncerTest, TheLastValueArrivesAndFireImmediatelyDropsThePendingCall)
{
    QVariantList received;
    // The delay is in seconds, so 0.05 is 50 ms, shorter than each of the waits below.
    ui::Debouncer debouncer(0.05, [&](const QVariant &value) { received.append(value); });
    debouncer.call(1);
    debouncer.call(2);
    ASSERT_TRUE(test::runUntil([&] { return !received.isEmpty(); }, 2000));
    // Running on for twice the delay gives a call for the replaced value 1 time to show up.
    test::runFor(100);
    EXPECT_EQ(received, QVariantList{2});

    // An invalid QVariant is a value like any other: it must be delivered, not mistaken for having
    // nothing pending.
    debouncer.call(QVariant());
    ASSERT_TRUE(test::runUntil([&] { return received.size() == 2; }, 2000));
    EXPECT_TRUE(received.last().isNull());

    debouncer.call(3);
    debouncer.fireImmediately(4);
    EXPECT_EQ(received.last(), QVariant(4)); // at once
    // The pending 3 would fall due within this wait, so its absence from the list shows that it
    // was dropped.
    test::runFor(120);
    EXPECT_EQ(received, (QVariantList{2, QVariant(), 4}));
}

TEST(BoxViewTest, BackgroundColourIsTheBoxsFill)
{
    BoxView box;
    box.setBackgroundColor(QColor(10, 20, 30));
    EXPECT_EQ(box.backgroundColor().light, QColor(10, 20, 30));
    // The box sits two levels down: its parent is a widget in between, and that widget's parent is
    // the view.
    EXPECT_EQ(box.outlet<QFrame>(QStringLiteral("box"))->parentWidget()->parentWidget(), &box);
}

} // namespace
} // namespace varnolt
