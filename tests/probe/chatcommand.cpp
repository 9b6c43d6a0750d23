#include "chat/chatclient.h"
#include "probecommands.h"

#include <QCoreApplication>
#include <QMutex>
#include <QWaitCondition>

namespace varnolt::probe {

// Sends one streamed chat to a real or local service and prints each delta as it arrives.
// The key comes from VARNOLT_CHAT_KEY only, so it never shows in a command line or a log.
int runChat(const ProbeArgs &args, QTextStream &out, QTextStream &err)
{
    if (!args.has(QStringLiteral("model")) || !args.has(QStringLiteral("prompt"))) {
        err << "chat needs --model and --prompt\n";
        return 2;
    }
    chat::ChatClient::Configuration configuration;
    configuration.token = qEnvironmentVariable("VARNOLT_CHAT_KEY");
    configuration.host = args.option(QStringLiteral("host"));
    if (args.has(QStringLiteral("timeout"))) {
        bool ok = false;
        configuration.timeoutInterval = args.option(QStringLiteral("timeout")).toDouble(&ok);
        if (!ok || configuration.timeoutInterval <= 0) {
            err << "--timeout needs a positive number of seconds\n";
            return 2;
        }
    }
    if (const auto refused = chat::validateChatHost(configuration.host)) {
        err << *refused << '\n';
        return 2;
    }
    chat::ChatQuery query;
    query.model = args.option(QStringLiteral("model"));
    if (args.has(QStringLiteral("system")))
        query.messages.append({chat::Chat::Role::system, args.option(QStringLiteral("system")), {}, {}});
    query.messages.append({chat::Chat::Role::user, args.option(QStringLiteral("prompt")), {}, {}});

    chat::ChatClient client(configuration);
    QMutex mutex;
    QWaitCondition ended;
    bool done = false;
    std::optional<Error> failure;
    client.chatsStream(
        query,
        [&](Result<chat::ChatStreamResult> chunk) {
            QMutexLocker lock(&mutex);
            if (!chunk) {
                if (!failure)
                    failure = chunk.error();
                return;
            }
            for (const auto &choice : chunk->choices) {
                if (choice.delta.content)
                    out << *choice.delta.content;
            }
            out.flush();
        },
        [&](std::optional<Error> error) {
            QMutexLocker lock(&mutex);
            if (error && !failure)
                failure = error;
            done = true;
            ended.wakeAll();
        });
    QMutexLocker lock(&mutex);
    while (!done)
        ended.wait(&mutex);
    out << '\n';
    if (failure) {
        err << (*failure)->message() << '\n';
        return 1;
    }
    return 0;
}

} // namespace varnolt::probe
