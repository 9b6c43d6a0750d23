#pragma once

#include "core/extraskeys.h"
#include "formats/json/jsonedit.h"
#include "formats/json/jsonfilereadeerror.h"
#include "formats/json/jsonflatten.h"
#include "takeback_session.h"

#include <QByteArrayView>

#include <algorithm>
#include <optional>

namespace varnolt::test {

/// Why a write planned over the members its lines name differs from the plan over the whole
/// file, or nothing when they agree.
inline std::optional<QString> differenceFromWholePlan(const Result<JSONWriteResult> &written, QByteArrayView bytes,
                                                      const JSONReadSnapshot &snapshot,
                                                      const QList<FileLineValueHolder> &lines)
{
    const auto whole = writeJSONLines(bytes, &snapshot, lines, snapshot.structure, true);
    if (written.has_value() == whole.has_value() && (!written || (written->bytes == whole->bytes && written->moved == whole->moved)))
        return std::nullopt;
    return QStringLiteral("a write along its lines differs from the whole plan:\n")
        + (written ? QString::fromUtf8(written->bytes) : written.error()->debugDescription()) + u'\n'
        + (whole ? QString::fromUtf8(whole->bytes) : whole.error()->debugDescription());
}

/// One change of the rows read from `bytes` and its undo: row `pick` given `value`, or removed
/// when there is none. The file written must re-read as exactly that change; the rows as read,
/// written over it, must give `bytes` again (a removed row comes back last, as an undo appends
/// it to the rows). Only string rows are changed (text typed into other kinds is refused).
/// False when one is broken, with `why` saying which.
inline bool jsonChangeTakenBack(const QByteArray &bytes, const JSONReadResult &read, qsizetype pick,
                                const std::optional<QString> &value, QString *why = nullptr)
{
    auto broken = [&](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    const JSONReadSnapshot &snapshot = read.snapshot;
    const QList<FileLineValueHolder> &lines = read.lines;
    const FileLineValueHolder &line = lines[pick];
    if (line.extras.value(ExtrasKey::JSONStringNodeName).toString() != u"string")
        return true;
    const QStringList path = line.extras.value(ExtrasKey::JSONPath).toStringList();
    const QString parent = line.key.left(std::max<qsizetype>(0, line.key.size() - path.last().size() - 1));
    const bool removal = !value;
    // Once an array element went, the elements after it take the keys of their new places:
    // only values are compared.
    const bool element = removal && snapshot.structure.keysArray.contains(parent);
    auto seen = [&](const QList<FileLineValueHolder> &of) {
        QStringList out;
        for (const auto &l : of)
            out.append((element ? QString() : l.key) + u'=' + l.value);
        return out;
    };
    QList<FileLineValueHolder> changed = lines;
    if (removal)
        changed.removeAt(pick);
    else
        changed[pick].value = *value;
    const auto edited = writeJSONLines(bytes, &snapshot, changed, snapshot.structure);
    if (const auto difference = differenceFromWholePlan(edited, bytes, snapshot, changed))
        return broken(*difference);
    if (!edited)
        return broken(QStringLiteral("a change is not written: ") + edited.error()->message());
    const auto reread = readJSONLines(edited->bytes);
    if (!reread)
        return broken(QStringLiteral("a changed file does not read:\n") + QString::fromUtf8(edited->bytes));
    if (seen(reread->lines) != seen(changed))
        return broken(QStringLiteral("%1 of %2 re-reads as\n%3\ninstead of\n%4")
                          .arg(removal ? QStringLiteral("the removal") : QStringLiteral("the edit"), line.key,
                               seen(reread->lines).join(u'\n'), seen(changed).join(u'\n')));
    JSONReadSnapshot next = snapshot;
    next.shown = edited->shown;
    next.moved = edited->moved;
    QList<FileLineValueHolder> back = lines;
    if (removal)
        back.move(pick, back.size() - 1);
    const auto undone = writeJSONLines(edited->bytes, &next, back, snapshot.structure);
    if (const auto difference = differenceFromWholePlan(undone, edited->bytes, next, back))
        return broken(*difference);
    if (!undone)
        return broken(QStringLiteral("an undo is not written: ") + undone.error()->message());
    if (undone->bytes != bytes)
        return broken(QStringLiteral("%1 of %2 taken back gives\n%3")
                          .arg(removal ? QStringLiteral("the removal") : QStringLiteral("the edit"), line.key,
                               QString::fromUtf8(undone->bytes)));
    return true;
}

/// A row added under a dotted key whose object the file lacks, and taken back (its row removed,
/// or its value emptied): the file written holds its value, and the file taken back is `bytes`
/// again, without the objects made for it. False when one is broken, with `why` saying which.
inline bool jsonAdditionTakenBack(const QByteArray &bytes, const JSONReadResult &read, bool removeRow,
                                  QString *why = nullptr)
{
    auto broken = [&](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    // A first step no key of the file starts with.
    QString first = QStringLiteral("\u00a7added");
    const auto taken = [&] {
        return std::any_of(read.lines.cbegin(), read.lines.cend(), [&](const FileLineValueHolder &l) {
            return l.key == first || l.key.startsWith(first + u'.');
        });
    };
    while (taken())
        first += u'_';
    FileLineValueHolder added;
    added.key = first + QStringLiteral(".k");
    added.value = QStringLiteral("v");
    added.extras.insert(ExtrasKey::JSONPath, QStringList{first, QStringLiteral("k")});
    added.extras.insert(ExtrasKey::JSONStringNodeName, QStringLiteral("string"));
    QList<FileLineValueHolder> lines = read.lines;
    lines.append(added);
    const auto written = writeJSONLines(bytes, &read.snapshot, lines, read.snapshot.structure);
    if (!written)
        return true; // refused (the file holds no place for it): nothing is written
    const auto reread = readJSONLines(written->bytes);
    if (!reread || std::none_of(reread->lines.cbegin(), reread->lines.cend(), [&](const FileLineValueHolder &l) {
            return l.key == added.key && l.value == added.value;
        }))
        return broken(QStringLiteral("an added row does not read back:\n") + QString::fromUtf8(written->bytes));
    JSONReadSnapshot next = read.snapshot;
    next.shown = written->shown;
    next.moved = written->moved;
    if (removeRow)
        lines.removeLast();
    else
        lines.last().value.clear();
    const auto undone = writeJSONLines(written->bytes, &next, lines, read.snapshot.structure);
    if (!undone)
        return broken(QStringLiteral("an added row taken back is not written: ") + undone.error()->message());
    if (undone->bytes != bytes)
        return broken(QStringLiteral("an added row %1 gives\n%2")
                          .arg(removeRow ? QStringLiteral("removed") : QStringLiteral("emptied"),
                               QString::fromUtf8(undone->bytes)));
    return true;
}

/// A text row removed and a row added under its key as an object's member ("a", then "a.leaf"),
/// each its own save: taken back (the addition, then the removal) the file is `bytes` again;
/// with the added row removed instead, the object made for it goes with it and a text row of
/// the first key is written again. Only a string row outside arrays is picked. False when one
/// is broken, with `why` saying which.
inline bool jsonTextTurnedObjectTakenBack(const QByteArray &bytes, const JSONReadResult &read, qsizetype pick,
                                          QString *why = nullptr)
{
    const FileLineValueHolder &text = read.lines[pick];
    const QStringList path = text.extras.value(ExtrasKey::JSONPath).toStringList();
    if (text.extras.value(ExtrasKey::JSONStringNodeName).toString() != u"string" || path.size() != 1
        || path.first() != text.key)
        return true;
    QByteArray now = bytes;
    JSONReadSnapshot snapshot = read.snapshot;
    QString trail;
    auto broken = [&](const QString &reason) {
        if (why)
            *why = trail + reason;
        return false;
    };
    // Saves `lines` over the file as it is now; false when it is not written or does not read.
    // An added row the file holds no place for is refused, writing nothing: `refused` is set.
    bool refused = false;
    auto save = [&](const QList<FileLineValueHolder> &lines, const QString &what) {
        trail += what + u'\n';
        const auto written = writeJSONLines(now, &snapshot, lines, read.snapshot.structure);
        if (!written && what.startsWith(u"add ")) {
            const auto *error = errorAs<JSONFileWriteError>(written.error());
            if (error && error->kind() == JSONFileWriteError::Case::pathBlocked) {
                refused = true;
                return false;
            }
        }
        if (!written)
            return broken(QStringLiteral("not written: ") + written.error()->debugDescription());
        if (!readJSONLines(written->bytes))
            return broken(QStringLiteral("does not read:\n") + QString::fromUtf8(written->bytes));
        now = written->bytes;
        snapshot.shown = written->shown;
        snapshot.moved = written->moved;
        snapshot.settled = written->settled;
        return true;
    };
    QList<FileLineValueHolder> without = read.lines;
    without.removeAt(pick);
    FileLineValueHolder leaf;
    leaf.key = text.key + QStringLiteral(".leaf");
    leaf.value = QStringLiteral("v");
    QList<FileLineValueHolder> withLeaf = without;
    withLeaf.append(leaf);
    QList<FileLineValueHolder> back = without;
    back.append(text);
    if (!save(without, QStringLiteral("remove ") + text.key) || !save(withLeaf, QStringLiteral("add ") + leaf.key)
        || !save(without, QStringLiteral("undo add")) || !save(back, QStringLiteral("undo remove")))
        return refused; // a key of another row (a flat "a.b" beside a text "a") blocks the way
    if (now != bytes)
        return broken(QStringLiteral("taken back gives\n%1").arg(QString::fromUtf8(now)));
    // Without undo: the added row removed, then a new text row under the first key.
    now = bytes;
    snapshot = read.snapshot;
    trail.clear();
    FileLineValueHolder retyped;
    retyped.key = text.key;
    retyped.value = QStringLiteral("t");
    QList<FileLineValueHolder> retypedLines = without;
    retypedLines.append(retyped);
    if (!save(without, QStringLiteral("remove ") + text.key) || !save(withLeaf, QStringLiteral("add ") + leaf.key)
        || !save(without, QStringLiteral("remove ") + leaf.key) || !save(retypedLines, QStringLiteral("add ") + text.key))
    {
        if (refused && !trail.contains(QStringLiteral("remove ") + leaf.key))
            return true;
        return refused ? broken(QStringLiteral("the text row under the first key is refused")) : false;
    }
    const auto reread = readJSONLines(now);
    if (std::none_of(reread->lines.cbegin(), reread->lines.cend(),
                     [&](const FileLineValueHolder &l) { return l.key == retyped.key && l.value == retyped.value; }))
        return broken(QStringLiteral("the new text row does not read back:\n") + QString::fromUtf8(now));
    return true;
}

/// Runs `steps` over the rows of `read` (read from `bytes`) as a session (takeback_session.h),
/// saved as the editor's writer saves: every save must be written and re-read with each string
/// row outside arrays holding its text; the last must give `bytes`. Edits touch string rows
/// only (text typed into other kinds is refused). A write refused (a key with no place) ends
/// the session: nothing was written. False when a promise breaks, `why` saying where.
inline bool jsonSequenceTakenBack(const QByteArray &bytes, const JSONReadResult &read, const QList<SessionStep> &steps,
                                  QString *why = nullptr)
{
    static const QString kTyped[] = {
        QStringLiteral("edited \u00e9 \U0001F600"),
        QStringLiteral("quote \" backslash \\ slash /"),
        QStringLiteral("two\nlines"),
    };
    QByteArray now = bytes;
    JSONReadSnapshot snapshot = read.snapshot;
    QString trail;
    auto fail = [&](const QString &reason) {
        if (why)
            *why = trail + reason;
        return SessionSave::broken;
    };
    const auto isString = [](const FileLineValueHolder &line) {
        const auto kind = line.extras.constFind(ExtrasKey::JSONStringNodeName);
        return kind == line.extras.cend() || kind->toString() == u"string";
    };
    // Array elements take the keys of their places once one went: rows under arrays are not
    // looked up by key.
    const auto underArray = [&](const FileLineValueHolder &line) {
        const QStringList path = line.extras.value(ExtrasKey::JSONPath).toStringList();
        return std::any_of(path.cbegin(), path.cend(), [](const QString &step) {
            bool number = false;
            step.toUInt(&number);
            return number;
        });
    };
    auto save = [&](const QList<FileLineValueHolder> &lines, const QString &what, bool undoing) {
        trail += what + u'\n';
        const auto written = writeJSONLines(now, &snapshot, lines, read.snapshot.structure);
        if (!written) {
            const auto *error = errorAs<JSONFileWriteError>(written.error());
            if (!undoing && error && error->kind() == JSONFileWriteError::Case::pathBlocked)
                return SessionSave::refused;
            return fail(QStringLiteral("not written: ") + written.error()->debugDescription());
        }
        const auto reread = readJSONLines(written->bytes);
        if (!reread)
            return fail(QStringLiteral("does not read:\n") + QString::fromUtf8(written->bytes));
        QHash<QString, QString> values;
        for (const auto &line : reread->lines)
            values.insert(line.key, line.value);
        if (const auto missing =
                rowNotHeld(values, lines, [&](const FileLineValueHolder &line) { return isString(line) && !underArray(line); }))
            return fail(*missing + QStringLiteral(":\n") + QString::fromUtf8(written->bytes));
        now = written->bytes;
        snapshot.shown = written->shown;
        snapshot.moved = written->moved;
        snapshot.settled = written->settled;
        return SessionSave::written;
    };
    int typed = 0;
    const SessionHooks hooks{
        save,
        [](const FileLineValueHolder &a, const FileLineValueHolder &b) {
            return a.key == b.key && a.extras.value(ExtrasKey::JSONPath) == b.extras.value(ExtrasKey::JSONPath);
        },
        isString,
        [&](const FileLineValueHolder &) { return kTyped[typed++ % std::size(kTyped)]; },
        [&](qsizetype n) {
            // A key no row of the file starts with, as the user adds it: no path, no kind.
            FileLineValueHolder line;
            line.key = QStringLiteral("\u00a7added%1").arg(n);
            while (std::any_of(read.lines.cbegin(), read.lines.cend(), [&](const FileLineValueHolder &l) {
                return l.key == line.key || l.key.startsWith(line.key + u'.');
            }))
                line.key += u'_';
            line.value = QStringLiteral("v");
            return line;
        },
    };
    if (!runSession(read.lines, steps, hooks))
        return false;
    if (now != bytes) {
        fail(QStringLiteral("taken back gives\n%1\ninstead of\n%2").arg(QString::fromUtf8(now), QString::fromUtf8(bytes)));
        return false;
    }
    return true;
}

/// What must hold for any input bytes, used by the fuzz entry point and by the test that runs
/// mutated fixtures through it: reading never crashes; a file that reads writes back byte for
/// byte; a row added under a new object and taken back gives the bytes as read; editing every
/// value and deleting every third row gives a file that parses and reads back with those
/// values; the first, a middle and the last row, each edited or removed alone
/// and taken back, give the bytes as read, as does a session of several saves, and so does a
/// text row replaced by an object under its name. False when one
/// is broken, with `why` saying which.
inline bool jsonPromisesHold(QByteArrayView bytes, QString *why = nullptr)
{
    auto broken = [&](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    auto read = readJSONLines(bytes.toByteArray());
    if (!read)
        return true;
    if (!read->snapshot.repeatedKeys.isEmpty()) {
        // A member named twice: the rows cannot tell the two apart, so nothing is written.
        auto refused = writeJSONLines(bytes, &read->snapshot, read->lines, read->snapshot.structure);
        const auto *error = refused ? nullptr : errorAs<JSONFileWriteError>(refused.error());
        if (!error || error->kind() != JSONFileWriteError::Case::repeatedKey)
            return broken(QStringLiteral("a file naming a member twice was not refused"));
        return true;
    }
    auto same = writeJSONLines(bytes, &read->snapshot, read->lines, read->snapshot.structure);
    if (!same)
        return broken(QStringLiteral("unedited write failed: ") + same.error()->debugDescription());
    if (same->bytes != bytes)
        return broken(QStringLiteral("unedited write changed the bytes:\n") + QString::fromUtf8(same->bytes));

    for (const bool removeRow : {false, true}) {
        if (!jsonAdditionTakenBack(bytes.toByteArray(), *read, removeRow, why))
            return false;
    }
    if (!read->lines.isEmpty()) {
        const qsizetype last = read->lines.size() - 1;
        for (const qsizetype pick : {qsizetype(0), last / 2, last}) {
            if (!jsonChangeTakenBack(bytes.toByteArray(), *read, pick, std::nullopt, why)
                || !jsonChangeTakenBack(bytes.toByteArray(), *read, pick, QStringLiteral("\"/\\\n\u00e9"), why))
                return false;
        }
        for (const qsizetype pick : {qsizetype(0), last}) {
            if (!jsonTextTurnedObjectTakenBack(bytes.toByteArray(), *read, pick, why))
                return false;
        }
        // A session on the first row and the one after it, taken back.
        using Kind = SessionStep::Kind;
        if (!jsonSequenceTakenBack(bytes.toByteArray(), *read,
                                   {{Kind::edit, 0}, {Kind::add, 0}, {Kind::remove, 0}, {Kind::remove, 1}, {Kind::removeAdded, 0}},
                                   why))
            return false;
    }

    QList<FileLineValueHolder> lines;
    for (qsizetype i = 0; i < read->lines.size(); ++i) {
        FileLineValueHolder line = read->lines[i];
        if (i % 3 == 2)
            continue;
        const QString kind = line.extras.value(ExtrasKey::JSONStringNodeName).toString();
        if (kind == QStringLiteral("string") || kind == QStringLiteral("null"))
            line.value = QStringLiteral("\"/\\\n\u00e9") + line.value;
        lines.append(line);
    }
    auto edited = writeJSONLines(bytes, &read->snapshot, lines, read->snapshot.structure);
    if (const auto difference = differenceFromWholePlan(edited, bytes, read->snapshot, lines))
        return broken(*difference);
    if (!edited)
        return true; // refused (a key with no place): nothing is written
    auto again = readJSONLines(edited->bytes);
    if (!again)
        return broken(QStringLiteral("edited file does not read:\n") + QString::fromUtf8(edited->bytes));
    // Every line written is read back with its value, where the write says its member is now.
    QHash<QString, QStringList> values;
    for (const auto &line : again->lines)
        values[line.key].append(line.value);
    for (const auto &line : lines) {
        const QStringList path = line.extras.value(ExtrasKey::JSONPath).toStringList();
        const QString value = again->snapshot.shown.value(edited->moved.value(path, path));
        if (value != line.value && !values.value(line.key).contains(line.value))
            return broken(QStringLiteral("%1 reads back as %2, not %3 in:\n%4")
                              .arg(line.key, value, line.value, QString::fromUtf8(edited->bytes)));
    }
    return true;
}

} // namespace varnolt::test
