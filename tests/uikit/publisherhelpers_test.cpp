/*
 * Exercises the helpers that filter a published value and those that write it into an object. Each
 * test subscribes, assigns new values and compares what arrived. Delivery is immediate unless a
 * queue is given, in which case the event loop must run first. A subscriber also receives the
 * value held when it subscribes, which the expected lists include.
 */
#include "core/error.h"
#include "platform/runtime/queue.h"
#include "support/eventloop.h"
#include "uikit/publisherhelpers.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QStringList>

namespace varnolt {
namespace {

TEST(PublisherHelpersTest, UnwrapDropsEmptyValues)
{
    Published<std::optional<QString>> published(std::nullopt);
    QStringList seen;
    Cancellable subscription = unwrap<QString>(published, [&](const QString &value) { seen.append(value); });
    published = QStringLiteral("a");
    published = std::nullopt;
    published = QStringLiteral("b");
    EXPECT_EQ(seen, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));

    // On a queue: delivered there, still without the empty ones.
    QStringList queued;
    // The value held at this moment is "b", so it is the first to be queued, ahead of "c".
    Cancellable onMain = unwrap<QString>(published, [&](const QString &value) { queued.append(value); }, &mainQueue());
    published = std::nullopt;
    published = QStringLiteral("c");
    // Nothing has run the main queue since the assignments, so nothing may have arrived yet.
    EXPECT_TRUE(queued.isEmpty());
    ASSERT_TRUE(test::runUntil([&] { return queued.size() == 2; }));
    EXPECT_EQ(queued, (QStringList{QStringLiteral("b"), QStringLiteral("c")}));
}

TEST(PublisherHelpersTest, UnwrapOrThrowFailsOnceAndEndsTheStream)
{
    Published<std::optional<int>> published(1);
    QList<int> values;
    QStringList failures;
    Cancellable subscription = unwrap<int>(
        published, [] { return makeError<SystemError>(QStringLiteral("missing")); },
        [&](const int &value) { values.append(value); },
        [&](const Error &error) { failures.append(error->message()); });
    published = 2;
    // The first empty value reports the failure and ends the stream, so the second adds no failure
    // and the 3 after it is not delivered.
    published = std::nullopt;
    published = std::nullopt;
    published = 3;
    EXPECT_EQ(values, (QList<int>{1, 2}));
    EXPECT_EQ(failures, QStringList{QStringLiteral("missing")});
}

struct Target {
    int count = 0;
};

class TargetObject : public QObject {
public:
    QString title;
};

TEST(PublisherHelpersTest, WeakAssignWritesUntilTheObjectIsGone)
{
    Published<int> counts(5);
    auto target = std::make_shared<Target>();
    Cancellable subscription = weakAssign(counts, &Target::count, std::weak_ptr<Target>(target));
    EXPECT_EQ(target->count, 5);
    counts = 7;
    EXPECT_EQ(target->count, 7);
    // Observes the target without owning it; it expires after reset() only if the subscription
    // holds no owning reference.
    std::weak_ptr<Target> watch = target;
    target.reset();
    counts = 9; // the object is gone: nothing is written, nothing keeps it alive
    EXPECT_TRUE(watch.expired());

    Published<QString> titles(QStringLiteral("first"));
    auto *object = new TargetObject;
    Cancellable onObject = weakAssign(titles, &TargetObject::title, QPointer<TargetObject>(object));
    EXPECT_EQ(object->title, QStringLiteral("first"));
    // Cancelling must stop the writes while the object is still alive, so the title keeps its old
    // text.
    onObject.cancel();
    titles = QStringLiteral("after cancel");
    EXPECT_EQ(object->title, QStringLiteral("first"));
    Cancellable again = weakAssign(titles, &TargetObject::title, QPointer<TargetObject>(object));
    delete object;
    titles = QStringLiteral("after delete"); // dropped, no crash
}

} // namespace
} // namespace varnolt
