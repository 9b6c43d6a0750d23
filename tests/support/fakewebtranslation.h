#pragma once

// Baidu Translate and the cloud translation service (with its token endpoint) on one fake server
// on 127.0.0.1, each checking a request as the service does: Baidu the app id and the sign over
// the app id, the text, the salt and the secret; the cloud service the bearer token it handed
// out. Every text comes back as "[<target>] " and the text (Baidu: every line of it).

#include "support/fakehttpserver.h"

#include <QMutex>
#include <QString>
#include <QStringList>

#include <functional>

namespace varnolt::test {

class FakeWebTranslation {
public:
    static constexpr QStringView baiduPath = u"/api/trans/vip/translate";
    static constexpr QStringView tokenPath = u"/token";
    /// The token the token endpoint hands out; the service takes no other.
    static constexpr QStringView token = u"tok-fake";

    /// A service that takes Baidu's `appId` and `secret` and bills the cloud `projectId`.
    FakeWebTranslation(QString appId, QString secret, QString projectId);
    FakeWebTranslation(const FakeWebTranslation &) = delete;
    FakeWebTranslation &operator=(const FakeWebTranslation &) = delete;

    /// "http://127.0.0.1:<port>": Baidu's and the cloud service's base address.
    QString url() const { return m_server.url().toString(); }
    /// The token endpoint's address.
    QString tokenURL() const { return m_server.url(tokenPath.toString()).toString(); }
    /// "/v3/projects/<project>:translateText".
    QString googlePath() const;

    /// How a text is translated (target code as sent, text); by default "[<target>] " + text.
    using Translate = std::function<QString(const QString &target, const QString &text)>;
    void setTranslate(Translate translate);

    /// The texts Baidu got (one per line of its "q"), and those the cloud service got, in order.
    QStringList baiduTexts() const;
    QStringList googleTexts() const;
    FakeHttpServer &server() { return m_server; }

private:
    QString translate(const QString &target, const QString &text) const;
    FakeHttpScript baidu(const FakeHttpRequest &request);
    FakeHttpScript google(const FakeHttpRequest &request);

    QString m_appId;
    QString m_secret;
    QString m_projectId;
    mutable QMutex m_mutex;
    Translate m_translate;
    QStringList m_baiduTexts;
    QStringList m_googleTexts;
    FakeHttpServer m_server;
};

} // namespace varnolt::test
