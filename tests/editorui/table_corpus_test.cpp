// The editor table over a real project of many languages. Needs VARNOLT_CORPUS; skipped without it.

#include "tablesupport.h"

#include "screenshots.h"
#include "support/corpus.h"
#include "uikit/toast/toast.h"

#include <gtest/gtest.h>

#include <QScrollBar>

using namespace varnolt;
using namespace varnolt::test;

// Opens a large real project in the editor table and checks that its main strings group arrives
// complete. The corpus tree is copied under the fixture's home first, so the table works on a copy
// and the corpus stays as it was. The project is appended to the view model, the wanted group is
// picked by its name and parent name, and the checks wait until the model shows that group with
// columns. What follows the checks arranges columns and scroll position for a screenshot.
TEST(EditorTableCorpus, ElementXLocalizableOpensWithEveryLanguage)
{
    if (corpusPath().isEmpty())
        GTEST_SKIP() << "VARNOLT_CORPUS is not set";
    TableWindow t(QStringLiteral("editor/Shop"), QSize(1400, 700));
    const QString project = t.fx.home() + QStringLiteral("/element-x-ios");
    copyTree(corpusPath() + QStringLiteral("/xcode/element-hq__element-x-ios"), project);
    LocalizeViewModel &vm = t.vm();
    vm.appendProject(std::make_shared<LocalizeProject>(QUuid::createUuid().toString(QUuid::WithoutBraces),
                                                       QStringLiteral("ElementX"), LocalizeProjectType::ios,
                                                       project + QStringLiteral("/ElementX.xcodeproj"), project,
                                                       QList<LocalizePath>{}, std::nullopt));
    FileGroupPtr group;
    for (const FileGroupPtr &g : vm.fileGroups(vm.selectProj.value()))
        if (g->name == u"Localizable.strings" && g->parentName == u"ElementX")
            group = g;
    ASSERT_TRUE(group);
    vm.setSelectGroup(group);
    ASSERT_TRUE(runUntil([&] { return t.model().group() == group && t.model().columnCount() > 0; }, 60000));
    // Key and comment take the first two columns; the other 40 are the languages of the group.
    EXPECT_EQ(t.model().columnCount(), 2 + 40);
    EXPECT_EQ(t.model().rowCount(), group->valueSets.size());

    // The loading box goes once the rows are in.
    EXPECT_TRUE(runUntil([] { return !Toast::shared().viewModel().showToast(); }, 3000));

    // Chinese, Arabic script (Persian) and emoji side by side: those columns first, scrolled to rows that hold
    // them.
    QHeaderView *header = t.table->headerView();
    // Place 2 is the first after key and comment. It advances just when a language is found, so a
    // missing one leaves no gap. moveSection() takes visual positions, which earlier moves may
    // have shifted, hence the fresh lookup.
    int place = 2;
    for (const QString &code : {QStringLiteral("zh-Hans"), QStringLiteral("fa"), QStringLiteral("ja")}) {
        const int logical = t.model().columnOf(code);
        if (logical >= 0)
            header->moveSection(header->visualIndex(logical), place++);
    }
    int emojiRow = -1;
    for (int r = 0; r < t.model().rowCount() && emojiRow < 0; ++r) {
        const QString text = t.model().data(t.model().index(r, t.model().columnOf(QStringLiteral("en")))).toString();
        // A character outside the basic plane takes two UTF-16 units, the first a high surrogate.
        // If no row has one, emojiRow stays -1 and the table is not scrolled.
        for (const QChar ch : text)
            if (ch.isHighSurrogate())
                emojiRow = r;
    }
    if (emojiRow >= 0)
        t.view().scrollTo(t.model().index(emojiRow, 0), QAbstractItemView::PositionAtTop);
    t.screenshot(QStringLiteral("editortable-element-x"));
}
