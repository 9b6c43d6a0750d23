#pragma once

// A session of edits on the rows of one file, as the editor's group load feeds them to the
// writer: values edited and emptied, rows removed and added, each followed by a save, then
// every step taken back, last first, each a save too. The Android and JSON checks run it with
// their own saves.

#include "core/localizable.h"

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QStringList>

namespace varnolt::test {

/// One edit of a session, saved on its own.
struct SessionStep {
    enum class Kind {
        edit,        // the row's value typed anew
        empty,       // the row's value emptied
        remove,      // the row removed
        add,         // a row added under a new key
        removeAdded, // the row added last removed again
    };
    Kind kind = Kind::edit;
    /// The row edited, emptied or removed: its index among the rows as read (modulo their count).
    qsizetype row = 0;
};

inline QString describe(const SessionStep &step, const QString &key)
{
    static const char *const names[] = {"edit ", "empty ", "remove ", "add ", "remove added "};
    return QString::fromLatin1(names[int(step.kind)]) + key;
}

/// Two to six steps drawn from the bytes.
inline QList<SessionStep> drawnSession(QByteArrayView bytes)
{
    quint64 state = 14695981039346656037ull; // FNV-1a
    for (const char c : bytes)
        state = (state ^ quint8(c)) * 1099511628211ull;
    const auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    QList<SessionStep> steps;
    const int count = 2 + int(next() % 5);
    for (int i = 0; i < count; ++i)
        steps.append({SessionStep::Kind(next() % 5), qsizetype(next() % 64)});
    return steps;
}

/// Why a file re-read as `values` (by key) does not hold what the rows `checked` accepts show,
/// or nothing when it does.
template <typename Checked>
std::optional<QString> rowNotHeld(const QHash<QString, QString> &values, const QList<FileLineValueHolder> &lines,
                                  Checked checked)
{
    for (const auto &line : lines) {
        if (!checked(line))
            continue;
        const auto there = values.constFind(line.key);
        if (there == values.cend() || *there != line.value)
            return QStringLiteral("the row %1 shows \"%2\", the file %3")
                .arg(line.key, line.value, there == values.cend() ? QStringLiteral("lacks it") : u'"' + *there + u'"');
    }
    return std::nullopt;
}

/// What a save of a session found.
enum class SessionSave { written, broken, refused };

/// The format's part of a session.
template <typename Save, typename Same, typename Editable, typename Typed, typename Added>
struct SessionHooks {
    /// Writes the lines; `undoing`: a step is being taken back.
    Save save;               // (const QList<FileLineValueHolder> &lines, const QString &what, bool undoing) -> SessionSave
    Same same;               // (a, b) -> whether two lines are one row
    Editable editable;       // (line) -> whether the row takes typed text
    Typed typed;             // (line) -> the text an edit types into it
    Added added;             // (n) -> the n-th row added
};

/// Runs `steps` over the rows as read (`asRead`), saving after each, then takes them back last
/// first (a removed row comes back last, as an undo appends it to the rows), saving after each
/// again. A step that does not apply (its row is removed or takes no text, no added row is
/// left) is skipped; a refused save ends the session. False when a save is broken.
template <typename Save, typename Same, typename Editable, typename Typed, typename Added>
bool runSession(const QList<FileLineValueHolder> &asRead, const QList<SessionStep> &steps,
                const SessionHooks<Save, Same, Editable, Typed, Added> &hooks)
{
    using Kind = SessionStep::Kind;
    QList<FileLineValueHolder> lines = asRead;
    const auto &[save, same, editable, typed, added] = hooks;
    const auto indexOf = [&](const FileLineValueHolder &of) {
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (same(lines[i], of))
                return i;
        }
        return qsizetype(-1);
    };
    struct Done {
        SessionStep step;
        FileLineValueHolder line; // the row as it stood before the step
    };
    QList<Done> done;
    QStringList addedKeys;
    for (const SessionStep &step : steps) {
        qsizetype at = -1;
        FileLineValueHolder before;
        if (step.kind == Kind::add) {
            before = added(addedKeys.size());
            addedKeys.append(before.key);
            lines.append(before);
        } else {
            if (step.kind == Kind::removeAdded) {
                for (qsizetype i = lines.size(); i-- > 0 && at < 0;) {
                    if (addedKeys.contains(lines[i].key))
                        at = i;
                }
            } else if (!asRead.isEmpty()) {
                at = indexOf(asRead[step.row % asRead.size()]);
            }
            if (at < 0)
                continue;
            before = lines[at];
            if (step.kind == Kind::remove || step.kind == Kind::removeAdded) {
                lines.removeAt(at);
            } else {
                if (!editable(before))
                    continue;
                const QString text = step.kind == Kind::edit ? typed(before) : QString();
                if (text == before.value)
                    continue;
                lines[at].value = text;
            }
        }
        done.append({step, before});
        switch (save(lines, describe(step, before.key), false)) {
        case SessionSave::written: break;
        case SessionSave::broken: return false;
        case SessionSave::refused: return true;
        }
    }
    for (qsizetype d = done.size(); d-- > 0;) {
        const Done &step = done[d];
        switch (step.step.kind) {
        case Kind::add:
            lines.removeAt(indexOf(step.line));
            break;
        case Kind::remove:
        case Kind::removeAdded:
            lines.append(step.line);
            break;
        case Kind::edit:
        case Kind::empty:
            lines[indexOf(step.line)].value = step.line.value;
            break;
        }
        if (save(lines, QStringLiteral("undo ") + describe(step.step, step.line.key), true) != SessionSave::written)
            return false;
    }
    return true;
}

} // namespace varnolt::test
