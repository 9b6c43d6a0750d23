/*
 * Checks how translation work is cut into batches, first on plain content lists and then on whole
 * requests. The batching test feeds in texts of known length and compares only the resulting
 * sizes, while the split test shows that a request's scope is cut at the same places as its
 * contents. A separate check pins which file types keep their values escaped.
 */
#include "translation/translatedataservice.h"
#include "translation/translatemanager.h"

#include <gtest/gtest.h>

using namespace varnolt;
namespace TDS = varnolt::TranslateDataService;

namespace {

// The first string is 17 characters of filler. If it counted toward a batch's size, the round
// totals expected below would not match.
QList<TranslateContent> contents(QList<int> lengths)
{
    QList<TranslateContent> out;
    for (int length : lengths)
        out.append({QStringLiteral("scene not counted"), QString(length, u'x')});
    return out;
}

QList<int> sizes(const QList<QList<TranslateContent>> &batches)
{
    QList<int> out;
    for (const auto &batch : batches)
        out.append(TDS::length(batch));
    return out;
}

QList<FileValueSetPtr> rows(int n)
{
    QList<FileValueSetPtr> out;
    for (int i = 0; i < n; ++i)
        out.append(std::make_shared<FileValueSet>(QString::number(i)));
    return out;
}

} // namespace

TEST(TranslateDataService, OnlyFilesThatKeepValuesEscapedGetCleanedAndEscaped)
{
    EXPECT_TRUE(TDS::keepsValuesEscaped(FileType::strings));
    EXPECT_TRUE(TDS::keepsValuesEscaped(FileType::xml));
    EXPECT_FALSE(TDS::keepsValuesEscaped(FileType::xcstrings));
    EXPECT_FALSE(TDS::keepsValuesEscaped(FileType::json));
}

TEST(TranslateDataService, BatchesHalveByCount)
{
    // A list over the limit is cut in the middle, the smaller half first, and halves still over it
    // are cut again: five texts of 1000 against 3500 become 2000 and 3000. A lone text is never
    // cut, so 10000 stays whole. A total equal to the limit fits, and an empty list yields one
    // empty batch.
    const struct {
        QList<int> lengths;
        int limit;
        QList<int> expected;
    } cases[] = {
        {{1000, 1000, 1000, 1000, 1000}, 3500, {2000, 3000}},
        {{1000, 1000, 1000, 1000, 1000}, 800, {1000, 1000, 1000, 1000, 1000}},
        {{900, 900, 900, 900}, 3500, {1800, 1800}},
        {{10000}, 3500, {10000}},
        {{}, 3500, {0}},
        {{3500}, 3500, {3500}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sizes(TDS::batches(contents(c.lengths), c.limit)), c.expected) << c.limit;

    // A skin-toned emoji is one character, a combining accent is part of its letter.
    EXPECT_EQ(TDS::characterCount(QStringLiteral("\U0001F44D\U0001F3FD")), 1);
    EXPECT_EQ(TDS::characterCount(QStringLiteral("e\u0301a")), 2);
    EXPECT_EQ(TDS::characterCount(QStringLiteral("ab")), 2);
}

TEST(TranslateManagerSplit, NarrowsScopesToEachBatchsRows)
{
    const QList<FileValueSetPtr> ten = rows(10);
    TranslateRequest request;
    request.scope = TranslateScope::column(ten, QStringLiteral("de"));
    request.from = QStringLiteral("en");
    request.to = QStringLiteral("de");
    // Texts pair with rows by position. Ten of 100 total 1000, which is over 800, so one cut
    // leaves 500 on each side.
    request.contents = contents({100, 100, 100, 100, 100, 100, 100, 100, 100, 100});
    request.fileType = FileType::json;

    const QList<TranslateRequest> batches = TranslateManager::split(request, 800);
    ASSERT_EQ(batches.size(), 2);
    EXPECT_EQ(batches[0].index, 0);
    EXPECT_EQ(batches[1].index, 1);
    EXPECT_NE(batches[1].id, request.id);
    EXPECT_NE(batches[0].id, batches[1].id);
    EXPECT_EQ(batches[1].scope.asColumn()->valueSets, ten.mid(5));
    EXPECT_EQ(batches[1].scope.asColumn()->column, QStringLiteral("de"));
    EXPECT_EQ(batches[1].contents.size(), 5);
    EXPECT_EQ(batches[1].fileType, FileType::json);

    // An all scope keeps one entry, its target's rows narrowed.
    request.scope = TranslateScope::all({{QStringLiteral("de"), ten}});
    const QList<TranslateRequest> all = TranslateManager::split(request, 800);
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].scope.asAll()->keyValueSets, (QMap<QString, QList<FileValueSetPtr>>{{QStringLiteral("de"), ten.mid(0, 5)}}));

    // Fitting requests, cells and keys stay as they are, whatever their size.
    EXPECT_EQ(TranslateManager::split(request, 5000).first().id, request.id);
    // The text is far over 800, but a single cell has no rows to divide, so the request comes back
    // with its own id.
    TranslateRequest cell = request;
    cell.scope = TranslateScope::valueSet(ten[0], QStringLiteral("de"));
    cell.contents = contents({10000});
    const QList<TranslateRequest> one = TranslateManager::split(cell, 800);
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].id, cell.id);
}
