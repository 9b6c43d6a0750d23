#pragma once

#include "app/account/hostedbackend.h"
#include "core/error.h"
#include "core/eventbus.h"
#include "core/storage/secretstore.h"
#include "platform/runtime/published.h"

#include <QObject>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace varnolt {

class Queue;

/// The name of the notification that carries the browser's return ("varnolt://oauth..."), the
/// URL as its object.
QString oauthCallBackNotification(); ///< "OAuthCallBack"

/// What happened to the account session.
enum class AuthChangeEvent { passwordRecovery, signedIn, signedOut, tokenRefreshed, userUpdated, userDeleted };

/// Told of every change of the account session, on the main thread.
class SupbaserSubscriber : public EventBusIdentifiable {
public:
    virtual void authStateDidChange(AuthChangeEvent event) = 0;
};

/// The providers of the browser sign-in.
enum class OAuthProvider { google, github, twitter };
QString providerName(OAuthProvider provider);

/// The program's account on the hosted service. The session lives in the keychain (service
/// "com.quorvane.varnolt.auth") and is restored when the object is made, refreshed before its
/// access token expires. `user` follows the session and, like `isSignIning`, changes on the main
/// thread only. Browser sign-in uses the code flow with PKCE: a callback is accepted once, only
/// while the sign-in it belongs to is pending, and only with that sign-in's state. Without the
/// service's address and key every action fails with a message and sends nothing.
class Supabaser final : public QObject, public EventBusIdentifiable {
    Q_OBJECT

public:
    struct Dependencies {
        std::shared_ptr<SecretStore> sessionStore;
        net::HttpTransport *transport = nullptr;
        /// The service's address and key, asked at each action; the settings by default.
        std::function<Result<HostedBackendConfiguration>()> configuration;
    };

    explicit Supabaser(Dependencies dependencies, QObject *parent = nullptr);
    ~Supabaser() override;

    /// The program's account, made on first use (keychain, the shared HTTP transport).
    static Supabaser &shared();
    /// The same, for holders that must keep it alive.
    static std::shared_ptr<Supabaser> sharedPointer();
    /// Replaces the shared account (tests; the program before first use).
    static void setShared(std::shared_ptr<Supabaser> supabaser);

    std::shared_ptr<EventBus> eventBus() const override { return m_eventBus; }

    Published<std::optional<User>> user;
    Published<bool> isSignIning{false};

    template <typename T>
    using Completion = std::function<void(Result<T>)>;

    /// The e-mail and password go as given: the caller trims the address, never the password.
    void signUp(const QString &email, const QString &password, Completion<SignUpResponse> completion);
    void signIn(const QString &email, const QString &password, Completion<void> completion);
    /// Starts a browser sign-in: a new state and verifier, kept until the return or until the
    /// sign-in is given up. The URL to open in the browser.
    Result<QUrl> oauthSignInURL(OAuthProvider provider);
    /// Completes the pending browser sign-in from the browser's return. A return that does not
    /// belong to it fails with `HostedBackendError::Kind::refusedCallback` and sends nothing.
    void session(const QUrl &callbackURL, Completion<void> completion);
    void signOut(Completion<void> completion);

    bool hasPendingSignIn() const { return m_pending.has_value(); }
    /// Gives up a pending browser sign-in; its return is refused from now on.
    void cancelPendingSignIn() { m_pending.reset(); }

    /// The stored session, once restored; none when nobody is signed in.
    const std::optional<AuthSession> &currentSession() const { return m_session; }

    /// How long before its expiry an access token is renewed.
    static constexpr int refreshMarginSeconds = 60;
    /// The keychain item of the session.
    static QString sessionItem() { return QStringLiteral("session"); }

    /// Where the account service is, or why there is none to use.
    Result<HostedBackendConfiguration> configuration() const;

signals:
    /// Each change of the session; the first one follows the restoring at start.
    void authStateChanged(AuthChangeEvent event);

private:
    void restore();
    void refreshNow(AuthChangeEvent eventOnSuccess);
    /// Stores the session (or removes it), publishes the user and the event.
    void apply(std::optional<AuthSession> session, AuthChangeEvent event);
    void publishAuthChange(AuthChangeEvent event);
    void scheduleRefresh();
    /// The service's configuration for a new action, or none after `fail` was queued with why.
    std::optional<HostedBackendConfiguration> beginRequest(const std::function<void(Error)> &fail);

    struct PendingSignIn {
        QString state;
        QString verifier;
    };

    Dependencies m_deps;
    HostedBackendClient m_client;
    std::shared_ptr<EventBus> m_eventBus = std::make_shared<EventBus>();
    std::shared_ptr<Queue> m_storeQueue;
    std::optional<AuthSession> m_session;
    /// Counts the sessions applied: a stored session read before one of them is stale.
    quint64 m_sessionsApplied = 0;
    std::optional<PendingSignIn> m_pending;
    QTimer m_refreshTimer;
};

} // namespace varnolt
