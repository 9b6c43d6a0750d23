/*
 * Stamps the stored bearer token on outgoing requests and, when one comes back with a 401, trades
 * a signed assertion for a new token and has the request sent again. Control runs from retry
 * through decide to renew, then to store, and ends in renewed, which answers everyone waiting.
 * m_renewing and m_waiting change only under m_mutex, while the waiters' callbacks are called with
 * it released. The object must be owned by a shared_ptr, because the asynchronous steps keep it
 * alive through shared_from_this.
 */
#include "translation/googletoken.h"

#include "platform/crypto/crypto.h"
#include "translation/translatetargets.h"
#include "translation/webnetwork.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <charconv>

namespace varnolt {

namespace {

// The parts of a JSON Web Token use the URL alphabet without padding: the single byte "a" gives
// "YQ", not "YQ==".
QByteArray base64Url(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

std::optional<double> parseExpiry(const QString &text)
{
    const QByteArray bytes = text.toLatin1();
    double value = 0;
    const auto [end, error] = std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), value);
    // The number must fill the whole text: "3500.5" is accepted, while "3500s" stops before the
    // end and counts as no expiry.
    if (error != std::errc() || end != bytes.constData() + bytes.size() || bytes.isEmpty())
        return std::nullopt;
    return value;
}

// Used both to stamp a token and, in retry, to cut it back out of the sent header, so the two must
// stay the same.
const QByteArray kBearer = "Bearer ";

} // namespace

GoogleRequestInterceptor::GoogleRequestInterceptor() : GoogleRequestInterceptor(Dependencies{}) {}

GoogleRequestInterceptor::GoogleRequestInterceptor(Dependencies dependencies) : m_deps(std::move(dependencies))
{
    if (!m_deps.addresses)
        m_deps.addresses = &TranslateServiceAddresses::fromSettings;
}

Keychain &GoogleRequestInterceptor::keys() const
{
    return m_deps.keychain ? *m_deps.keychain : keychain();
}

double GoogleRequestInterceptor::now() const
{
    return m_deps.now ? m_deps.now() : double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

QString GoogleRequestInterceptor::expiryText(double seconds)
{
    // The shortest form of a double takes at most 24 characters, so the conversion cannot run out
    // of room.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

void GoogleRequestInterceptor::adapt(net::HttpRequest request, std::function<void(net::HttpRequest)> done)
{
    // The token goes out as stored, without a look at its expiry, and as empty text when there is
    // none; a 401 in answer is what starts a renewal.
    const QByteArray value = kBearer + keys().get(Keys::googleAccessToken).value_or(QString()).toUtf8();
    bool replaced = false;
    for (auto &[name, existing] : request.headers) {
        if (name.compare("Authorization", Qt::CaseInsensitive) == 0) {
            existing = value;
            replaced = true;
        }
    }
    if (!replaced)
        request.headers.append({"Authorization", value});
    done(std::move(request));
}

bool GoogleRequestInterceptor::needsNewToken() const
{
    if (!keys().get(Keys::googleAccessToken))
        return true;
    const std::optional<QString> expiry = keys().get(Keys::googleAccessTokenExpire);
    if (!expiry)
        return true;
    const std::optional<double> seconds = parseExpiry(*expiry);
    // Negating "later than" also catches NaN, which from_chars can read and which compares false
    // with everything.
    return !seconds || !(*seconds > now());
}

// Account items missing from the keychain are read as empty text, so the only failure reported
// from here is that of the signing.
std::expected<QString, QString> GoogleRequestInterceptor::makeAssertion() const
{
    const TranslateServiceAddresses addresses = m_deps.addresses();
    const QString email = keys().get(Keys::googleEmail).value_or(QString());
    const double issued = now();
    const QJsonObject header{{QStringLiteral("typ"), QStringLiteral("JWT")},
                             {QStringLiteral("alg"), QStringLiteral("RS256")},
                             {QStringLiteral("kid"), keys().get(Keys::googlePrivateKeyId).value_or(QString())}};
    const QJsonObject claims{{QStringLiteral("iat"), issued},
                             {QStringLiteral("exp"), issued + kExpireTime},
                             {QStringLiteral("iss"), email},
                             {QStringLiteral("sub"), email},
                             {QStringLiteral("aud"), addresses.googleTokenURL},
                             {QStringLiteral("scope"), addresses.googleScope}};
    // The signature covers exactly these bytes, so the same array is joined to it below; encoding
    // the JSON a second time could break the match.
    const QByteArray signingInput = base64Url(QJsonDocument(header).toJson(QJsonDocument::Compact)) + '.'
        + base64Url(QJsonDocument(claims).toJson(QJsonDocument::Compact));
    const auto signature = crypto::signRS256(signingInput, keys().get(Keys::googlePrivateKey).value_or(QString()));
    if (!signature) {
        qWarning().noquote() << QStringLiteral("生成jwt token失败:") + signature.error();
        return std::unexpected(signature.error());
    }
    return QString::fromLatin1(signingInput + '.' + base64Url(*signature));
}

void GoogleRequestInterceptor::retry(const net::HttpRequest &sent, const net::RequestFailure &failure, int attempt,
                                     std::function<void(net::RetryDecision)> done)
{
    // Only a 401 is worth a new token, and a request goes again only once.
    if (failure.kind != net::RequestFailure::Kind::status || !failure.response
        || failure.response->head.statusCode != 401 || attempt > 1) {
        done(net::RetryDecision::no());
        return;
    }
    // Taken from the request itself, since the keychain may hold a newer token by now; decide
    // compares the two.
    QByteArray sentToken;
    for (const auto &[name, value] : sent.headers) {
        if (name.compare("Authorization", Qt::CaseInsensitive) == 0 && value.startsWith(kBearer))
            sentToken = value.mid(kBearer.size());
    }
    QMutexLocker lock(&m_mutex);
    decide({sentToken, std::move(done)}, lock);
}

void GoogleRequestInterceptor::decide(Waiter waiter, QMutexLocker<QMutex> &lock)
{
    if (m_renewing) {
        m_waiting.append(std::move(waiter));
        return;
    }
    // A token replaced since this request went, and still valid: send again with it.
    const std::optional<QString> stored = keys().get(Keys::googleAccessToken);
    // Example: two requests leave with token A and the first one's 401 renews it to B. When the
    // second 401 arrives late, the stored B differs from A, so that request goes again without
    // another renewal.
    if (stored && stored->toUtf8() != waiter.sentToken && !needsNewToken()) {
        lock.unlock();
        waiter.done(net::RetryDecision::again());
        return;
    }
    m_renewing = true;
    // The list is empty here, because renewed empties it in the same locked step that clears
    // m_renewing.
    m_waiting.prepend(std::move(waiter));
    // renew can fail at once and call renewed, which locks m_mutex again; holding it here would
    // deadlock.
    lock.unlock();
    renew();
}

// Every way out must end in renewed, or m_renewing stays set and later 401s queue without an
// answer.
void GoogleRequestInterceptor::renew()
{
    const std::expected<QString, QString> assertion = makeAssertion();
    if (!assertion) {
        // The request fails with the token's own error.
        renewed(BookError::business(BookErrorCode(BookErrorCode::Case::translateToken)).message());
        return;
    }
    Result<net::RequestTarget> target =
        TranslateDataService::requestTarget(TranslateDataService::AuthToken{*assertion}, m_deps.addresses());
    if (!target) {
        qWarning().noquote() << QStringLiteral("请求token错误:") + target.error()->message();
        renewed(QString());
        return;
    }
    target->idleTimeout = m_deps.idleTimeout;
    net::HttpTransport &transport = m_deps.transport ? *m_deps.transport : net::sharedHttpTransport();
    // The token request goes through a client of its own, without this interceptor: it is never
    // stamped with the old token and never waits for the renewal it belongs to.
    auto client = std::make_shared<net::RequestClient>(transport);
    // The captures keep the interceptor and the temporary client alive until the answer arrives.
    client->request(*target, [self = shared_from_this(), client](net::RequestResult result) {
        QString token;
        QString failure;
        if (!result) {
            failure = bookError(result.error()).message();
        } else {
            const QJsonObject answer = QJsonDocument::fromJson(result->body).object();
            // An access token is preferred and an ID token is the fallback; a body that is not a
            // JSON object yields neither and ends as a decode failure.
            token = answer.value(u"access_token").toString();
            if (token.isEmpty())
                token = answer.value(u"id_token").toString();
            if (token.isEmpty())
                failure = BookError::decode().message();
        }
        if (!failure.isEmpty()) {
            qWarning().noquote() << QStringLiteral("请求token错误:") + failure;
            self->renewed(QString());
            return;
        }
        self->store(token);
    });
}

void GoogleRequestInterceptor::store(const QString &token)
{
    // Both writes are awaited before any request goes again with the new token.
    auto pending = std::make_shared<std::atomic<int>>(2);
    // Shared by both copies of the callback, and atomic so that the two writes may finish on
    // different threads.
    auto failed = std::make_shared<std::atomic<bool>>(false);
    auto written = [self = shared_from_this(), pending, failed](std::expected<void, Error> result) {
        if (!result)
            failed->store(true);
        // The failure flag is set before the count drops, so whichever write finishes last sees
        // it. A failed write ends the renewal as failed only if no token can be read back; if just
        // the expiry was lost, the requests still go again.
        if (--*pending == 0)
            self->renewed(failed->load() && !self->keys().get(Keys::googleAccessToken) ? std::optional<QString>(QString())
                                                                                         : std::nullopt);
    };
    keys().set(token, Keys::googleAccessToken, written);
    // The lifetime is counted from the moment of storing, not taken from the answer: a token
    // stored at 1000 counts as expired from 4500 on.
    keys().set(expiryText(now() + kExpireTime), Keys::googleAccessTokenExpire, written);
}

// Ends a renewal: `failure` none when a token is stored. The request that started it goes again
// or fails; those that waited for it decide afresh against the token now stored, and fail with
// it when it failed.
void GoogleRequestInterceptor::renewed(std::optional<QString> failure)
{
    // The flag and the list change in one locked step, so a 401 either joins this batch or starts
    // its own renewal. The callbacks run after the lock is gone, since one may lead back into
    // retry.
    QList<Waiter> waiting;
    {
        QMutexLocker lock(&m_mutex);
        m_renewing = false;
        waiting.swap(m_waiting);
    }
    for (Waiter &waiter : waiting) {
        // All waiters get the same decision: no failure sends them again, an empty text leaves
        // them with their own 401, and any other text replaces it as their error.
        if (!failure)
            waiter.done(net::RetryDecision::again());
        else if (failure->isEmpty())
            waiter.done(net::RetryDecision::no());
        else
            waiter.done(net::RetryDecision::failWith(*failure));
    }
}

} // namespace varnolt
