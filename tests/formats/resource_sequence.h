#pragma once

// One session's sequence over an Android resource file, as the editor's group load feeds its
// rows to the writer: values edited and emptied, rows removed and added, each followed by a
// save, then every step taken back, last first, each a save too. Shared by the fuzz entry point
// and the tests of the writer.

#include "core/extraskeys.h"
#include "formats/xml/resourcefile.h"
#include "formats/xml/resourcepatch.h"

#include <QHash>
#include <QList>

namespace varnolt::test {

/// One edit of a session, saved on its own.
struct ResourceStep {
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

inline QString describe(const ResourceStep &step, const QString &key)
{
    switch (step.kind) {
    case ResourceStep::Kind::edit: return QStringLiteral("edit ") + key;
    case ResourceStep::Kind::empty: return QStringLiteral("empty ") + key;
    case ResourceStep::Kind::remove: return QStringLiteral("remove ") + key;
    case ResourceStep::Kind::add: return QStringLiteral("add ") + key;
    case ResourceStep::Kind::removeAdded: return QStringLiteral("remove added ") + key;
    }
    return {};
}

/// Whether every element and comment of the root, and of its arrays and plurals, stands on
/// lines of its own (nothing but white space beside it on its first and last line), as in
/// every real resource file of the corpus.
inline bool nodesOnLinesOfTheirOwn(QByteArrayView bytes, const resources::File &file)
{
    const auto alone = [&](xmlspans::Span span) {
        qsizetype before = span.begin;
        while (before > 0 && (bytes[before - 1] == ' ' || bytes[before - 1] == '\t'))
            --before;
        qsizetype after = span.end;
        while (after < bytes.size() && (bytes[after] == ' ' || bytes[after] == '\t' || bytes[after] == '\r'))
            ++after;
        return (before == 0 || bytes[before - 1] == '\n') && (after == bytes.size() || bytes[after] == '\n');
    };
    QList<int> parents{file.root};
    for (const auto &entry : file.entries) {
        if (entry.parentNode >= 0 && !parents.contains(entry.parentNode))
            parents.append(entry.parentNode);
    }
    for (const int parent : parents) {
        for (const int child : file.document.nodes[parent].children) {
            const auto &node = file.document.nodes[child];
            if ((node.kind == xmlspans::NodeKind::element || node.kind == xmlspans::NodeKind::comment) && !alone(node.whole))
                return false;
        }
    }
    return true;
}

/// Runs `steps` over the rows read from `bytes` (in the default "values" folder or another),
/// saving after each, then takes them back last first (a removed row comes back last, as an undo
/// appends it to the rows), saving after each. Every save must be written and re-read with each
/// string row's value; the last must give `bytes` (in shapes no real file has, where nodes
/// share lines, unless `exact`, its rows and its bytes but for white space). A step that does not apply (its row is
/// removed, no added row is left) is skipped. False when a promise breaks, `why` saying where.
inline bool resourceSequenceTakenBack(const QByteArray &bytes, const QList<ResourceStep> &steps, bool defaultFolder,
                                      QString *why = nullptr, bool exact = false)
{
    static const QString kTyped[] = {
        QStringLiteral("edited \u00e9 \U0001F600"),
        QStringLiteral("Tom & Jerry <3 > 2"),
        QStringLiteral("two\nlines"),
        QStringLiteral("with <b>bold</b> inside"),
    };
    const auto file = resources::read(bytes);
    if (!file || file->root < 0 || !file->repeatedKeys.isEmpty())
        return true;
    QList<FileLineValueHolder> asRead;
    QList<bool> innerXML;
    for (const auto &entry : file->entries) {
        FileLineValueHolder line = entry.line;
        line.extras.insert(ExtrasKey::commentAsRead, line.comment);
        asRead.append(line);
        innerXML.append(entry.innerXML);
    }
    const resources::PatchOptions options{defaultFolder};
    QList<FileLineValueHolder> lines = asRead;
    QByteArray now = bytes;
    resources::Snapshot snapshot = resources::snapshotOf(bytes, *file);
    QString trail = defaultFolder ? QStringLiteral("in values/:\n") : QStringLiteral("in values-de/:\n");
    auto broken = [&](const QString &reason) {
        if (why)
            *why = trail + reason;
        return false;
    };
    const auto kindOf = [](const FileLineValueHolder &line) {
        return line.extras.value(XMLExtrasKey::XMLStringNodeName).toString();
    };
    auto save = [&](const QString &what) {
        trail += what + u'\n';
        const auto written = resources::patch(now, snapshot, {}, lines, options);
        if (!written)
            return broken(QStringLiteral("not written: ") + written.error());
        const auto reread = resources::read(written->bytes);
        if (!reread)
            return broken(QStringLiteral("does not read:\n") + QString::fromUtf8(written->bytes));
        QHash<QString, QString> values;
        for (const auto &entry : reread->entries)
            values.insert(entry.line.key, entry.line.value);
        for (const auto &line : lines) {
            if (kindOf(line) != u"string" || line.value.isEmpty())
                continue;
            const auto there = values.constFind(line.key);
            if (there == values.cend() || *there != line.value)
                return broken(QStringLiteral("the row %1 shows \"%2\", the file %3:\n%4")
                                  .arg(line.key, line.value,
                                       there == values.cend() ? QStringLiteral("lacks it") : u'"' + *there + u'"',
                                       QString::fromUtf8(written->bytes)));
        }
        now = written->bytes;
        snapshot = written->snapshot;
        return true;
    };
    const auto indexOf = [&](const FileLineValueHolder &of) {
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (of.originalIndex ? lines[i].originalIndex == of.originalIndex : lines[i].key == of.key)
                return i;
        }
        return qsizetype(-1);
    };

    struct Done {
        ResourceStep step;
        FileLineValueHolder line; // the row as it stood before the step
    };
    QList<Done> done;
    QStringList added;
    int typed = 0;
    for (const ResourceStep &step : steps) {
        using Kind = ResourceStep::Kind;
        if (step.kind == Kind::add) {
            QString key = QStringLiteral("\u00a7added%1").arg(added.size());
            FileLineValueHolder line{key, QStringLiteral("v"), {}, std::nullopt, std::nullopt, std::nullopt, {}};
            line.extras.insert(XMLExtrasKey::XMLStringNodeName, QStringLiteral("string"));
            line.extras.insert(ExtrasKey::XMLAttributes, QVariantMap());
            added.append(key);
            lines.append(line);
            done.append({step, line});
            if (!save(describe(step, key)))
                return false;
            continue;
        }
        qsizetype at = -1;
        if (step.kind == Kind::removeAdded) {
            for (qsizetype i = lines.size(); i-- > 0 && at < 0;) {
                if (!lines[i].originalIndex && added.contains(lines[i].key))
                    at = i;
            }
        } else if (!asRead.isEmpty()) {
            at = indexOf(asRead[step.row % asRead.size()]);
        }
        if (at < 0)
            continue;
        const FileLineValueHolder before = lines[at];
        if (step.kind == Kind::remove || step.kind == Kind::removeAdded) {
            lines.removeAt(at);
        } else {
            QString value;
            if (step.kind == Kind::edit) {
                value = kTyped[typed++ % std::size(kTyped)];
                // An "&" typed into markup reads back as its entity.
                if (innerXML[step.row % asRead.size()])
                    value.replace(u'&', QStringLiteral("and"));
            }
            if (value == before.value)
                continue;
            lines[at].value = value;
        }
        done.append({step, before});
        if (!save(describe(step, before.key)))
            return false;
    }
    for (qsizetype d = done.size(); d-- > 0;) {
        const Done &step = done[d];
        using Kind = ResourceStep::Kind;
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
        if (!save(QStringLiteral("undo ") + describe(step.step, step.line.key)))
            return false;
    }
    if (now == bytes)
        return true;
    // Where nodes share lines, as in no real file, an element put back where its bytes as read
    // find no place stands in its order as read, with its comment: only white space differs.
    const auto seen = [](const resources::File &of) {
        QStringList out;
        for (const auto &entry : of.entries)
            out.append(entry.line.key + u'=' + entry.line.value + QStringLiteral(" /*") + entry.line.comment + u'/');
        return out;
    };
    const auto withoutSpace = [](QByteArray text) {
        text.removeIf([](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
        return text;
    };
    const auto reread = resources::read(now);
    if (exact || nodesOnLinesOfTheirOwn(bytes, *file) || !reread || seen(*reread) != seen(*file)
        || withoutSpace(now) != withoutSpace(bytes))
        return broken(QStringLiteral("taken back gives\n%1\ninstead of\n%2")
                          .arg(QString::fromUtf8(now), QString::fromUtf8(bytes)));
    return true;
}

} // namespace varnolt::test
