#pragma once

// A session's saves over an Android resource file (takeback_session.h), taken back: shared by
// the fuzz entry point and the tests of the writer.

#include "core/extraskeys.h"
#include "formats/xml/resourcefile.h"
#include "formats/xml/resourcepatch.h"
#include "takeback_session.h"

#include <QHash>
#include <QList>

namespace varnolt::test {

/// Whether the file has the shape of every real resource file of the corpus: each element and
/// comment of the root, and of its arrays and plurals, on lines of its own (indentation before
/// it, its line end right after it), no text among them but white space, and one kind of line
/// end.
inline bool shapedAsRealFiles(QByteArrayView bytes, const resources::File &file)
{
    const auto alone = [&](xmlspans::Span span) {
        qsizetype before = span.begin;
        while (before > 0 && (bytes[before - 1] == ' ' || bytes[before - 1] == '\t'))
            --before;
        const QByteArrayView after = bytes.sliced(span.end);
        return (before == 0 || bytes[before - 1] == '\n')
            && (after.isEmpty() || after.startsWith('\n') || after.startsWith("\r\n"));
    };
    const qsizetype crlf = bytes.count("\r\n");
    if (crlf > 0 && crlf != bytes.count('\n'))
        return false;
    QList<int> parents{file.root};
    for (const auto &entry : file.entries) {
        if (entry.parentNode >= 0 && !parents.contains(entry.parentNode))
            parents.append(entry.parentNode);
    }
    for (const int parent : parents) {
        for (const int child : file.document.nodes[parent].children) {
            const auto &node = file.document.nodes[child];
            if (node.kind == xmlspans::NodeKind::text && !resources::isBlank(xmlspans::view(bytes, node.inner)))
                return false;
            if ((node.kind == xmlspans::NodeKind::element || node.kind == xmlspans::NodeKind::comment) && !alone(node.whole))
                return false;
        }
    }
    return true;
}

/// Runs `steps` over the rows read from `bytes` (in the default "values" folder or another)
/// as a session (takeback_session.h). Every save must be written and re-read with each string
/// row's value; the last must give `bytes` (in shapes no real file has, unless `exact`: its
/// rows, and its bytes but for white space). False when a promise breaks,
/// `why` saying where.
inline bool resourceSequenceTakenBack(const QByteArray &bytes, const QList<SessionStep> &steps, bool defaultFolder,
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
    for (const auto &entry : file->entries) {
        FileLineValueHolder line = entry.line;
        line.extras.insert(ExtrasKey::commentAsRead, line.comment);
        asRead.append(line);
    }
    const resources::PatchOptions options{defaultFolder};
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
    auto fail = [&](const QString &reason) {
        broken(reason);
        return SessionSave::broken;
    };
    auto save = [&](const QList<FileLineValueHolder> &lines, const QString &what, bool) {
        trail += what + u'\n';
        const auto written = resources::patch(now, snapshot, {}, lines, options);
        if (!written)
            return fail(QStringLiteral("not written: ") + written.error());
        const auto reread = resources::read(written->bytes);
        if (!reread)
            return fail(QStringLiteral("does not read:\n") + QString::fromUtf8(written->bytes));
        QHash<QString, QString> values;
        for (const auto &entry : reread->entries)
            values.insert(entry.line.key, entry.line.value);
        if (const auto missing = rowNotHeld(values, lines, [&](const FileLineValueHolder &line) {
                return kindOf(line) == u"string" && !line.value.isEmpty();
            }))
            return fail(*missing + QStringLiteral(":\n") + QString::fromUtf8(written->bytes));
        now = written->bytes;
        snapshot = written->snapshot;
        return SessionSave::written;
    };
    int typed = 0;
    const SessionHooks hooks{
        save,
        [](const FileLineValueHolder &a, const FileLineValueHolder &b) {
            return a.originalIndex ? a.originalIndex == b.originalIndex : a.key == b.key;
        },
        [](const FileLineValueHolder &) { return true; },
        [&](const FileLineValueHolder &line) {
            QString value = kTyped[typed++ % std::size(kTyped)];
            // An "&" typed into markup reads back as its entity.
            if (line.extras.value(XMLExtrasKey::XMLInnerXML).toBool())
                value.replace(u'&', QStringLiteral("and"));
            return value;
        },
        [](qsizetype n) {
            FileLineValueHolder line{QStringLiteral("\u00a7added%1").arg(n), QStringLiteral("v"), {}, std::nullopt,
                                     std::nullopt, std::nullopt, {}};
            line.extras.insert(XMLExtrasKey::XMLStringNodeName, QStringLiteral("string"));
            line.extras.insert(ExtrasKey::XMLAttributes, QVariantMap());
            return line;
        },
    };
    if (!runSession(asRead, steps, hooks))
        return false;
    if (now == bytes)
        return true;
    // In shapes no real file has (nodes sharing lines or followed by spaces, text in the root,
    // line ends mixed), an element put back where its bytes as read find no place stands in its
    // order as read, with its comment: only white space differs.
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
    if (exact || shapedAsRealFiles(bytes, *file) || !reread || seen(*reread) != seen(*file)
        || withoutSpace(now) != withoutSpace(bytes))
        return broken(QStringLiteral("taken back gives\n%1\ninstead of\n%2")
                          .arg(QString::fromUtf8(now), QString::fromUtf8(bytes)));
    return true;
}

} // namespace varnolt::test
