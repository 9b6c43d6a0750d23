/*
 * Edits JSON lines at random and checks what the writer makes of them. The first test applies the
 * same edits to an nlohmann::json tree, compares both documents after jq has sorted them, then
 * writes the old values back. The second runs a chain of writes, each starting from the bytes and
 * snapshot that the last one left, and compares a plan along the changed lines with one over the
 * whole file. Bytes and snapshot belong together throughout, as a snapshot tells what the rows
 * show of those bytes. The seeds are fixed, so a failure can be repeated.
 */
#include "core/extraskeys.h"
#include "formats/json/jsonedit.h"
#include "formats/json/jsonflatten.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <random>

using namespace varnolt;

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// `jq -S -c .` of a stream of documents: one line per document with sorted keys, independent
// of layout and escapes. One process for many documents keeps the test fast.
QList<QByteArray> sortedByJq(const QList<QByteArray> &documents)
{
    QProcess jq;
    jq.start(QStringLiteral("jq"), {QStringLiteral("-S"), QStringLiteral("-c"), QStringLiteral(".")});
    for (const QByteArray &document : documents) {
        jq.write(document);
        jq.write("\n");
    }
    // jq reads until its input ends, so without this the wait below would run into its limit of 30
    // seconds.
    jq.closeWriteChannel();
    jq.waitForFinished(30000);
    if (jq.exitCode() != 0)
        return {QByteArray("jq failed: ") + jq.readAllStandardError()};
    // With -c each document takes one line, line breaks inside strings being escaped; trimming
    // removes the last newline, which would add an empty entry.
    return jq.readAllStandardOutput().trimmed().split('\n');
}

// Builds a JSON Pointer from the steps: a/b and c~d become /a~1b/c~0d, and no steps give the empty
// pointer, the root. The tilde has to be replaced before the slash; the other way round the ~1 of
// a slash would become ~01.
nlohmann::json::json_pointer pointer(const QStringList &path)
{
    std::string text;
    for (const QString &step : path) {
        std::string token = step.toStdString();
        // Steps over the two characters just put in; otherwise the tilde of ~0 would be found
        // again without end.
        for (size_t i = 0; (i = token.find('~', i)) != std::string::npos; i += 2)
            token.replace(i, 1, "~0");
        for (size_t i = 0; (i = token.find('/', i)) != std::string::npos; i += 2)
            token.replace(i, 1, "~1");
        text += '/' + token;
    }
    return nlohmann::json::json_pointer(text);
}

// Joins zero to six pieces, so the empty string occurs too. The pieces include characters that
// JSON must escape, a control character without a short escape, and text outside ASCII, one piece
// of which takes two UTF-16 units.
QString randomText(std::mt19937 &random)
{
    static const QStringList pieces{QStringLiteral("a"), QStringLiteral("Zz"), QStringLiteral(" "),
                                    QStringLiteral("\""), QStringLiteral("\\"), QStringLiteral("/"),
                                    QStringLiteral("\n"), QStringLiteral("\t"), QStringLiteral("\u0001"),
                                    QStringLiteral("é"), QStringLiteral("漢字"), QStringLiteral("😀"),
                                    QStringLiteral("%@"), QStringLiteral("{}")};
    QString text;
    const int length = std::uniform_int_distribution<int>(0, 6)(random);
    for (int i = 0; i < length; ++i)
        text += pieces[std::uniform_int_distribution<qsizetype>(0, pieces.size() - 1)(random)];
    return text;
}

} // namespace

// Random edits of strings, numbers and Booleans give exactly the expected document, and
// editing them back gives the original bytes.
TEST(JSONWriterProperty, RandomEditsAndTheirReversal)
{
    if (QStandardPaths::findExecutable(QStringLiteral("jq")).isEmpty())
        GTEST_SKIP() << "jq is not installed";
    static const QStringList numbers{QStringLiteral("0"), QStringLiteral("-1.5"), QStringLiteral("2e10"),
                                     QStringLiteral("42"), QStringLiteral("0.125")};
    const QDir folder(QStringLiteral(VARNOLT_FIXTURES "/json/property"));
    const QStringList files = folder.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty());
    for (const QString &name : files) {
        const QByteArray original = readAll(folder.filePath(name));
        const auto read = readJSONLines(original);
        ASSERT_TRUE(read.has_value()) << name.toStdString();
        std::mt19937 random(20261213);
        QList<QByteArray> results;
        QList<QByteArray> expectations;
        for (int round = 0; round < 16; ++round) {
            auto lines = read->lines;
            nlohmann::json expected = nlohmann::json::parse(original.constData(), original.constData() + original.size());
            for (auto &line : lines) {
                if (std::uniform_int_distribution<int>(0, 2)(random) != 0)
                    continue;
                const QString kind = line.extras.value(ExtrasKey::JSONStringNodeName).toString();
                // The path is taken from the extras because a key with dots does not tell whether
                // a dot separates two members or belongs to a name.
                const auto at = pointer(line.extras.value(ExtrasKey::JSONPath).toStringList());
                if (kind == u"string") {
                    line.value = randomText(random);
                    expected[at] = line.value.toStdString();
                } else if (kind == u"number") {
                    line.value = numbers[std::uniform_int_distribution<qsizetype>(0, numbers.size() - 1)(random)];
                    expected[at] = nlohmann::json::parse(line.value.toStdString());
                } else if (kind == u"bool") {
                    line.value = line.value == u"true" ? QStringLiteral("false") : QStringLiteral("true");
                    expected[at] = line.value == u"true";
                }
            }
            const auto edited = writeJSONLines(original, &read->snapshot, lines, {});
            ASSERT_TRUE(edited.has_value()) << name.toStdString() << ": " << edited.error()->debugDescription().toStdString();
            results.append(edited->bytes);
            expectations.append(QByteArray::fromStdString(expected.dump()));

            // The rows now show the edited values; putting the old ones back restores every byte.
            JSONReadSnapshot afterEdit = read->snapshot;
            // Without this the snapshot would still show the values as read, equal to read->lines,
            // and there would be nothing to revert.
            afterEdit.shown = edited->shown;
            const auto reverted = writeJSONLines(edited->bytes, &afterEdit, read->lines, {});
            ASSERT_TRUE(reverted.has_value()) << name.toStdString();
            EXPECT_EQ(reverted->bytes, original) << name.toStdString() << " round " << round;
        }
        const QList<QByteArray> got = sortedByJq(results);
        const QList<QByteArray> want = sortedByJq(expectations);
        ASSERT_EQ(got.size(), want.size()) << name.toStdString() << ": " << got.first().constData();
        for (qsizetype round = 0; round < got.size(); ++round)
            EXPECT_EQ(got[round], want[round]) << name.toStdString() << " round " << round << "\n"
                                               << results[round].constData();
    }
}

namespace {

QHash<JSONPath, QString> shownOf(const JSONShownValues &shown)
{
    QHash<JSONPath, QString> out;
    shown.forEach([&](const JSONPath &path, const QString &value) { out.insert(path, value); });
    return out;
}

// A value for a line of its kind, or the value it was read with.
QString nextValue(const FileLineValueHolder &line, const FileLineValueHolder &asRead, std::mt19937 &random)
{
    // One time in three the value as read comes back, so the chain also contains edits undone
    // between others.
    if (std::uniform_int_distribution<int>(0, 2)(random) == 0)
        return asRead.value;
    const QString kind = line.extras.value(ExtrasKey::JSONStringNodeName).toString();
    if (kind == u"number")
        return QString::number(std::uniform_int_distribution<int>(-50, 50)(random));
    if (kind == u"bool")
        return line.value == u"true" ? QStringLiteral("false") : QStringLiteral("true");
    return randomText(random);
}

} // namespace

// A write plans over the members its changed lines name, and a later write of the same rows
// over the bytes it left looks at the values changed since alone: random edits, removals and
// rows given back come out as the plan over the whole file gives them, and values set back
// give the bytes as read.
TEST(JSONWriterProperty, PlansAlongTheChangedLinesAsOverTheWholeFile)
{
    QStringList files;
    for (const QString &folder : {QStringLiteral("property"), QStringLiteral("roundtrip/de"), QStringLiteral("roundtrip/fr")}) {
        const QDir dir(QStringLiteral(VARNOLT_FIXTURES "/json/") + folder);
        for (const QString &name : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name))
            files.append(dir.filePath(name));
    }
    ASSERT_GE(files.size(), 3);
    for (const QString &path : files) {
        const QByteArray original = readAll(path);
        const auto read = readJSONLines(original);
        // Without rows the draws below would ask for an index between 0 and -1, and with repeated
        // keys a key would not name a single row.
        if (!read || read->lines.isEmpty() || !read->snapshot.repeatedKeys.isEmpty())
            continue;
        for (const bool removals : {false, true}) {
            SCOPED_TRACE(path.toStdString() + (removals ? ", with removals" : ", edits"));
            std::mt19937 random(removals ? 7 : 11);
            QList<FileLineValueHolder> rows = read->lines;
            QList<FileLineValueHolder> removed;
            // rows holds the current state, baseRows the rows that base was built from. baseRows
            // and base must change together and match rows in length and order, since changes are
            // listed by index.
            QList<FileLineValueHolder> baseRows = rows;
            FileLines base(baseRows);
            JSONReadSnapshot snapshot = read->snapshot;
            QByteArray bytes = original;
            // Plans one write twice from the same bytes and snapshot, then adopts the result of
            // the plan along the changed lines, so a mistake in it would carry into later rounds.
            auto writeAndCompare = [&](const FileLines &lines, int round) {
                SCOPED_TRACE(round);
                const auto along = writeJSONFileLines(bytes, &snapshot, lines, read->snapshot.structure);
                const auto whole = writeJSONFileLines(bytes, &snapshot, lines, read->snapshot.structure, true);
                ASSERT_EQ(along.has_value(), whole.has_value());
                // When both plans refuse, bytes and snapshot stay as the last successful write
                // left them, while the rows keep their new values for the next round.
                if (!along) {
                    EXPECT_EQ(along.error()->message(), whole.error()->message());
                    return;
                }
                ASSERT_EQ(along->bytes, whole->bytes);
                EXPECT_EQ(shownOf(along->shown), shownOf(whole->shown));
                EXPECT_EQ(along->moved, whole->moved);
                EXPECT_EQ(along->conflicts, whole->conflicts);
                EXPECT_TRUE(whole->outside.isEmpty());
                // These are taken over together with the bytes: new bytes with an old snapshot
                // would make the next write compare against values no longer in the file.
                snapshot.shown = along->shown;
                snapshot.moved = along->moved;
                snapshot.settled = along->settled;
                bytes = along->bytes;
            };
            for (int round = 0; round < 40; ++round) {
                // With removals, 0 takes a row out and 1 gives the latest one back; other draws
                // edit, as do 0 with one row left and 1 with nothing removed.
                const int op = std::uniform_int_distribution<int>(0, 5)(random);
                if (removals && op == 0 && rows.size() > 1) {
                    removed.append(rows.takeAt(std::uniform_int_distribution<qsizetype>(0, rows.size() - 1)(random)));
                    // Changes by index cannot express a missing row: with row 2 gone, the old row
                    // 3 would be compared with baseRows[2]. So the base is rebuilt.
                    baseRows = rows;
                    base = FileLines(baseRows);
                } else if (removals && op == 1 && !removed.isEmpty()) {
                    // An undo appends the row it gives back.
                    rows.append(removed.takeLast());
                    baseRows = rows;
                    base = FileLines(baseRows);
                } else {
                    for (int k = std::uniform_int_distribution<int>(1, 3)(random); k > 0; --k) {
                        const qsizetype at = std::uniform_int_distribution<qsizetype>(0, rows.size() - 1)(random);
                        const QString kind = rows[at].extras.value(ExtrasKey::JSONStringNodeName).toString();
                        if (kind == u"array")
                            continue;
                        // Looked up by key, as removals and returned rows shift the positions;
                        // every row comes from read->lines, so the key is found.
                        const auto asRead = std::find_if(read->lines.cbegin(), read->lines.cend(),
                                                         [&](const auto &l) { return l.key == rows[at].key; });
                        rows[at].value = nextValue(rows[at], *asRead, random);
                    }
                }
                // Lists the differences from the base, not from the last round. A row changed from
                // a to b in round 1 is listed again in round 2, and the writer has to tell from
                // the snapshot that it is already written.
                QList<std::pair<qsizetype, QString>> changed;
                for (qsizetype i = 0; i < rows.size(); ++i) {
                    if (rows[i].value != baseRows[i].value)
                        changed.append({i, rows[i].value});
                }
                if (auto lines = base.withValues(changed)) {
                    writeAndCompare(*lines, round);
                } else {
                    baseRows = rows;
                    base = FileLines(baseRows);
                    writeAndCompare(base, round);
                }
                // A failed ASSERT in the lambda leaves only the lambda, so the loop has to stop by
                // itself.
                if (HasFatalFailure())
                    return;
            }
            if (removals)
                continue;
            // Every value set back: the bytes as read.
            auto back = base.withValues([&] {
                QList<std::pair<qsizetype, QString>> changed;
                // Indexes match because this pass only edits: read->lines and baseRows have the
                // same rows in the same order.
                for (qsizetype i = 0; i < read->lines.size(); ++i) {
                    if (read->lines[i].value != baseRows[i].value)
                        changed.append({i, read->lines[i].value});
                }
                return changed;
            }());
            ASSERT_TRUE(back.has_value());
            writeAndCompare(*back, -1);
            EXPECT_EQ(bytes, original) << bytes.constData();
        }
    }
}
