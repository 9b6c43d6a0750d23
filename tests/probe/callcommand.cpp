/*
 * Runs the chat operation named by --op and prints its answer. The query is gathered as one JSON
 * object from the --query file and the --audio file, then decoded into the record type that the
 * operation takes. printAnswer sends it and blocks until the callback delivers. Unusable options
 * or files and unknown operations return 2, while a query that does not decode or a failed call
 * returns 1.
 */
#include "chat/chatclient.h"
#include "probecommands.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <future>

namespace varnolt::probe {

namespace {

// Waits for one answer and prints it re-encoded as compact JSON.
template <typename Answer>
int printAnswer(const std::function<void(std::function<void(Result<Answer>)>)> &send, QTextStream &out, QTextStream &err)
{
    // The promise turns the callback into a return value, and get() blocks until it is set. `send`
    // therefore has to answer exactly once: with no answer this waits forever, and a second
    // set_value throws. The answer must come from another thread or from within `send`, since this
    // thread runs no event loop while it waits.
    std::promise<Result<Answer>> answered;
    send([&](Result<Answer> answer) { answered.set_value(std::move(answer)); });
    const Result<Answer> answer = answered.get_future().get();
    if (!answer) {
        err << answer.error()->message() << '\n';
        return 1;
    }
    const auto encoded = chat::encodeJson(*answer);
    out << (encoded ? QString::fromUtf8(*encoded) : (*encoded.error()).message()) << '\n';
    return 0;
}

// Reads the query through its record, so a bad query fails here and nothing is sent.
template <typename Query>
std::optional<Query> readQuery(const QJsonValue &json, QTextStream &err)
{
    auto query = chat::decodeJson<Query>(json);
    if (!query) {
        err << "bad query: " << query.error()->message() << '\n';
        return std::nullopt;
    }
    return std::move(*query);
}

} // namespace

// Calls one operation of the chat client against a service, with the key from
// VARNOLT_CHAT_KEY, never from the command line.
int runCall(const ProbeArgs &args, QTextStream &out, QTextStream &err)
{
    chat::ChatClient::Configuration configuration;
    configuration.token = qEnvironmentVariable("VARNOLT_CHAT_KEY");
    configuration.host = args.option(QStringLiteral("host"));
    // The optional holds the reason for refusal, so an empty one means that the host is accepted.
    if (const auto refused = chat::validateChatHost(configuration.host)) {
        err << *refused << '\n';
        return 2;
    }
    // Without --query the object starts out empty, and decoding decides whether the operation's
    // record can be read from it.
    QJsonObject json;
    if (args.has(QStringLiteral("query"))) {
        QFile file(args.option(QStringLiteral("query")));
        if (!file.open(QIODevice::ReadOnly)) {
            err << "cannot read " << file.fileName() << '\n';
            return 2;
        }
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        // A text that does not parse gives a null document, so this one test catches broken JSON
        // as well as a top-level array.
        if (!document.isObject()) {
            err << "bad query: " << file.fileName() << " holds no JSON object\n";
            return 2;
        }
        json = document.object();
    }
    if (args.has(QStringLiteral("audio"))) {
        QFile audio(args.option(QStringLiteral("audio")));
        if (!audio.open(QIODevice::ReadOnly)) {
            err << "cannot read " << audio.fileName() << '\n';
            return 2;
        }
        // JSON has no type for raw bytes, so the audio travels as base64 text. It replaces a
        // `file` member from --query, but a `fileName` given there is kept. Otherwise the name is
        // the last part of the path: sounds/a.mp3 gives a.mp3.
        json.insert(QStringLiteral("file"), QString::fromLatin1(audio.readAll().toBase64()));
        if (!json.contains(QStringLiteral("fileName")))
            json.insert(QStringLiteral("fileName"), QFileInfo(audio.fileName()).fileName());
    }

    chat::ChatClient client(configuration);
    const QString op = args.option(QStringLiteral("op"));
    using namespace chat;
    // Query and Answer are deduced from the type of the member pointer, so naming an operation
    // also selects the record to decode and the answer to print. An operation fits here only if it
    // has exactly this signature. Capturing `query` by reference works because printAnswer does
    // not return before the answer is in.
    auto call = [&]<typename Query, typename Answer>(std::shared_ptr<net::HttpTask> (ChatClientProtocol::*operation)(const Query &, std::function<void(Result<Answer>)>)) {
        const auto query = readQuery<Query>(json, err);
        if (!query)
            return 1;
        return printAnswer<Answer>([&](auto done) { (client.*operation)(*query, std::move(done)); }, out, err);
    };
    if (op == QStringLiteral("chats"))
        return call(&ChatClientProtocol::chats);
    if (op == QStringLiteral("completions"))
        return call(&ChatClientProtocol::completions);
    if (op == QStringLiteral("edits"))
        return call(&ChatClientProtocol::edits);
    if (op == QStringLiteral("embeddings"))
        return call(&ChatClientProtocol::embeddings);
    if (op == QStringLiteral("images"))
        return call(&ChatClientProtocol::images);
    if (op == QStringLiteral("model"))
        return call(&ChatClientProtocol::model);
    if (op == QStringLiteral("moderations"))
        return call(&ChatClientProtocol::moderations);
    // This operation takes no query, so an object read from --query is not used here.
    if (op == QStringLiteral("models"))
        return printAnswer<ModelsResult>([&](auto done) { client.models(std::move(done)); }, out, err);
    if (op == QStringLiteral("transcription")) {
        // The same steps as in `call`, with the query and answer types named by hand.
        const auto query = readQuery<AudioTranscriptionQuery>(json, err);
        if (!query)
            return 1;
        return printAnswer<AudioTranscriptionResult>([&](auto done) { client.audioTranscriptions(*query, std::move(done)); },
                                                     out, err);
    }
    if (op == QStringLiteral("translation")) {
        const auto query = readQuery<AudioTranslationQuery>(json, err);
        if (!query)
            return 1;
        return printAnswer<AudioTranslationResult>([&](auto done) { client.audioTranslations(*query, std::move(done)); },
                                                   out, err);
    }
    // Each branch above returns, so this point is reached only when no name matched, and no
    // operation has been started.
    err << "unknown operation: " << op << '\n';
    return 2;
}

} // namespace varnolt::probe
