// Server-sent events: however the same bytes are cut into reads, the parser gives the same
// events and the same errors, in the same order.

#include "fuzz/fuzzcheck.h"
#include "platform/net/sseparser.h"

#include <QList>

using namespace varnolt;

namespace {

struct Outcome {
    QList<net::SseEvent> events;
    QList<std::pair<int, qint64>> errors; // kind, line

    bool operator==(const Outcome &) const = default;
};

// Feeds `bytes` in reads whose sizes come from `cuts` in turn (a size of 0 is an empty read and
// one byte).
Outcome parse(QByteArrayView bytes, QByteArrayView cuts)
{
    Outcome out;
    net::SseParser parser([&](net::SseEvent event) { out.events.append(std::move(event)); },
                          [&](const net::SseError &error) { out.errors.append({int(error.kind), error.line}); });
    qsizetype at = 0, cut = 0;
    while (at < bytes.size()) {
        qsizetype n = bytes.size() - at;
        if (!cuts.isEmpty())
            n = std::min<qsizetype>(n, uchar(cuts[cut++ % cuts.size()]) % 17);
        if (n == 0) {
            parser.feed({}); // an empty read, then one byte, so the stream moves on
            n = 1;
        }
        parser.feed(bytes.sliced(at, n));
        at += n;
    }
    parser.finish();
    return out;
}

QString describe(const Outcome &o)
{
    QStringList parts;
    for (const auto &e : o.events)
        parts << QStringLiteral("event(%1|%2)").arg(e.name, e.data);
    for (const auto &[kind, line] : o.errors)
        parts << QStringLiteral("error(%1@%2)").arg(kind).arg(line);
    return parts.join(u' ');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The first bytes say how to cut the rest.
    const QByteArray input = fuzz::bytesOf(data, size);
    const qsizetype cutBytes = input.isEmpty() ? 0 : std::min<qsizetype>(uchar(input[0]) % 8, input.size() - 1);
    const QByteArrayView cuts = QByteArrayView(input).sliced(1 < input.size() ? 1 : input.size(), cutBytes);
    const QByteArrayView stream = QByteArrayView(input).sliced(std::min<qsizetype>(input.size(), 1 + cutBytes));

    const Outcome whole = parse(stream, {});
    const Outcome cut = parse(stream, cuts);
    fuzz::check(cut == whole, "cut reads give the events of one read", describe(whole) + QStringLiteral(" / ") + describe(cut));
    const Outcome bytewise = parse(stream, QByteArrayView("\x01", 1));
    fuzz::check(bytewise == whole, "byte-by-byte reads give the events of one read",
                describe(whole) + QStringLiteral(" / ") + describe(bytewise));
    return 0;
}
