#pragma once

#include "core/error.h"
#include "platform/net/httptransport.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

namespace varnolt {

/// The signed-in account as the account service describes it.
struct User {
    QUuid id;
    std::optional<QString> email;
    QDateTime createdAt;

    friend bool operator==(const User &, const User &) = default;
};

/// A signed-in session: its tokens, when the access token expires, and its user.
struct AuthSession {
    QString accessToken;
    QString refreshToken;
    QString tokenType;
    QDateTime expiresAt;
    User user;

    /// The form kept in the keychain.
    QByteArray encoded() const;
    static std::optional<AuthSession> decode(const QByteArray &data);
};

/// A sign-up's answer: a session, or none while the address awaits confirmation.
struct SignUpResponse {
    std::optional<AuthSession> session;
    std::optional<User> user;
};

/// What went wrong with an account request; its message is the service's own when it sent one.
class HostedBackendError final : public AppError {
public:
    enum class Kind {
        notConfigured, ///< no address or key in the settings
        insecure,      ///< the address is not https
        service,       ///< the service answered with an error
        transport,     ///< the request did not reach the service or its answer was cut
        badAnswer,     ///< the answer could not be read
        refusedCallback, ///< a browser return that belongs to no sign-in we started
        cancelled,     ///< the sign-in was given up
    };
    HostedBackendError(Kind kind, QString message, int status = 0)
        : m_kind(kind), m_message(std::move(message)), m_status(status)
    {
    }
    Kind kind() const { return m_kind; }
    int status() const { return m_status; }
    QString message() const override { return m_message; }

private:
    Kind m_kind;
    QString m_message;
    int m_status;
};

/// Where the account service is and the key it expects.
struct HostedBackendConfiguration {
    QUrl projectURL;
    QString apiKey;

    /// From the settings "hostedBackendURL" and "hostedBackendKey"; an error naming what is
    /// missing, or an address that is not https (loopback excepted).
    static Result<HostedBackendConfiguration> fromSettings();
    static Result<HostedBackendConfiguration> make(const QString &url, const QString &key);
};

/// Our own client of the account service's authentication API, over an HTTP transport.
/// Completions run on the main thread. Tokens, passwords and bodies are never printed.
class HostedBackendClient {
public:
    explicit HostedBackendClient(net::HttpTransport &transport) : m_transport(transport) {}

    template <typename T>
    using Completion = std::function<void(Result<T>)>;

    void signUp(const HostedBackendConfiguration &configuration, const QString &email, const QString &password,
                Completion<SignUpResponse> completion);
    void signInWithPassword(const HostedBackendConfiguration &configuration, const QString &email, const QString &password,
                            Completion<AuthSession> completion);
    /// The browser's code, exchanged with the verifier of the sign-in that asked for it.
    void exchangeCode(const HostedBackendConfiguration &configuration, const QString &code, const QString &verifier,
                      Completion<AuthSession> completion);
    void refresh(const HostedBackendConfiguration &configuration, const QString &refreshToken,
                 Completion<AuthSession> completion);
    void fetchUser(const HostedBackendConfiguration &configuration, const QString &accessToken, Completion<User> completion);
    void signOut(const HostedBackendConfiguration &configuration, const QString &accessToken, Completion<void> completion);

    /// The page that signs in at `provider` and returns to `redirect` with a code for
    /// `codeChallenge` (S256).
    static QUrl authorizeURL(const HostedBackendConfiguration &configuration, const QString &provider, const QUrl &redirect,
                             const QString &codeChallenge);

private:
    void send(const HostedBackendConfiguration &configuration, const QByteArray &method, const QString &path,
              const QString &query, const QByteArray &body, const QString &bearer,
              std::function<void(Result<QByteArray>)> completion);
    void sessionRequest(const HostedBackendConfiguration &configuration, const QString &grantType, const QByteArray &body,
                        Completion<AuthSession> completion);

    net::HttpTransport &m_transport;
};

/// PKCE: a random verifier and its S256 challenge; a random state.
QString makeCodeVerifier();
QString codeChallenge(const QString &verifier);
QString makeOAuthState();

} // namespace varnolt
