#include "editor/sortdescriptor.h"

#include <gtest/gtest.h>

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <random>

using namespace varnolt;

namespace {

// The order the collator gives comparing every pair in full, sorted stably.
QList<FileValueSetPtr> collatorOrder(QList<FileValueSetPtr> rows, const QList<VSSortDescriptor> &descriptors)
{
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    auto text = [](const FileValueSet &row, const VSSortDescriptor &d) {
        if (d.key == QStringLiteral("key"))
            return row.key;
        const auto language = Language::fromCode(d.key);
        const auto value = language ? valueFor(row.values, *language) : nullptr;
        return value ? value->value : QString();
    };
    std::stable_sort(rows.begin(), rows.end(), [&](const FileValueSetPtr &a, const FileValueSetPtr &b) {
        for (const VSSortDescriptor &d : descriptors) {
            if (d.key != QStringLiteral("key") && !Language::fromCode(d.key))
                continue;
            const int c = collator.compare(text(*a, d), text(*b, d));
            if (c != 0)
                return d.ascending ? c < 0 : c > 0;
        }
        return false;
    });
    return rows;
}

} // namespace

// Keys are sorted through collation sort keys under a real locale and compared in full under
// C: either way the order is the collator's own, ties (case, accents the locale ignores, empty
// and repeated keys) included, and the copied-text sort agrees.
TEST(SortedRows, OrderIsTheCollatorsUnderEveryLocale)
{
    const QLocale saved;
    const QList<QLocale> locales = {QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::Swedish, QLocale::Sweden),
                                    QLocale(QLocale::Japanese, QLocale::Japan), QLocale::c()};
    const QStringList pieces = {QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("\u00e4"), QStringLiteral("a\u0308"),
                                QStringLiteral("b"), QStringLiteral("\u00f6"), QStringLiteral("z"), QStringLiteral("-"),
                                QStringLiteral("1"), QStringLiteral("\u3042"), QStringLiteral("\u0001")};
    const Language de = Language::german();
    std::mt19937 random(7);
    std::uniform_int_distribution<qsizetype> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(0, 3);
    auto word = [&] {
        QString out;
        for (int n = length(random); n > 0; --n)
            out += pieces[pick(random)];
        return out;
    };
    for (const QLocale &locale : locales) {
        QLocale::setDefault(locale);
        for (int round = 0; round < 20; ++round) {
            QList<FileValueSetPtr> rows;
            for (int r = 0; r < 60; ++r) {
                auto row = std::make_shared<FileValueSet>(word());
                if (r % 4 != 0)
                    row->setValue(word(), de);
                rows.append(row);
            }
            for (const bool ascending : {true, false}) {
                const QList<VSSortDescriptor> descriptors = {
                    {QStringLiteral("key"), ascending}, {QStringLiteral("de"), !ascending}, {QStringLiteral("comment"), true}};
                const QList<FileValueSetPtr> expected = collatorOrder(rows, descriptors);
                ASSERT_EQ(sortedRows(rows, descriptors), expected) << locale.name().toStdString();
                ASSERT_EQ(sortedRows(snapshotForSort(rows, descriptors)), expected) << locale.name().toStdString();
                // With the leading keys made ahead, as a group's build makes them.
                const LeadingSortKeys maker(descriptors);
                std::vector<std::optional<QCollatorSortKey>> keys;
                if (maker.used()) {
                    for (const FileValueSetPtr &row : rows)
                        keys.push_back(maker.of(*row));
                }
                ASSERT_EQ(sortedRows(rows, descriptors, keys), expected) << locale.name().toStdString();
                // With the first rows ordered by key ahead (as a build orders its first file's
                // rows while the others are read), all rows, none, or some.
                if (ascending) {
                    for (const qsizetype ordered : {rows.size(), qsizetype(0), qsizetype(round % 59 + 1)}) {
                        std::vector<QString> firstKeys;
                        for (qsizetype r = 0; r < ordered; ++r)
                            firstKeys.push_back(rows[r]->key);
                        ASSERT_EQ(sortedRows(rows, descriptors, orderByKey(std::move(firstKeys)), keys), expected)
                            << locale.name().toStdString() << " ordered " << ordered;
                    }
                }
            }
        }
    }
    QLocale::setDefault(saved);
}
