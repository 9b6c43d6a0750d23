#include "platform/net/sseparser.h"
#include "probecommands.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace varnolt::probe {

// Feeds a file to the event parser in reads of a given size: a way to look at a captured
// stream, and the parser's fuzz entry point.
int runSse(const ProbeArgs &args, QTextStream &out, QTextStream &err)
{
    QFile file(args.option(QStringLiteral("file")));
    if (!file.open(QIODevice::ReadOnly)) {
        err << "cannot read " << file.fileName() << '\n';
        return 1;
    }
    bool ok = true;
    const qsizetype block = args.has(QStringLiteral("block")) ? args.option(QStringLiteral("block")).toLongLong(&ok) : 4096;
    if (!ok || block <= 0) {
        err << "--block needs a positive number\n";
        return 2;
    }
    const QByteArray bytes = file.readAll();
    net::SseParser parser(
        [&](net::SseEvent event) {
            // One JSON string per line: a one-element array without its brackets.
            const QByteArray line = QJsonDocument(QJsonArray{event.data}).toJson(QJsonDocument::Compact);
            out << QString::fromUtf8(line.mid(1, line.size() - 2)) << '\n';
        },
        [&](const net::SseError &error) {
            err << (error.kind == net::SseError::Kind::invalidUtf8 ? "invalid UTF-8" : "line too long") << " at line "
                << error.line << '\n';
        });
    for (qsizetype at = 0; at < bytes.size(); at += block)
        parser.feed(QByteArrayView(bytes).sliced(at, qMin(block, bytes.size() - at)));
    parser.finish();
    return 0;
}

} // namespace varnolt::probe
