#include "core/sharedtext.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <cstring>
#include <vector>

using namespace varnolt;

namespace {

bool terminated(const QString &text)
{
    return text.utf16()[text.size()] == 0;
}

} // namespace

// Many strings over several buffers: each reads back as given, ends with its own zero, and
// changes apart from the others; the buffer of dropped strings stays with the strings kept.
TEST(SharedTextBuffer, StringsStayApartAcrossBuffers)
{
    SharedTextBuffer buffer(64); // outgrown many times below
    QStringList expected;
    std::vector<QString> made;
    for (int k = 0; k < 3000; ++k) {
        const QString text = k % 7 == 0 ? QString() : QStringLiteral("text %1 \u00e9\U0001F600").arg(k);
        expected.append(text);
        made.push_back(buffer.copy(text));
    }
    // What was read from: the copies own their characters.
    expected.detach();
    for (int k = 0; k < 3000; ++k) {
        ASSERT_EQ(made[size_t(k)], expected[k]) << k;
        if (expected[k].isEmpty())
            EXPECT_TRUE(made[size_t(k)].isNull());
        else
            EXPECT_TRUE(terminated(made[size_t(k)])) << k;
    }
    // A change to one string leaves its neighbours in the same buffer as they were.
    made[1].append(QStringLiteral(" and more"));
    made[2][0] = u'T';
    EXPECT_EQ(made[1], expected[1] + QStringLiteral(" and more"));
    EXPECT_EQ(made[2], QStringLiteral("T") + expected[2].mid(1));
    EXPECT_EQ(made[3], expected[3]);
    EXPECT_TRUE(terminated(made[3]));
    // The strings of a buffer outlive it, every other of them dropped.
    for (size_t k = 0; k < made.size(); k += 2)
        made[k] = QString();
    buffer = SharedTextBuffer();
    for (int k = 3; k < 3000; k += 2)
        ASSERT_EQ(made[size_t(k)], expected[k]) << k;
}

// The last string left of a buffer may be changed in place: it grows without a trace in what
// the buffer held, and strings written in room given by the buffer are made at their length.
TEST(SharedTextBuffer, WrittenStringsAndTheLastOneLeft)
{
    SharedTextBuffer buffer;
    char16_t *room = buffer.room(10);
    std::memcpy(room, u"xxhello", 7 * sizeof(char16_t));
    QString hello = buffer.make(room + 2, 5);
    QString world = buffer.copy(u"world");
    EXPECT_EQ(hello, QStringLiteral("hello"));
    EXPECT_TRUE(terminated(hello));
    world = QString();
    for (int k = 0; k < 100; ++k)
        hello.append(u'!');
    EXPECT_EQ(hello, QStringLiteral("hello") + QString(100, u'!'));
    EXPECT_TRUE(terminated(hello));
}
