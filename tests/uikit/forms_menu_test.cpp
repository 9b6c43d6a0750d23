/*
 * Exercises PopUpButton and the FormMenuView row around it: how a list of MenuItem becomes menu
 * actions, which of them end up checked, enabled or selected, and when the callback runs. A
 * Recorder supplies the FormMenuParams and collects the identifiers passed back. Small helpers
 * reduce the button's actions to string lists in menu order, so one comparison covers both content
 * and order. Tests assign the params first and then change state by selecting, updating or
 * triggering. Where the enabled flags are worked out on opening, aboutToShow is emitted by hand
 * instead of popping the menu up.
 */
#include "screenshots.h"
#include "uikit/forms/formmenuview.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <memory>

namespace varnolt {
namespace {

// The title is the identifier in upper case, so "en" is shown as "EN" and a failed comparison
// tells at once whether a title or an identifier was read.
MenuItem item(const QString &identifier, bool enabled = true)
{
    return MenuItem{identifier.toUpper(), identifier, QIcon(), false, false, 0, enabled};
}

// Positions matter to the tests: en 0, de 1, the separator 2, fr 3, ja 4. Some tests write
// items[1] or items[4] directly, so a reordering here changes which entry they disable.
QList<MenuItem> sampleItems()
{
    // The separator gets a title and an identifier on purpose, so that a test can check that the
    // built menu drops both.
    MenuItem separator{QStringLiteral("Line"), QStringLiteral("line"), QIcon(), true, false, 0, true};
    return {item(QStringLiteral("en")), item(QStringLiteral("de")), separator, item(QStringLiteral("fr")),
            item(QStringLiteral("ja"))};
}

// A separator's identifier is empty, so it is written as "-" to keep its position visible in the
// list.
QStringList identifiers(const PopUpButton *button)
{
    QStringList list;
    for (const QAction *action : button->items())
        list.append(action->isSeparator() ? QStringLiteral("-") : PopUpButton::identifier(action));
    return list;
}

// The result follows the menu, not the order of the request: selecting {fr, en} reads back as {en,
// fr}.
QStringList checked(const PopUpButton *button)
{
    QStringList list;
    for (const QAction *action : button->items()) {
        if (action->isChecked())
            list.append(PopUpButton::identifier(action));
    }
    return list;
}

// Separators are left out because a QAction is enabled by default, separators included, and each
// would add an empty string.
QStringList enabled(const PopUpButton *button)
{
    QStringList list;
    for (const QAction *action : button->items()) {
        if (!action->isSeparator() && action->isEnabled())
            list.append(PopUpButton::identifier(action));
    }
    return list;
}

// The callback keeps a pointer to this object, so a Recorder has to stay in place for as long as a
// row can call it. The tests declare it before the row, which makes it the later of the two to be
// destroyed.
struct Recorder {
    QStringList calls;
    // The target is null here, and triggering is still expected to reach the callback. Tests about
    // the target's lifetime or validation build their params themselves.
    FormMenuParams params(FormMenuType type, QList<MenuItem> items = sampleItems())
    {
        return FormMenuParams{nullptr, [this](const QString &identifier) { calls.append(identifier); }, type,
                              std::move(items)};
    }
};

// Runs one set of checks over all form menu types. The two lists below are the expectation table,
// and a type in neither of them is expected to have no placeholder and to keep the enabled flags
// of its items.
TEST(FormMenuViewTest, EveryTypeConfiguresTheRow)
{
    // Types whose menu gets an extra "pleaseChoose" entry in front of the caller's items.
    const QList<FormMenuType> placeholders{
        FormMenuType::appStorePrimaryCategory, FormMenuType::appStorePrimaryCategoryOne,
        FormMenuType::appStorePrimaryCategoryTwo, FormMenuType::appStoreSecondCategory,
        FormMenuType::appStoreSecondCategoryOne, FormMenuType::appStoreSecondCategoryTwo,
        FormMenuType::appStoreTranslateBar, FormMenuType::ageForChildren,
        FormMenuType::autoCodeTemplate, FormMenuType::localizeProjectType,
        FormMenuType::localizeProject, FormMenuType::localXMLLang};
    // Types whose menu works out the enabled flags itself when it opens. autoCodeTemplate is in
    // both lists, so its "de" has to become enabled while its placeholder stays disabled.
    const QList<FormMenuType> autoEnabling{FormMenuType::supportLangs, FormMenuType::autoCodeTemplate,
                                           FormMenuType::translateEngine, FormMenuType::translateServer,
                                           FormMenuType::openAIModel, FormMenuType::tab};
    // The fixed count makes the test fail when a type is added, as a reminder to decide which of
    // the two lists the new type belongs in.
    ASSERT_EQ(allFormMenuTypes().size(), 22);
    for (FormMenuType type : allFormMenuTypes()) {
        // All types share the same assertion lines, so the number of the type in the trace is what
        // tells their failures apart.
        SCOPED_TRACE(int(type));
        Recorder recorder;
        FormMenuView row;
        QList<MenuItem> items = sampleItems();
        items[1].isEnable = false; // kept only where the menu does not decide itself
        row.setParams(recorder.params(type, items));
        PopUpButton *button = row.menuButton();

        EXPECT_EQ(row.titleLabel()->text(), title(type));
        EXPECT_FALSE(row.titleLabel()->text().isEmpty());
        EXPECT_EQ(row.titleWidth(), type == FormMenuType::localXMLLang ? 120 : 80);
        // The same condition gives both expectations: a menu with multiple selection is a
        // pull-down, any other a pop-up.
        const bool multi = type == FormMenuType::supportLangs || type == FormMenuType::supportAppStoreLangs;
        EXPECT_EQ(row.isMultiSelection(), multi);
        EXPECT_EQ(button->pullsDown(), multi);

        const QStringList expected{QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("-"),
                                   QStringLiteral("fr"), QStringLiteral("ja")};
        if (placeholders.contains(type)) {
            EXPECT_EQ(identifiers(button), QStringList{QStringLiteral("pleaseChoose")} + expected);
            const QAction *placeholder = button->items().first();
            EXPECT_EQ(PopUpButton::title(placeholder), QStringLiteral("Please choose"));
            EXPECT_FALSE(placeholder->isEnabled());
            EXPECT_EQ(button->text(), QStringLiteral("Please choose"));
        } else {
            EXPECT_EQ(identifiers(button), expected);
            EXPECT_EQ(button->text(), QStringLiteral("EN")); // pop-up: the selection; pull-down: the first
        }

        // What opening the menu does to the enabled flags.
        emit button->menu()->aboutToShow();
        // This looks at "de", the second sample item, which was disabled above. It is true only if
        // opening the menu switched it on: true for supportLangs, false for localizeProject.
        const bool firstEnabled = button->item(QStringLiteral("de"))->isEnabled();
        EXPECT_EQ(firstEnabled, autoEnabling.contains(type));
        if (placeholders.contains(type)) {
            // Working out the flags on opening must not make the placeholder selectable.
            EXPECT_FALSE(button->item(QStringLiteral("pleaseChoose"))->isEnabled());
        }
    }
}

TEST(FormMenuViewTest, MenuIsBuiltFromItems)
{
    Recorder recorder;
    FormMenuView row;
    QList<MenuItem> items = sampleItems();
    // localizeProject adds a placeholder of its own, so an entry with the same identifier is what
    // can show a duplicate.
    items.prepend(MenuItem{QStringLiteral("Choose one"), QStringLiteral("pleaseChoose"), QIcon(), false, true, 0, true});
    row.setParams(recorder.params(FormMenuType::localizeProject, items));
    // The caller's placeholder replaces the row's own.
    EXPECT_EQ(identifiers(row.menuButton()).count(QStringLiteral("pleaseChoose")), 1);
    EXPECT_EQ(PopUpButton::title(row.menuButton()->items().first()), QStringLiteral("Choose one"));
    // A separator keeps neither the title nor the identifier of its item.
    const QAction *separator = row.menuButton()->items().at(3);
    // The prepended entry shifts the sample items by one: placeholder 0, en 1, de 2, separator 3.
    ASSERT_TRUE(separator->isSeparator());
    EXPECT_TRUE(separator->text().isEmpty());
    EXPECT_TRUE(PopUpButton::identifier(separator).isEmpty());
    EXPECT_EQ(row.menuButton()->item(QStringLiteral("line")), nullptr);

    // A new assignment drops the states of the menu before.
    row.select({QStringLiteral("de")});
    EXPECT_EQ(checked(row.menuButton()), QStringList{QStringLiteral("de")});
    row.setParams(recorder.params(FormMenuType::translateEngine));
    EXPECT_EQ(checked(row.menuButton()), QStringList());
    // Selected and checked are separate states: "en" counts as selected because it is the first
    // item, although nothing is checked.
    EXPECT_EQ(row.menuButton()->selectedIdentifier(), QStringLiteral("en"));
}

// Each case builds a new row, so no state passes from one case to the next.
TEST(FormMenuViewTest, RefreshByIdentifier)
{
    struct Case {
        const char *name;
        // Arguments of update, in the order in which it takes them.
        QStringList selected, enabledIds, disabledIds;
        // State expected after update, listed in menu order.
        QStringList wantChecked, wantEnabled;
        QString wantSelected;
        QString wantPlaceholderTitle;
    };
    const QString en = QStringLiteral("en"), de = QStringLiteral("de"), fr = QStringLiteral("fr"),
                  ja = QStringLiteral("ja"), choose = QStringLiteral("pleaseChoose");
    // The menu starts with "de" checked and selected, "ja" disabled.
    const QList<Case> cases{
        {"empty lists change only placeholder titles", {}, {}, {}, {de}, {en, de, fr}, de, QStringLiteral("Pick")},
        {"enabled wins over disabled", {}, {fr}, {fr, en}, {de}, {fr}, de, QStringLiteral("Pick")},
        {"disabled alone", {}, {}, {en}, {de}, {de, fr, ja}, de, QStringLiteral("Pick")},
        {"pop-up: the last listed item in menu order ends selected", {ja, en}, {}, {}, {ja}, {en, de, fr}, ja,
         QStringLiteral("Pick")},
        {"a selected placeholder keeps its state", {choose}, {}, {}, {}, {en, de, fr}, choose, QStringLiteral("Pick")},
    };
    // The enabled and disabled lists describe the whole menu, not a change to it. With {fr}
    // enabled and {fr, en} disabled, only fr stays on and even "de", named in neither, goes off.
    // With just {en} disabled, "ja" comes on although it started disabled. Two empty lists leave
    // the flags alone. For the selection {ja, en} the menu is walked as en, then ja, so ja ends as
    // the single checked item.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        FormMenuView row;
        QList<MenuItem> items = sampleItems();
        // "ja" starts disabled so that a case can show whether update switches it on.
        items[4].isEnable = false;
        row.setParams(recorder.params(FormMenuType::localizeProject, items));
        row.select({de});
        // Matched by identifier: the placeholder added by the row takes the title "Pick".
        const QList<MenuItem> titles{MenuItem{QStringLiteral("Pick"), choose, QIcon(), false, true, 1, false}};
        row.update(c.selected, c.enabledIds, c.disabledIds, titles);
        PopUpButton *button = row.menuButton();
        EXPECT_EQ(checked(button), c.wantChecked);
        EXPECT_EQ(enabled(button), c.wantEnabled);
        EXPECT_EQ(button->selectedIdentifier(), c.wantSelected);
        EXPECT_EQ(PopUpButton::title(button->item(choose)), c.wantPlaceholderTitle);
        EXPECT_FALSE(button->item(choose)->isEnabled()) << "a placeholder keeps its enabled flag";
    }
}

TEST(FormMenuViewTest, PullDownChecksSeveralAndShowsItsFirstItem)
{
    Recorder recorder;
    FormMenuView row;
    row.setParams(recorder.params(FormMenuType::supportLangs));
    row.select({QStringLiteral("de"), QStringLiteral("ja")});
    EXPECT_EQ(checked(row.menuButton()), (QStringList{QStringLiteral("de"), QStringLiteral("ja")}));
    // The new list replaces the old selection, so "de" and "ja" lose their check marks.
    row.update({QStringLiteral("fr"), QStringLiteral("en")}, {}, {}, {});
    EXPECT_EQ(checked(row.menuButton()), (QStringList{QStringLiteral("en"), QStringLiteral("fr")}));
    EXPECT_EQ(row.menuButton()->text(), QStringLiteral("EN"));
    EXPECT_FALSE(row.menuButton()->items().first()->isVisible()) << "the title item is not listed";
    // An empty list unchecks every item.
    row.select({});
    // Here an empty list clears the check marks, whereas an empty selection passed to update
    // leaves them as they are.
    EXPECT_EQ(checked(row.menuButton()), QStringList());
}

TEST(FormMenuViewTest, TriggeringCallsTheActionOnceWithTheIdentifier)
{
    Recorder recorder;
    FormMenuView row;
    QList<MenuItem> items = sampleItems();
    // Enabled, but with the same flag set as the placeholder entries, so triggering it must not be
    // reported.
    items.append(MenuItem{QStringLiteral("Ignored"), QStringLiteral("ignored"), QIcon(), false, true, 0, true});
    row.setParams(recorder.params(FormMenuType::localizeProject, items));
    PopUpButton *button = row.menuButton();
    button->item(QStringLiteral("fr"))->trigger();
    EXPECT_EQ(recorder.calls, QStringList{QStringLiteral("fr")});
    EXPECT_EQ(button->selectedIdentifier(), QStringLiteral("fr"));
    EXPECT_EQ(button->text(), QStringLiteral("FR"));
    EXPECT_EQ(checked(button), QStringList{QStringLiteral("fr")});
    button->item(QStringLiteral("ignored"))->trigger();
    // Enabled first, so that a disabled action cannot be the reason why no call arrives.
    button->item(QStringLiteral("pleaseChoose"))->setEnabled(true);
    button->item(QStringLiteral("pleaseChoose"))->trigger();
    EXPECT_EQ(recorder.calls, QStringList{QStringLiteral("fr")});

    // Through the real menu: the keyboard opens it and picks the second item.
    recorder.calls.clear();
    row.show();
    QApplication::processEvents();
    // showMenu does not return until the menu is closed, so the keys have to be queued before it
    // is called. Without them the test would hang there.
    QTimer::singleShot(0, [button] {
        QMenu *menu = button->menu();
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    button->showMenu();
    // Only the number of calls is checked here, not which item was picked.
    EXPECT_EQ(recorder.calls.size(), 1);
}

TEST(FormMenuViewTest, ActionsEndWithTheirTarget)
{
    // Held by a pointer so that the target can be destroyed in the middle of the test while the
    // button lives on.
    auto target = std::make_unique<QObject>();
    int calls = 0;
    PopUpButton button;
    button.setMenu(FormMenuParams{target.get(), [&](const QString &) { ++calls; }, FormMenuType::tab, sampleItems()});
    button.item(QStringLiteral("de"))->trigger();
    target.reset();
    button.item(QStringLiteral("de"))->trigger();
    // The one call is from before the reset. The second trigger finds the target gone and must do
    // nothing.
    EXPECT_EQ(calls, 1);
}

// The params carry the target as a QObject, and the menu has to find the validation interface on
// that same object, hence the two bases.
class Validator : public QObject, public MenuItemValidation {
public:
    bool validateMenuItem(const QAction *item) const override { return PopUpButton::identifier(item) != u"de"; }
};

// The flags are asked for when the menu opens, so they are read only after aboutToShow. All sample
// items start enabled, which leaves the validator as the reason for "de" being off.
TEST(FormMenuViewTest, AutoEnablingMenusAskTheTargetsValidation)
{
    Validator validator;
    PopUpButton button;
    button.setMenu(FormMenuParams{&validator, [](const QString &) {}, FormMenuType::openAIModel, sampleItems()});
    emit button.menu()->aboutToShow();
    EXPECT_EQ(enabled(&button), (QStringList{QStringLiteral("en"), QStringLiteral("fr"), QStringLiteral("ja")}));
}

} // namespace
} // namespace varnolt
