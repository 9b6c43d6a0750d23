#pragma once

#include "core/extraskeys.h"
#include "formats/json/jsonedit.h"
#include "formats/json/jsonfilereadeerror.h"
#include "formats/json/jsonflatten.h"

#include <QByteArrayView>

namespace varnolt::test {

/// What must hold for any input bytes, used by the fuzz entry point and by the test that runs
/// mutated fixtures through it: reading never crashes; a file that reads writes back byte for
/// byte; editing every value and deleting every third row gives a file that parses and reads
/// back with those values. False when one is broken, with `why` saying which.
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
    // Planned over the members the lines name, as over the whole file.
    const auto whole = writeJSONLines(bytes, &read->snapshot, lines, read->snapshot.structure, true);
    if (edited.has_value() != whole.has_value() || (edited && edited->bytes != whole->bytes))
        return broken(QStringLiteral("a write along its lines differs from the whole plan:\n")
                      + (edited ? QString::fromUtf8(edited->bytes) : edited.error()->debugDescription()) + u'\n'
                      + (whole ? QString::fromUtf8(whole->bytes) : whole.error()->debugDescription()));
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
