// Chat chunks. Five streams need ~500 events/s; the targets: 260-byte chunks parsed and
// decoded into ChatStreamResult at 50,000 events/s or more, and a 10,000-chunk stream from a
// local server read through ChatStream at 20,000 events/s or more.
#include "chat/chatclient.h"
#include "core/asyncoperation.h"
#include "platform/net/sseparser.h"
#include "support/fakehttpserver.h"

#include <benchmark/benchmark.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <future>

using namespace varnolt;
using namespace varnolt::chat;

namespace {

// One chat chunk event of 260 bytes.
QByteArray chunkEvent(int n)
{
    QByteArray event =
        R"(data: {"id":"chatcmpl-9xYzAbCdEfGhIjKlMnOp","object":"chat.completion.chunk","created":1718000000,"model":"gpt-4o-mini-2024-07-18","system_fingerprint":"fp_0123456789","choices":[{"index":0,"delta":{"content":" Bonjour)"
        + QByteArray::number(n) + R"("},"logprobs":null,"finish_reason":null}]})";
    event.insert(event.indexOf("Bonjour") + 7, QByteArray(qMax<qsizetype>(0, 258 - event.size()), 'x'));
    // The blank line closes the event; without it the parser would take the next data line as more
    // of this one.
    return event + "\n\n";
}

QByteArray streamOf(int events)
{
    QByteArray body;
    for (int i = 0; i < events; ++i)
        body += chunkEvent(i);
    return body;
}

// The body is built once, before the loop, so the figure covers parsing and decoding but not
// making the text. Each round starts with a new parser and a count of zero, so nothing carries
// over from the round before.
void BM_DecodeChatChunks(benchmark::State &state)
{
    const QByteArray body = streamOf(10000);
    for (auto _ : state) {
        qint64 chunks = 0;
        net::SseParser parser([&](net::SseEvent event) {
            // The temporary UTF-8 bytes live until the end of this statement, long enough for the
            // decode; a view of them must not be kept beyond it. A chunk that fails to decode adds
            // 0, which the check after finish() notices.
            auto chunk = decodeJson<ChatStreamResult>(QByteArrayView(event.data.toUtf8()));
            chunks += chunk.has_value();
        });
        // Slices of 4096 bytes cut events at arbitrary places, so the parser has to carry a
        // partial event from one feed to the next. The qMin keeps the last slice inside the body:
        // 10,000 bytes would go in as 4096, 4096 and 1808.
        for (qsizetype at = 0; at < body.size(); at += 4096)
            parser.feed(QByteArrayView(body).sliced(at, qMin<qsizetype>(4096, body.size() - at)));
        parser.finish();
        if (chunks != 10000)
            state.SkipWithError("a chunk did not decode");
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_DecodeChatChunks)->Unit(benchmark::kMillisecond);

void BM_ChatStreamFromLocalServer(benchmark::State &state)
{
    constexpr int count = 10000;
    test::FakeHttpServer server;
    server.route("POST", QStringLiteral("/v1/chat/completions"),
                 test::FakeHttpScript::eventStream(streamOf(count) + "data: [DONE]\n\n"));
    ChatClient client(ChatClient::Configuration{QStringLiteral("k"), std::nullopt, server.url().toString(), 10});
    ChatQuery query;
    query.model = QStringLiteral("m");
    query.messages = {{Chat::Role::user, QStringLiteral("hi"), {}, {}}};
    // Reads one whole stream in a task and blocks until its count arrives. The wait is what lets
    // the task use `read` by reference; the stream itself is shared with the task.
    auto readStream = [&] {
        auto stream = std::make_shared<ChatStream<ChatStreamResult>>(client.chatsStream(query));
        std::promise<int> read;
        runTask(
            QoS::userInitiated,
            [&, stream](const TaskContext &context, TaskCompletion done) {
                int chunks = 0;
                // An empty result or an empty value inside it ends the loop. Both report the
                // chunks read so far, so a stream that stops early shows as a count below 10,000.
                while (auto next = stream->next(context)) {
                    if (!*next)
                        break;
                    ++chunks;
                }
                // The caller may return as soon as the value is set, and `read` goes with it, so
                // nothing after this may touch what was captured by reference.
                read.set_value(chunks);
                done({});
            },
            {});
        return read.get_future().get();
    };
    // The first request of the process starts the network thread and loads Qt's network
    // plugins; that is paid once, not per stream.
    readStream();
    for (auto _ : state) {
        if (readStream() != count)
            state.SkipWithError("chunks were lost");
    }
    state.SetItemsProcessed(state.iterations() * count);
}
// The benchmark's thread mostly sleeps in get() while others work, so its own CPU time would make
// the rate look far too high; wall time is used instead.
BENCHMARK(BM_ChatStreamFromLocalServer)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
