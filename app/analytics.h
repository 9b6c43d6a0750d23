#pragma once

#include "editor/editorservices.h"
#include "platform/net/httptransport.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace varnolt {

/// The keys of the events' own parameters.
enum class AnalyticsParameter { name, names, bundleId, bundleIds, translateValues };
QString rawValue(AnalyticsParameter parameter);
std::optional<AnalyticsParameter> analyticsParameterFromRawValue(const QString &text);

/// The events the program reports, with their names and parameters.
namespace AnalyticsEvents {
AnalyticsEvent createLocal(const QStringList &names, const QStringList &bundleIds);
/// The number of translations is the event's count (`values`), not a parameter.
AnalyticsEvent localTranslateKey(const QString &bundleId, const QString &name, int values);
AnalyticsEvent localTrabslateValue(const QString &bundleId, const QString &name);
AnalyticsEvent localTranslateLanguage(const QString &bundleId, const QString &name, int values);
AnalyticsEvent localTranslateLanguages(const QString &bundleId, const QString &name, int values);
AnalyticsEvent launch();
AnalyticsEvent crash();
AnalyticsEvent localAddKeyValuePairs();
} // namespace AnalyticsEvents

/// Added to every event a provider sends: "iso", the current locale's identifier, and
/// "country", the name of the locale "zh_CN" in the current locale's language (left out when
/// there is none).
QVariantMap analyticsCommonParameters();
/// The event's parameters with the common ones added; a common one wins over the event's own.
QVariantMap analyticsPayload(const AnalyticsEvent &event);

/// Turns events into calls on an analytics service.
class AnalyticsProvider {
public:
    virtual ~AnalyticsProvider() = default;
    virtual void track(const AnalyticsEvent &event) = 0;
};

/// Sends nothing: the provider of the running program while analytics is not allowed.
class CrashReportingAnalyticsProvider final : public AnalyticsProvider {
public:
    void track(const AnalyticsEvent &) override {}
};

/// One POST per event, with its name and parameters, to the self-hosted analytics address
/// ("analyticsURL"), only while the user allows it ("analyticsAllowed"); otherwise nothing.
class SelfHostedAnalyticsProvider final : public AnalyticsProvider {
public:
    struct Settings {
        bool allowed = false;
        QString url;
    };
    /// `settings` is asked at each event; the user's settings by default.
    explicit SelfHostedAnalyticsProvider(net::HttpTransport &transport, std::function<Settings()> settings = {});
    void track(const AnalyticsEvent &event) override;

private:
    net::HttpTransport &m_transport;
    std::function<Settings()> m_settings;
};

/// Hands every event to each of its providers, in order.
class AnalyticsReporter final : public AnalyticsReporting {
public:
    explicit AnalyticsReporter(QList<std::shared_ptr<AnalyticsProvider>> providers);

    /// The program's reporter, made on first use: it starts crash reporting (and sends the
    /// reports of earlier runs when the user allows it), and holds the no-op provider and the
    /// self-hosted one, which sends only when allowed.
    static std::shared_ptr<AnalyticsReporter> shared();

    void report(const AnalyticsEvent &event) override;
    const QList<std::shared_ptr<AnalyticsProvider>> &providers() const { return m_providers; }

private:
    const QList<std::shared_ptr<AnalyticsProvider>> m_providers;
};

/// The start-up step of the program: makes the shared reporter (which starts crash reporting) and
/// has every provider track the `crash` event. The reporter goes to the editor as its analytics.
std::shared_ptr<AnalyticsReporter> startAnalytics();

} // namespace varnolt
