/*
 * Keeps the hosted account's session in step between memory, the keychain and the service. A
 * successful sign-in, code exchange, refresh or sign-out ends in apply(), which replaces the
 * session, queues the keychain change, sets the user, restarts the refresh timer and announces the
 * event. Restoring at start is the other way in: it fills the session from the keychain without
 * writing it back. Keychain work goes through one serial queue, so changes land in the order the
 * sessions were applied. Client callbacks hold a QPointer, because the account may be gone when an
 * answer arrives.
 */
#include "app/account/supabaser.h"

#include "platform/runtime/queue.h"
#include "text/uitext.h"

#include <QDebug>
#include <QPointer>
#include <QUrlQuery>

namespace varnolt {

namespace {

std::shared_ptr<Supabaser> &sharedSlot()
{
    static std::shared_ptr<Supabaser> slot;
    return slot;
}

Error refusedCallback()
{
    return makeError<HostedBackendError>(HostedBackendError::Kind::refusedCallback, UIText::text(u"invalidate_url"));
}

// A value of the browser's return, from its query or its fragment.
std::optional<QString> callbackItem(const QUrl &url, const QString &name)
{
    // The query is searched before the fragment, for each name anew: in "?state=a#code=b", "state"
    // gives a and "code" gives b. An item present but empty in the query ends the search with an
    // empty string, which is not the same as nullopt.
    for (const QUrlQuery &items : {QUrlQuery(url.query()), QUrlQuery(url.fragment())}) {
        if (items.hasQueryItem(name))
            return items.queryItemValue(name, QUrl::FullyDecoded);
    }
    return std::nullopt;
}

// Answers meaning the refresh token is no longer good: the session is over.
bool sessionRejected(const Error &error)
{
    // An error of another type gives a null pointer here and does not count as a rejection. For
    // the service kind, 401 ends the session while 503 does not, so an outage signs nobody out.
    const auto *failure = errorAs<HostedBackendError>(error);
    return failure && failure->kind() == HostedBackendError::Kind::service && failure->status() >= 400 && failure->status() < 500;
}

} // namespace

QString oauthCallBackNotification()
{
    return QStringLiteral("OAuthCallBack");
}

QString providerName(OAuthProvider provider)
{
    switch (provider) {
    case OAuthProvider::google:
        return QStringLiteral("google");
    case OAuthProvider::github:
        return QStringLiteral("github");
    case OAuthProvider::twitter:
        return QStringLiteral("twitter");
    }
    // Reached only by a value outside the enumerators. Leaving out a default label lets the
    // compiler warn when a new provider has no case.
    return {};
}

// The client is built from *m_deps.transport, so the transport must not be null and m_deps must
// stay declared before m_client.
Supabaser::Supabaser(Dependencies dependencies, QObject *parent)
    : QObject(parent), m_deps(std::move(dependencies)), m_client(*m_deps.transport),
      m_storeQueue(makeSerialQueue(QStringLiteral("varnolt.account.session"), QoS::userInitiated))
{
    if (!m_deps.configuration)
        m_deps.configuration = [] { return HostedBackendConfiguration::fromSettings(); };
    // Single shot, because the outcome of a refresh sets the next wait: apply() takes it from the
    // new expiry, a passing failure makes it 30 seconds.
    m_refreshTimer.setSingleShot(true);
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] { refreshNow(AuthChangeEvent::tokenRefreshed); });
    // Queued before apply() can post any write, so the read sees what the previous run left.
    restore();
}

Supabaser::~Supabaser() = default;

Supabaser &Supabaser::shared()
{
    return *sharedPointer();
}

std::shared_ptr<Supabaser> Supabaser::sharedPointer()
{
    std::shared_ptr<Supabaser> &slot = sharedSlot();
    if (!slot) {
        slot = std::make_shared<Supabaser>(
            Dependencies{std::make_shared<KeychainSecretStore>(QStringLiteral("com.quorvane.varnolt.auth")),
                         &net::sharedHttpTransport(), {}});
    }
    return slot;
}

// An empty pointer clears the slot, and the next sharedPointer() makes the default account again.
// A reference taken earlier from shared() stays valid only while someone else still owns the
// replaced account.
void Supabaser::setShared(std::shared_ptr<Supabaser> supabaser)
{
    sharedSlot() = std::move(supabaser);
}

Result<HostedBackendConfiguration> Supabaser::configuration() const
{
    return m_deps.configuration();
}

void Supabaser::restore()
{
    QPointer<Supabaser> self(this);
    // Taken before the read is queued and compared when it is back: if it is 0 here and a sign-in
    // makes it 1 meanwhile, the stored session is dropped.
    const quint64 appliedBefore = m_sessionsApplied;
    m_storeQueue->post([self, store = m_deps.sessionStore, appliedBefore] {
        Result<std::optional<QByteArray>> stored = store->read(sessionItem());
        std::optional<AuthSession> session;
        // A failed read leaves `session` empty, so this run starts signed out, but the stored item
        // is not removed.
        if (!stored)
            qWarning().noquote() << QStringLiteral("The account session cannot be read from the keychain: %1")
                                        .arg(stored.error()->message());
        else if (*stored)
            session = AuthSession::decode(**stored);
        mainQueue().post([self, session, appliedBefore] {
            if (!self)
                return;
            // A sign-in that ended while the keychain was read holds the newer session: the
            // stored one (or its absence) would sign it out or take it back.
            if (self->m_sessionsApplied != appliedBefore)
                return;
            if (!session) {
                self->publishAuthChange(AuthChangeEvent::signedOut);
                return;
            }
            // Set before the refresh, which takes its refresh token from here. `user` stays unset
            // until that refresh has answered.
            self->m_session = session;
            const bool expiring =
                QDateTime::currentDateTimeUtc().secsTo(session->expiresAt) <= refreshMarginSeconds;
            // With 40 seconds left, inside the margin of 60, the refresh goes first and signedIn
            // is announced with a new token. Without a configuration no refresh can be sent, so
            // the stored session is published as it is.
            if (expiring && self->configuration()) {
                self->refreshNow(AuthChangeEvent::signedIn);
                return;
            }
            self->user = session->user;
            self->scheduleRefresh();
            self->publishAuthChange(AuthChangeEvent::signedIn);
        });
    });
}

// The event names what a success is announced as: signedIn while restoring, tokenRefreshed from
// the timer.
void Supabaser::refreshNow(AuthChangeEvent eventOnSuccess)
{
    const auto config = configuration();
    if (!m_session || !config)
        return;
    QPointer<Supabaser> self(this);
    m_client.refresh(*config, m_session->refreshToken, [self, eventOnSuccess](Result<AuthSession> refreshed) {
        if (!self)
            return;
        if (refreshed) {
            self->apply(*refreshed, eventOnSuccess);
            return;
        }
        // Applying an empty session also removes the keychain item, so the next start does not try
        // the rejected token again.
        if (sessionRejected(refreshed.error())) {
            self->apply(std::nullopt, AuthChangeEvent::signedOut);
            return;
        }
        // Offline or the service is down: the session stays, and the refresh is tried again.
        qWarning().noquote() << QStringLiteral("The account session could not be renewed: %1").arg(refreshed.error()->message());
        // The two differ after a restore that went straight to the refresh: the stored user was
        // not published yet, so it is now. On a later failure they are equal and no second
        // signedIn goes out.
        if (self->m_session && self->user.value() != self->m_session->user) {
            self->user = self->m_session->user;
            self->publishAuthChange(AuthChangeEvent::signedIn);
        }
        self->m_refreshTimer.start(30 * 1000);
    });
}

void Supabaser::apply(std::optional<AuthSession> session, AuthChangeEvent event)
{
    m_session = session;
    // Sign-outs count too; otherwise a restore still reading could bring back the session just
    // removed.
    ++m_sessionsApplied;
    std::shared_ptr<SecretStore> store = m_deps.sessionStore;
    // The session is encoded here, before posting, so the queued work needs only the bytes and the
    // store and does not touch this object. A failed write is logged, and the session in memory
    // stays in use.
    m_storeQueue->post([store, data = session ? std::optional<QByteArray>(session->encoded()) : std::nullopt] {
        const std::expected<void, Error> written = data ? store->write(sessionItem(), *data) : store->remove(sessionItem());
        if (!written)
            qWarning().noquote() << QStringLiteral("The account session cannot be kept in the keychain: %1")
                                        .arg(written.error()->message());
    });
    // The user and the timer are set before the event goes out, so a receiver that reads `user` or
    // currentSession() finds the new state.
    user = session ? std::optional<User>(session->user) : std::nullopt;
    scheduleRefresh();
    publishAuthChange(event);
}

void Supabaser::publishAuthChange(AuthChangeEvent event)
{
    m_eventBus->post<SupbaserSubscriber>([event](SupbaserSubscriber &subscriber) { subscriber.authStateDidChange(event); });
    emit authStateChanged(event);
}

void Supabaser::scheduleRefresh()
{
    m_refreshTimer.stop();
    if (!m_session || m_session->refreshToken.isEmpty())
        return;
    // An expiry 3600 seconds away gives a wait of 3540; one 40 seconds away gives -20, raised to
    // 0. The cap of 7 days is 604,800,000 ms, which fits an int, and a token with 30 days left is
    // renewed after 7.
    const qint64 seconds = QDateTime::currentDateTimeUtc().secsTo(m_session->expiresAt) - refreshMarginSeconds;
    // A timer cannot wait longer than about 24 days; the next start refreshes then.
    m_refreshTimer.start(int(std::clamp<qint64>(seconds, 0, 7 * 24 * 3600) * 1000));
}

std::optional<HostedBackendConfiguration> Supabaser::beginRequest(const std::function<void(Error)> &fail)
{
    // Any action gives up a browser sign-in that is still waiting.
    cancelPendingSignIn();
    Result<HostedBackendConfiguration> config = configuration();
    if (!config) {
        // Queued instead of called directly. On nullopt the caller just returns: calling its
        // completion as well would report the failure twice.
        mainQueue().post([fail, error = config.error()] { fail(error); });
        return std::nullopt;
    }
    return *config;
}

void Supabaser::signUp(const QString &email, const QString &password, Completion<SignUpResponse> completion)
{
    const auto config = beginRequest([completion](Error error) { completion(std::unexpected(error)); });
    if (!config)
        return;
    isSignIning = true;
    QPointer<Supabaser> self(this);
    m_client.signUp(*config, email, password, [self, completion](Result<SignUpResponse> response) {
        if (self) {
            self->isSignIning = false;
            // A sign-up can succeed without a session. Nobody is signed in then, and only the
            // response tells the caller.
            if (response && response->session)
                self->apply(response->session, AuthChangeEvent::signedIn);
        }
        // Outside the check of `self`: the caller is owed an answer even when the account is gone.
        completion(std::move(response));
    });
}

void Supabaser::signIn(const QString &email, const QString &password, Completion<void> completion)
{
    const auto config = beginRequest([completion](Error error) { completion(std::unexpected(error)); });
    if (!config)
        return;
    isSignIning = true;
    QPointer<Supabaser> self(this);
    m_client.signInWithPassword(*config, email, password, [self, completion](Result<AuthSession> session) {
        if (self) {
            self->isSignIning = false;
            // Applied before the completion runs, so the completion already finds the new user.
            if (session)
                self->apply(*session, AuthChangeEvent::signedIn);
        }
        if (!session)
            return completion(std::unexpected(session.error()));
        completion({});
    });
}

Result<QUrl> Supabaser::oauthSignInURL(OAuthProvider provider)
{
    cancelPendingSignIn();
    const auto config = configuration();
    if (!config)
        return std::unexpected(config.error());
    isSignIning = true;
    // The state travels in the redirect address and is compared on return. The verifier stays
    // here: the URL carries just its challenge, and session() sends the verifier with the code.
    PendingSignIn pending{makeOAuthState(), makeCodeVerifier()};
    QUrl redirect(QStringLiteral("varnolt://oauth"));
    redirect.setQuery(QStringLiteral("state=") + pending.state);
    const QUrl url = HostedBackendClient::authorizeURL(*config, providerName(provider), redirect, codeChallenge(pending.verifier));
    // Moved only after the URL is built, which still reads both values.
    m_pending = std::move(pending);
    isSignIning = false;
    return url;
}

void Supabaser::session(const QUrl &callbackURL, Completion<void> completion)
{
    const auto refuse = [completion](Error error) { mainQueue().post([completion, error] { completion(std::unexpected(error)); }); };
    const std::optional<QString> state = callbackItem(callbackURL, QStringLiteral("state"));
    const bool ours = callbackURL.scheme() == QLatin1String("varnolt") && callbackURL.host() == QLatin1String("oauth");
    // A return with another state is refused but leaves the pending sign-in waiting, so a stray
    // callback cannot end it.
    if (!ours || !m_pending || !state || *state != m_pending->state)
        return refuse(refusedCallback());
    // Accepted once: whatever follows, this sign-in is over.
    const PendingSignIn pending = *std::exchange(m_pending, std::nullopt);
    // Looked at after the state check, so text from a return that does not belong here is never
    // reported. The description is preferred over the bare error code.
    for (const QString &name : {QStringLiteral("error_description"), QStringLiteral("error")}) {
        if (const auto text = callbackItem(callbackURL, name))
            return refuse(makeError<HostedBackendError>(HostedBackendError::Kind::service, *text));
    }
    const std::optional<QString> code = callbackItem(callbackURL, QStringLiteral("code"));
    const auto config = configuration();
    if (!config)
        return refuse(config.error());
    if (!code || code->isEmpty())
        return refuse(refusedCallback());
    QPointer<Supabaser> self(this);
    m_client.exchangeCode(*config, *code, pending.verifier, [self, completion](Result<AuthSession> session) {
        if (self && session)
            self->apply(*session, AuthChangeEvent::signedIn);
        if (!session)
            return completion(std::unexpected(session.error()));
        completion({});
    });
}

void Supabaser::signOut(Completion<void> completion)
{
    const auto config = beginRequest([completion](Error error) { completion(std::unexpected(error)); });
    if (!config)
        return;
    // There is nothing to end at the service, but apply() still removes the stored item and raises
    // the counter, so a restore under way cannot sign the user in afterwards.
    if (!m_session) {
        apply(std::nullopt, AuthChangeEvent::signedOut);
        mainQueue().post([completion] { completion({}); });
        return;
    }
    // The local session goes only after the answer: a failure such as 503 keeps it and reaches the
    // completion, so signing out can be tried again.
    QPointer<Supabaser> self(this);
    m_client.signOut(*config, m_session->accessToken, [self, completion](Result<void> done) {
        // A session the service no longer knows is over all the same.
        if (!done && !sessionRejected(done.error()))
            return completion(std::unexpected(done.error()));
        if (self)
            self->apply(std::nullopt, AuthChangeEvent::signedOut);
        completion({});
    });
}

} // namespace varnolt
