#pragma once

#include "chat/aisource.h"
#include "chat/audiomodels.h"
#include "chat/chatmodels.h"
#include "chat/endpointmodels.h"
#include "chat/chatstream.h"
#include "chat/streamingsession.h"
#include "core/error.h"
#include "core/errors.h"
#include "platform/net/httptransport.h"

#include <QMutex>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace varnolt::chat {

/// The base URL of the chat service a host setting names ("https://api.openai.com" for an
/// empty one), or why the setting cannot form one.
Result<QUrl> chatBaseURL(const QString &host);
/// For the settings pane: the message that refuses `host`, or nothing when it is usable.
std::optional<QString> validateChatHost(const QString &host);

/// A request with a JSON body (absent for GET), its URL and method. The body is encoded when
/// the request is built, so a body that cannot be encoded fails the build.
template <typename Result_>
struct JSONRequest {
    using ResultType = Result_;

    std::function<Result<QByteArray>()> body;
    Result<QUrl> url;
    QByteArray method = "POST";

    Result<net::HttpRequest> build(const AISource &source) const;
};

/// A request whose body is a multipart form; every build draws a new boundary, which the
/// "Content-Type" names.
template <typename Result_>
struct MultipartFormDataRequest {
    using ResultType = Result_;

    std::shared_ptr<const MultipartFormDataBodyEncodable> body;
    Result<QUrl> url;
    QByteArray method = "POST";

    Result<net::HttpRequest> build(const AISource &source) const;
};

namespace detail {
Result<net::HttpRequest> buildMultipartRequest(const MultipartFormDataBodyEncodable &body, const Result<QUrl> &url,
                                               const QByteArray &method, const AISource &source);
Result<net::HttpRequest> buildJSONRequest(const std::function<Result<QByteArray>()> &body, const Result<QUrl> &url,
                                          const QByteArray &method, const AISource &source);
/// The answer of a one-answer request as `decode` reads it, or the failure it stands for.
Result<QJsonValue> answerValue(const net::HttpResult &result);
} // namespace detail

template <typename Result_>
Result<net::HttpRequest> JSONRequest<Result_>::build(const AISource &source) const
{
    return detail::buildJSONRequest(body, url, method, source);
}

template <typename Result_>
Result<net::HttpRequest> MultipartFormDataRequest<Result_>::build(const AISource &source) const
{
    return detail::buildMultipartRequest(*body, url, method, source);
}

/// The streams a client runs, guarded: a stream is listed before it starts and removed when
/// it ends.
class StreamingSessionList {
public:
    void append(std::shared_ptr<StreamingSessionBase> session);
    void remove(const StreamingSessionBase *session);
    QList<std::shared_ptr<StreamingSessionBase>> sessions() const;

private:
    mutable QMutex m_mutex;
    QList<std::shared_ptr<StreamingSessionBase>> m_sessions;
};

/// The face of every chat-service client. The operations are written once here over an
/// address maker and a source; a client plugs in only those two.
class ChatClientProtocol {
public:
    using ChatCompletion = std::function<void(Result<ChatResult>)>;
    using ChatStreamHandler = std::function<void(Result<ChatStreamResult>)>;
    using StreamCompletion = std::function<void(std::optional<Error>)>;

    virtual ~ChatClientProtocol() = default;

    /// One chat answer; `completion` runs once, on a transport thread (on the caller's thread,
    /// before this returns, when the request cannot be built). Every single-answer operation
    /// returns its request, to cancel it, or null when it could not be built.
    std::shared_ptr<net::HttpTask> chats(const ChatQuery &query, ChatCompletion completion);
    /// A streamed chat: a copy of `query` with `stream` true. `onResult` gets each chunk or failed
    /// part; `completion` the one end. Returns the session (to cancel it), or null when the
    /// request could not be built.
    std::shared_ptr<StreamingSessionBase> chatsStream(const ChatQuery &query, ChatStreamHandler onResult,
                                                      StreamCompletion completion = {});
    /// The streamed chat as a sequence a task reads; the request is under way when it returns.
    ChatStream<ChatStreamResult> chatsStream(const ChatQuery &query);

    /// A text completion.
    std::shared_ptr<net::HttpTask> completions(const CompletionsQuery &query, std::function<void(Result<CompletionsResult>)> completion);
    /// Text completion parts as they arrive; a copy of `query` with `stream` true.
    std::shared_ptr<StreamingSessionBase> completionsStream(const CompletionsQuery &query,
                                                            std::function<void(Result<CompletionsResult>)> onResult,
                                                            StreamCompletion completion = {});
    /// The streamed completion as a sequence a task reads.
    ChatStream<CompletionsResult> completionsStream(const CompletionsQuery &query);
    std::shared_ptr<net::HttpTask> embeddings(const EmbeddingsQuery &query, std::function<void(Result<EmbeddingsResult>)> completion);
    /// GET of one model: its id is appended to the path unchanged, so a slash makes a segment.
    std::shared_ptr<net::HttpTask> model(const ModelQuery &query, std::function<void(Result<ModelResult>)> completion);
    /// GET of the model list.
    std::shared_ptr<net::HttpTask> models(std::function<void(Result<ModelsResult>)> completion);
    std::shared_ptr<net::HttpTask> images(const ImagesQuery &query, std::function<void(Result<ImagesResult>)> completion);
    std::shared_ptr<net::HttpTask> edits(const EditsQuery &query, std::function<void(Result<EditsResult>)> completion);
    std::shared_ptr<net::HttpTask> moderations(const ModerationsQuery &query, std::function<void(Result<ModerationsResult>)> completion);
    /// Multipart uploads of a recording.
    std::shared_ptr<net::HttpTask> audioTranscriptions(AudioTranscriptionQuery query, std::function<void(Result<AudioTranscriptionResult>)> completion);
    std::shared_ptr<net::HttpTask> audioTranslations(AudioTranslationQuery query, std::function<void(Result<AudioTranslationResult>)> completion);

    /// The streams started and not yet ended.
    QList<std::shared_ptr<StreamingSessionBase>> streamingSessions() const { return m_streams->sessions(); }

protected:
    explicit ChatClientProtocol(net::HttpTransport &transport)
        : m_transport(transport), m_streams(std::make_shared<StreamingSessionList>())
    {
    }

    /// The kind of service and the settings its requests carry, copied once per operation so a
    /// configuration replaced meanwhile never mixes into one request.
    virtual AISource source() const = 0;

    template <typename Request>
    std::shared_ptr<net::HttpTask> execute(const Request &request, const AISource &source,
                 std::function<void(Result<typename Request::ResultType>)> completion);
    template <typename R>
    std::shared_ptr<StreamingSessionBase> executeStream(const JSONRequest<R> &request, const AISource &source,
                                                        std::function<void(Result<R>)> onResult,
                                                        StreamCompletion completion);

private:
    net::HttpTransport &m_transport;
    std::shared_ptr<StreamingSessionList> m_streams;
};

/// The client of an OpenAI-compatible service.
class ChatClient final : public ChatClientProtocol {
public:
    using Configuration = ChatClientConfiguration;

    /// The public service with `token`, no organization, 60 seconds.
    explicit ChatClient(QString token);
    explicit ChatClient(Configuration configuration);
    ChatClient(Configuration configuration, net::HttpTransport &session);

    const Configuration &configuration() const { return m_configuration; }
    QString token() const { return m_configuration.token; }
    std::optional<QString> organizationIdentifier() const { return m_configuration.organizationIdentifier; }
    QString host() const { return m_configuration.host; }
    double timeoutInterval() const { return m_configuration.timeoutInterval; }

    /// The URL of an endpoint path under the configured host; a host that cannot form a URL
    /// gives its error, and every request then fails unsent.
    Result<QUrl> endpointURL(const QString &path) const;

protected:
    AISource source() const override { return m_configuration; }

private:
    Configuration m_configuration;
};

/// The client of one model deployment of an Azure OpenAI resource. Its configuration may be
/// replaced while requests run; each operation reads it once, at its start.
class AzureOpenAI final : public ChatClientProtocol {
public:
    using Configuration = AzureOpenAIConfiguration;

    explicit AzureOpenAI(Configuration configuration);
    AzureOpenAI(Configuration configuration, net::HttpTransport &session);

    Configuration configuration() const;
    void setConfiguration(Configuration configuration);
    void setDeployName(const QString &deployName);

    /// The address of an operation's plain path ("/v1/chat/completions") under the deployment.
    Result<QUrl> deploymentURL(const QString &path) const;

protected:
    AISource source() const override { return configuration(); }

private:
    mutable QMutex m_mutex;
    Configuration m_configuration;
};

/// The client of the product's AI proxy: every request carries a newly sealed token.
class BuildInAI final : public ChatClientProtocol {
public:
    using Configuration = BuildInAIConfiguration;

    explicit BuildInAI(Configuration configuration);
    BuildInAI(Configuration configuration, net::HttpTransport &session);
    /// The proxy of the settings, 120 seconds, the default server; the text is not used.
    explicit BuildInAI(const QString &token);

    Configuration configuration() const;
    void setConfiguration(Configuration configuration);
    void setServer(BuildInServer server);

protected:
    AISource source() const override { return configuration(); }

private:
    mutable QMutex m_mutex;
    Configuration m_configuration;
};

template <typename Request>
std::shared_ptr<net::HttpTask> ChatClientProtocol::execute(const Request &request, const AISource &source,
                                 std::function<void(Result<typename Request::ResultType>)> completion)
{
    using R = typename Request::ResultType;
    auto built = request.build(source);
    if (!built) {
        completion(std::unexpected(built.error()));
        return nullptr;
    }
    return m_transport.send(std::move(*built), [completion = std::move(completion)](net::HttpResult result) {
        auto value = detail::answerValue(result);
        if (!value) {
            completion(std::unexpected(value.error()));
            return;
        }
        auto answer = decodeJson<R>(*value);
        if (answer) {
            completion(std::move(*answer));
            return;
        }
        if (auto serviceError = decodeJson<APIErrorResponse>(*value)) {
            completion(std::unexpected(makeError<APIErrorResponse>(std::move(*serviceError))));
            return;
        }
        completion(std::unexpected(answer.error()));
    });
}

template <typename R>
std::shared_ptr<StreamingSessionBase> ChatClientProtocol::executeStream(const JSONRequest<R> &request,
                                                                        const AISource &source,
                                                                        std::function<void(Result<R>)> onResult,
                                                                        StreamCompletion completion)
{
    auto built = request.build(source);
    if (!built) {
        if (completion)
            completion(built.error());
        return nullptr;
    }
    auto session = std::make_shared<StreamingSession<R>>(std::move(*built));
    session->onReceiveContent = [onResult](StreamingSession<R> &, R chunk) { onResult(std::move(chunk)); };
    session->onProcessingError = [onResult](StreamingSession<R> &, Error error) { onResult(std::unexpected(error)); };
    // The list is held weakly: a client that is gone skips the removal, the caller still hears.
    session->onComplete = [streams = std::weak_ptr(m_streams), completion](StreamingSession<R> &ended,
                                                                           std::optional<Error> error) {
        if (auto list = streams.lock())
            list->remove(&ended);
        if (completion)
            completion(std::move(error));
    };
    // Listed before it starts, so one that ends at once never stays in the list.
    m_streams->append(session);
    session->start(m_transport);
    return session;
}

} // namespace varnolt::chat
