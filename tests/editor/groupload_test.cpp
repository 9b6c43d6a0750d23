#include "editor/groupload.h"

#include "core/localizeproject.h"
#include "formats/fileiofactory.h"
#include "platform/runtime/queue.h"
#include "support/eventloop.h"
#include "support/tempdir.h"
#include "support/testfiles.h"

#include <gtest/gtest.h>

#include <QThread>
#include <QThreadPool>
#include <QTemporaryDir>
#include <QUuid>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

using namespace varnolt;
using namespace varnolt::test;

namespace {

// An Android project of `languages` folders of one strings.xml each: the default folder holds
// every key, each other folder every key but a few of its own, so the merge adds rows late too.
struct AndroidProject {
    QTemporaryDir dir;
    LocalizeProjectPtr project;
    qsizetype keys = 0;

    explicit AndroidProject(int keyCount = 400)
    {
        const QString res = dir.path() + QStringLiteral("/res");
        const QStringList folders{QStringLiteral("values"),       QStringLiteral("values-de"), QStringLiteral("values-fr"),
                                  QStringLiteral("values-ja"),    QStringLiteral("values-es"), QStringLiteral("values-it"),
                                  QStringLiteral("values-zh-rCN"), QStringLiteral("values-ko")};
        for (qsizetype f = 0; f < folders.size(); ++f) {
            QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<resources>\n";
            for (int k = 0; k < keyCount; ++k) {
                if (f > 0 && k % 7 == f)
                    continue;
                xml += "    <string name=\"key_" + QByteArray::number(k) + "\">text " + QByteArray::number(k) + " "
                       + folders[f].toUtf8() + "</string>\n";
            }
            // A key only this folder has: a row the first file does not make.
            xml += "    <string name=\"only_" + folders[f].toUtf8() + "\">x</string>\n";
            xml += "</resources>\n";
            writeFileBytes(res + u'/' + folders[f] + QStringLiteral("/strings.xml"), xml);
        }
        keys = keyCount + folders.size();
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        project = std::make_shared<LocalizeProject>(id, QStringLiteral("App"), LocalizeProjectType::xml, std::nullopt,
                                                    dir.path(), QList<LocalizePath>{LocalizePath(res, id)},
                                                    Language::english());
    }
};

// Wraps a reader: `before` runs first thing in each read, on the reading thread.
class HookedReader final : public LocalFileReader {
public:
    HookedReader(std::shared_ptr<LocalFileReader> inner, std::function<void()> before)
        : m_inner(std::move(inner)), m_before(std::move(before))
    {
    }
    Result<QList<FileGroupPtr>> fileGroups(const LocalizeProject &project) override
    {
        return m_inner->fileGroups(project);
    }
    LocalFileRead read(const File &file, const LocalFileDocumentPtr &samePath) override
    {
        m_before();
        return m_inner->read(file, samePath);
    }
    LocalFileDocumentPtr readInto(const File &file, const LocalFileDocumentPtr &samePath, LineSink &sink) override
    {
        m_before();
        return m_inner->readInto(file, samePath, sink);
    }

private:
    std::shared_ptr<LocalFileReader> m_inner;
    std::function<void()> m_before;
};

// Waits a random few microseconds, so that the reads of one load end in every order, and the
// merge of the last file meets reads that end right after it.
void jitter()
{
    thread_local std::minstd_rand random(std::random_device{}());
    const int choice = int(random() % 4);
    if (choice == 0)
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 300));
    else if (choice == 1)
        std::this_thread::yield();
}

// Holds every read until opened; counts the reads that came to it.
class Gate {
public:
    void pass()
    {
        ++m_entered;
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_open; });
    }
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    int entered() const { return m_entered.load(); }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    std::atomic<int> m_entered{0};
};

std::shared_ptr<LocalFileReader> androidReader()
{
    return FormatsFileIOFactory().makeFileReader(LocalizeProjectType::xml);
}

GroupLoad::Source sourceOf(const FileGroup &group, std::shared_ptr<LocalFileReader> reader)
{
    GroupLoad::Source source;
    source.groupName = group.name;
    for (const FilePtr &file : group.files)
        source.files.append(std::make_shared<File>(*file));
    source.reader = std::move(reader);
    source.hasProject = true;
    source.projectLanguage = Language::english();
    source.descriptors = {{QStringLiteral("key"), true}, {QStringLiteral("comment"), true}};
    return source;
}

FileGroupPtr onlyGroup(LocalFileReader &reader, const LocalizeProject &project)
{
    Result<QList<FileGroupPtr>> groups = reader.fileGroups(project);
    if (!groups || groups->size() != 1)
        return nullptr;
    return groups->first();
}

} // namespace

// Many loads of one group at once, on more threads than the machine has cores, with reads ending
// in every order: each load completes exactly once, with every row its files hold and one
// announcement per file; loads abandoned on the way never call back and release what they hold.
TEST(GroupLoadTest, ParallelLoadsCompleteOnceWithEveryRowAndAbandonedOnesStaySilent)
{
    const AndroidProject android;
    auto reader = std::make_shared<HookedReader>(androidReader(), jitter);
    const FileGroupPtr group = onlyGroup(*reader, *android.project);
    ASSERT_TRUE(group);
    ASSERT_EQ(group->files.size(), 8);

    QThreadPool pool;
    pool.setMaxThreadCount(4 * std::max(2, QThread::idealThreadCount()));
    const std::shared_ptr<Queue> queue = makeConcurrentQueue(QStringLiteral("stress"), pool);

    // VARNOLT_STRESS_ROUNDS raises the rounds for a long run on a busy machine.
    const int kRounds = std::max(6, qEnvironmentVariableIntValue("VARNOLT_STRESS_ROUNDS"));
    constexpr int kLoads = 24;
    for (int round = 0; round < kRounds; ++round) {
        struct Tally {
            std::atomic<int> announced{0};
            int completions = 0;
            qsizetype rows = -1;
            Error error;
        };
        std::vector<std::shared_ptr<Tally>> tallies;
        std::vector<std::shared_ptr<GroupLoad>> loads;
        std::vector<std::weak_ptr<GroupLoad>> watched;
        for (int i = 0; i < kLoads; ++i) {
            auto tally = std::make_shared<Tally>();
            auto load = std::make_shared<GroupLoad>(
                sourceOf(*group, reader), queue, [tally](const QString &) { ++tally->announced; },
                [tally](GroupLoad::Outcome outcome) {
                    ++tally->completions;
                    tally->rows = outcome.rows.size();
                    tally->error = outcome.error;
                });
            load->run();
            tallies.push_back(tally);
            watched.push_back(load);
            loads.push_back(std::move(load));
        }
        // Every third owner goes while its load reads: it is abandoned, and released at once.
        for (int i = 0; i < kLoads; i += 3) {
            loads[size_t(i)]->abandon();
            loads[size_t(i)].reset();
        }
        ASSERT_TRUE(runUntil(
            [&] {
                for (int i = 1; i < kLoads; ++i)
                    if (i % 3 != 0 && tallies[size_t(i)]->completions == 0)
                        return false;
                return true;
            },
            60000))
            << "round " << round;
        loads.clear();
        // Until nothing of any load is left in flight: a late second completion would show here.
        ASSERT_TRUE(runUntil(
            [&] {
                return std::all_of(watched.begin(), watched.end(), [](const auto &w) { return w.expired(); });
            },
            60000));
        runFor(10);
        for (int i = 0; i < kLoads; ++i) {
            const Tally &tally = *tallies[size_t(i)];
            if (i % 3 == 0) {
                EXPECT_EQ(tally.completions, 0) << "abandoned load " << i << " completed";
                continue;
            }
            EXPECT_EQ(tally.completions, 1) << "load " << i;
            EXPECT_EQ(tally.rows, android.keys) << "load " << i << " of round " << round;
            EXPECT_FALSE(tally.error) << tally.error->message().toStdString();
            EXPECT_EQ(tally.announced.load(), 8) << "load " << i;
        }
    }
    pool.waitForDone();
}

// A load whose owner goes while the reads are held: nothing calls back once it is abandoned, and
// what the load holds (the reader among it) is released when the reads end.
TEST(GroupLoadTest, AnAbandonedLoadReleasesItsReaderAndCallsNothing)
{
    const AndroidProject android(20);
    auto gate = std::make_shared<Gate>();
    std::shared_ptr<LocalFileReader> held = std::make_shared<HookedReader>(androidReader(), [gate] { gate->pass(); });
    const FileGroupPtr group = onlyGroup(*held, *android.project);
    ASSERT_TRUE(group);
    std::atomic<int> calls{0};
    const std::weak_ptr<LocalFileReader> reader = held;
    {
        auto load = std::make_shared<GroupLoad>(
            sourceOf(*group, std::move(held)), makeConcurrentQueue(QStringLiteral("abandoned"), QoS::userInitiated),
            [&calls](const QString &) { ++calls; }, [&calls](GroupLoad::Outcome) { ++calls; });
        load->run();
        ASSERT_TRUE(runUntil([&] { return gate->entered() > 0; }));
        load->abandon();
    }
    gate->open();
    // The queue made for the load is gone with it: the jobs keep it alive themselves.
    ASSERT_TRUE(runUntil([&] { return reader.expired(); }, 20000));
    runFor(20);
    EXPECT_EQ(calls.load(), 0);
}

// Without a reader (or a project) nothing is read: the files of a project are still announced,
// and the load completes once with no rows and no error.
TEST(GroupLoadTest, ALoadWithNothingToReadCompletesOnceWithNoRows)
{
    const AndroidProject android(5);
    const FileGroupPtr group = onlyGroup(*androidReader(), *android.project);
    ASSERT_TRUE(group);
    for (const bool hasProject : {true, false}) {
        GroupLoad::Source source = sourceOf(*group, nullptr);
        source.hasProject = hasProject;
        int completions = 0;
        std::atomic<int> announced{0};
        qsizetype rows = -1;
        auto load = std::make_shared<GroupLoad>(
            std::move(source), makeConcurrentQueue(QStringLiteral("empty"), QoS::userInitiated),
            [&announced](const QString &) { ++announced; },
            [&](GroupLoad::Outcome outcome) {
                ++completions;
                rows = outcome.rows.size();
                EXPECT_FALSE(outcome.error);
            });
        load->run();
        ASSERT_TRUE(runUntil([&] { return completions > 0; }));
        runFor(20);
        EXPECT_EQ(completions, 1);
        EXPECT_EQ(rows, 0);
        EXPECT_EQ(announced.load(), hasProject ? 8 : 0);
    }
}
