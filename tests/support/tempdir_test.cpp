// Every temporary file of a test process, a death test's dying child included, lands in the
// process's own temporary folder and goes with it.
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <cstdlib>

using namespace varnolt;

namespace {

// Lists only the top level of the folder, but counts hidden names too, so a leftover whose name
// starts with a dot still shows up.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

TEST(TemporaryRootDeathTest, AChildThatDiesLeavesItsFolderToTheParent)
{
    // The threadsafe style runs the test binary again for the child, so the child goes through
    // main() from its start instead of continuing a fork of this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QStringList before = entries(QDir::tempPath());
    // abort() skips the destructor of home, so its folder stays behind on purpose. That one
    // leftover is the extra entry counted below.
    EXPECT_DEATH(
        {
            test::TempHome home;
            QFile file(home.filePath(QStringLiteral("unsaved")));
            if (file.open(QIODevice::WriteOnly))
                file.write("x");
            file.close();
            std::abort();
        },
        "");
    // The child's folder is in this process's temporary folder, which goes when the process ends.
    EXPECT_EQ(entries(QDir::tempPath()).size(), before.size() + 1);
}

TEST(TemporaryRoot, ATestProcessLeavesNothingInTheTemporaryFolder)
{
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // On Unix QDir::tempPath() follows TMPDIR, so the new process puts its own root inside this
    // empty folder.
    env.insert(QStringLiteral("TMPDIR"), outside.path());
    QProcess process;
    process.setProcessEnvironment(env);
    // The filter must not match this test itself, or each process would start another one.
    process.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=TemporaryRootDeathTest.*:TemporaryRoot.ANested*")});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAll().toStdString();
    EXPECT_EQ(entries(outside.path()), QStringList());
}

TEST(TemporaryRoot, ANestedRootTakesTheTemporaryFilesAndGivesTheFolderBack)
{
    const QString outer = QDir::tempPath();
    QString inner;
    {
        test::TemporaryRoot root;
        inner = QDir::tempPath();
        EXPECT_NE(inner, outer);
        EXPECT_TRUE(inner.startsWith(outer + u'/'));
        QTemporaryDir made;
        EXPECT_TRUE(made.path().startsWith(inner + u'/'));
        // Leaves a folder behind inside the root, so the last check shows that a root which is not
        // empty is removed too.
        made.setAutoRemove(false);
        // Made with false, a root leaves the temporary path as it was, which is how main() treats
        // a death test's child.
        test::TemporaryRoot child(false);
        EXPECT_EQ(QDir::tempPath(), inner);
    }
    EXPECT_EQ(QDir::tempPath(), outer);
    EXPECT_FALSE(QDir(inner).exists());
}
