/*
 * Builds one of three chat clients from the options and uses it for a streamed chat, or prints a
 * proxy token without building a client. runChat checks its own options, gets the client from
 * makeProbeClient and sends the query. It then sleeps on a wait condition while the stream's
 * handlers print text and record failures. The handlers and the waiting thread share local
 * variables under one mutex, so the function must stay alive until the end handler has run.
 */
#include "chat/chatclient.h"
#include "probecommands.h"

#include <QCoreApplication>
#include <QFile>
#include <QMutex>
#include <QWaitCondition>

namespace varnolt::probe {

namespace {

// Gives the file's text without surrounding white space, or nothing after writing the message, so
// callers need not add their own. A missing option and a file that cannot be opened share that
// message.
std::optional<QString> readPublicKey(const ProbeArgs &args, QTextStream &err)
{
    QFile file(args.option(QStringLiteral("public-key")));
    if (!args.has(QStringLiteral("public-key")) || !file.open(QIODevice::ReadOnly)) {
        err << "--public-key needs a readable PEM file\n";
        return std::nullopt;
    }
    return QString::fromUtf8(file.readAll()).trimmed();
}

// A missing option means the default server, while an unknown name gives an empty result and a
// message. Callers have to treat empty as a failure, not as the default.
std::optional<chat::BuildInServer> readServer(const ProbeArgs &args, QTextStream &err)
{
    if (!args.has(QStringLiteral("server")))
        return chat::BuildInServer::default_;
    const auto server = chat::buildInServer(args.option(QStringLiteral("server")));
    if (!server)
        err << "--server is default, azure_us or azure_ja\n";
    return server;
}

} // namespace

// The client `--client` names (openai by default); null after a message on `err`.
std::unique_ptr<chat::ChatClientProtocol> makeProbeClient(const ProbeArgs &args, double timeout, QTextStream &err)
{
    const QString kind = args.has(QStringLiteral("client")) ? args.option(QStringLiteral("client")) : QStringLiteral("openai");
    // Only the azure and openai clients receive this key; the proxy client is given the public key
    // instead.
    const QString key = qEnvironmentVariable("VARNOLT_CHAT_KEY");
    if (kind == QStringLiteral("azure")) {
        chat::AzureOpenAI::Configuration configuration{key,
                                                       args.option(QStringLiteral("resource")),
                                                       args.option(QStringLiteral("deployment")),
                                                       args.option(QStringLiteral("api-version")),
                                                       timeout,
                                                       args.option(QStringLiteral("endpoint"))};
        // A temporary client is asked for one URL, so settings it cannot build an address from are
        // refused before a request is made. `refused` is a result here, and `!refused` is the
        // failing case; in the openai host check below, a value is the refusal.
        if (const auto refused = chat::AzureOpenAI(configuration).deploymentURL(QStringLiteral("/v1/models")); !refused) {
            err << refused.error()->message() << '\n';
            return nullptr;
        }
        return std::make_unique<chat::AzureOpenAI>(std::move(configuration));
    }
    if (kind == QStringLiteral("proxy")) {
        // Both options are read before either is tested, so two bad ones give two messages in a
        // single run.
        const auto publicKey = readPublicKey(args, err);
        const auto server = readServer(args, err);
        if (!publicKey || !server)
            return nullptr;
        return std::make_unique<chat::BuildInAI>(
            chat::BuildInAI::Configuration{args.option(QStringLiteral("host")), timeout, *server, *publicKey, std::nullopt});
    }
    if (kind != QStringLiteral("openai")) {
        err << "--client is openai, azure or proxy\n";
        return nullptr;
    }
    const QString host = args.option(QStringLiteral("host"));
    if (const auto refused = chat::validateChatHost(host)) {
        err << *refused << '\n';
        return nullptr;
    }
    return std::make_unique<chat::ChatClient>(chat::ChatClient::Configuration{key, std::nullopt, host, timeout});
}

// Prints one proxy token for the key in --public-key, to be opened with openssl.
int runProxyToken(const ProbeArgs &args, QTextStream &out, QTextStream &err)
{
    const auto publicKey = readPublicKey(args, err);
    const auto server = readServer(args, err);
    if (!publicKey || !server)
        return 2;
    const auto token = chat::buildInAIToken(*server, *publicKey);
    if (!token) {
        err << token.error()->message() << '\n';
        return 1;
    }
    out << *token << '\n';
    return 0;
}

// Sends one streamed chat to a real or local service and prints each delta as it arrives.
// The key comes from VARNOLT_CHAT_KEY only, so it never shows in a command line or a log.
int runChat(const ProbeArgs &args, QTextStream &out, QTextStream &err)
{
    if (!args.has(QStringLiteral("model")) || !args.has(QStringLiteral("prompt"))) {
        err << "chat needs --model and --prompt\n";
        return 2;
    }
    // In seconds. Without --timeout the value stays 60; zero, negative numbers and text such as
    // `10s` are refused.
    double timeout = 60;
    if (args.has(QStringLiteral("timeout"))) {
        bool ok = false;
        timeout = args.option(QStringLiteral("timeout")).toDouble(&ok);
        if (!ok || timeout <= 0) {
            err << "--timeout needs a positive number of seconds\n";
            return 2;
        }
    }
    const auto client = makeProbeClient(args, timeout, err);
    if (!client)
        return 2;
    chat::ChatQuery query;
    query.model = args.option(QStringLiteral("model"));
    // The optional system message is appended first, so it precedes the user's prompt in the
    // query.
    if (args.has(QStringLiteral("system")))
        query.messages.append({chat::Chat::Role::system, args.option(QStringLiteral("system")), {}, {}});
    query.messages.append({chat::Chat::Role::user, args.option(QStringLiteral("prompt")), {}, {}});

    // Both handlers hold these locals by reference. A return added between chatsStream and the
    // wait loop would leave them pointing at destroyed variables.
    QMutex mutex;
    QWaitCondition ended;
    bool done = false;
    std::optional<Error> failure;
    client->chatsStream(
        query,
        [&](Result<chat::ChatStreamResult> chunk) {
            QMutexLocker lock(&mutex);
            if (!chunk) {
                // The first failure wins: if a chunk fails and the end handler then brings another
                // error, the chunk's error is the one reported.
                if (!failure)
                    failure = chunk.error();
                return;
            }
            // A delta may carry no content and then prints nothing. Writing and flushing under the
            // lock keeps the chunks apart and shows each one at once.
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
    // `done` is tested under the mutex before sleeping, so an end that came before this point is
    // not missed. The loop also covers wake-ups that happen without the stream having ended.
    while (!done)
        ended.wait(&mutex);
    // Ends the line of deltas after a failure too; text that has already been printed stays in the
    // output.
    out << '\n';
    if (failure) {
        err << (*failure)->message() << '\n';
        return 1;
    }
    return 0;
}

} // namespace varnolt::probe
