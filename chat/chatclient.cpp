#include "chat/chatclient.h"

#include "platform/crypto/crypto.h"

#include <QMutexLocker>

namespace varnolt::chat {

using namespace Qt::StringLiterals;

namespace {

const QString publicHost = u"https://api.openai.com"_s;

Error hostError(const QString &host, const QString &why)
{
    return makeError<ChatClientError>(ChatClientError::invalidHost(u"\"%1\" is not a usable chat host: %2"_s.arg(host, why)));
}

} // namespace

Result<QUrl> chatBaseURL(const QString &host)
{
    if (host.isEmpty())
        return QUrl(publicHost);
    // QUrl would read "localhost:8080" as scheme "localhost": a text without "://" is a host.
    const QString text = host.contains(u"://"_s) ? host : u"https://"_s + host;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::unexpected(hostError(host, url.errorString()));
    const QString scheme = url.scheme().toLower();
    if (scheme != u"https"_s && scheme != u"http"_s)
        return std::unexpected(hostError(host, u"only http and https are supported"_s));
    if (url.host().isEmpty())
        return std::unexpected(hostError(host, u"it names no host"_s));
    if (!url.userInfo().isEmpty() || text.contains(QLatin1Char('@')))
        return std::unexpected(hostError(host, u"user names and passwords belong in the key, not the host"_s));
    if (url.hasQuery() || url.hasFragment())
        return std::unexpected(hostError(host, u"a query or fragment is not allowed"_s));
    QString path = url.path(QUrl::FullyEncoded);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // Documentation gives base URLs ending in "/v1"; the endpoint paths bring their own.
    if (path.endsWith(u"/v1"_s))
        path.chop(3);
    QUrl base;
    base.setScheme(scheme);
    base.setHost(url.host());
    base.setPort(url.port());
    base.setPath(path, QUrl::TolerantMode);
    return base;
}

std::optional<QString> validateChatHost(const QString &host)
{
    const auto base = chatBaseURL(host);
    if (base)
        return std::nullopt;
    return base.error()->message();
}

namespace {

// The headers of the kind of service, and its time-out.
void applySource(net::HttpRequest &request, const AISource &source)
{
    std::visit(
        [&](const ChatClientConfiguration &openai) {
            request.headers.append({QByteArray("Authorization"), "Bearer " + openai.token.toUtf8()});
            if (openai.organizationIdentifier)
                request.headers.append({QByteArray("OpenAI-Organization"), openai.organizationIdentifier->toUtf8()});
            request.idleTimeout = std::chrono::milliseconds(qint64(openai.timeoutInterval * 1000));
        },
        source);
}

} // namespace

Result<net::HttpRequest> detail::buildJSONRequest(const std::function<Result<QByteArray>()> &body,
                                                  const Result<QUrl> &url, const QByteArray &method,
                                                  const AISource &source)
{
    if (!url)
        return std::unexpected(url.error());
    net::HttpRequest request;
    request.url = *url;
    request.method = method;
    request.headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
    applySource(request, source);
    if (body) {
        auto encoded = body();
        if (!encoded)
            return std::unexpected(encoded.error());
        request.body = std::move(*encoded);
    }
    return request;
}

Result<net::HttpRequest> detail::buildMultipartRequest(const MultipartFormDataBodyEncodable &body,
                                                       const Result<QUrl> &url, const QByteArray &method,
                                                       const AISource &source)
{
    if (!url)
        return std::unexpected(url.error());
    const QString boundary = crypto::uuidString();
    net::HttpRequest request;
    request.url = *url;
    request.method = method;
    request.headers.append({QByteArray("Content-Type"), "multipart/form-data; boundary=" + boundary.toUtf8()});
    applySource(request, source);
    request.body = body.formData(boundary);
    return request;
}

Result<QJsonValue> detail::answerValue(const net::HttpResult &result)
{
    if (!result)
        return std::unexpected(platformError(result.error()));
    const int status = result->head.statusCode;
    if (status < 200 || status > 299)
        return std::unexpected(errorOfStatus(status, result->body));
    if (result->body.isEmpty())
        return std::unexpected(makeError<ChatClientError>(ChatClientError::emptyData()));
    return detail::parseJson(result->body);
}

void StreamingSessionList::append(std::shared_ptr<StreamingSessionBase> session)
{
    QMutexLocker lock(&m_mutex);
    m_sessions.append(std::move(session));
}

void StreamingSessionList::remove(const StreamingSessionBase *session)
{
    std::shared_ptr<StreamingSessionBase> removed; // released outside the lock
    QMutexLocker lock(&m_mutex);
    for (qsizetype i = 0; i < m_sessions.size(); ++i) {
        if (m_sessions[i].get() == session) {
            removed = m_sessions.takeAt(i);
            break;
        }
    }
    lock.unlock();
}

QList<std::shared_ptr<StreamingSessionBase>> StreamingSessionList::sessions() const
{
    QMutexLocker lock(&m_mutex);
    return m_sessions;
}

namespace {

template <typename Query>
std::function<Result<QByteArray>()> bodyOf(Query query)
{
    return [query = std::move(query)] { return encodeJson(query); };
}

template <Streamable Query>
Query streamed(Query query)
{
    query.stream = true;
    return query;
}

} // namespace

void ChatClientProtocol::chats(const ChatQuery &query, ChatCompletion completion)
{
    execute(JSONRequest<ChatResult>{bodyOf(query), address(u"/v1/chat/completions"_s), "POST"}, std::move(completion));
}

std::shared_ptr<StreamingSessionBase> ChatClientProtocol::chatsStream(const ChatQuery &query, ChatStreamHandler onResult,
                                                                      StreamCompletion completion)
{
    return executeStream(JSONRequest<ChatStreamResult>{bodyOf(streamed(query)), address(u"/v1/chat/completions"_s), "POST"},
                         std::move(onResult), std::move(completion));
}

void ChatClientProtocol::completions(const CompletionsQuery &query,
                                     std::function<void(Result<CompletionsResult>)> completion)
{
    execute(JSONRequest<CompletionsResult>{bodyOf(query), address(u"/v1/completions"_s), "POST"}, std::move(completion));
}

std::shared_ptr<StreamingSessionBase> ChatClientProtocol::completionsStream(
    const CompletionsQuery &query, std::function<void(Result<CompletionsResult>)> onResult, StreamCompletion completion)
{
    return executeStream(JSONRequest<CompletionsResult>{bodyOf(streamed(query)), address(u"/v1/completions"_s), "POST"},
                         std::move(onResult), std::move(completion));
}

void ChatClientProtocol::embeddings(const EmbeddingsQuery &query, std::function<void(Result<EmbeddingsResult>)> completion)
{
    execute(JSONRequest<EmbeddingsResult>{bodyOf(query), address(u"/v1/embeddings"_s), "POST"}, std::move(completion));
}

void ChatClientProtocol::model(const ModelQuery &query, std::function<void(Result<ModelResult>)> completion)
{
    execute(JSONRequest<ModelResult>{{}, address(u"/v1/models/"_s + query.model), "GET"}, std::move(completion));
}

void ChatClientProtocol::models(std::function<void(Result<ModelsResult>)> completion)
{
    execute(JSONRequest<ModelsResult>{{}, address(u"/v1/models"_s), "GET"}, std::move(completion));
}

void ChatClientProtocol::images(const ImagesQuery &query, std::function<void(Result<ImagesResult>)> completion)
{
    execute(JSONRequest<ImagesResult>{bodyOf(query), address(u"/v1/images/generations"_s), "POST"}, std::move(completion));
}

void ChatClientProtocol::edits(const EditsQuery &query, std::function<void(Result<EditsResult>)> completion)
{
    execute(JSONRequest<EditsResult>{bodyOf(query), address(u"/v1/edits"_s), "POST"}, std::move(completion));
}

void ChatClientProtocol::moderations(const ModerationsQuery &query,
                                     std::function<void(Result<ModerationsResult>)> completion)
{
    execute(JSONRequest<ModerationsResult>{bodyOf(query), address(u"/v1/moderations"_s), "POST"}, std::move(completion));
}

void ChatClientProtocol::audioTranscriptions(AudioTranscriptionQuery query,
                                             std::function<void(Result<AudioTranscriptionResult>)> completion)
{
    execute(MultipartFormDataRequest<AudioTranscriptionResult>{
                std::make_shared<const AudioTranscriptionQuery>(std::move(query)), address(u"/v1/audio/transcriptions"_s), "POST"},
            std::move(completion));
}

void ChatClientProtocol::audioTranslations(AudioTranslationQuery query,
                                           std::function<void(Result<AudioTranslationResult>)> completion)
{
    execute(MultipartFormDataRequest<AudioTranslationResult>{
                std::make_shared<const AudioTranslationQuery>(std::move(query)), address(u"/v1/audio/translations"_s), "POST"},
            std::move(completion));
}

ChatStream<ChatStreamResult> ChatClientProtocol::chatsStream(const ChatQuery &query)
{
    ChatStream<ChatStreamResult> stream;
    const auto producer = stream.producer();
    auto session = chatsStream(
        query, [producer](Result<ChatStreamResult> chunk) { producer.yield(std::move(chunk)); },
        [producer](std::optional<Error> error) { producer.finish(std::move(error)); });
    if (session)
        stream.setAbort([weak = std::weak_ptr(session)] {
            if (auto running = weak.lock())
                running->cancel();
        });
    return stream;
}

ChatClient::ChatClient(QString token) : ChatClient(Configuration{std::move(token), std::nullopt, QString(), 60}) {}

ChatClient::ChatClient(Configuration configuration) : ChatClient(std::move(configuration), net::sharedHttpTransport()) {}

ChatClient::ChatClient(Configuration configuration, net::HttpTransport &session)
    : ChatClientProtocol(session), m_configuration(std::move(configuration)),
      m_baseURL(chatBaseURL(m_configuration.host))
{
}

Result<QUrl> ChatClient::endpointURL(const QString &path) const
{
    if (!m_baseURL)
        return std::unexpected(m_baseURL.error());
    QUrl url = *m_baseURL;
    // The endpoint path goes under the prefix as text; characters a path cannot hold are encoded.
    url.setPath(url.path(QUrl::FullyEncoded) + QString::fromUtf8(QUrl::toPercentEncoding(path, "/")),
                QUrl::StrictMode);
    return url;
}

} // namespace varnolt::chat
