#pragma once

#include <QEvent>
#include <QFlags>
#include <QList>

#include <functional>
#include <memory>

namespace varnolt {

/// Where an event monitor watches.
enum class MonitorScope {
    local = 1,  ///< events delivered to this program
    global = 2, ///< events delivered to other programs: Qt has no portable way to watch them, so
                ///< this scope installs nothing
};
Q_DECLARE_FLAGS(MonitorScopeOptions, MonitorScope)
Q_DECLARE_OPERATORS_FOR_FLAGS(MonitorScopeOptions)

/// Calls `handler` with every event of the given types a widget of the program receives, once
/// per event (Qt shows an unhandled key press to the application's filters once for each widget
/// it propagates to), and passes every event on unchanged. Nothing is installed until start();
/// destruction stops it.
class EventMonitor {
public:
    EventMonitor(QList<QEvent::Type> eventTypes, MonitorScopeOptions options, std::function<void(QEvent *)> handler);
    ~EventMonitor();
    EventMonitor(const EventMonitor &) = delete;
    EventMonitor &operator=(const EventMonitor &) = delete;

    /// Installs the monitors of the scopes in the options that are not installed yet.
    void start();
    /// Removes the installed monitors.
    void stop();
    bool isInstalled() const { return m_localMonitor != nullptr; }

private:
    class LocalFilter;

    QList<QEvent::Type> m_eventTypes;
    MonitorScopeOptions m_options;
    std::function<void(QEvent *)> m_handler;
    std::unique_ptr<LocalFilter> m_localMonitor;
};

} // namespace varnolt
