#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

using namespace varnolt;

namespace {

struct Output {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Output runProbe(const QStringList &arguments, const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VARNOLT_PROBE), arguments);
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

} // namespace

TEST(ProbeSse, PrintsEachEventAsAJsonStringWhateverTheReadSize)
{
    test::TempHome home;
    const QString path = home.filePath(QStringLiteral("events.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\xEF\xBB\xBF: comment\r\ndata: {\"a\":\"\xC3\xA9\"}\r\n\r\nevent: x\ndata: one\ndata: \"two\"\n\ndata: \xFF\n\n");
    file.close();
    for (const char *block : {"1", "3", "4096"}) {
        SCOPED_TRACE(block);
        const Output output = runProbe({QStringLiteral("sse"), QStringLiteral("--file"), path, QStringLiteral("--block"),
                                        QString::fromLatin1(block)});
        EXPECT_EQ(output.exitCode, 0);
        EXPECT_EQ(output.out, QByteArray("\"{\\\"a\\\":\\\"\xC3\xA9\\\"}\"\n\"one\\n\\\"two\\\"\"\n"));
        EXPECT_EQ(output.err, QByteArray("invalid UTF-8 at line 8\n"));
    }
    EXPECT_EQ(runProbe({QStringLiteral("sse"), QStringLiteral("--file"), home.filePath(QStringLiteral("none"))}).exitCode, 1);
}
