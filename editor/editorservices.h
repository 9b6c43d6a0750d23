#pragma once

#include "platform/runtime/published.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

namespace varnolt {

/// What the editor state needs of the translation manager: whether translations are running.
/// The translation layer implements it; the editor only mirrors the flag.
class TranslateManaging {
public:
    virtual ~TranslateManaging() = default;
    /// True while translation operations are queued or running.
    virtual Published<bool> &isTranslating() = 0;
};

/// A translation manager that never translates: for runs without the translation layer.
class IdleTranslateManager final : public TranslateManaging {
public:
    Published<bool> &isTranslating() override { return m_isTranslating; }

private:
    Published<bool> m_isTranslating{false};
};

/// One analytics event: its name and its own parameters (the reporter adds the common ones).
struct AnalyticsEvent {
    QString name;
    QVariantMap parameters;
    /// How many the event counts (the translations of a translate event); 1 for the others.
    int values = 1;

    /// "create_local" with "names" and "bundleIds", each list joined with ",".
    static AnalyticsEvent createLocal(const QStringList &names, const QStringList &bundleIds)
    {
        return {QStringLiteral("create_local"),
                {{QStringLiteral("names"), names.join(u',')},
                 {QStringLiteral("bundleIds"), bundleIds.join(u',')}}};
    }
    /// "local_add_keyValuePairs", no parameters of its own.
    static AnalyticsEvent localAddKeyValuePairs() { return {QStringLiteral("local_add_keyValuePairs"), {}}; }

    friend bool operator==(const AnalyticsEvent &, const AnalyticsEvent &) = default;
};

/// Where the editor reports analytics events.
class AnalyticsReporting {
public:
    virtual ~AnalyticsReporting() = default;
    virtual void report(const AnalyticsEvent &event) = 0;
};

/// Keeps every reported event in order; the stand-in until a real reporter is installed.
class RecordingAnalytics final : public AnalyticsReporting {
public:
    void report(const AnalyticsEvent &event) override { events.append(event); }
    QList<AnalyticsEvent> events;
};

} // namespace varnolt
