/*
 * Tests the account against a fake service: sign-up, password and browser sign-in, restoring,
 * renewing and ending a session. Calls on the account answer through a completion, and a small
 * helper runs the event loop until that answer is there, so the tests read in straight lines. They
 * compare three views of the same step: the requests the server saw, the user and session the
 * account holds, and the events it sent. The secret store links one account to the next, and a
 * blocking version of it puts the keychain's answer after a sign-in.
 */
#include "accountsupport.h"
#include "app/account/hostedbackend.h"
#include "app/account/supabaser.h"
#include "app/appsettings.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <QScopeGuard>
#include <QUrlQuery>

#include <future>
#include <mutex>

namespace varnolt {
namespace {

using test::AccountFixture;

// Turns a call with a completion into one that returns its result. The start function receives the
// completion, and the event loop then runs until the outcome is filled, or gives nullopt when the
// wait times out. T has to be named at the call, because it cannot be deduced from a lambda passed
// as std::function.
template <typename T>
std::optional<Result<T>> await(const std::function<void(typename Supabaser::template Completion<T>)> &start)
{
    std::optional<Result<T>> outcome;
    start([&](Result<T> result) { outcome = std::move(result); });
    if (!test::runUntil([&] { return outcome.has_value(); }))
        return std::nullopt;
    return outcome;
}

// Signs in and waits for the answer. The result of the wait is dereferenced directly, so it relies
// on the completion being called in time.
Result<void> signIn(Supabaser &account, const QString &email, const QString &password)
{
    return *await<void>([&](auto done) { account.signIn(email, password, done); });
}

TEST(Supabaser, SignUpWithASessionSignsInAndWithConfirmationPendingDoesNot)
{
    AccountFixture fixture;
    // With an empty store the account begins by reporting signedOut. Waiting for that keeps it
    // apart from the events of the sign-up.
    ASSERT_TRUE(test::runUntil([&] { return !fixture.events.isEmpty(); }));
    EXPECT_EQ(fixture.events.first(), AuthChangeEvent::signedOut);

    // Confirmation pending: a user record, no session.
    fixture.server.route("POST", QStringLiteral("/auth/v1/signup"),
                         test::FakeHttpScript::json(200, QJsonDocument(test::userJSON()).toJson()));
    // The call succeeds although nobody is signed in: the response has no session, and the user
    // stays empty.
    auto pending = *await<SignUpResponse>([&](auto done) { fixture.account->signUp(QStringLiteral("ada@example.com"), QStringLiteral("pw 1"), done); });
    ASSERT_TRUE(pending.has_value()) << pending.error()->message().toStdString();
    EXPECT_FALSE(pending->session);
    EXPECT_FALSE(fixture.account->user.value());
    const auto signups = fixture.requestsTo(QStringLiteral("/auth/v1/signup"));
    ASSERT_EQ(signups.size(), 1);
    EXPECT_EQ(test::bodyOf(signups[0]).value(u"password").toString(), QStringLiteral("pw 1"));
    // The key from the fixture's configuration goes along as the "apikey" header.
    EXPECT_EQ(signups[0].header("apikey"), QByteArray("anon-key"));

    // The same endpoint now answers with tokens, so the sign-up alone is enough to sign in,
    // without a request for a token.
    fixture.server.route("POST", QStringLiteral("/auth/v1/signup"), test::sessionAnswer());
    auto signedUp = *await<SignUpResponse>([&](auto done) { fixture.account->signUp(QStringLiteral("ada@example.com"), QStringLiteral("pw"), done); });
    ASSERT_TRUE(signedUp.has_value());
    ASSERT_TRUE(fixture.account->user.value());
    EXPECT_EQ(fixture.account->user.value()->email, QStringLiteral("ada@example.com"));
    EXPECT_EQ(fixture.account->user.value()->id, QUuid::fromString(test::userId));
    EXPECT_EQ(fixture.events.last(), AuthChangeEvent::signedIn);
}

TEST(Supabaser, PasswordSignInRightAndWrong)
{
    AccountFixture fixture;
    fixture.server.route("POST", QStringLiteral("/auth/v1/token"),
                         test::FakeHttpScript::json(400, R"({"error":"invalid_grant","error_description":"Invalid login credentials"})"));
    // Starts empty, so the later comparison with false also shows that a value was really
    // delivered, not just that nothing happened.
    std::optional<bool> signing;
    const Cancellable watch = fixture.account->isSignIning.subscribe([&](bool value) { signing = value; });

    const Result<void> wrong = signIn(*fixture.account, QStringLiteral("ada@example.com"), QStringLiteral("nope"));
    ASSERT_FALSE(wrong.has_value());
    // The message comes from the readable "error_description" and not from the code in "error".
    EXPECT_EQ(wrong.error()->message(), QStringLiteral("Invalid login credentials"));
    EXPECT_FALSE(fixture.account->user.value());
    EXPECT_EQ(signing, false);

    fixture.server.route("POST", QStringLiteral("/auth/v1/token"), test::sessionAnswer());
    // The blanks around this password are part of it and must arrive at the service unchanged, as
    // checked below.
    ASSERT_TRUE(signIn(*fixture.account, QStringLiteral("ada@example.com"), QStringLiteral("  secret  ")).has_value());
    ASSERT_TRUE(fixture.account->user.value());
    EXPECT_FALSE(fixture.account->isSignIning.value());
    const auto tokens = fixture.requestsTo(QStringLiteral("/auth/v1/token"));
    // One request for the failed attempt and one for the good one. A refused password is not tried
    // again by itself.
    ASSERT_EQ(tokens.size(), 2);
    EXPECT_EQ(tokens[1].query, QStringLiteral("grant_type=password"));
    EXPECT_EQ(test::bodyOf(tokens[1]).value(u"password").toString(), QStringLiteral("  secret  "));
    // The session went to the keychain store, under the account's own item.
    ASSERT_TRUE(test::runUntil([&] { return fixture.store->read(Supabaser::sessionItem()).value().has_value(); }));
}

TEST(Supabaser, WithoutTheServiceSettingsNothingIsSent)
{
    test::TempHome home;
    AccountFixture fixture(false);
    // The refusal comes through the completion like other errors, so a caller needs no separate
    // check beforehand.
    const Result<void> refused = signIn(*fixture.account, QStringLiteral("a@b.c"), QStringLiteral("pw"));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(errorAs<HostedBackendError>(refused.error())->kind(), HostedBackendError::Kind::notConfigured);
    // A browser sign-in that cannot start must not leave a pending state behind, or a later return
    // could be matched against it.
    EXPECT_FALSE(fixture.account->oauthSignInURL(OAuthProvider::github).has_value());
    EXPECT_FALSE(fixture.account->hasPendingSignIn());

    // An address that is not https (and not loopback) is refused the same way.
    AppSettings::hostedBackendURL().set(QStringLiteral("http://accounts.example.com"));
    AppSettings::hostedBackendKey().set(QStringLiteral("anon"));
    const Result<void> insecure = signIn(*fixture.account, QStringLiteral("a@b.c"), QStringLiteral("pw"));
    ASSERT_FALSE(insecure.has_value());
    EXPECT_EQ(errorAs<HostedBackendError>(insecure.error())->kind(), HostedBackendError::Kind::insecure);
    // Gives a wrongly sent request time to arrive before the list is checked.
    test::runFor(100);
    EXPECT_TRUE(fixture.server.requests().isEmpty());
}

TEST(Supabaser, BrowserSignInIsAcceptedOnceWithItsOwnStateAndVerifier)
{
    AccountFixture fixture;
    fixture.server.route("POST", QStringLiteral("/auth/v1/token"), test::sessionAnswer());

    // Nothing pending: refused.
    auto refused = *await<void>([&](auto done) { fixture.account->session(QUrl(QStringLiteral("varnolt://oauth?state=x&code=c")), done); });
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(errorAs<HostedBackendError>(refused.error())->kind(), HostedBackendError::Kind::refusedCallback);

    // Building the address also starts the pending sign-in: it creates the state and the verifier
    // that the return is checked against.
    const Result<QUrl> url = fixture.account->oauthSignInURL(OAuthProvider::github);
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->path(), QStringLiteral("/auth/v1/authorize"));
    const QUrlQuery query(*url);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("provider")), QStringLiteral("github"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("s256"));
    const QString challenge = query.queryItemValue(QStringLiteral("code_challenge"));
    // A SHA-256 hash has 32 bytes, or 256 bits. In unpadded base64url, at 6 bits a character, that
    // makes 43 characters.
    EXPECT_EQ(challenge.size(), 43);
    // The redirect is a whole URL packed into one parameter, and it is decoded fully so that its
    // own query can be taken apart.
    const QUrl redirect(query.queryItemValue(QStringLiteral("redirect_to"), QUrl::FullyDecoded));
    EXPECT_EQ(redirect.scheme(), QStringLiteral("varnolt"));
    EXPECT_EQ(redirect.host(), QStringLiteral("oauth"));
    const QString state = QUrlQuery(redirect).queryItemValue(QStringLiteral("state"));
    EXPECT_GE(state.size(), 32);
    // Waiting for the browser does not count as signing in, so the flag stays false until then.
    EXPECT_FALSE(fixture.account->isSignIning.value());

    // A forged state is refused and leaves the sign-in waiting.
    refused = *await<void>([&](auto done) { fixture.account->session(QUrl(QStringLiteral("varnolt://oauth?state=forged&code=c")), done); });
    ASSERT_FALSE(refused.has_value());
    // If a forged return ended the pending sign-in, anyone able to open such a link could spoil
    // it. The real return below must still work.
    EXPECT_TRUE(fixture.account->hasPendingSignIn());

    const QUrl callback(QStringLiteral("varnolt://oauth?state=%1&code=the-code").arg(state));
    auto accepted = *await<void>([&](auto done) { fixture.account->session(callback, done); });
    ASSERT_TRUE(accepted.has_value()) << accepted.error()->message().toStdString();
    ASSERT_TRUE(fixture.account->user.value());
    const auto tokens = fixture.requestsTo(QStringLiteral("/auth/v1/token"));
    // Just one exchange so far: the two refused returns were stopped before anything was sent.
    ASSERT_EQ(tokens.size(), 1);
    EXPECT_EQ(tokens[0].query, QStringLiteral("grant_type=pkce"));
    const QJsonObject exchange = test::bodyOf(tokens[0]);
    EXPECT_EQ(exchange.value(u"auth_code").toString(), QStringLiteral("the-code"));
    // The verifier is first sent here. Hashing it must give the challenge from the opened address,
    // which is how the service can tell that both come from the same client.
    EXPECT_EQ(codeChallenge(exchange.value(u"code_verifier").toString()), challenge);

    // The same return again: refused, no second exchange.
    refused = *await<void>([&](auto done) { fixture.account->session(callback, done); });
    ASSERT_FALSE(refused.has_value());
    test::runFor(100);
    EXPECT_EQ(fixture.requestsTo(QStringLiteral("/auth/v1/token")).size(), 1);
}

TEST(Supabaser, AStoredSessionRestoresAtStartAndAnExpiredOneIsRefreshedFirst)
{
    // Held outside the blocks so that it outlives the accounts and carries the session from one to
    // the next.
    auto store = std::make_shared<MemorySecretStore>();
    {
        AccountFixture first(true, store);
        first.server.route("POST", QStringLiteral("/auth/v1/token"), test::sessionAnswer());
        ASSERT_TRUE(signIn(*first.account, QStringLiteral("ada@example.com"), QStringLiteral("pw")).has_value());
        // Saving may finish after the sign-in has answered. Without this wait the account could go
        // away before its session is in the store.
        ASSERT_TRUE(test::runUntil([&] { return store->read(Supabaser::sessionItem()).value().has_value(); }));
    }
    {
        AccountFixture restarted(true, store);
        ASSERT_TRUE(test::runUntil([&] { return restarted.account->user.value().has_value(); }));
        EXPECT_EQ(restarted.account->user.value()->email, QStringLiteral("ada@example.com"));
        // Exactly one event: a restored session must not first be reported as signed out.
        EXPECT_EQ(restarted.events, QList<AuthChangeEvent>{AuthChangeEvent::signedIn});
        // A session that is still valid is restored from the store alone, without asking the
        // service.
        EXPECT_TRUE(restarted.server.requests().isEmpty());
    }

    // A session whose access token has expired is renewed before the user shows.
    AuthSession expired = *AuthSession::decode(*store->read(Supabaser::sessionItem()).value());
    expired.expiresAt = QDateTime::currentDateTimeUtc().addSecs(-10);
    store->write(Supabaser::sessionItem(), expired.encoded());
    AccountFixture later(true, store);
    later.server.route("POST", QStringLiteral("/auth/v1/token"), test::sessionAnswer(QStringLiteral("access-2")));
    ASSERT_TRUE(test::runUntil([&] { return later.account->user.value().has_value(); }));
    const auto refreshes = later.requestsTo(QStringLiteral("/auth/v1/token"));
    // One refresh request, made with the stored refresh token, and no password sign-in.
    ASSERT_EQ(refreshes.size(), 1);
    EXPECT_EQ(refreshes[0].query, QStringLiteral("grant_type=refresh_token"));
    EXPECT_EQ(test::bodyOf(refreshes[0]).value(u"refresh_token").toString(), QStringLiteral("refresh-1"));
    // The account now holds the renewed token and not the expired one from the store.
    EXPECT_EQ(later.account->currentSession()->accessToken, QStringLiteral("access-2"));
}

TEST(Supabaser, TheAccessTokenIsRenewedAMinuteBeforeItExpires)
{
    AccountFixture fixture;
    // Valid for 61 seconds and renewed 60 seconds before the end, the token is due about 1 second
    // after sign-in. The wait of 4000 ms below leaves room for that.
    fixture.server.route("POST", QStringLiteral("/auth/v1/token"), test::sessionAnswer(QStringLiteral("access-1"), 61));
    ASSERT_TRUE(signIn(*fixture.account, QStringLiteral("ada@example.com"), QStringLiteral("pw")).has_value());
    // A copy, to show later that renewing changes the token but not the user.
    const User before = *fixture.account->user.value();
    // Has to be in place before the renewal falls due, or the account would get the first answer
    // again.
    fixture.server.route("POST", QStringLiteral("/auth/v1/token"), test::sessionAnswer(QStringLiteral("access-2")));
    ASSERT_TRUE(test::runUntil([&] { return fixture.account->currentSession()->accessToken == QStringLiteral("access-2"); }, 4000));
    EXPECT_EQ(fixture.requestsTo(QStringLiteral("/auth/v1/token")).last().query, QStringLiteral("grant_type=refresh_token"));
    // A renewal has its own event, so listeners can tell it from a new sign-in.
    EXPECT_EQ(fixture.events.last(), AuthChangeEvent::tokenRefreshed);
    EXPECT_EQ(*fixture.account->user.value(), before);
}

TEST(Supabaser, SignOutEndsTheSessionAndAFailedOneKeepsIt)
{
    AccountFixture fixture;
    fixture.server.route("POST", QStringLiteral("/auth/v1/token"), test::sessionAnswer());
    ASSERT_TRUE(signIn(*fixture.account, QStringLiteral("ada@example.com"), QStringLiteral("pw")).has_value());

    // When the service cannot end the session, the account keeps its user, so signing out can be
    // tried again.
    fixture.server.route("POST", QStringLiteral("/auth/v1/logout"),
                         test::FakeHttpScript::json(500, R"({"msg":"The service is down"})"));
    auto failed = *await<void>([&](auto done) { fixture.account->signOut(done); });
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error()->message(), QStringLiteral("The service is down"));
    EXPECT_TRUE(fixture.account->user.value());

    // An answer of 204 has no body, and that has to count as success.
    fixture.server.route("POST", QStringLiteral("/auth/v1/logout"), test::FakeHttpScript::json(204, {}));
    auto done = *await<void>([&](auto completion) { fixture.account->signOut(completion); });
    ASSERT_TRUE(done.has_value());
    EXPECT_FALSE(fixture.account->user.value());
    EXPECT_EQ(fixture.events.last(), AuthChangeEvent::signedOut);
    const auto logouts = fixture.requestsTo(QStringLiteral("/auth/v1/logout"));
    ASSERT_EQ(logouts.size(), 2);
    // The second attempt still carries the access token, which shows that the failed one did not
    // throw it away.
    EXPECT_EQ(logouts[1].header("Authorization"), QByteArray("Bearer access-1"));
    // The stored session must go as well, or the next start would sign the user in again. The
    // removal may finish after the completion, hence the wait.
    ASSERT_TRUE(test::runUntil([&] { return !fixture.store->read(Supabaser::sessionItem()).value().has_value(); }));
}

// The keychain may answer after a sign-in has ended (a slow or locked keyring): what it held
// then is older than the session signed in, and neither its absence nor its session replaces it.
class SlowSecretStore final : public SecretStore {
public:
    // Takes what the keychain is to hold: nullopt for an empty one, or the bytes of an encoded
    // session.
    explicit SlowSecretStore(std::optional<QByteArray> held) : m_held(std::move(held)) {}
    // May be called more than once, as the test and its scope guard both do. A second set_value on
    // a promise would throw, so call_once lets just the first through.
    void release() { std::call_once(m_once, [this] { m_released.set_value(); }); }
    Result<std::optional<QByteArray>> read(const QString &) override
    {
        // Blocks the calling thread until release(). The test can reach release() only because the
        // account reads on another thread. Once released, later reads pass straight through.
        m_gate.wait();
        return m_held;
    }
    // Accepts the session but does not keep it, so a read still gives the old content, just as a
    // late answer from the keychain would.
    std::expected<void, Error> write(const QString &, const QByteArray &) override { return {}; }
    std::expected<void, Error> remove(const QString &) override { return {}; }

private:
    std::optional<QByteArray> m_held;
    std::once_flag m_once;
    std::promise<void> m_released;
    // Made from the promise, so it must be declared after it: members are initialised in the order
    // of their declaration. As a shared future it can be waited on by several reads.
    std::shared_future<void> m_gate = m_released.get_future().share();
};

TEST(Supabaser, AKeychainAnsweringAfterASignInLeavesItsSession)
{
    // What an earlier run kept: another user's session.
    AccountFixture earlier;
    // Uses another address and another token, so a session that wrongly replaces the new one can
    // be recognised.
    earlier.server.route("POST", QStringLiteral("/auth/v1/token"),
                         test::sessionAnswer(QStringLiteral("old-access"), 3600, QStringLiteral("old@example.com")));
    ASSERT_TRUE(signIn(*earlier.account, QStringLiteral("old@example.com"), QStringLiteral("pw")).has_value());
    ASSERT_TRUE(test::runUntil([&] { return earlier.store->read(Supabaser::sessionItem()).value().has_value(); }));
    const std::optional<QByteArray> kept = *earlier.store->read(Supabaser::sessionItem());

    // Both late answers are tried: an empty keychain, which could wrongly sign the user out, and
    // an old session, which could wrongly take over.
    for (const std::optional<QByteArray> &held : {std::optional<QByteArray>(), kept}) {
        SCOPED_TRACE(held ? "a session kept" : "nothing kept");
        test::FakeHttpServer server;
        server.route("POST", QStringLiteral("/auth/v1/token"), test::sessionAnswer(QStringLiteral("access-1")));
        auto store = std::make_shared<SlowSecretStore>(held);
        const QString url = server.url().toString();
        // Built by hand because AccountFixture takes a MemorySecretStore and not this blocking
        // one.
        Supabaser account({store, &net::sharedHttpTransport(),
                           [url] { return HostedBackendConfiguration::make(url, QStringLiteral("anon-key")); }});
        QList<AuthChangeEvent> events;
        QObject::connect(&account, &Supabaser::authStateChanged, &account, [&](AuthChangeEvent event) { events.append(event); });
        // Before the account goes, whatever fails: its keychain queue waits on the read.
        const auto releaseAtEnd = qScopeGuard([&] { store->release(); });

        // Has to succeed while the read is still blocked, so a sign-in must not wait for the
        // keychain.
        ASSERT_TRUE(signIn(account, QStringLiteral("ada@example.com"), QStringLiteral("pw")).has_value());
        store->release();
        // Gives the late answer time to reach the account, so that the checks below would notice
        // its effect.
        test::runFor(200);
        ASSERT_TRUE(account.user.value());
        EXPECT_EQ(account.user.value()->email, QStringLiteral("ada@example.com"));
        EXPECT_EQ(account.currentSession()->accessToken, QStringLiteral("access-1"));
        // The list is compared as a whole: a signedOut from the empty keychain or a second
        // signedIn from the old session would both fail here.
        EXPECT_EQ(events, QList<AuthChangeEvent>{AuthChangeEvent::signedIn});
    }
}

} // namespace
} // namespace varnolt
