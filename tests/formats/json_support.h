#pragma once

#include "core/extraskeys.h"
#include "formats/json/jsonedit.h"
#include "formats/json/jsonflatten.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace varnolt::test {

/// One change the user makes to the rows of a file before it is written.
struct JSONEdit {
    enum class Op { set, remove, add, rename };
    Op op;
    const char *key;
    /// The new value (set, add) or the new key (rename), UTF-8.
    const char *value;
    /// For `add`: the JSONPath and node kind a row copied from another file carries.
    std::vector<const char *> path = {};
    const char *kind = "";
};

/// The lines read from `before` with `edits` applied, as the editor hands them to the writer.
inline QList<FileLineValueHolder> editedLines(const QList<FileLineValueHolder> &read, const QList<JSONEdit> &edits)
{
    QList<FileLineValueHolder> lines = read;
    for (const JSONEdit &edit : edits) {
        const QString key = QString::fromUtf8(edit.key);
        const QString value = QString::fromUtf8(edit.value);
        const auto found = std::find_if(lines.begin(), lines.end(), [&](const auto &l) { return l.key == key; });
        switch (edit.op) {
        case JSONEdit::Op::set:
            if (found != lines.end())
                found->value = value;
            break;
        case JSONEdit::Op::remove:
            if (found != lines.end())
                lines.erase(found);
            break;
        case JSONEdit::Op::rename:
            if (found != lines.end())
                found->key = value;
            break;
        case JSONEdit::Op::add: {
            FileLineValueHolder line;
            line.key = key;
            line.value = value;
            QStringList path;
            for (const char *step : edit.path)
                path.append(QString::fromUtf8(step));
            if (!path.isEmpty())
                line.extras.insert(ExtrasKey::JSONPath, path);
            if (*edit.kind)
                line.extras.insert(ExtrasKey::JSONStringNodeName, QString::fromUtf8(edit.kind));
            lines.append(line);
            break;
        }
        }
    }
    return lines;
}

/// Reads `before`, applies `edits` and writes: the new bytes or the writer's error.
inline Result<QByteArray> rewriteJSON(const QByteArray &before, const QList<JSONEdit> &edits,
                                      const JSONFileExtra &structure = {})
{
    auto read = readJSONLines(before);
    if (!read)
        return std::unexpected(read.error());
    auto written = writeJSONLines(before, &read->snapshot, editedLines(read->lines, edits), structure);
    if (!written)
        return std::unexpected(written.error());
    return written->bytes;
}

} // namespace varnolt::test
