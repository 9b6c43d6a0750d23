/*
 * Checks the simple form rows: segments, button, date picker, check box, edit button, radio
 * buttons and title. Most tests connect a row's callback to a local variable, show the row, send
 * real clicks or keys and compare what was reported with what the control shows. Setting a row up
 * in code must report nothing, and a click on a row without a callback must be harmless.
 */
#include "uikit/colorasset.h"
#include "uikit/forms/formrows.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace varnolt {
namespace {

// A template, so that one helper serves the different row classes. Events are processed here
// because the clicks that follow need a row that is laid out and visible.
template <typename Row>
void showRow(Row &row)
{
    row.resize(420, 40);
    row.show();
    QApplication::processEvents();
}

TEST(FormRowsTest, SegmentRowForProjectKinds)
{
    FormSegmentView row;
    QList<int> picked;
    // Connected before setField, so that a call made while the segments are being set up would be
    // recorded.
    row.action = [&](int segment) { picked.append(segment); };
    row.setField(AppStoreSegmentForm::localProjectType);
    showRow(row);
    EXPECT_FALSE(row.titleLabel()->isVisible());
    EXPECT_EQ(row.titleWidth(), 120);
    SegmentedControl *control = row.segmentControl();
    ASSERT_EQ(control->segmentCount(), 3);
    EXPECT_EQ((QStringList{control->label(0), control->label(1), control->label(2)}),
              (QStringList{QStringLiteral("Xcode"), QStringLiteral("Android"), QStringLiteral("JSON")}));
    EXPECT_EQ(control->selectedSegment(), 0);
    EXPECT_TRUE(picked.isEmpty()) << "selecting segment 0 in code calls no action";

    QTest::mouseClick(control->segmentButton(2), Qt::LeftButton);
    // Segments are reported by index from 0, so the third one, JSON, gives 2.
    EXPECT_EQ(picked, QList<int>{2});
    EXPECT_EQ(control->selectedSegment(), 2);

    // Reuses the same row: the segments, the title and its width have to change while the control,
    // fetched earlier, stays the same object.
    row.setField(AppStoreSegmentForm::loadMode);
    EXPECT_TRUE(row.titleLabel()->isVisible());
    EXPECT_EQ(row.titleWidth(), 80);
    EXPECT_EQ(control->segmentCount(), 2);
    // Still the single click from before; changing the field reported nothing.
    EXPECT_EQ(picked, QList<int>{2});
}

TEST(FormRowsTest, ButtonRowForDeletingAProject)
{
    FormButtonView row;
    int calls = 0;
    row.setField(AppStoreButtonForm::deleteProject);
    showRow(row);
    QTest::mouseClick(row.button(), Qt::LeftButton); // no action yet: nothing happens
    row.action = [&] { ++calls; };
    EXPECT_EQ(row.button()->text(), QStringLiteral("Delete"));
    QTest::mouseClick(row.button(), Qt::LeftButton);
    EXPECT_EQ(calls, 1);
    // The bezel is drawn in the "error" colour.
    const QImage image = row.button()->grab().toImage();
    // Sampled an eighth of the way in from the left at mid height, to hit the bezel and not the
    // text.
    const QColor centre = image.pixelColor(image.width() / 8, image.height() / 2);
    const QColor error = ColorName::error.color(&row);
    // The differences of the three channels are added up, so 9 in each gives 27 and passes, while
    // 10 in each gives 30 and fails. This leaves room for slight shading.
    EXPECT_LT(qAbs(centre.red() - error.red()) + qAbs(centre.green() - error.green()) +
                  qAbs(centre.blue() - error.blue()),
              30);
}

TEST(FormRowsTest, DatePickerRefusesThePast)
{
    // Taken before the row exists, so the earliest time the row allows cannot lie before it, apart
    // from the milliseconds.
    const QDateTime before = QDateTime::currentDateTime();
    FormDatePickerView row;
    QList<QDateTime> picked;
    row.action = [&](const QDateTime &date) { picked.append(date); };
    showRow(row);
    QDateTimeEdit *picker = row.datePicker();
    // The milliseconds are taken off because the picker may cut them: with a start at
    // 12:00:05.700, a minimum of 12:00:05.000 is still accepted.
    EXPECT_GE(picker->minimumDateTime(), before.addMSecs(-before.time().msec()));
    // Stepping the day back from now stays at the earliest allowed time.
    picker->setFocus();
    // The arrow keys change the current section, so this makes them step by days.
    picker->setCurrentSection(QDateTimeEdit::DaySection);
    QTest::keyClick(picker, Qt::Key_Down);
    EXPECT_GE(picker->dateTime(), picker->minimumDateTime());
    QTest::keyClick(picker, Qt::Key_Up);
    EXPECT_GT(picker->dateTime(), before);
    ASSERT_FALSE(picked.isEmpty());
    // The last reported date has to match the one on display, so the callback never lags behind
    // the picker.
    EXPECT_EQ(picked.last(), picker->dateTime());
}

TEST(FormRowsTest, CheckEditAndRadioRows)
{
    FormCheckView check;
    QList<bool> states;
    check.checkAction = [&](bool on) { states.append(on); };
    showRow(check);
    EXPECT_FALSE(check.checkButton()->isChecked());
    // Aims at the box near the left edge. A check box ignores clicks beyond its box and text, so
    // the middle of a wide one could miss.
    const QPoint box(6, check.checkButton()->height() / 2);
    QTest::mouseClick(check.checkButton(), Qt::LeftButton, Qt::NoModifier, box);
    QTest::mouseClick(check.checkButton(), Qt::LeftButton, Qt::NoModifier, box);
    // One report for each click, carrying the new state.
    EXPECT_EQ(states, (QList<bool>{true, false}));

    FormEditView edit;
    showRow(edit);
    QTest::mouseClick(edit.editButton(), Qt::LeftButton); // without action: nothing
    int edits = 0;
    edit.action = [&] { ++edits; };
    QTest::mouseClick(edit.editButton(), Qt::LeftButton);
    EXPECT_EQ(edits, 1);

    FormRadioButtonsView radio;
    QList<int> tags;
    radio.action = [&](int tag) { tags.append(tag); };
    showRow(radio);
    EXPECT_EQ(radio.stackView()->direction(), QBoxLayout::LeftToRight);
    const QList<QAbstractButton *> buttons = radio.radioButtons();
    ASSERT_EQ(buttons.size(), 3);
    QTest::mouseClick(buttons[2], Qt::LeftButton);
    // The third button reports the tag 2, and the click gives exactly one report.
    EXPECT_EQ(tags, QList<int>{2});
}

TEST(FormRowsTest, TitleRow)
{
    FormTitleView row;
    row.setField(AppStoreFormTitle(AppStoreFormTitle::translate));
    EXPECT_EQ(row.titleLabel()->text(), QStringLiteral("Translation"));
    // This kind takes its text from the second argument, while translate has a fixed one.
    row.setField(AppStoreFormTitle(AppStoreFormTitle::custome, QStringLiteral("Mine")));
    EXPECT_EQ(row.titleLabel()->text(), QStringLiteral("Mine"));
}

} // namespace
} // namespace varnolt
