#pragma once

// What every entry point checks beyond "no crash": a failed property prints what differed and
// aborts, so libFuzzer keeps the input as a finding.

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace varnolt::fuzz {

[[noreturn]] inline void fail(const char *what, const QString &detail = {})
{
    std::fprintf(stderr, "fuzz property failed: %s\n%s\n", what, detail.toUtf8().constData());
    std::abort();
}

inline void check(bool holds, const char *what, const QString &detail = {})
{
    if (!holds)
        fail(what, detail);
}

inline QByteArray bytesOf(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

/// The first bytes where two byte strings part, in hex, for the failure message.
inline QString firstDifference(const QByteArray &expected, const QByteArray &actual)
{
    qsizetype at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at])
        ++at;
    return QStringLiteral("at byte %1: expected %2, got %3")
        .arg(at)
        .arg(QString::fromLatin1(expected.mid(at, 16).toHex(' ')), QString::fromLatin1(actual.mid(at, 16).toHex(' ')));
}

/// The states a sequence of changes goes through: `asRead`, each change made on the state before
/// it (`make(state, change, step)` gives the next state, or none when the change does not apply),
/// then each taken back, last first, ending at `asRead`. None when a change does not apply.
template <typename State, typename Change, typename Make>
std::optional<QList<State>> madeAndTakenBack(const State &asRead, const QList<Change> &changes, const Make &make)
{
    QList<State> states{asRead};
    for (const Change &change : changes) {
        std::optional<State> next = make(states.last(), change, int(states.size()));
        if (!next)
            return std::nullopt;
        states.append(std::move(*next));
    }
    for (qsizetype i = states.size() - 1; i-- > 0;)
        states.append(states[i]);
    return states;
}

} // namespace varnolt::fuzz
