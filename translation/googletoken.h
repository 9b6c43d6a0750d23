#pragma once

#include "core/storage/keys.h"
#include "platform/net/typedrequest.h"
#include "translation/webservicesettings.h"

#include <QMutex>

#include <chrono>
#include <functional>
#include <memory>

namespace varnolt {

/// The cloud translation service's access token, obtained for its service account: a JSON Web
/// Token signed RS256 is exchanged at the token endpoint, and the answer is kept in the keychain
/// (googleAccessToken, googleAccessTokenExpire). As the interceptor of every cloud request it
/// stamps the stored token on it, and after a 401 renews the token (one renewal at a time for
/// all requests, no thread waiting) and sends the request once more.
class GoogleRequestInterceptor final : public net::RequestInterceptor,
                                       public std::enable_shared_from_this<GoogleRequestInterceptor> {
public:
    /// Seconds a token is taken to live.
    static constexpr double kExpireTime = 3500;

    struct Dependencies {
        /// Holds the account (googleEmail, googlePrivateKeyId, googlePrivateKey) and the token;
        /// none: the program's keychain.
        Keychain *keychain = nullptr;
        /// None: the user's settings.
        std::function<TranslateServiceAddresses()> addresses;
        /// None: the process's shared transport.
        net::HttpTransport *transport = nullptr;
        /// Seconds since 1970; none: the wall clock.
        std::function<double()> now;
        std::chrono::milliseconds idleTimeout{60000};
    };

    GoogleRequestInterceptor();
    explicit GoogleRequestInterceptor(Dependencies dependencies);

    void adapt(net::HttpRequest request, std::function<void(net::HttpRequest)> done) override;
    void retry(const net::HttpRequest &sent, const net::RequestFailure &failure, int attempt,
               std::function<void(net::RetryDecision)> done) override;

    /// Whether the stored token cannot be used: absent, or its expiry absent, not a number or
    /// not later than now.
    bool needsNewToken() const;
    /// The signed token request assertion; the reason when the account cannot sign.
    std::expected<QString, QString> makeAssertion() const;
    /// The text an expiry is stored as: the shortest decimal that reads back as `seconds`.
    static QString expiryText(double seconds);

private:
    struct Waiter {
        QByteArray sentToken;
        std::function<void(net::RetryDecision)> done;
    };
    Keychain &keys() const;
    double now() const;
    // Under m_mutex: retry now, renew, or wait for the renewal running.
    void decide(Waiter waiter, QMutexLocker<QMutex> &lock);
    void renew();
    void renewed(std::optional<QString> failure);
    void store(const QString &token);

    Dependencies m_deps;
    QMutex m_mutex;
    bool m_renewing = false;
    QList<Waiter> m_waiting; // 401s that arrived while a renewal ran; the first started it
};

} // namespace varnolt
