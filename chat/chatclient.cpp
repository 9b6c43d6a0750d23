/*
 * Builds and starts the chat API's requests for an OpenAI-compatible service, Azure or the proxy,
 * and sorts answers into values and errors. An endpoint method takes one snapshot from source(),
 * derives the address from it and passes both to execute or executeStream. The request builders
 * stop at a bad address, then add the source's headers and time-out, and encode the body last.
 * Streams are delivered through callbacks or as a readable ChatStream that wraps the callback
 * form. The Azure and proxy clients guard their changeable configuration with a mutex.
 */
#include "chat/chatclient.h"

#include "core/usersettings.h"
#include "platform/crypto/crypto.h"

#include <QMutexLocker>

namespace varnolt::chat {

using namespace Qt::StringLiterals;


// Uses the same fallback as sourceAddress does for this kind of service, so a host accepted here
// is also accepted when a request is made.
Result<QUrl> chatBaseURL(const QString &host)
{
    return baseURL(host, u"https://api.openai.com"_s);
}

// No value means that the host is usable. That includes an empty host, which stands for the public
// service.
std::optional<QString> validateChatHost(const QString &host)
{
    const auto base = chatBaseURL(host);
    if (base)
        return std::nullopt;
    return base.error()->message();
}

namespace {

// The headers of the kind of service, and its time-out. A proxy request seals a new token.
std::optional<Error> applySource(net::HttpRequest &request, const AISource &source)
{
    // Seconds become whole milliseconds and the rest is cut off: 1.5 gives 1500, and 0.0004 gives
    // 0.
    request.idleTimeout = std::chrono::milliseconds(qint64(source.timeoutInterval() * 1000));
    if (const auto *openai = std::get_if<ChatClientConfiguration>(&source)) {
        request.headers.append({QByteArray("Authorization"), "Bearer " + openai->token.toUtf8()});
        if (openai->organizationIdentifier)
            request.headers.append({QByteArray("OpenAI-Organization"), openai->organizationIdentifier->toUtf8()});
    } else if (const auto *azure = std::get_if<AzureOpenAIConfiguration>(&source)) {
        request.headers.append({QByteArray("api-key"), azure->apiKey.toUtf8()});
    } else if (const auto *proxy = std::get_if<BuildInAIConfiguration>(&source)) {
        // The token records its time of creation, so it is made anew for each request. A key in
        // the configuration takes precedence over the setting.
        const auto token = buildInAIToken(proxy->server,
                                          proxy->publicKey.value_or(UserSettings::buildInAIPublicKey().value()));
        // The time-out is already set on the request at this point, so a caller that gets an error
        // must discard the request.
        if (!token)
            return token.error();
        request.headers.append({QByteArray("Authorization"), "Bearer " + token->toUtf8()});
        const QString website = proxy->website.value_or(UserSettings::productWebsite().value());
        // A website that is present but empty overrides the setting and suppresses the header;
        // only an absent one falls back to the setting.
        if (!website.isEmpty())
            request.headers.append({QByteArray("HTTP-Referer"), website.toUtf8()});
        request.headers.append({QByteArray("X-Title"), QByteArray("Varnolt")});
    }
    return std::nullopt;
}

} // namespace

// The address arrives as a result, so endpoint methods can pass on a failed one unchecked and its
// error comes out here.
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
    // Done before the body is encoded, so a source that cannot be used costs no encoding work.
    if (auto failure = applySource(request, source))
        return std::unexpected(std::move(*failure));
    // An empty function means no body, as in the GET requests for models; the Content-Type header
    // is set regardless.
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
    // The same text must go into the header and into formData, or the receiver cannot find the
    // parts. A new UUID for each request makes it very unlikely that the recording contains the
    // boundary.
    const QString boundary = crypto::uuidString();
    net::HttpRequest request;
    request.url = *url;
    request.method = method;
    request.headers.append({QByteArray("Content-Type"), "multipart/form-data; boundary=" + boundary.toUtf8()});
    if (auto failure = applySource(request, source))
        return std::unexpected(std::move(*failure));
    request.body = body.formData(boundary);
    return request;
}

// The order of the tests decides which error is reported: transport failure first, then status,
// then an empty body, and last the JSON parse.
Result<QJsonValue> detail::answerValue(const net::HttpResult &result)
{
    if (!result)
        return std::unexpected(platformError(result.error()));
    const int status = result->head.statusCode;
    // The range covers 200 to 299 inclusive. A redirect such as 302 that arrives here counts as an
    // error, and its body is passed along for the message.
    if (status < 200 || status > 299)
        return std::unexpected(errorOfStatus(status, result->body));
    // A success status without content, such as 204, ends here as an error of its own and does not
    // reach the parser.
    if (result->body.isEmpty())
        return std::unexpected(makeError<ChatClientError>(ChatClientError::emptyData()));
    return detail::parseJson(result->body);
}

// The list shares ownership, so a session stays alive while it is listed, even if the caller drops
// its pointer.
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
            // takeAt moves the pointer out, so removing the entry does not destroy the session
            // while the mutex is held. A session that is not in the list leaves it unchanged.
            removed = m_sessions.takeAt(i);
            break;
        }
    }
    lock.unlock();
}

QList<std::shared_ptr<StreamingSessionBase>> StreamingSessionList::sessions() const
{
    QMutexLocker lock(&m_mutex);
    // Returns a copy, so callers can go through it without the lock. Its shared pointers keep the
    // sessions alive even if they are removed from the list meanwhile.
    return m_sessions;
}

namespace {

template <typename Query>
std::function<Result<QByteArray>()> bodyOf(Query query)
{
    // The lambda owns its query, since encoding happens when the request is built and the caller's
    // reference may be gone by then.
    return [query = std::move(query)] { return encodeJson(query); };
}

template <Streamable Query>
Query streamed(Query query)
{
    // Sets the flag on the function's own copy, so the caller's query keeps its value.
    query.stream = true;
    return query;
}

} // namespace

std::shared_ptr<net::HttpTask> ChatClientProtocol::chats(const ChatQuery &query, ChatCompletion completion)
{
    // Read once and used for both the address and the headers. Two reads could pair the old
    // address with a new key if the configuration changed in between.
    const AISource at = source();
    return execute(JSONRequest<ChatResult>{bodyOf(query), sourceAddress(at, u"/v1/chat/completions"_s), "POST"}, at,
            std::move(completion));
}

std::shared_ptr<StreamingSessionBase> ChatClientProtocol::chatsStream(const ChatQuery &query, ChatStreamHandler onResult,
                                                                      StreamCompletion completion)
{
    const AISource at = source();
    return executeStream(
        JSONRequest<ChatStreamResult>{bodyOf(streamed(query)), sourceAddress(at, u"/v1/chat/completions"_s), "POST"}, at,
        std::move(onResult), std::move(completion));
}

std::shared_ptr<net::HttpTask> ChatClientProtocol::completions(const CompletionsQuery &query,
                                     std::function<void(Result<CompletionsResult>)> completion)
{
    const AISource at = source();
    return execute(JSONRequest<CompletionsResult>{bodyOf(query), sourceAddress(at, u"/v1/completions"_s), "POST"}, at,
            std::move(completion));
}

std::shared_ptr<StreamingSessionBase> ChatClientProtocol::completionsStream(
    const CompletionsQuery &query, std::function<void(Result<CompletionsResult>)> onResult, StreamCompletion completion)
{
    const AISource at = source();
    // Chunks have the same type as the complete answer here, whereas chat streams use a separate
    // ChatStreamResult.
    return executeStream(
        JSONRequest<CompletionsResult>{bodyOf(streamed(query)), sourceAddress(at, u"/v1/completions"_s), "POST"}, at,
        std::move(onResult), std::move(completion));
}

std::shared_ptr<net::HttpTask> ChatClientProtocol::embeddings(const EmbeddingsQuery &query, std::function<void(Result<EmbeddingsResult>)> completion)
{
    const AISource at = source();
    return execute(JSONRequest<EmbeddingsResult>{bodyOf(query), sourceAddress(at, u"/v1/embeddings"_s), "POST"}, at,
            std::move(completion));
}

std::shared_ptr<net::HttpTask> ChatClientProtocol::model(const ModelQuery &query, std::function<void(Result<ModelResult>)> completion)
{
    const AISource at = source();
    // The name becomes part of the path, where sourceAddress keeps slashes and escapes the rest:
    // "org/a b" ends in "/v1/models/org/a%20b".
    return execute(JSONRequest<ModelResult>{{}, sourceAddress(at, u"/v1/models/"_s + query.model), "GET"}, at, std::move(completion));
}

std::shared_ptr<net::HttpTask> ChatClientProtocol::models(std::function<void(Result<ModelsResult>)> completion)
{
    const AISource at = source();
    // On Azure this path keeps its "/v1" and is still placed under the deployment.
    return execute(JSONRequest<ModelsResult>{{}, sourceAddress(at, u"/v1/models"_s), "GET"}, at, std::move(completion));
}

std::shared_ptr<net::HttpTask> ChatClientProtocol::images(const ImagesQuery &query, std::function<void(Result<ImagesResult>)> completion)
{
    const AISource at = source();
    return execute(JSONRequest<ImagesResult>{bodyOf(query), sourceAddress(at, u"/v1/images/generations"_s), "POST"}, at,
            std::move(completion));
}

std::shared_ptr<net::HttpTask> ChatClientProtocol::edits(const EditsQuery &query, std::function<void(Result<EditsResult>)> completion)
{
    const AISource at = source();
    return execute(JSONRequest<EditsResult>{bodyOf(query), sourceAddress(at, u"/v1/edits"_s), "POST"}, at, std::move(completion));
}

std::shared_ptr<net::HttpTask> ChatClientProtocol::moderations(const ModerationsQuery &query,
                                     std::function<void(Result<ModerationsResult>)> completion)
{
    const AISource at = source();
    return execute(JSONRequest<ModerationsResult>{bodyOf(query), sourceAddress(at, u"/v1/moderations"_s), "POST"}, at,
            std::move(completion));
}

std::shared_ptr<net::HttpTask> ChatClientProtocol::audioTranscriptions(AudioTranscriptionQuery query,
                                             std::function<void(Result<AudioTranscriptionResult>)> completion)
{
    const AISource at = source();
    // The query is moved into shared, constant storage, so passing the request on copies a pointer
    // and not the recording.
    return execute(MultipartFormDataRequest<AudioTranscriptionResult>{std::make_shared<const AudioTranscriptionQuery>(std::move(query)),
                                                               sourceAddress(at, u"/v1/audio/transcriptions"_s), "POST"},
            at, std::move(completion));
}

std::shared_ptr<net::HttpTask> ChatClientProtocol::audioTranslations(AudioTranslationQuery query,
                                           std::function<void(Result<AudioTranslationResult>)> completion)
{
    const AISource at = source();
    return execute(MultipartFormDataRequest<AudioTranslationResult>{std::make_shared<const AudioTranslationQuery>(std::move(query)),
                                                             sourceAddress(at, u"/v1/audio/translations"_s), "POST"},
            at, std::move(completion));
}

namespace {

// A stream a task reads, fed by a callback stream that `start` begins.
template <typename R, typename Start>
ChatStream<R> readableStream(Start start)
{
    ChatStream<R> stream;
    // Both callbacks hold a copy of the producer, so chunks and the end of the stream reach the
    // same stream whichever callback runs.
    const auto producer = stream.producer();
    auto session = start([producer](Result<R> chunk) { producer.yield(std::move(chunk)); },
                         [producer](std::optional<Error> error) { producer.finish(std::move(error)); });
    // Aborting the stream cancels the session if it still exists. The weak pointer keeps the
    // stream from prolonging the session's life, and without a session no abort action is set.
    if (session)
        stream.setAbort([weak = std::weak_ptr(session)] {
            if (auto running = weak.lock())
                running->cancel();
        });
    return stream;
}

} // namespace

ChatStream<ChatStreamResult> ChatClientProtocol::chatsStream(const ChatQuery &query)
{
    // Capturing by reference is enough because readableStream calls the lambda before it returns.
    // The three arguments select the callback overload, so this does not call itself.
    return readableStream<ChatStreamResult>(
        [&](auto onResult, auto completion) { return chatsStream(query, std::move(onResult), std::move(completion)); });
}

ChatStream<CompletionsResult> ChatClientProtocol::completionsStream(const CompletionsQuery &query)
{
    return readableStream<CompletionsResult>(
        [&](auto onResult, auto completion) { return completionsStream(query, std::move(onResult), std::move(completion)); });
}

// The empty host selects the public service, with no organization header and a time-out of 60
// seconds.
ChatClient::ChatClient(QString token) : ChatClient(Configuration{std::move(token), std::nullopt, QString(), 60}) {}

ChatClient::ChatClient(Configuration configuration) : ChatClient(std::move(configuration), net::sharedHttpTransport()) {}

ChatClient::ChatClient(Configuration configuration, net::HttpTransport &session)
    : ChatClientProtocol(session), m_configuration(std::move(configuration))
{
}

Result<QUrl> ChatClient::endpointURL(const QString &path) const
{
    return sourceAddress(m_configuration, path);
}

AzureOpenAI::AzureOpenAI(Configuration configuration) : AzureOpenAI(std::move(configuration), net::sharedHttpTransport()) {}

AzureOpenAI::AzureOpenAI(Configuration configuration, net::HttpTransport &session)
    : ChatClientProtocol(session), m_configuration(std::move(configuration))
{
}

AzureOpenAI::Configuration AzureOpenAI::configuration() const
{
    // The copy is made under the lock, so a caller sees one complete configuration and not a mix
    // of old and new fields.
    QMutexLocker lock(&m_mutex);
    return m_configuration;
}

void AzureOpenAI::setConfiguration(Configuration configuration)
{
    QMutexLocker lock(&m_mutex);
    m_configuration = std::move(configuration);
}

void AzureOpenAI::setDeployName(const QString &deployName)
{
    // Changes the one field under a single lock. Going through configuration() and
    // setConfiguration() instead could overwrite a change that another thread made in between.
    QMutexLocker lock(&m_mutex);
    m_configuration.deployName = deployName;
}

Result<QUrl> AzureOpenAI::deploymentURL(const QString &path) const
{
    // configuration() locks just for its copy, so the address is worked out without holding the
    // mutex.
    return sourceAddress(configuration(), path);
}

BuildInAI::BuildInAI(Configuration configuration) : BuildInAI(std::move(configuration), net::sharedHttpTransport()) {}

BuildInAI::BuildInAI(Configuration configuration, net::HttpTransport &session)
    : ChatClientProtocol(session), m_configuration(std::move(configuration))
{
}

// The argument is ignored. The name "buildIn" makes AISource hold the proxy alternative, so
// std::get finds the type it asks for.
BuildInAI::BuildInAI(const QString &) : BuildInAI(std::get<BuildInAIConfiguration>(AISource(u"buildIn"_s))) {}

BuildInAI::Configuration BuildInAI::configuration() const
{
    QMutexLocker lock(&m_mutex);
    return m_configuration;
}

void BuildInAI::setConfiguration(Configuration configuration)
{
    QMutexLocker lock(&m_mutex);
    m_configuration = std::move(configuration);
}

void BuildInAI::setServer(BuildInServer server)
{
    QMutexLocker lock(&m_mutex);
    // The server is written into the sealed token, not into the address, so a switch takes effect
    // with the next token made from this configuration.
    m_configuration.server = server;
}

} // namespace varnolt::chat
