/*
 * Builds the program's usage events and sends them to the analytics address in the settings. An
 * event from AnalyticsEvents goes to AnalyticsReporter::report(), which hands it to the providers
 * in order; the self-hosted one checks the settings, adds the locale parameters and posts JSON.
 * The first call of shared() also installs crash reporting, which is why startAnalytics() belongs
 * in start-up. Sending is one-way: the answer is not looked at and nothing is kept for a later
 * try.
 */
#include "app/analytics.h"

#include "app/appsettings.h"
#include "app/crashreporter.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace varnolt {

// These strings become parameter keys in the JSON that is sent, so changing one changes what the
// receiving service gets.
QString rawValue(AnalyticsParameter parameter)
{
    switch (parameter) {
    case AnalyticsParameter::name:
        return QStringLiteral("name");
    case AnalyticsParameter::names:
        return QStringLiteral("names");
    case AnalyticsParameter::bundleId:
        return QStringLiteral("bundleId");
    case AnalyticsParameter::bundleIds:
        return QStringLiteral("bundleIds");
    case AnalyticsParameter::translateValues:
        return QStringLiteral("translateValues");
    }
    return {};
}

std::optional<AnalyticsParameter> analyticsParameterFromRawValue(const QString &text)
{
    // Tries each parameter against rawValue(), so the strings are written in one place. A new
    // enumerator must join this list too, or its text gives nullopt. The comparison is
    // case-sensitive: "bundleid" matches nothing.
    for (const AnalyticsParameter parameter : {AnalyticsParameter::name, AnalyticsParameter::names, AnalyticsParameter::bundleId,
                                               AnalyticsParameter::bundleIds, AnalyticsParameter::translateValues}) {
        if (rawValue(parameter) == text)
            return parameter;
    }
    return std::nullopt;
}

namespace AnalyticsEvents {

namespace {
// The shape shared by the translation events. The count is 1 unless given, as for a single value,
// and a negative one such as -3 becomes 0.
AnalyticsEvent translation(const char *name, const QString &bundleId, const QString &appName, int values = 1)
{
    AnalyticsEvent event{QString::fromLatin1(name),
                         {{rawValue(AnalyticsParameter::bundleId), bundleId}, {rawValue(AnalyticsParameter::name), appName}}};
    // The count of translations goes with the event, not among its parameters.
    event.values = std::max(0, values);
    return event;
}
} // namespace

AnalyticsEvent createLocal(const QStringList &names, const QStringList &bundleIds)
{
    return AnalyticsEvent::createLocal(names, bundleIds);
}

AnalyticsEvent localTranslateKey(const QString &bundleId, const QString &name, int values)
{
    return translation("local_translate_key", bundleId, name, values);
}

AnalyticsEvent localTrabslateValue(const QString &bundleId, const QString &name)
{
    return translation("local_translate_value", bundleId, name);
}

AnalyticsEvent localTranslateLanguage(const QString &bundleId, const QString &name, int values)
{
    return translation("local_translate_language", bundleId, name, values);
}

AnalyticsEvent localTranslateLanguages(const QString &bundleId, const QString &name, int values)
{
    return translation("local_translate_languages", bundleId, name, values);
}

AnalyticsEvent launch()
{
    return {QStringLiteral("launch"), {}};
}

AnalyticsEvent crash()
{
    return {QStringLiteral("crash"), {}};
}

AnalyticsEvent localAddKeyValuePairs()
{
    return AnalyticsEvent::localAddKeyValuePairs();
}

} // namespace AnalyticsEvents

QVariantMap analyticsCommonParameters()
{
    const QLocale locale = QLocale::system();
    QVariantMap common{{QStringLiteral("iso"), locale.name()}};
    icu::UnicodeString display;
    // The object is the locale being named and the argument is the language to name it in: on an
    // en_US system this gives "Chinese (China)".
    icu::Locale("zh_CN").getDisplayName(icu::Locale(locale.name().toLatin1().constData()), display);
    // The length is passed along because ICU's buffer need not end in a null character. Both sides
    // hold UTF-16, which is what lets the cast work.
    if (!display.isBogus() && display.length() > 0)
        common.insert(QStringLiteral("country"),
                      QString(reinterpret_cast<const QChar *>(display.getBuffer()), display.length()));
    return common;
}

QVariantMap analyticsPayload(const AnalyticsEvent &event)
{
    QVariantMap payload = event.parameters;
    const QVariantMap common = analyticsCommonParameters();
    // insert() replaces a value under the same key, so an event with its own "iso" is sent with
    // the system locale's.
    for (auto it = common.cbegin(); it != common.cend(); ++it)
        payload.insert(it.key(), it.value());
    return payload;
}

SelfHostedAnalyticsProvider::SelfHostedAnalyticsProvider(net::HttpTransport &transport, std::function<Settings()> settings)
    : m_transport(transport), m_settings(std::move(settings))
{
    // The default reads the settings at each call, so a change by the user counts from the next
    // event on, without a new provider.
    if (!m_settings)
        m_settings = [] { return Settings{AppSettings::analyticsAllowed().value(), AppSettings::analyticsURL().value()}; };
}

void SelfHostedAnalyticsProvider::track(const AnalyticsEvent &event)
{
    const Settings settings = m_settings();
    // Returns without a message, since analytics switched off or left without an address is a
    // normal state. The warning below is for an address that is set but refused.
    if (!settings.allowed || settings.url.isEmpty())
        return;
    const QUrl url(settings.url);
    if (!isSecureServiceURL(url)) {
        qWarning().noquote() << QStringLiteral("Analytics are not sent: the analytics address must use https.");
        return;
    }
    net::HttpRequest request;
    request.url = url;
    request.method = "POST";
    request.headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
    // A localTranslateKey event with 3 values becomes
    // {"count":3,"name":"local_translate_key","parameters":{...}}, with the bundle id, the name
    // and the locale values inside "parameters".
    request.body = QJsonDocument(QJsonObject{{QStringLiteral("name"), event.name},
                                             {QStringLiteral("parameters"), QJsonObject::fromVariantMap(analyticsPayload(event))},
                                             {QStringLiteral("count"), std::max(0, event.values)}})
                       .toJson(QJsonDocument::Compact);
    // The result is dropped: a failed request is not repeated, and the caller does not learn of
    // it.
    m_transport.send(std::move(request), [](net::HttpResult) {});
}

AnalyticsReporter::AnalyticsReporter(QList<std::shared_ptr<AnalyticsProvider>> providers) : m_providers(std::move(providers))
{
}

std::shared_ptr<AnalyticsReporter> AnalyticsReporter::shared()
{
    // The initializer of a local static runs once, even when several threads call, so crash
    // reporting is installed and earlier reports are handed over a single time.
    static const std::shared_ptr<AnalyticsReporter> reporter = [] {
        CrashReporter::install(CrashReporter::reportFolder(), QCoreApplication::applicationVersion());
        CrashReporter::sendPending(net::sharedHttpTransport(), CrashReporter::reportFolder());
        return std::make_shared<AnalyticsReporter>(QList<std::shared_ptr<AnalyticsProvider>>{
            std::make_shared<CrashReportingAnalyticsProvider>(),
            std::make_shared<SelfHostedAnalyticsProvider>(net::sharedHttpTransport())});
    }();
    return reporter;
}

void AnalyticsReporter::report(const AnalyticsEvent &event)
{
    for (const auto &provider : m_providers)
        provider->track(event);
}

std::shared_ptr<AnalyticsReporter> startAnalytics()
{
    std::shared_ptr<AnalyticsReporter> reporter = AnalyticsReporter::shared();
    // Calling shared() first means crash reporting is already installed when this first event is
    // tracked.
    for (const auto &provider : reporter->providers())
        provider->track(AnalyticsEvents::crash());
    return reporter;
}

} // namespace varnolt
