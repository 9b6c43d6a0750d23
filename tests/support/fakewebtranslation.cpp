#include "support/fakewebtranslation.h"

#include "platform/crypto/crypto.h"
#include "support/handover.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

namespace varnolt::test {

namespace {

QMap<QString, QString> formOf(const QByteArray &body)
{
    // A form may write a blank as "+"; QUrlQuery reads only "%20".
    QByteArray text = body;
    text.replace('+', "%20");
    QMap<QString, QString> out;
    for (const auto &[name, value] : QUrlQuery(QString::fromLatin1(text)).queryItems(QUrl::FullyDecoded))
        out.insert(name, value);
    return out;
}

FakeHttpScript json(int status, const QJsonObject &object)
{
    return FakeHttpScript::json(status, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

FakeHttpScript baiduError(const QString &code, const QString &message)
{
    return json(200, {{QStringLiteral("error_code"), code}, {QStringLiteral("error_msg"), message}});
}

} // namespace

FakeWebTranslation::FakeWebTranslation(QString appId, QString secret, QString projectId)
    : m_appId(std::move(appId)), m_secret(std::move(secret)), m_projectId(std::move(projectId))
{
    m_server.route("POST", baiduPath.toString(),
                   FakeHttpServer::Responder([this](const FakeHttpRequest &request) { return baidu(request); }));
    m_server.route("POST", googlePath(),
                   FakeHttpServer::Responder([this](const FakeHttpRequest &request) { return google(request); }));
    m_server.route("POST", tokenPath.toString(), FakeHttpServer::Responder([](const FakeHttpRequest &request) {
                       const QMap<QString, QString> form = formOf(request.body);
                       if (form.value(QStringLiteral("grant_type")) != u"urn:ietf:params:oauth:grant-type:jwt-bearer"
                           || form.value(QStringLiteral("assertion")).count(u'.') != 2)
                           return json(400, {{QStringLiteral("error"), QStringLiteral("invalid_grant")}});
                       return json(200, {{QStringLiteral("access_token"), token.toString()},
                                         {QStringLiteral("expires_in"), 3599},
                                         {QStringLiteral("token_type"), QStringLiteral("Bearer")}});
                   }));
}

QString FakeWebTranslation::googlePath() const
{
    return QStringLiteral("/v3/projects/") + m_projectId + QStringLiteral(":translateText");
}

void FakeWebTranslation::setTranslate(Translate translate)
{
    QMutexLocker lock(&m_mutex);
    m_translate = std::move(translate);
}

QString FakeWebTranslation::translate(const QString &target, const QString &text) const
{
    QMutexLocker lock(&m_mutex);
    if (m_translate)
        return m_translate(target, text);
    return u'[' + target + QStringLiteral("] ") + text;
}

QStringList FakeWebTranslation::baiduTexts() const
{
    QMutexLocker lock(&m_mutex);
    return ownCopy(m_baiduTexts);
}

QStringList FakeWebTranslation::googleTexts() const
{
    QMutexLocker lock(&m_mutex);
    return ownCopy(m_googleTexts);
}

FakeHttpScript FakeWebTranslation::baidu(const FakeHttpRequest &request)
{
    const QMap<QString, QString> form = formOf(request.body);
    const QString q = form.value(QStringLiteral("q"));
    if (form.value(QStringLiteral("appid")) != m_appId)
        return baiduError(QStringLiteral("52003"), QStringLiteral("UNAUTHORIZED USER"));
    const QString sign = crypto::md5Hex(m_appId + q + form.value(QStringLiteral("salt")) + m_secret);
    if (form.value(QStringLiteral("sign")) != sign)
        return baiduError(QStringLiteral("54001"), QStringLiteral("Invalid Sign"));
    const QString to = form.value(QStringLiteral("to"));
    QJsonArray results;
    const QStringList lines = q.split(u'\n');
    for (const QString &line : lines)
        results.append(QJsonObject{{QStringLiteral("src"), line}, {QStringLiteral("dst"), translate(to, line)}});
    {
        QMutexLocker lock(&m_mutex);
        m_baiduTexts.append(lines);
    }
    return json(200, {{QStringLiteral("from"), form.value(QStringLiteral("from"))},
                      {QStringLiteral("to"), to},
                      {QStringLiteral("trans_result"), results}});
}

FakeHttpScript FakeWebTranslation::google(const FakeHttpRequest &request)
{
    if (request.header("Authorization") != "Bearer " + token.toUtf8())
        return json(401, {{QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), 401},
                                                                 {QStringLiteral("message"), QStringLiteral("Request had invalid authentication credentials.")}}}});
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const QString to = body.value(u"targetLanguageCode").toString();
    QJsonArray translations;
    QStringList texts;
    for (const QJsonValue &content : body.value(u"contents").toArray()) {
        texts.append(content.toString());
        translations.append(QJsonObject{{QStringLiteral("translatedText"), translate(to, content.toString())}});
    }
    {
        QMutexLocker lock(&m_mutex);
        m_googleTexts.append(texts);
    }
    return json(200, {{QStringLiteral("translations"), translations}});
}

} // namespace varnolt::test
