/*
 * Gives the account tests a fake service to talk to and an account wired to it. The JSON helpers
 * build the answers a test puts on the server's routes, and bodyOf reads back what the account
 * sent. The fixture ties a server, a secret store and an account together and records the
 * account's state changes in order, so a test sets a route, acts on the account, lets the event
 * loop run and then looks at requests and events. Passing one store to several fixtures imitates
 * restarts of the app.
 */
#pragma once

#include "app/account/supabaser.h"
#include "support/eventloop.h"
#include "support/fakehttpserver.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace varnolt::test {

inline const QString userId = QStringLiteral("7b0f8a52-3c1d-4e6f-9a8b-2d4c6e8f0a1b");

inline QJsonObject userJSON(const QString &email = QStringLiteral("ada@example.com"))
{
    QJsonObject user{{QStringLiteral("id"), userId}, {QStringLiteral("created_at"), QStringLiteral("2024-03-05T10:20:30.123Z")}};
    // An empty address leaves the key out altogether instead of sending an empty string.
    if (!email.isEmpty())
        user.insert(QStringLiteral("email"), email);
    return user;
}

/// A token answer; `expiresIn` seconds from now.
inline FakeHttpScript sessionAnswer(const QString &accessToken = QStringLiteral("access-1"), qint64 expiresIn = 3600,
                                    const QString &email = QStringLiteral("ada@example.com"))
{
    // The expiry is fixed when this helper runs, not when the server answers, so a short-lived
    // session already ages while the route waits.
    const QJsonObject body{{QStringLiteral("access_token"), accessToken},
                           {QStringLiteral("token_type"), QStringLiteral("bearer")},
                           {QStringLiteral("expires_in"), double(expiresIn)},
                           {QStringLiteral("expires_at"), double(QDateTime::currentSecsSinceEpoch() + expiresIn)},
                           {QStringLiteral("refresh_token"), QStringLiteral("refresh-1")},
                           {QStringLiteral("user"), userJSON(email)}};
    return FakeHttpScript::json(200, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

// A body that is not a JSON object gives an empty object, so lookups on it yield empty values.
inline QJsonObject bodyOf(const FakeHttpRequest &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

/// An account over a fake service (or none) and a session store that outlives it.
struct AccountFixture {
    explicit AccountFixture(bool configured = true, std::shared_ptr<MemorySecretStore> existing = {})
        : store(existing ? existing : std::make_shared<MemorySecretStore>())
    {
        make(configured);
    }

    void make(bool configured = true)
    {
        // With no configuration function the account falls back to the hosted backend values in
        // AppSettings.
        Supabaser::Dependencies deps{store, &net::sharedHttpTransport(), {}};
        if (configured) {
            const QString url = server.url().toString();
            deps.configuration = [url] { return HostedBackendConfiguration::make(url, QStringLiteral("anon-key")); };
        }
        account = std::make_shared<Supabaser>(deps);
        // Connecting after construction still catches the start-up event, which arrives later
        // through the event loop. With the account as context, the connection ends with it when
        // make() builds another.
        QObject::connect(account.get(), &Supabaser::authStateChanged, account.get(),
                         [this](AuthChangeEvent event) { events.append(event); });
    }

    /// The requests the server saw at `path`.
    QList<FakeHttpRequest> requestsTo(const QString &path) const
    {
        QList<FakeHttpRequest> found;
        for (const FakeHttpRequest &request : server.requests()) {
            if (request.path == path)
                found.append(request);
        }
        return found;
    }

    FakeHttpServer server;
    std::shared_ptr<MemorySecretStore> store;
    std::shared_ptr<Supabaser> account;
    QList<AuthChangeEvent> events;
};

} // namespace varnolt::test
