/*
 * Collects helpers for .strings lines, console output, timing, JSON and network requests. Line
 * parsing rests on one shared regular expression, and the console dump is assembled from the type
 * name and fields that subclasses supply. DataService turns a host and a login into a
 * RequestDescription without sending it, and url() later joins that description's base address and
 * path.
 */
#include "core/utilities.h"

#include "core/errors.h"
#include "platform/regex/regex.h"
#include "text/uitext.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSettings>

// Developer diagnostics: off unless QT_LOGGING_RULES turns them on ("varnolt.timing.debug=true").
namespace {
Q_LOGGING_CATEGORY(lcTiming, "varnolt.timing", QtWarningMsg)
}

namespace varnolt {

namespace {

// A quoted token keeps its escapes as written; an unquoted one takes the characters the
// platform's property-list parser allows there. Possessive loops keep long lines linear.
const QString quoted = QStringLiteral(R"re("((?:[^"\\]++|\\.)*+)")re");
const QString unquoted = QStringLiteral(R"re(([A-Za-z0-9_$+/:.\-]++))re");

// Compiled once and shared by later calls. The two-argument arg() fills both placeholders in one
// pass, so nothing inside the inserted patterns is taken for a placeholder. The anchors make the
// entire line match, so text after the entry other than blanks or comments rejects it.
const Regex &keyValueRegex()
{
    static const Regex regex = Regex::fixed(
        QStringLiteral(R"re(^\s*+(?:%1|%2)\s*+=\s*+(?:%1|%2)\s*+;?\s*+(?:/\*(?:[^*]++|\*(?!/))*+\*/\s*+)*+(?://.*+)?$)re")
            .arg(quoted, unquoted),
        Regex::caseInsensitive);
    return regex;
}

} // namespace

std::optional<std::pair<QString, QString>> RegEx::keyValuePair(const QString &line)
{
    const auto match = keyValueRegex().firstMatch(line);
    // The outer test covers a match attempt that gave no result, the inner one a line that does
    // not match; both mean no entry.
    if (!match || !*match)
        return std::nullopt;
    const RegexMatch &m = **match;
    // Groups 1 and 2 are the quoted and unquoted forms of the key, 3 and 4 of the value.
    const auto pick = [&](int quotedGroup) -> std::optional<QString> {
        // Tests the group's range instead of its text, because a quoted token may be empty, as in
        // "a" = "";.
        if (m.range(quotedGroup).isFound())
            return m.captured(line, quotedGroup);
        if (m.range(quotedGroup + 1).isFound())
            return m.captured(line, quotedGroup + 1);
        return std::nullopt;
    };
    auto key = pick(1);
    auto value = pick(3);
    if (!key || !value)
        return std::nullopt;
    return std::pair{*key, *value};
}

QString logPrefix(LogType type)
{
    switch (type) {
    case LogType::defaultType: return QString();
    case LogType::error: return QStringLiteral("❌❌❌");
    case LogType::success: return QStringLiteral("🎉🎉🎉");
    case LogType::warn: return QStringLiteral("⚠️⚠️⚠️");
    }
    return QString();
}

std::optional<LogType> logTypeFromPrefix(const QString &prefix)
{
    for (LogType type : {LogType::defaultType, LogType::error, LogType::success, LogType::warn}) {
        // Comparing through logPrefix keeps both directions in step. An empty prefix gives
        // defaultType, as that type prints none.
        if (logPrefix(type) == prefix)
            return type;
    }
    return std::nullopt;
}

QString ModleDescription::description() const
{
    QString text = describedTypeName() + QStringLiteral(" : \n");
    for (const auto &[label, value] : describedFields())
        text += QStringLiteral(" - ") + label + QStringLiteral(" = ") + value + QStringLiteral(" \n");
    // The extra newline leaves a blank line after the last field, separating one dump from the
    // next.
    return text + u'\n';
}

namespace {

double timed(const std::function<void()> &block)
{
    QElapsedTimer timer;
    timer.start();
    block();
    // Nanoseconds to seconds: 1500000000 gives 1.5.
    return double(timer.nsecsElapsed()) / 1e9;
}

// Uses the fewest digits that still read back as the same double, so 0.1 prints as 0.1.
QString seconds(double value) { return QString::number(value, 'g', QLocale::FloatingPointShortest); }

} // namespace

void measureTime(const QString &label, const std::function<void()> &block)
{
    const double elapsed = timed(block);
    qCDebug(lcTiming).noquote() << label + QStringLiteral("：") + seconds(elapsed) + QStringLiteral("秒");
}

void measureTime(const std::function<void()> &block)
{
    const double elapsed = timed(block);
    qCDebug(lcTiming).noquote() << QStringLiteral("花费时间：") + seconds(elapsed) + QStringLiteral("秒");
}

// Parses and writes the document again, so the result follows Qt's layout: object keys come out
// sorted, not in their input order.
std::optional<QString> prettyJSON(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || document.isNull())
        return std::nullopt;
    return QString::fromUtf8(document.toJson(QJsonDocument::Indented));
}

QUrl RequestDescription::url() const
{
    QUrl url = baseURL;
    QString base = url.path();
    // Drops one of two meeting slashes: "/a/" and "/b" give "/a/b". No slash is added when both
    // lack one, so "/a" and "b" give "/ab".
    if (base.endsWith(u'/') && path.startsWith(u'/'))
        base.chop(1);
    url.setPath(base + path);
    return url;
}

Queue &DownloadManager::operationQueue()
{
    // Built once and kept, so the returned reference is good for as long as this manager lives.
    if (!m_operationQueue)
        m_operationQueue = makeConcurrentQueue(QStringLiteral("DownloadManager.operationQueue"), QoS::utility);
    return *m_operationQueue;
}

QString DataService::configuredHost()
{
    return QSettings().value(hostSettingKey(), QString()).toString();
}

Result<RequestDescription> DataService::request(const QString &host) const
{
    // No built-in address: the service is off until a host is configured, and only over https
    // because the body carries a password.
    const QUrl hostUrl = QUrl(host.trimmed(), QUrl::StrictMode);
    // A bare "example.com" fails here because it parses as a path with no scheme or host. Blanks
    // around the address are tolerated, since the trimmed text is what gets parsed.
    if (host.trimmed().isEmpty() || !hostUrl.isValid() || hostUrl.scheme() != u"https" || hostUrl.host().isEmpty())
        return std::unexpected(makeError<SystemError>(UIText::text(u"invalidate_url")));

    RequestDescription description;
    QString basePath = hostUrl.path();
    // Strips all trailing slashes before the fixed part is added: "/api//" becomes "/api", and
    // url() then ends in "/api/booktest/record/insertv2".
    while (basePath.endsWith(u'/'))
        basePath.chop(1);
    // Copying the whole URL keeps the configured port; only the path is replaced.
    description.baseURL = hostUrl;
    description.baseURL.setPath(basePath + QStringLiteral("/booktest"));
    description.path = QStringLiteral("/record/insertv2");
    description.method = QByteArrayLiteral("POST");
    description.headers = {{QByteArrayLiteral("Content-type"), QByteArrayLiteral("application/json")}};
    QJsonObject body;
    body.insert(u"password", m_password);
    body.insert(u"email", m_userName);
    description.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    // A login that the server refused must not read as a success.
    description.validatesStatus = true;
    return description;
}

} // namespace varnolt
