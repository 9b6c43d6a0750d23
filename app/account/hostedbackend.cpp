/*
 * Speaks to an account service over HTTP and turns its JSON answers into users, sessions and
 * errors. The client's calls build a body and hand it to send(), directly or through
 * sessionRequest() when a token is wanted; send() gathers the streamed answer and posts the
 * outcome to the main queue. The parse helpers serve both network answers and the stored form of a
 * session, so encoded() has to write the field names they read. The client itself holds no
 * session: configuration and tokens come in with each call. A browser sign-in runs from
 * makeCodeVerifier() through codeChallenge() and authorizeURL() to exchangeCode(), which needs the
 * same verifier again.
 */
#include "app/account/hostedbackend.h"

#include "app/appsettings.h"
#include "platform/runtime/queue.h"
#include "text/uitext.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTimeZone>

namespace varnolt {

namespace {

// The status stays 0 except for errors of kind service, where send() passes the HTTP status it
// received.
Error backendError(HostedBackendError::Kind kind, const QString &message, int status = 0)
{
    return makeError<HostedBackendError>(kind, message, status);
}

// The count is of random bytes, not characters: base64 makes 4 characters of every 3 bytes, so 48
// bytes give 64 characters and 24 give 32. The URL alphabet without padding lets the text stand in
// a query unescaped.
QString randomText(int bytes)
{
    // Left uninitialized because the next line overwrites each byte from the system's random
    // source.
    QByteArray data(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(data.begin(), data.end());
    return QString::fromLatin1(data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Gives no value for anything but a string, and for text that neither ISO form can read; callers
// decide whether that matters.
std::optional<QDateTime> parseTime(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    if (!time.isValid())
        time = QDateTime::fromString(value.toString(), Qt::ISODate);
    if (!time.isValid())
        return std::nullopt;
    return time;
}

// Only the id is required. A missing or empty e-mail leaves the field unset, and an unreadable
// creation time becomes an invalid QDateTime instead of rejecting the user.
std::optional<User> parseUser(const QJsonObject &object)
{
    const QUuid id = QUuid::fromString(object.value(u"id").toString());
    if (id.isNull())
        return std::nullopt;
    User user;
    user.id = id;
    if (const QString email = object.value(u"email").toString(); !email.isEmpty())
        user.email = email;
    user.createdAt = parseTime(object.value(u"created_at")).value_or(QDateTime());
    return user;
}

// The counterpart of parseUser(): same keys, the time in UTC with milliseconds, and no "email" key
// at all when the user has none.
QJsonObject userObject(const User &user)
{
    QJsonObject object{{QStringLiteral("id"), user.id.toString(QUuid::WithoutBraces)},
                       {QStringLiteral("created_at"), user.createdAt.toUTC().toString(Qt::ISODateWithMs)}};
    if (user.email)
        object.insert(QStringLiteral("email"), *user.email);
    return object;
}

// The session in a token answer; none when the answer holds no access token.
std::optional<AuthSession> parseSession(const QJsonObject &object)
{
    const QString accessToken = object.value(u"access_token").toString();
    if (accessToken.isEmpty())
        return std::nullopt;
    // Apart from the access token nothing is required here. An absent refresh token becomes an
    // empty string and an absent type becomes "bearer".
    AuthSession session;
    session.accessToken = accessToken;
    session.refreshToken = object.value(u"refresh_token").toString();
    session.tokenType = object.value(u"token_type").toString(QStringLiteral("bearer"));
    // The absolute time wins over the relative one. This matters for stored sessions: encoded()
    // writes "expires_at", so decoding one later gives the original expiry and does not count a
    // fresh lifetime from now. With only "expires_in": 600 the expiry is 600 seconds from now;
    // with neither field it is 3600.
    if (const QJsonValue at = object.value(u"expires_at"); at.isDouble())
        session.expiresAt = QDateTime::fromSecsSinceEpoch(qint64(at.toDouble()), Qt::UTC);
    else
        session.expiresAt = QDateTime::currentDateTimeUtc().addSecs(qint64(object.value(u"expires_in").toDouble(3600)));
    // Without a readable user the session keeps a null user id. sessionRequest() and decode() test
    // for exactly that, so the null id must keep meaning "user unknown".
    if (const auto user = parseUser(object.value(u"user").toObject()))
        session.user = *user;
    return session;
}

// The readable message of an error answer: the service's own text when it gave one.
QString serviceMessage(int status, const QByteArray &body)
{
    // A body that is not a JSON object, such as a proxy's HTML page, parses to an empty object;
    // every lookup then fails and the status sentence is used.
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    // The order is the preference: the first key with non-empty text wins, so a descriptive
    // "error_description" is taken before a terse "error". A value that is not a string reads as
    // empty and is passed over.
    for (const char16_t *key : {u"error_description", u"msg", u"message", u"error"}) {
        if (const QString text = object.value(QStringView(key)).toString(); !text.isEmpty())
            return text;
    }
    return QStringLiteral("The account service answered with status %1.").arg(status);
}

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

// Writes the shape of a token answer so that decode() can reuse parseSession(). The expiry is kept
// in whole seconds, so its milliseconds are lost on a round trip.
QByteArray AuthSession::encoded() const
{
    return json({{QStringLiteral("access_token"), accessToken},
                 {QStringLiteral("refresh_token"), refreshToken},
                 {QStringLiteral("token_type"), tokenType},
                 {QStringLiteral("expires_at"), double(expiresAt.toSecsSinceEpoch())},
                 {QStringLiteral("user"), userObject(user)}});
}

std::optional<AuthSession> AuthSession::decode(const QByteArray &data)
{
    const QJsonDocument document = QJsonDocument::fromJson(data);
    if (!document.isObject())
        return std::nullopt;
    // Stricter than a network answer: a stored session without a user id is refused, because
    // decode() has no client with which to fetch the missing user.
    std::optional<AuthSession> session = parseSession(document.object());
    if (!session || session->user.id.isNull())
        return std::nullopt;
    return session;
}

// Reads the settings anew at each call, so a changed address or key takes effect with the next
// configuration made.
Result<HostedBackendConfiguration> HostedBackendConfiguration::fromSettings()
{
    return make(AppSettings::hostedBackendURL().value(), AppSettings::hostedBackendKey().value());
}

// Checks run from absent to unacceptable: blank address or key gives notConfigured, then an
// address that fails the URL checks gives insecure. That second kind also covers an address with
// user info, a query or a fragment, since send() adds only a path to what is stored here.
Result<HostedBackendConfiguration> HostedBackendConfiguration::make(const QString &urlText, const QString &key)
{
    if (urlText.trimmed().isEmpty() || key.trimmed().isEmpty())
        return std::unexpected(backendError(HostedBackendError::Kind::notConfigured, UIText::text(u"hosted_not_configured")));
    QUrl url(urlText.trimmed(), QUrl::StrictMode);
    if (!isSecureServiceURL(url) || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return std::unexpected(
            backendError(HostedBackendError::Kind::insecure, UIText::format(u"hosted_insecure_url", urlText.trimmed())));
    // Trailing slashes go because send() and authorizeURL() append a path that begins with one:
    // "/base//" becomes "/base" and then "/base/auth/v1/token". A bare "/" becomes empty, giving
    // "/auth/v1/token".
    QString path = url.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path);
    return HostedBackendConfiguration{url, key.trimmed()};
}

// The one way out to the transport. An empty query is left off, an empty bearer falls back to the
// API key, and the completion gets either the raw body of a 2xx answer or an error.
void HostedBackendClient::send(const HostedBackendConfiguration &configuration, const QByteArray &method, const QString &path,
                               const QString &query, const QByteArray &body, const QString &bearer,
                               std::function<void(Result<QByteArray>)> completion)
{
    net::HttpRequest request;
    request.url = configuration.projectURL;
    request.url.setPath(configuration.projectURL.path() + QStringLiteral("/auth/v1") + path);
    if (!query.isEmpty())
        request.url.setQuery(query);
    request.method = method;
    request.headers.append({QByteArray("apikey"), configuration.apiKey.toUtf8()});
    // Calls made before there is a user token, such as sign-up and the token grants, authorize
    // with the API key; fetchUser() and signOut() pass the user's access token.
    request.headers.append({QByteArray("Authorization"), "Bearer " + (bearer.isEmpty() ? configuration.apiKey : bearer).toUtf8()});
    request.headers.append({QByteArray("Accept"), QByteArray("application/json")});
    // Null and empty differ here: QByteArray() means no body and no Content-Type, as in
    // fetchUser(), while QByteArray("") is an empty body that still gets the header, as in
    // signOut().
    if (!body.isNull()) {
        request.headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
        request.body = body;
    }
    // Streamed, so that an error status whose transfer the transport counts as failed still
    // gives its head and body, and with them the service's own message.
    struct Answer {
        std::optional<net::HttpResponseHead> head;
        QByteArray body;
    };
    // Shared by the three handlers, which each hold a reference, so the collected head and body
    // outlive this function and last until the handlers are released.
    auto answer = std::make_shared<Answer>();
    net::HttpStreamHandlers handlers;
    handlers.onResponse = [answer](const net::HttpResponseHead &head) { answer->head = head; };
    handlers.onData = [answer](QByteArray block) { answer->body += block; };
    handlers.onEnd = [answer, completion = std::move(completion)](std::optional<net::HttpFailure> failure) {
        Result<QByteArray> outcome;
        // No head counts as status 0, which falls outside 200 to 299 and so can never pass as
        // success.
        const int status = answer->head ? answer->head->statusCode : 0;
        const bool errorStatus = status < 200 || status >= 300;
        // A failure is a transport error unless an error status has already arrived. A transfer
        // that fails after a 401 head reports the service's message with status 401; one that
        // breaks off after a 200 head is a transport error, so a truncated body is not handed on
        // as an answer.
        if (failure && !(answer->head && errorStatus))
            outcome = std::unexpected(backendError(HostedBackendError::Kind::transport, failure->description));
        else if (errorStatus)
            outcome = std::unexpected(backendError(HostedBackendError::Kind::service, serviceMessage(status, answer->body), status));
        else
            outcome = answer->body;
        // Posted, not called, so the completion runs on the main queue whatever thread the
        // transport ends on.
        mainQueue().post([completion, outcome = std::move(outcome)] { completion(outcome); });
    };
    m_transport.open(std::move(request), std::move(handlers));
}

void HostedBackendClient::sessionRequest(const HostedBackendConfiguration &configuration, const QString &grantType,
                                         const QByteArray &body, Completion<AuthSession> completion)
{
    // Captures the transport's address and not this client, so the client may be a short-lived
    // object. The transport itself must outlive the request, because the follow-up for the user
    // goes through it.
    send(configuration, "POST", QStringLiteral("/token"), QStringLiteral("grant_type=") + grantType, body, {},
         [transport = &m_transport, configuration, completion = std::move(completion)](Result<QByteArray> answer) {
             if (!answer)
                 return completion(std::unexpected(answer.error()));
             std::optional<AuthSession> session = parseSession(QJsonDocument::fromJson(*answer).object());
             if (!session)
                 return completion(std::unexpected(
                     backendError(HostedBackendError::Kind::badAnswer, QStringLiteral("The account service sent no session."))));
             if (!session->user.id.isNull())
                 return completion(*session);
             // A session without its user record: ask for it.
             HostedBackendClient(*transport).fetchUser(configuration, session->accessToken, [session = *session, completion](Result<User> user) mutable {
                 // If the user cannot be fetched the whole request fails and the new tokens are
                 // dropped: callers get a session with its user or an error.
                 if (!user)
                     return completion(std::unexpected(user.error()));
                 session.user = *user;
                 completion(session);
             });
         });
}

void HostedBackendClient::signUp(const HostedBackendConfiguration &configuration, const QString &email, const QString &password,
                                 Completion<SignUpResponse> completion)
{
    send(configuration, "POST", QStringLiteral("/signup"), {},
         json({{QStringLiteral("email"), email}, {QStringLiteral("password"), password}}), {},
         [completion = std::move(completion)](Result<QByteArray> answer) {
             if (!answer)
                 return completion(std::unexpected(answer.error()));
             const QJsonObject object = QJsonDocument::fromJson(*answer).object();
             // Three shapes are understood: a full session, an object with a "user" inside, or the
             // user's own fields at the top level. The last two come without an access token and
             // leave the session empty.
             SignUpResponse response;
             response.session = parseSession(object);
             if (response.session)
                 response.user = response.session->user;
             else
                 response.user = parseUser(object.contains(u"user") ? object.value(u"user").toObject() : object);
             completion(response);
         });
}

void HostedBackendClient::signInWithPassword(const HostedBackendConfiguration &configuration, const QString &email,
                                             const QString &password, Completion<AuthSession> completion)
{
    sessionRequest(configuration, QStringLiteral("password"),
                   json({{QStringLiteral("email"), email}, {QStringLiteral("password"), password}}), std::move(completion));
}

void HostedBackendClient::exchangeCode(const HostedBackendConfiguration &configuration, const QString &code,
                                       const QString &verifier, Completion<AuthSession> completion)
{
    sessionRequest(configuration, QStringLiteral("pkce"),
                   json({{QStringLiteral("auth_code"), code}, {QStringLiteral("code_verifier"), verifier}}),
                   std::move(completion));
}

void HostedBackendClient::refresh(const HostedBackendConfiguration &configuration, const QString &refreshToken,
                                  Completion<AuthSession> completion)
{
    sessionRequest(configuration, QStringLiteral("refresh_token"), json({{QStringLiteral("refresh_token"), refreshToken}}),
                   std::move(completion));
}

void HostedBackendClient::fetchUser(const HostedBackendConfiguration &configuration, const QString &accessToken,
                                    Completion<User> completion)
{
    send(configuration, "GET", QStringLiteral("/user"), {}, QByteArray(), accessToken,
         [completion = std::move(completion)](Result<QByteArray> answer) {
             if (!answer)
                 return completion(std::unexpected(answer.error()));
             const std::optional<User> user = parseUser(QJsonDocument::fromJson(*answer).object());
             if (!user)
                 return completion(std::unexpected(
                     backendError(HostedBackendError::Kind::badAnswer, QStringLiteral("The account service sent no user."))));
             completion(*user);
         });
}

void HostedBackendClient::signOut(const HostedBackendConfiguration &configuration, const QString &accessToken,
                                  Completion<void> completion)
{
    // A successful answer's body is ignored; only the status decides the outcome.
    send(configuration, "POST", QStringLiteral("/logout"), {}, QByteArray(""), accessToken,
         [completion = std::move(completion)](Result<QByteArray> answer) {
             if (!answer)
                 return completion(std::unexpected(answer.error()));
             completion({});
         });
}

QUrl HostedBackendClient::authorizeURL(const HostedBackendConfiguration &configuration, const QString &provider,
                                       const QUrl &redirect, const QString &challenge)
{
    QUrl url = configuration.projectURL;
    url.setPath(configuration.projectURL.path() + QStringLiteral("/auth/v1/authorize"));
    // Values are escaped one by one before joining, so an "&" or "=" within one cannot split the
    // query. The redirect is already an encoded URL and gets a second layer: its "%20" becomes
    // "%2520", and decoding the parameter once gives the redirect back with its own encoding
    // intact.
    const auto item = [](const char *key, const QString &value) {
        return QString::fromLatin1(key) + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(value));
    };
    // The method named here must match the hash in codeChallenge(), as the service uses it to
    // compare the challenge with the verifier sent later.
    url.setQuery(QStringList{item("provider", provider), item("redirect_to", redirect.toString(QUrl::FullyEncoded)),
                             item("code_challenge", challenge), item("code_challenge_method", QStringLiteral("s256"))}
                     .join(u'&'));
    return url;
}

// The caller must keep the result until exchangeCode(): only its hash goes into the authorize
// address. 48 bytes give 64 characters, within the 43 to 128 that PKCE allows.
QString makeCodeVerifier()
{
    return randomText(48);
}

// Hashes the verifier's characters, not the random bytes they encode. The 32-byte digest becomes
// 43 characters once the single padding sign is left off.
QString codeChallenge(const QString &verifier)
{
    const QByteArray digest = QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString makeOAuthState()
{
    return randomText(24);
}

} // namespace varnolt
