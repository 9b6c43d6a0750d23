// Adding and removing languages of the corpus's Android and JSON projects through
// varnolt-probe, on temporary copies (VARNOLT_CORPUS); skipped without it.

#include "support/corpus.h"
#include "support/tempdir.h"
#include "support/testfiles.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace varnolt;

namespace {

// What one probe run left behind: the reported files in the order printed, and the error text that
// the tests add to their failure messages.
struct ProbeRun {
    int exitCode = -1;
    QStringList paths;
    QString err;
};

// Runs the probe to its end and reads each non-empty output line as a JSON object, keeping only
// its "path". A line without one still adds an empty string, so the number of paths equals the
// number of such lines. A run longer than five minutes is recorded with EXPECT and not ASSERT,
// because a fatal gtest assertion cannot be used in a function that returns a value.
ProbeRun runProbe(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(VARNOLT_PROBE), arguments);
    EXPECT_TRUE(process.waitForFinished(300000));
    ProbeRun run;
    run.exitCode = process.exitCode();
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        // Splitting at the newline leaves an empty piece after the last one; counting it would
        // make paths.size() one too high.
        if (!line.isEmpty())
            run.paths.append(QJsonDocument::fromJson(line).object().value(QStringLiteral("path")).toString());
    }
    return run;
}

// A copy of one corpus project and its language folders.
struct CorpusCopy {
    // Owns the copy: the folder is deleted with this object, so paths under root hold only while
    // it lives.
    QTemporaryDir dir;
    // The project in the corpus itself, the baseline that the tests diff root against.
    QString original;
    QString root;

    explicit CorpusCopy(const QString &name)
    {
        original = test::corpusPath() + u'/' + name;
        root = dir.path() + QStringLiteral("/copy");
        test::copyTree(original, root);
    }
    // Walks the folders below root and keeps those whose last name part equals name exactly, so
    // "values" would not match "values-af". The iterator promises no order, hence the sort, which
    // makes the result repeatable.
    QStringList foldersNamed(const QString &name) const
    {
        QStringList folders;
        QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (it.fileName() == name)
                folders.append(path);
        }
        folders.sort();
        return folders;
    }
};

} // namespace

// The editor's language operations on an Android and a JSON project: one line per file made or
// removed, and the project as it was after both.
TEST(ProbeLanguages, AndroidAndJSONAddThenRemove)
{
    struct Case {
        const char *fixture;
        QStringList arguments;
        // Number of files that adding the language must report, over all the folders given.
        qsizetype files;
    };
    const Case cases[] = {
        {"android/languages",
         {QStringLiteral("--type"), QStringLiteral("xml"), QStringLiteral("--language"), QStringLiteral("en"),
          QStringLiteral("app/res"), QStringLiteral("lib/res")},
         3},
        {"json/languages",
         {QStringLiteral("--type"), QStringLiteral("json"), QStringLiteral("web/locales"), QStringLiteral("mobile/i18n")},
         4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fixture);
        test::TempHome home;
        const QString root = test::copyFixture(QString::fromLatin1(c.fixture), home.filePath(QStringLiteral("p")));
        QStringList arguments{QStringLiteral("--lang"), QStringLiteral("is"), QStringLiteral("--root"), root};
        // An argument with a slash is taken as a folder of the fixture and made absolute:
        // "app/res" becomes root + "/app/res", while "--type" and "xml" pass unchanged. An option
        // value with a slash in it would be rewritten too.
        for (const QString &argument : c.arguments)
            arguments.append(argument.contains(u'/') ? root + u'/' + argument : argument);
        const auto before = test::fileTree(root);
        const auto added = runProbe(QStringList{QStringLiteral("add-language")} + arguments);
        ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
        EXPECT_EQ(added.paths.size(), c.files);
        for (const QString &path : added.paths)
            EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
        const auto removed = runProbe(QStringList{QStringLiteral("remove-language")} + arguments);
        ASSERT_EQ(removed.exitCode, 0) << removed.err.toStdString();
        // Both runs get the same arguments, so the removal must report the same files in the same
        // order, and the tree must equal the snapshot taken before the addition.
        EXPECT_EQ(removed.paths, added.paths);
        EXPECT_EQ(test::fileTree(root), before);
    }
}

TEST(ProbeLanguagesCorpus, ThunderbirdAfrikaansAndGerman)
{
    if (test::corpusPath().isEmpty())
        GTEST_SKIP() << "VARNOLT_CORPUS is not set";
    CorpusCopy copy(QStringLiteral("android/thunderbird__thunderbird-android"));
    const QStringList res = copy.foldersNamed(QStringLiteral("res"));
    // The fixed count ties the test to one state of the corpus: with more or fewer res folders it
    // stops here, before the probe runs.
    ASSERT_EQ(res.size(), 50);
    const QStringList common{QStringLiteral("--type"), QStringLiteral("xml"), QStringLiteral("--language"),
                             QStringLiteral("en"), QStringLiteral("--root"), copy.root};

    const auto added = runProbe(QStringList{QStringLiteral("add-language"), QStringLiteral("--lang"), QStringLiteral("af")}
                                + common + res);
    ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
    ASSERT_FALSE(added.paths.isEmpty());
    for (const QString &path : added.paths) {
        EXPECT_EQ(QFileInfo(path).dir().dirName(), QStringLiteral("values-af")) << path.toStdString();
        EXPECT_EQ(added.paths.count(path), 1);
    }
    // Each res folder's groups: the string files of its language folders.
    const auto diff = test::gitDiff(copy.original, copy.root);
    // Adding may not take a line from an existing file, and as many files must differ as were
    // reported, so a change the probe kept quiet about shows up.
    EXPECT_TRUE(diff.removedLines.isEmpty());
    EXPECT_EQ(diff.changedFiles.size(), added.paths.size());
    if (const QString aapt2 = test::referenceTool(QStringLiteral("aapt2")); !aapt2.isEmpty()) {
        int compiled = 0;
        for (const QString &folder : res) {
            QTemporaryDir out;
            QProcess compile;
            compile.start(aapt2, {QStringLiteral("compile"), QStringLiteral("--dir"), folder, QStringLiteral("-o"),
                                  out.filePath(QStringLiteral("compiled.zip"))});
            ASSERT_TRUE(compile.waitForFinished(120000));
            EXPECT_EQ(compile.exitCode(), 0) << folder.toStdString() << compile.readAllStandardError().toStdString();
            // Adds 1 for exit code 0 and nothing otherwise, so compiled reaches res.size() only
            // when every folder compiles.
            compiled += compile.exitCode() == 0;
        }
        test::expectCompared(QStringLiteral("aapt2"), compiled, int(res.size()));
    }

    const auto removed = runProbe(QStringList{QStringLiteral("remove-language"), QStringLiteral("--lang"),
                                              QStringLiteral("af")}
                                  + common + res);
    ASSERT_EQ(removed.exitCode, 0) << removed.err.toStdString();
    EXPECT_EQ(removed.paths.size(), added.paths.size());
    // The copy has to match the original again before the German part, which diffs against the
    // same original and would otherwise count what Afrikaans left.
    EXPECT_TRUE(test::gitDiff(copy.original, copy.root).changedFiles.isEmpty());
    EXPECT_TRUE(copy.foldersNamed(QStringLiteral("values-af")).isEmpty());

    // German: the group files go, and their folders only when nothing else is left in them.
    const auto german = runProbe(QStringList{QStringLiteral("remove-language"), QStringLiteral("--lang"),
                                             QStringLiteral("de")}
                                 + common + res);
    ASSERT_EQ(german.exitCode, 0) << german.err.toStdString();
    ASSERT_FALSE(german.paths.isEmpty());
    const auto gone = test::gitDiff(copy.original, copy.root);
    EXPECT_TRUE(gone.addedLines.isEmpty());
    EXPECT_EQ(gone.changedFiles.size(), german.paths.size());
    for (const QString &path : german.paths) {
        EXPECT_FALSE(QFile::exists(path));
        const QDir folder = QFileInfo(path).dir();
        EXPECT_EQ(folder.dirName(), QStringLiteral("values-de"));
        // isEmpty() is also true for a folder that does not exist, so existence is tested first.
        // Only a values-de that is still there and empty fails.
        EXPECT_TRUE(!folder.exists() || !folder.isEmpty()) << folder.path().toStdString();
    }
}

TEST(ProbeLanguagesCorpus, PlaneIcelandic)
{
    if (test::corpusPath().isEmpty())
        GTEST_SKIP() << "VARNOLT_CORPUS is not set";
    CorpusCopy copy(QStringLiteral("json/makeplane__plane"));
    const QString locales = copy.root + QStringLiteral("/packages/i18n/src/locales");
    const QStringList common{QStringLiteral("--type"), QStringLiteral("json"), QStringLiteral("--lang"),
                             QStringLiteral("is"), locales};
    const auto added = runProbe(QStringList{QStringLiteral("add-language")} + common);
    ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
    EXPECT_EQ(added.paths.size(), 28);
    for (const QString &path : added.paths) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // A new file is an empty object and a newline, three bytes in all: no keys are copied from
        // the other languages.
        EXPECT_EQ(file.readAll(), QByteArray("{}\n"));
    }
    const auto removed = runProbe(QStringList{QStringLiteral("remove-language")} + common);
    ASSERT_EQ(removed.exitCode, 0) << removed.err.toStdString();
    EXPECT_EQ(removed.paths.size(), 28);
    EXPECT_TRUE(test::gitDiff(copy.original, copy.root).changedFiles.isEmpty());
    // An empty folder has no file that could differ, so the diff above need not show one left
    // behind; the folder is looked for by itself.
    EXPECT_FALSE(QFileInfo::exists(locales + QStringLiteral("/is")));
}
