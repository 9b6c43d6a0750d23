#include "platform/net/sseparser.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace varnolt::net;

namespace {

struct Outcome {
    QList<SseEvent> events;
    QList<qint64> invalidLines;

    bool operator==(const Outcome &) const = default;
};

// Feeds `input` cut at the given offsets, then finishes.
Outcome parse(const QByteArray &input, const QList<qsizetype> &cuts)
{
    Outcome outcome;
    SseParser parser([&](SseEvent event) { outcome.events.append(std::move(event)); },
                     [&](const SseError &error) {
                         EXPECT_EQ(error.kind, SseError::Kind::invalidUtf8);
                         outcome.invalidLines.append(error.line);
                     });
    qsizetype from = 0;
    for (qsizetype to : cuts) {
        parser.feed(QByteArrayView(input).sliced(from, to - from));
        from = to;
    }
    parser.feed(QByteArrayView(input).sliced(from));
    parser.finish();
    return outcome;
}

QString describe(const Outcome &outcome)
{
    QStringList parts;
    for (const auto &event : outcome.events)
        parts.append(QStringLiteral("[%1|%2]").arg(event.name, event.data));
    for (qint64 line : outcome.invalidLines)
        parts.append(QStringLiteral("invalid line %1").arg(line));
    return parts.join(QLatin1Char(' '));
}

struct Case {
    const char *name;
    QByteArray input;
    QList<SseEvent> events;
    QList<qint64> invalidLines = {};
};

SseEvent data(const char *text, const char *name = "")
{
    return {QString::fromUtf8(name), QString::fromUtf8(text)};
}

} // namespace

// Every case is fed whole, cut once at every byte position, and one byte at a time: the
// result may never depend on where the reads were cut.
TEST(SseParser, CasesAtEveryCut)
{
    const QList<Case> cases{
        {"CRLF", "data: a\r\n\r\ndata: b\r\n\r\n", {data("a"), data("b")}},
        {"lone CR", "data: a\r\rdata: b\r\r", {data("a"), data("b")}},
        {"mixed breaks", "data: x\r\ndata: y\n\rdata: z\r\n\n", {data("x\ny"), data("z")}},
        {"multi-byte characters", "data: h\xC3\xA9llo \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80\n\n",
         {data("h\xC3\xA9llo \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80")}},
        {"comment line", ": OPENROUTER PROCESSING\n\ndata: {\"a\":1}\n\n", {data("{\"a\":1}")}},
        {"multi-line data", "data: a\ndata: b\ndata:\ndata: c\n\n", {data("a\nb\n\nc")}},
        {"data without blank", "data:x\n\ndata:  two\n\n", {data("x"), data(" two")}},
        {"field without colon", "data\ndata\n\n", {data("\n")}},
        {"event, id and retry", "event: delta\nid: 7\nretry: 100\ndata: z\n\ndata: plain\n\n",
         {data("z", "delta"), data("plain")}},
        {"byte order mark", "\xEF\xBB\xBF" "data: a\n\n", {data("a")}},
        {"blank lines without data", "\n\n\nevent: lonely\n\n\ndata: a\n\n\n\n", {data("a")}},
        {"invalid UTF-8 line then a good event", "data: \xFF\xFE\n\ndata: ok\n\n", {data("ok")}, {1}},
        {"overlong and surrogate forms", "data: \xC0\xAF\ndata: \xED\xA0\x80\ndata: fine\n\n", {data("fine")}, {1, 2}},
        {"last event without its blank line", "data: a\n\ndata: last", {data("a"), data("last")}},
        {"last line ends in CR", "data: a\r", {data("a")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome expected{c.events, c.invalidLines};
        const Outcome whole = parse(c.input, {});
        ASSERT_EQ(whole, expected) << describe(whole).toStdString();
        for (qsizetype cut = 1; cut < c.input.size(); ++cut) {
            const Outcome split = parse(c.input, {cut});
            ASSERT_EQ(split, expected) << "cut at " << cut << ": " << describe(split).toStdString();
        }
        QList<qsizetype> everyByte;
        for (qsizetype at = 1; at < c.input.size(); ++at)
            everyByte.append(at);
        const Outcome bytes = parse(c.input, everyByte);
        ASSERT_EQ(bytes, expected) << "byte by byte: " << describe(bytes).toStdString();
    }
}

TEST(SseParser, ByteOrderMarkOnlyAtTheStart)
{
    // A BOM inside the stream is text of its line, not dropped.
    const Outcome outcome = parse("data: a\n\n\xEF\xBB\xBF" "data: b\n\n", {});
    ASSERT_EQ(outcome.events.size(), 1);
    EXPECT_EQ(outcome.events[0].data, QStringLiteral("a"));
}

TEST(SseParser, LineOverTheLimitIsReportedAndSkipped)
{
    QList<SseError> errors;
    QList<SseEvent> events;
    SseParser parser([&](SseEvent event) { events.append(event); }, [&](const SseError &error) { errors.append(error); });
    parser.feed("data: first\n\n");
    const QByteArray block(1024 * 1024, 'x');
    parser.feed("data: ");
    for (int i = 0; i < 17; ++i)
        parser.feed(block);
    parser.feed("\n\ndata: after\n\n");
    parser.finish();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0].kind, SseError::Kind::lineTooLong);
    EXPECT_EQ(errors[0].line, 3);
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[1].data, QStringLiteral("after"));
}

TEST(SseParser, ParsesAgainAfterFinish)
{
    QList<SseEvent> events;
    SseParser parser([&](SseEvent event) { events.append(event); });
    parser.feed("data: one");
    parser.finish();
    parser.feed("\xEF\xBB\xBF" "data: two\n\n");
    parser.finish();
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[1].data, QStringLiteral("two"));
}
