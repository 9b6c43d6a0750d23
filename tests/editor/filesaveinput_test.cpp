// The copy of a group's rows that the saves of one batch share.

#include "editor/filesaveinput.h"

#include <gtest/gtest.h>

#include <functional>

using namespace varnolt;

namespace {

FileGroupPtr groupOfThreeRows()
{
    auto group = std::make_shared<FileGroup>(QStringLiteral("strings"), QStringLiteral("res"), QList<FilePtr>{});
    for (const char *key : {"a", "b", "c"}) {
        auto row = std::make_shared<FileValueSet>(QString::fromLatin1(key));
        row->setValue(QStringLiteral("%1 en").arg(QLatin1String(key)), Language::english());
        row->setValue(QStringLiteral("%1 de").arg(QLatin1String(key)), Language::german());
        group->valueSets.append(row);
    }
    return group;
}

// What the copy says of every row: key, comment and each cell, in order.
QStringList said(const QList<FileValueSetPtr> &rows)
{
    QStringList out;
    for (const FileValueSetPtr &row : rows) {
        QString line = row->key + u'|' + row->comment + u'|' + row->extras.value(QStringLiteral("x")).toString();
        for (const FileLineValuePtr &value : row->values)
            line += u'|' + value->language.code() + u'=' + value->value + u'+'
                    + value->extras.value(QStringLiteral("x")).toString();
        out.append(line);
    }
    return out;
}

} // namespace

// Slices of one batch share the copy while the rows stay as they were; any change of the rows
// between two slices makes the next slice copy them again, so that no save writes what the
// rows no longer hold. One case per kind of change.
TEST(SaveRowsSnapshots, ACopyServesUntilTheRowsChange)
{
    const struct {
        const char *name;
        std::function<void(FileGroup &)> change;
    } cases[] = {
        {"a value typed", [](FileGroup &g) { g.valueSets[1]->setValue(QStringLiteral("neu"), Language::german()); }},
        {"a value emptied", [](FileGroup &g) { g.valueSets[1]->setValue(QString(), Language::german()); }},
        {"a value set to a literal",
         [](FileGroup &g) {
             g.valueSets[0]->setValue(QString(), Language::german());
             g.valueSets[0]->setValue(QStringLiteral("Literal"), Language::german());
         }},
        {"a key renamed", [](FileGroup &g) { g.valueSets[2]->key = QStringLiteral("renamed"); }},
        {"a comment", [](FileGroup &g) { g.valueSets[0]->comment = QStringLiteral("note"); }},
        {"a row's extras", [](FileGroup &g) { g.valueSets[0]->extras.insert(QStringLiteral("x"), 1); }},
        {"a cell's extras", [](FileGroup &g) { g.valueSets[0]->values[0]->extras.insert(QStringLiteral("x"), 2); }},
        {"a cell of a new language", [](FileGroup &g) { g.valueSets[0]->setValue(QStringLiteral("a fr"), Language::french()); }},
        {"a row removed", [](FileGroup &g) { g.valueSets.removeAt(1); }},
        {"a row added",
         [](FileGroup &g) { g.valueSets.append(std::make_shared<FileValueSet>(QStringLiteral("d"))); }},
        {"rows sorted anew", [](FileGroup &g) { std::swap(g.valueSets[0], g.valueSets[2]); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const FileGroupPtr group = groupOfThreeRows();
        SaveRowsSnapshots snapshots;
        const QList<FileValueSetPtr> first = snapshots.rowsOf(*group);
        ASSERT_EQ(first.size(), 3);
        EXPECT_NE(first.first(), group->valueSets.first()) << "a copy, not the rows";
        // The next slice, nothing changed: the same copy.
        snapshots.recheck();
        EXPECT_EQ(snapshots.rowsOf(*group).first(), first.first());

        c.change(*group);
        snapshots.recheck();
        const QList<FileValueSetPtr> again = snapshots.rowsOf(*group);
        EXPECT_EQ(said(again), said(group->valueSets));
        EXPECT_NE(said(first), said(group->valueSets)) << "the change shows in the rows";
        EXPECT_EQ(said(first), said(groupOfThreeRows()->valueSets)) << "the first copy keeps what it took";
    }
}
