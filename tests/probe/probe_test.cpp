/*
 * Checks the command-line probe mostly from outside: the tests start the executable named by
 * VARNOLT_PROBE as a child process, read its standard output as one JSON object per line, and
 * compare the files on disk with the fixtures byte by byte. The parsing test alone calls the
 * probe's functions in-process. The edits work on a copy inside a temporary home, so the fixtures
 * stay usable as the expected result. Within one test the runs share that copy, so later runs
 * depend on what earlier ones wrote. Exit code 0 stands for success, 1 for a command that was
 * understood but refused or failed, 2 for a wrong command line.
 */
#include "probeargs.h"
#include "probecommands.h"
#include "support/corpus.h"
#include "support/fixtureprojects.h"
#include "support/tempdir.h"
#include "support/testfiles.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

using namespace varnolt;
using namespace varnolt::probe;

namespace {

// What one finished run left behind. A caller that expects success checks exitCode first and
// streams err into the failure message, since the probe gives its reasons there.
struct ProbeRun {
    int exitCode = -1;
    // One object per non-empty output line, in the order printed. Tests index into it, so they
    // assert the size first or use value(0), which yields an empty object when nothing was
    // printed.
    QList<QJsonObject> lines;
    QString err;
};

// Starts a new process for each call and blocks until it ends, so two runs share nothing but the
// files on disk. The first argument is the command. The function returns a value, which rules out
// gtest's ASSERT macros here; a failed expectation is recorded and the function goes on to collect
// what output there is.
ProbeRun runProbe(const QStringList &arguments, const QString &workingDirectory = {})
{
    QProcess process;
    // Without a folder the child inherits the test's own working directory, which is fine as long
    // as the arguments hold absolute paths. Relative paths need the second parameter.
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.start(QStringLiteral(VARNOLT_PROBE), arguments);
    // The limit is in milliseconds, so a run may take one minute. A probe that cannot be started
    // makes this expectation fail too.
    EXPECT_TRUE(process.waitForFinished(60000));
    ProbeRun run;
    run.exitCode = process.exitCode();
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    // Output that ends in a newline splits into one piece more than it has lines: "{}\n{}\n" gives
    // three pieces, the last empty, and the check below drops it.
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        // Text that is no JSON object parses to an empty object and is still appended. A stray
        // line on standard output therefore shows up in the tests that count lines.
        if (!line.isEmpty())
            run.lines.append(QJsonDocument::fromJson(line).object());
    }
    return run;
}

// A file that cannot be opened reads as empty bytes, so a missing file turns into a failed
// comparison with the expected text and needs no check of its own.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(ProbeArgs, Parsing)
{
    // The first word is the command, each option takes the word after it, and what is left over is
    // positional: "extra" follows the complete pair "--path A.xcodeproj", so it belongs to no
    // option.
    auto args = parseProbeArgs({QStringLiteral("scan"), QStringLiteral("--type"), QStringLiteral("ios"),
                                QStringLiteral("--path"), QStringLiteral("A.xcodeproj"), QStringLiteral("extra")});
    // Has to be an ASSERT, because the lines below dereference the optional.
    ASSERT_TRUE(args.has_value());
    EXPECT_EQ(args->command, QStringLiteral("scan"));
    EXPECT_EQ(args->option(QStringLiteral("type")), QStringLiteral("ios"));
    EXPECT_EQ(args->option(QStringLiteral("path")), QStringLiteral("A.xcodeproj"));
    EXPECT_FALSE(args->has(QStringLiteral("root")));
    EXPECT_EQ(args->positional, QStringList{QStringLiteral("extra")});

    // Three inputs that give no result: nothing at all, an option where the command should be, and
    // an option at the end with no value after it.
    EXPECT_FALSE(parseProbeArgs({}).has_value());
    EXPECT_FALSE(parseProbeArgs({QStringLiteral("--type"), QStringLiteral("ios")}).has_value());
    EXPECT_FALSE(parseProbeArgs({QStringLiteral("scan"), QStringLiteral("--root")}).has_value());

    // A flag takes no value: the option after it keeps its own.
    auto set = parseProbeArgs({QStringLiteral("set"), QStringLiteral("--add"), QStringLiteral("--key"), QStringLiteral("k")});
    ASSERT_TRUE(set.has_value());
    EXPECT_TRUE(set->flag(QStringLiteral("add")));
    // Flags and options are kept apart: a name given as a flag answers to flag() and not to has().
    EXPECT_FALSE(set->has(QStringLiteral("add")));
    EXPECT_EQ(set->option(QStringLiteral("key")), QStringLiteral("k"));
    // Asks the first parse again, which had no "--add": a flag that was not given reads as false.
    EXPECT_FALSE(args->flag(QStringLiteral("add")));

    // Only two names are looked for, so commands can be added or reordered without touching this
    // test.
    QStringList names;
    for (const auto &command : probeCommands())
        names.append(command.name);
    EXPECT_TRUE(names.contains(QStringLiteral("scan")));
    EXPECT_TRUE(names.contains(QStringLiteral("rewrite")));
}

// Pins the exact shape of the scan output: a line for the group comes first, and the lines of its
// files follow it.
TEST(Probe, ScanPrintsGroupsAndFiles)
{
    test::TempHome home;
    const QString root = test::copyFixture(QStringLiteral("xcode/Tiny"), home.path());
    const auto run = runProbe({QStringLiteral("scan"), QStringLiteral("--type"), QStringLiteral("ios"),
                               QStringLiteral("--path"), root + QStringLiteral("/Tiny.xcodeproj"),
                               QStringLiteral("--root"), root});
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.lines.size(), 6 + 16);
    // The whole object is compared, so a field that is added, renamed or dropped fails here, as
    // does a changed value.
    EXPECT_EQ(run.lines[0], QJsonObject({{QStringLiteral("group"), QStringLiteral("Localizable.strings")},
                                         {QStringLiteral("parentName"), QStringLiteral("App")},
                                         {QStringLiteral("fileType"), QStringLiteral("strings")}}));
    // The path is printed in full, starting with the root that was passed in, and "entries" is a
    // JSON number, not a string.
    EXPECT_EQ(run.lines[1], QJsonObject({{QStringLiteral("file"), root + QStringLiteral("/App/en.lproj/Localizable.strings")},
                                         {QStringLiteral("language"), QStringLiteral("en")},
                                         {QStringLiteral("type"), QStringLiteral("strings")},
                                         {QStringLiteral("entries"), 2}}));
}

// A rewrite without an edit has to report its files as written and still leave the same bytes
// behind.
TEST(Probe, RewriteLeavesStringsFilesUnchanged)
{
    test::TempHome home;
    const QString root = test::copyFixture(QStringLiteral("xcode/Tiny"), home.path());
    const auto run = runProbe({QStringLiteral("rewrite"), QStringLiteral("--type"), QStringLiteral("ios"),
                               QStringLiteral("--path"), root + QStringLiteral("/Tiny.xcodeproj"),
                               QStringLiteral("--root"), root});
    // Counts the lines of one type. Without the count the test would pass on a run that did
    // nothing, because an untouched copy equals the fixture as well.
    int strings = 0;
    for (const auto &line : run.lines) {
        if (line.value(QStringLiteral("type")).toString() != QStringLiteral("strings"))
            continue;
        EXPECT_TRUE(line.value(QStringLiteral("written")).toBool());
        ++strings;
    }
    EXPECT_EQ(strings, 7);
    // Pairs each file of the copy with the fixture at the same relative path:
    // root/App/en.lproj/Localizable.strings is held against
    // xcode/Tiny/App/en.lproj/Localizable.strings. A file the run made has no partner, which reads
    // as empty, so its content shows up as a difference.
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(readAll(path), readAll(QStringLiteral(VARNOLT_FIXTURES "/xcode/Tiny/") + QDir(root).relativeFilePath(path)));
    }
}

// Separates the two failure codes, which scripts can rely on: 2 when the command line itself is
// wrong, 1 when it is well formed but the work cannot be done.
TEST(Probe, Errors)
{
    EXPECT_EQ(runProbe({}).exitCode, 2);
    EXPECT_EQ(runProbe({QStringLiteral("nonsense")}).exitCode, 2);
    EXPECT_EQ(runProbe({QStringLiteral("scan"), QStringLiteral("--type"), QStringLiteral("swift")}).exitCode, 2);
    test::TempHome home;
    // Every option is present and the type is known; only the project does not exist. That makes
    // it a failure of the command, code 1, and not a usage error.
    EXPECT_EQ(runProbe({QStringLiteral("scan"), QStringLiteral("--type"), QStringLiteral("ios"), QStringLiteral("--path"),
                        home.filePath(QStringLiteral("Missing.xcodeproj")), QStringLiteral("--root"), home.path()})
                  .exitCode,
              1);
}

// JSON projects: resource folders as positional arguments.
TEST(Probe, JsonScanRewriteAndSet)
{
    test::TempHome home;
    const QString folder = test::copyFixture(QStringLiteral("json/Locales"), home.path());
    // The folder stands alone without an option name; neither "--path" nor "--root" is given for
    // this project type.
    const auto scan = runProbe({QStringLiteral("scan"), QStringLiteral("--type"), QStringLiteral("json"), folder});
    EXPECT_EQ(scan.exitCode, 0);
    QStringList groups;
    // Group lines and file lines come mixed in one stream, and the presence of the "group" field
    // tells them apart.
    for (const auto &line : scan.lines) {
        if (line.contains(QStringLiteral("group")))
            groups.append(line.value(QStringLiteral("group")).toString());
    }
    // The order is part of the expectation. "broken" and "nested" are listed although the rewrite
    // below refuses a file in each: a scan shows what is there, whether or not it can be written.
    EXPECT_EQ(groups, (QStringList{QStringLiteral("broken"), QStringLiteral("common"), QStringLiteral("menu"),
                                   QStringLiteral("nested")}));

    const auto rewrite = runProbe({QStringLiteral("rewrite"), QStringLiteral("--type"), QStringLiteral("json"), folder});
    // Covers the refused files too: a refusal must leave the bytes on disk alone just as an
    // unedited write does.
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(readAll(path), readAll(QStringLiteral(VARNOLT_FIXTURES "/json/Locales/") + QDir(folder).relativeFilePath(path)));
    }
    // The file that is no JSON object is refused, the others are written (unchanged).
    for (const auto &line : rewrite.lines) {
        const bool broken = line.value(QStringLiteral("file")).toString().endsWith(QStringLiteral("broken.json"));
        // A folder standing where a resource file would be is reported with the type "unknown" and
        // cannot be written either.
        const bool folderEntry = line.value(QStringLiteral("type")).toString() == QStringLiteral("unknown");
        // Expects "written" to be true for exactly the lines that are neither of the two
        // exceptions, so a file refused by mistake fails as surely as a broken one that gets
        // written.
        EXPECT_EQ(line.value(QStringLiteral("written")).toBool(), !broken && !folderEntry)
            << line.value(QStringLiteral("file")).toString().toStdString();
    }

    // A group is named by its parent and its own name joined with a slash, here the resource
    // folder and "common". The dot in "menu.open" steps into a nested object: the value lands
    // under "open" inside "menu".
    const auto set = runProbe({QStringLiteral("set"), QStringLiteral("--type"), QStringLiteral("json"), folder,
                               QStringLiteral("--group"), folder + QStringLiteral("/common"), QStringLiteral("--key"),
                               QStringLiteral("menu.open"), QStringLiteral("--lang"), QStringLiteral("de"),
                               QStringLiteral("--value"), QStringLiteral("Öffnen…")});
    EXPECT_EQ(set.exitCode, 0);
    // Comparing the whole file pins more than the value: the untouched title, the order of the
    // keys, the two-space indent, the final newline, and ö and … written as plain UTF-8 rather
    // than as escapes.
    EXPECT_EQ(readAll(folder + QStringLiteral("/de-DE/common.json")),
              QStringLiteral("{\n  \"title\": \"Projekte\",\n  \"menu\": {\n    \"open\": \"Öffnen…\"\n  }\n}\n").toUtf8());
}

// Four edits of one file in a fixed order: a change, the same change again, a refused key and an
// added key. Each expectation relies on the state the run before it left, so the steps cannot be
// swapped.
TEST(Probe, SetSaysWhatItDidAndAddsAKeyOnlyWhenAsked)
{
    test::TempHome home;
    const QString root = test::copyFixture(QStringLiteral("xcode/Tiny"), home.path());
    const QString dePath = root + QStringLiteral("/App/de.lproj/Localizable.strings");
    // Runs `set` on the German cell of one group; key and value vary, and `extra` carries further
    // arguments such as "--add". The group is again parent plus name, "App" and
    // "Localizable.strings".
    auto set = [&](const QString &key, const QString &value, QStringList extra = {}) {
        return runProbe(QStringList{QStringLiteral("set"), QStringLiteral("--type"), QStringLiteral("ios"),
                                    QStringLiteral("--path"), root + QStringLiteral("/Tiny.xcodeproj"),
                                    QStringLiteral("--root"), root, QStringLiteral("--group"),
                                    QStringLiteral("App/Localizable.strings"), QStringLiteral("--lang"),
                                    QStringLiteral("de"), QStringLiteral("--key"), key, QStringLiteral("--value"), value}
                        + extra);
    };
    // Reads a field of the first line through value(0), so a run that printed nothing gives an
    // invalid variant and a failed comparison instead of an index out of range.
    auto field = [](const ProbeRun &run, const char *name) {
        return run.lines.value(0).value(QString::fromLatin1(name)).toVariant();
    };

    ProbeRun run = set(QStringLiteral("hello"), QStringLiteral("Servus"));
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_EQ(run.lines.size(), 1);
    EXPECT_EQ(field(run, "action"), QStringLiteral("changed"));
    // The old value is reported next to the action, so a caller can tell what was replaced without
    // reading the file beforehand.
    EXPECT_EQ(field(run, "previous"), QStringLiteral("Hallo"));
    EXPECT_EQ(field(run, "written"), true);
    // Nothing but what the command is for: no diagnostic lines.
    EXPECT_EQ(run.err, QString());
    // Kept as the reference for the refused edit further down, which must leave exactly these
    // bytes.
    const QByteArray changed = readAll(dePath);
    EXPECT_TRUE(changed.contains("\"hello\" = \"Servus\";"));

    // Setting the value the cell already has is a success, not an error, but the file is not
    // written again.
    run = set(QStringLiteral("hello"), QStringLiteral("Servus"));
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(field(run, "action"), QStringLiteral("unchanged"));
    EXPECT_EQ(field(run, "written"), false);

    // A mistyped key is refused, and the file stays as it was.
    run = set(QStringLiteral("helo"), QStringLiteral("Hi"));
    // A refusal prints nothing on standard output; the reason goes to standard error, with the key
    // and the group in it.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.lines.isEmpty());
    EXPECT_TRUE(run.err.contains(QStringLiteral("no key helo in group App/Localizable.strings"))) << run.err.toStdString();
    EXPECT_EQ(readAll(dePath), changed);

    // The same kind of request as the refused one, a key the group does not have, but "--add"
    // states that this is intended, and the action becomes "added" instead of "changed".
    run = set(QStringLiteral("welcome"), QStringLiteral("Willkommen"), {QStringLiteral("--add")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(field(run, "action"), QStringLiteral("added"));
    EXPECT_EQ(field(run, "written"), true);
    EXPECT_EQ(run.err, QString());
    EXPECT_TRUE(readAll(dePath).contains("\"welcome\" = \"Willkommen\";"));
}

// Android projects: "--type android" (or xml), res folders as arguments, --language for "values".
TEST(Probe, AndroidScanRewriteAndSet)
{
    test::TempHome home;
    const QString root = test::copyFixture(QStringLiteral("android/project"), home.path());
    const QString res = root + QStringLiteral("/res");
    // The arguments all three commands share; the positional res folder comes last. The folder
    // "values" has no language in its name, so "--language" says which one it holds.
    const QStringList project{QStringLiteral("--type"), QStringLiteral("android"), QStringLiteral("--language"),
                              QStringLiteral("en"), QStringLiteral("--root"), root, res};

    const auto scan = runProbe(QStringList{QStringLiteral("scan")} + project);
    EXPECT_EQ(scan.exitCode, 0);
    // One group line and three file lines. The ASSERT protects the index access below.
    ASSERT_EQ(scan.lines.size(), 1 + 3);
    // The parent of an Android group is the full path of its res folder, which is why the edit
    // below names the group as that path plus "/strings".
    EXPECT_EQ(scan.lines[0], QJsonObject({{QStringLiteral("group"), QStringLiteral("strings")},
                                          {QStringLiteral("parentName"), res},
                                          {QStringLiteral("fileType"), QStringLiteral("xml")}}));

    const auto rewrite = runProbe(QStringList{QStringLiteral("rewrite")} + project);
    EXPECT_EQ(rewrite.exitCode, 0);
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        EXPECT_EQ(readAll(path), readAll(QStringLiteral(VARNOLT_FIXTURES "/android/project/") + QDir(root).relativeFilePath(path)))
            << path.toStdString();
    }

    const QString german = res + QStringLiteral("/values-de/strings.xml");
    // The value holds inline markup with a placeholder inside. It has to arrive in the file as
    // markup, not with its angle brackets escaped.
    const auto set = runProbe(QStringList{QStringLiteral("set"), QStringLiteral("--group"), res + QStringLiteral("/strings"),
                                          QStringLiteral("--key"), QStringLiteral("welcome"), QStringLiteral("--lang"),
                                          QStringLiteral("de"), QStringLiteral("--value"),
                                          QStringLiteral("Hallo <xliff:g id=\"name\" example=\"Anna\">%1$s</xliff:g>, schön!")}
                              + project);
    EXPECT_EQ(set.exitCode, 0);
    // The expected file is the fixture with one piece of text exchanged, so everything around the
    // edited entry has to stay as it was, byte for byte.
    QByteArray expected = readAll(QStringLiteral(VARNOLT_FIXTURES "/android/project/res/values-de/strings.xml"));
    expected.replace("Willkommen, <xliff:g id=\"name\" example=\"Anna\">%1$s</xliff:g>!",
                     "Hallo <xliff:g id=\"name\" example=\"Anna\">%1$s</xliff:g>, schön!");
    EXPECT_EQ(readAll(german), expected);
}

// The saved file is read right after the process ends, so this passes only if the probe finishes
// its save before it exits.
TEST(Probe, TranslateReportsEachBatchAndWaitsForTheSave)
{
    test::TempHome home;
    const QString root = test::copyFixture(QStringLiteral("editor/Shop"), home.path());
    // The "echo" engine makes the result predictable: it puts the target language in brackets
    // before the text, so "Banana" becomes "[de] Banana".
    const QStringList common{QStringLiteral("translate"), QStringLiteral("--type"), QStringLiteral("ios"),
                             QStringLiteral("--path"), root + QStringLiteral("/Shop.xcodeproj"),
                             QStringLiteral("--root"), root, QStringLiteral("--group"),
                             QStringLiteral("App/Localizable.strings"), QStringLiteral("--engine"), QStringLiteral("echo")};
    const auto run = runProbe(common + QStringList{QStringLiteral("--scope"), QStringLiteral("column"),
                                                   QStringLiteral("--lang"), QStringLiteral("de")});
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.lines.size(), 1);
    EXPECT_EQ(run.lines[0].value(QStringLiteral("result")).toString(), QStringLiteral("ok"));
    // A column run takes up just the key that needs a German text. "apple" is not among the keys,
    // and the next run shows that its value already exists.
    EXPECT_EQ(run.lines[0].value(QStringLiteral("keys")).toArray(), QJsonArray{QStringLiteral("Banana")});
    // The new entry is appended at the end, and everything before it equals the fixture.
    EXPECT_EQ(readAll(root + QStringLiteral("/App/de.lproj/Localizable.strings")),
              readAll(QStringLiteral(VARNOLT_FIXTURES "/editor/Shop/App/de.lproj/Localizable.strings"))
                  + "\"Banana\" = \"[de] Banana\";\n");

    // A refusal is a failure.
    const auto refused = runProbe(common + QStringList{QStringLiteral("--scope"), QStringLiteral("cell"),
                                                       QStringLiteral("--key"), QStringLiteral("apple"),
                                                       QStringLiteral("--lang"), QStringLiteral("de")});
    // Unlike a refused `set`, a refused translation still prints its one line, with a code that
    // tells why, and the exit code marks the failure.
    EXPECT_EQ(refused.exitCode, 1);
    ASSERT_EQ(refused.lines.size(), 1);
    EXPECT_EQ(refused.lines[0].value(QStringLiteral("code")).toString(), QStringLiteral("translateValueExist"));
    // A row is asked for without the "--key" that would name it, so the command line counts as
    // wrong and the code is 2, not 1.
    EXPECT_EQ(runProbe(common + QStringList{QStringLiteral("--scope"), QStringLiteral("row"), QStringLiteral("--lang"),
                                            QStringLiteral("de")})
                  .exitCode,
              2);
}

TEST(Probe, AddAndRemoveLanguagePrintOneLinePerFile)
{
    test::TempHome home;
    const QString root = test::copyFixture(QStringLiteral("xcode/Tiny"), home.path());
    // Taken before the first change: adding a language and then removing it has to bring the
    // project file back to precisely these bytes.
    const QByteArray projectBefore = readAll(root + QStringLiteral("/Tiny.xcodeproj/project.pbxproj"));
    auto change = [&](const char *command, const char *code) {
        return runProbe({QString::fromLatin1(command), QStringLiteral("--type"), QStringLiteral("ios"),
                         QStringLiteral("--path"), root + QStringLiteral("/Tiny.xcodeproj"), QStringLiteral("--root"),
                         root, QStringLiteral("--lang"), QString::fromLatin1(code)});
    };
    const auto added = change("add-language", "is");
    ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
    // One line for each file made, six in all, matching the six groups the scan test counts in the
    // same fixture.
    EXPECT_EQ(added.lines.size(), 6);
    EXPECT_EQ(added.lines.value(0).value(QStringLiteral("path")).toString(),
              root + QStringLiteral("/App/is.lproj/Localizable.strings"));
    EXPECT_EQ(added.lines.value(0).value(QStringLiteral("type")).toString(), QStringLiteral("strings"));
    EXPECT_EQ(added.lines.value(0).value(QStringLiteral("language")).toString(), QStringLiteral("is"));

    const auto removed = change("remove-language", "is");
    ASSERT_EQ(removed.exitCode, 0) << removed.err.toStdString();
    EXPECT_EQ(removed.lines.size(), 6);
    // Proves that the removal undoes all that the addition put into the project file, leaving no
    // reference, blank line or reordering behind.
    EXPECT_EQ(readAll(root + QStringLiteral("/Tiny.xcodeproj/project.pbxproj")), projectBefore);

    // "Base" cannot be removed like an ordinary language: the command fails with code 1 and gives
    // the reason on standard error.
    const auto base = change("remove-language", "Base");
    EXPECT_EQ(base.exitCode, 1);
    EXPECT_TRUE(base.err.contains(QStringLiteral("Failed to delete language")));
}

// An edit of an Info.plist value that is exactly a build setting's reference, saved by the
// editor, sets the setting in the project file of the targets that ship the list.
TEST(Probe, SetOfABuildSettingReferenceWritesTheProject)
{
    test::TempHome home;
    const QString root = test::copyFixture(QStringLiteral("xcode/Settings"), home.path());
    const QString plist = root + QStringLiteral("/App/en.lproj/InfoPlist.plist");
    // The list holds a reference to the setting, not the version itself, so a correct edit leaves
    // this file untouched and changes the project file instead.
    const QByteArray plistBefore = readAll(plist);
    const auto run = runProbe({QStringLiteral("set"), QStringLiteral("--type"), QStringLiteral("ios"), QStringLiteral("--path"),
                               root + QStringLiteral("/Settings.xcodeproj"), QStringLiteral("--root"), root,
                               QStringLiteral("--group"), QStringLiteral("App/InfoPlist.plist"), QStringLiteral("--lang"),
                               QStringLiteral("en"), QStringLiteral("--key"), QStringLiteral("CFBundleShortVersionString"),
                               QStringLiteral("--value"), QStringLiteral("2.0")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(readAll(plist), plistBefore);
    const QByteArray project = readAll(root + QStringLiteral("/Settings.xcodeproj/project.pbxproj"));
    // Two assignments take the new version and four keep the old one. Checking both numbers shows
    // that the edit reached the right targets and did not spread to the others.
    EXPECT_EQ(project.count("MARKETING_VERSION = 2.0;"), 2);
    EXPECT_EQ(project.count("MARKETING_VERSION = 1.0;"), 4);
}

// A catalog cell whose language holds the entry in another shape is refused by `set` and
// `add-key` as the window refuses it: exit 1, the reason, and the file as it was.
TEST(Probe, SetAndAddKeyRefuseACatalogValueBesideAnotherShape)
{
    test::TempHome home;
    const QString root = test::copyFixture(QStringLiteral("editor/Shapes"), home.path());
    const QString catalog = root + QStringLiteral("/App/Catalog.xcstrings");
    // Compared after both refusals and before the permitted edit, which does change the file;
    // moving that edit up would break the comparison.
    const QByteArray before = readAll(catalog);
    const QStringList project{QStringLiteral("--type"), QStringLiteral("ios"), QStringLiteral("--path"),
                              root + QStringLiteral("/Shop.xcodeproj"), QStringLiteral("--root"), root,
                              QStringLiteral("--group"), QStringLiteral("App/Catalog.xcstrings")};
    // German holds "items %lld" as plural forms, so a single plain value cannot be placed beside
    // them.
    const auto set = runProbe(QStringList{QStringLiteral("set")} + project
                              + QStringList{QStringLiteral("--lang"), QStringLiteral("de"), QStringLiteral("--key"),
                                            QStringLiteral("items %lld"), QStringLiteral("--value"), QStringLiteral("Neu")});
    EXPECT_EQ(set.exitCode, 1);
    EXPECT_TRUE(set.err.contains(QStringLiteral("holds this entry as plural forms"))) << set.err.toStdString();
    // The same refusal by way of adding a key: "photos" already holds plural forms, so the new
    // plain value is turned down with the same message.
    const auto added = runProbe(QStringList{QStringLiteral("add-key")} + project
                                + QStringList{QStringLiteral("--key"), QStringLiteral("photos"), QStringLiteral("--value"),
                                              QStringLiteral("Photos"), QStringLiteral("--source"), QStringLiteral("en")});
    EXPECT_EQ(added.exitCode, 1);
    EXPECT_TRUE(added.err.contains(QStringLiteral("holds this entry as plural forms"))) << added.err.toStdString();
    EXPECT_EQ(readAll(catalog), before);
    // The same key in Korean is accepted, so the refusal depends on what the chosen language holds
    // and not on the key as a whole.
    const auto allowed = runProbe(QStringList{QStringLiteral("set")} + project
                                  + QStringList{QStringLiteral("--lang"), QStringLiteral("ko"), QStringLiteral("--key"),
                                                QStringLiteral("items %lld"), QStringLiteral("--value"), QStringLiteral("%lld개")});
    EXPECT_EQ(allowed.exitCode, 0) << allowed.err.toStdString();
    // The three escaped bytes are the UTF-8 form of 개, and the closing quote after them makes sure
    // that the value ends there.
    EXPECT_TRUE(readAll(catalog).contains("%lld\xea\xb0\x9c\""));
}

TEST(Probe, AddKeyAndAddProjectFollowThePanelAndTheProjectWindow)
{
    test::TempHome home;
    const QString root = test::copyFixture(QStringLiteral("editor/Shop"), home.path());
    const QStringList project{QStringLiteral("--type"), QStringLiteral("ios"), QStringLiteral("--path"),
                              root + QStringLiteral("/Shop.xcodeproj"), QStringLiteral("--root"), root};
    // Adds a key to one group with the module "home". The probe builds the final key from the
    // module and the given name, so the key asked for and the key written differ.
    auto addKey = [&](const QString &key, const QString &value) {
        return runProbe(QStringList{QStringLiteral("add-key")} + project
                        + QStringList{QStringLiteral("--group"), QStringLiteral("App/Localizable.strings"),
                                      QStringLiteral("--key"), key, QStringLiteral("--value"), value,
                                      QStringLiteral("--source"), QStringLiteral("en"), QStringLiteral("--module"),
                                      QStringLiteral("home")});
    };
    const auto added = addKey(QStringLiteral("Big Title"), QStringLiteral(R"(Say "hi")"));
    ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
    // The name is lowercased, its space becomes an underscore and the module is put in front: "Big
    // Title" turns into "home_big_title".
    EXPECT_EQ(added.lines.value(0).value(QStringLiteral("key")).toString(), QStringLiteral("home_big_title"));
    EXPECT_TRUE(readAll(root + QStringLiteral("/App/en.lproj/Localizable.strings"))
                    .contains(R"("home_big_title" = "Say \"hi\"";)"));
    // Spelled differently but leading to the same final key, "home_big_title". The check for
    // duplicates therefore has to run on the built key, not on the name as typed.
    const auto again = addKey(QStringLiteral("big_title"), QStringLiteral("x"));
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.err.contains(QStringLiteral("Key already exists")));

    const auto groups = runProbe({QStringLiteral("add-project"), QStringLiteral("--type"), QStringLiteral("ios"),
                                  QStringLiteral("--name"), QStringLiteral("Shop"), QStringLiteral("--root"), root,
                                  QStringLiteral("--path"), root + QStringLiteral("/Shop.xcodeproj")});
    ASSERT_EQ(groups.exitCode, 0) << groups.err.toStdString();
    EXPECT_EQ(groups.lines.size(), 3);
    // A JSON project needs a resource folder, and none is given here, so the project is refused
    // with code 1.
    const auto refused = runProbe({QStringLiteral("add-project"), QStringLiteral("--type"), QStringLiteral("json"),
                                   QStringLiteral("--name"), QStringLiteral("Shop"), QStringLiteral("--root"), root});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("varnolt folder cannot be empty")));
}

TEST(Probe, AddKeyOnCorpusCopiesChangesOneLinePerFile)
{
    // The corpus is a set of larger projects outside the fixtures. Without it the test is skipped
    // rather than failed, so an ordinary checkout still passes.
    const QString corpus = test::corpusPath();
    if (corpus.isEmpty())
        GTEST_SKIP() << "VARNOLT_CORPUS is not set";
    test::TempHome home;
    const QString original = corpus + QStringLiteral("/xcode/element-hq__element-x-ios");
    const QString copy = home.filePath(QStringLiteral("element"));
    // The key goes into the copy; the original stays as it is and serves as the other side of the
    // diff below.
    test::copyTree(original, copy);
    const auto added = runProbe({QStringLiteral("add-key"), QStringLiteral("--type"), QStringLiteral("ios"),
                                 QStringLiteral("--path"), copy + QStringLiteral("/ElementX.xcodeproj"),
                                 QStringLiteral("--root"), copy, QStringLiteral("--group"),
                                 QStringLiteral("ElementX/Localizable.strings"), QStringLiteral("--key"),
                                 QStringLiteral("probe_quote"), QStringLiteral("--value"),
                                 QStringLiteral(R"(Say "hi" and \"bye\")"), QStringLiteral("--source"), QStringLiteral("en")});
    ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
    const test::TreeDiff diff = test::gitDiff(original, copy);
    EXPECT_EQ(diff.changedFiles.size(), 1);
    EXPECT_TRUE(diff.removedLines.isEmpty());
    // A bare quote gains a backslash while one that already has it is kept, not escaped twice: the
    // input Say "hi" and \"bye\" is written with all four quotes escaped once. Together with the
    // two checks above, this says that the edit adds one line to one file and nothing else.
    EXPECT_EQ(diff.addedLines, QStringList{QStringLiteral(R"("probe_quote" = "Say \"hi\" and \"bye\"";)")});

    const auto groups = runProbe({QStringLiteral("add-project"), QStringLiteral("--type"), QStringLiteral("ios"),
                                  QStringLiteral("--name"), QStringLiteral("Element"), QStringLiteral("--root"), original,
                                  QStringLiteral("--path"), original + QStringLiteral("/ElementX.xcodeproj")});
    ASSERT_EQ(groups.exitCode, 0) << groups.err.toStdString();
    QStringList names;
    for (const QJsonObject &line : groups.lines)
        names.append(line.value(QStringLiteral("group")).toString());
    EXPECT_TRUE(names.contains(QStringLiteral("ElementX/Localizable.strings")));
    EXPECT_TRUE(names.contains(QStringLiteral("ElementX/InfoPlist.strings")));
}

namespace {

/// The probe's arguments for a found project, in which "%" stands for where it is copied.
QStringList probeArguments(const test::FoundProject &project)
{
    // An iOS project is found through its project file, so the resource folders are not passed on
    // for it.
    if (project.type == u"ios")
        return {u"--type"_qs, u"ios"_qs, u"--path"_qs, u"%/"_qs + project.xcodeproj, u"--root"_qs, u"%"_qs};
    QStringList arguments{u"--type"_qs, project.type};
    if (project.type == u"android")
        arguments << u"--language"_qs << u"en"_qs << u"--root"_qs << u"%"_qs;
    // The folder "." means the project folder itself and becomes "%" alone; a folder such as "res"
    // becomes "%/res".
    for (const QString &folder : project.resourceFolders)
        arguments.append(folder == u"." ? u"%"_qs : u"%/"_qs + folder);
    return arguments;
}

/// A file the editor opens read-only by design: the end of its project's folder, and its path in it.
struct ReadOnlyFile {
    // Compared with the end of the project's folder path, so the entry works wherever the fixtures
    // lie.
    QString project;
    // Relative to the project folder, and it has to match in full.
    QString file;
};

/// Whether no resource file of an Android project holds an entry: then the scan rightly finds
/// nothing to write.
bool holdsNoAndroidEntry(const QString &folder)
{
    // A plain search in the bytes is enough here. "<string" also matches the start of
    // "<string-array", so the two searches cover strings, arrays and plurals. A folder without any
    // XML file counts as holding no entry.
    QDirIterator it(folder, {u"*.xml"_qs}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QByteArray bytes = test::readFileBytes(it.next());
        if (bytes.contains("<string") || bytes.contains("<plurals"))
            return false;
    }
    return true;
}

/// Runs `rewrite` on a copy of each project and expects every byte of the copy as it was, and
/// the run to have written every file the editor would write, at least one per project: a probe
/// that fails at its start or writes nothing leaves the bytes as they were too. A file left
/// read-only passes only when `readOnly` names it; a project with no file to write, only when
/// it holds no entry at all.
void expectRewriteKeepsBytes(const QList<test::FoundProject> &projects, const QList<ReadOnlyFile> &readOnly = {})
{
    for (const test::FoundProject &project : projects) {
        SCOPED_TRACE(project.folder.toStdString());
        test::TempHome home;
        const QString copy = home.filePath(QStringLiteral("p"));
        test::copyTree(project.folder, copy);
        // Taken before the scan, so a scan that altered a file would be noticed as well.
        const auto before = test::fileTree(copy);
        QStringList arguments;
        // Puts the copy's path in place of a leading "%": "%" becomes the copy itself and "%/res"
        // becomes its res folder, while "--type" passes through unchanged.
        for (const QString &argument : probeArguments(project))
            arguments.append(argument.startsWith(u'%') ? copy + argument.mid(1) : argument);
        // The files the editor would write: every file of every group the scan finds.
        const auto scan = runProbe(QStringList{u"scan"_qs} + arguments);
        EXPECT_EQ(scan.exitCode, 0) << scan.err.toStdString();
        QStringList scanned;
        for (const QJsonObject &line : scan.lines) {
            if (line.contains(u"file"_qs))
                scanned.append(line.value(u"file"_qs).toString());
        }
        const auto run = runProbe(QStringList{u"rewrite"_qs} + arguments);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        QStringList reported;
        int written = 0;
        for (const QJsonObject &line : run.lines) {
            const QString file = line.value(u"file"_qs).toString();
            // A line without a file stands for a whole group that was refused, and no fixture or
            // corpus project may have one.
            EXPECT_FALSE(file.isEmpty()) << "a group the editor refused: "
                                         << QJsonDocument(line).toJson(QJsonDocument::Compact).toStdString();
            // Only a file the editor never writes (read-only, or its language twice) is left.
            if (line.contains(u"readOnly"_qs)) {
                reported.append(file);
                const QString relative = QDir(copy).relativeFilePath(file);
                // Project and path must both match, so an exception named for one project does not
                // excuse a file of the same name in another.
                EXPECT_TRUE(std::any_of(readOnly.cbegin(), readOnly.cend(), [&](const ReadOnlyFile &named) {
                    return project.folder.endsWith(named.project) && relative == named.file;
                })) << "left read-only: " << relative.toStdString() << ": "
                    << line.value(u"readOnly"_qs).toVariant().toString().toStdString();
                // Such a file counts as reported, to match the scan, but not as written; otherwise
                // a project of nothing but read-only files would satisfy the check for at least
                // one write.
                continue;
            }
            ++written;
            reported.append(file);
            EXPECT_TRUE(line.value(u"written"_qs).toBool())
                << file.toStdString() << ": " << line.value(u"error"_qs).toString().toStdString();
        }
        if (scanned.isEmpty())
            EXPECT_TRUE(project.type == u"android" && holdsNoAndroidEntry(project.folder))
                << "the scan found no file in a project that has entries\n" << scan.err.toStdString();
        else
            EXPECT_GT(written, 0) << "no file of the project was written";
        // The two commands need not list files in the same order, hence the sorting. Duplicates
        // stay in, so a file reported twice by one command and once by the other still fails.
        scanned.sort();
        reported.sort();
        EXPECT_EQ(reported, scanned) << "every file of the scan is written back\n" << run.err.toStdString();
        const auto after = test::fileTree(copy);
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            EXPECT_EQ(after.value(it.key()), *it) << it.key().toStdString() << "\n" << run.err.toStdString();
        // The loop above walks the old files and cannot see a new one. Comparing the names catches
        // that, and also an empty file that was removed, which would read the same as a missing
        // one.
        EXPECT_EQ(after.keys(), before.keys()) << "no file made or removed";
    }
}

} // namespace

// Every project of the fixtures, written back without an edit on the editor's road, keeps every
// byte; and the probe finds them all.
TEST(Probe, RewriteKeepsEveryFixtureByteForByte)
{
    const QList<test::FoundProject> projects = test::projectsBelow(QStringLiteral(VARNOLT_FIXTURES));
    // A lower bound, so that new fixtures need no change here. It keeps the test from passing when
    // the search finds no projects and the loop has nothing to check.
    EXPECT_GE(projects.size(), 20);
    // Files the editor refuses to write, each for its reason: markup its index cannot follow,
    // text that is no JSON, a folder where a file would be, a key named twice.
    expectRewriteKeepsBytes(projects, {{u"android/doctype"_qs, u"res/values-de/strings.xml"_qs},
                                       {u"json/Locales"_qs, u"de-DE/broken.json"_qs},
                                       {u"json/Locales"_qs, u"en/nested"_qs},
                                       {u"json/languages/mobile/i18n"_qs, u"fr/notes.txt"_qs},
                                       {u"json/languages/web/locales"_qs, u"en/README.md"_qs},
                                       {u"json/languages/web/locales"_qs, u"en/nested"_qs},
                                       {u"json/roundtrip"_qs, u"de/common.json"_qs}});
}

TEST(Probe, RewriteKeepsEveryCorpusProjectByteForByte)
{
    if (test::corpusPath().isEmpty())
        GTEST_SKIP() << "VARNOLT_CORPUS is not set";
    const QList<test::FoundProject> projects = test::projectsBelow(test::corpusPath());
    EXPECT_GE(projects.size(), 4);
    // No exceptions are named, so a single corpus file left read-only fails the test.
    expectRewriteKeepsBytes(projects);
}

// A comment of a later language's file before an entry the default file has without one: the rows
// take it as the editor's load does, and the rewrite keeps it where it is (and nowhere else).
TEST(Probe, RewriteKeepsACommentOnlyAnotherLanguageHas)
{
    test::TempHome home;
    const QString root = home.filePath(QStringLiteral("app"));
    // The default file has both entries and no comment. The French one has the comment but lacks
    // "b", so the rewrite must neither copy the comment into the default file nor add the missing
    // entry to the French one.
    const QByteArray values = "<resources>\n    <string name=\"a\">A</string>\n    <string name=\"b\">B</string>\n</resources>\n";
    const QByteArray french = "<resources>\n    <!-- c -->\n    <string name=\"a\">Ah</string>\n</resources>\n";
    ASSERT_TRUE(test::writeFileBytes(root + QStringLiteral("/res/values/strings.xml"), values));
    ASSERT_TRUE(test::writeFileBytes(root + QStringLiteral("/res/values-fr/strings.xml"), french));
    // The project is described by hand instead of being searched for. Its project file stays empty
    // because probeArguments reads that for iOS alone.
    expectRewriteKeepsBytes({{root, u"android"_qs, {}, {u"res"_qs}}});
}

// Paths relative to the working folder reach every command as the same project: adding a
// language finds the variant groups as a scan does.
TEST(Probe, RelativePathsServeLanguageChangesAsTheyServeAScan)
{
    test::TempHome home;
    const QString root = test::copyFixture(QStringLiteral("xcode/Tiny"), home.path());
    // Both paths make sense only from inside the project, so each run below passes `root` as the
    // working directory.
    const QStringList project{u"--type"_qs, u"ios"_qs, u"--path"_qs, u"Tiny.xcodeproj"_qs, u"--root"_qs, u"."_qs};
    const auto scan = runProbe(QStringList{u"scan"_qs} + project, root);
    EXPECT_EQ(scan.exitCode, 0) << scan.err.toStdString();
    const auto added = runProbe(QStringList{u"add-language"_qs} + project + QStringList{u"--lang"_qs, u"it"_qs}, root);
    ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
    QStringList made;
    for (const QJsonObject &line : added.lines)
        made.append(line.value(u"path"_qs).toString());
    EXPECT_TRUE(made.contains(root + u"/App/it.lproj/Localizable.strings"_qs)) << made.join(u' ').toStdString();
    // The printed paths are absolute even though the arguments were relative, so a caller can use
    // them from any folder. This has to be checked before the removal below deletes the files.
    for (const QString &path : std::as_const(made))
        EXPECT_TRUE(QFileInfo(path).isAbsolute() && QFileInfo::exists(path)) << path.toStdString();
    const auto removed = runProbe(QStringList{u"remove-language"_qs} + project + QStringList{u"--lang"_qs, u"it"_qs}, root);
    EXPECT_EQ(removed.exitCode, 0) << removed.err.toStdString();
    // The language's folder itself must be gone, not just the files in it.
    EXPECT_FALSE(QFileInfo::exists(root + u"/App/it.lproj"_qs));
}
