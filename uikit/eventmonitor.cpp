#include "uikit/eventmonitor.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

namespace varnolt {

class EventMonitor::LocalFilter final : public QObject {
public:
    explicit LocalFilter(EventMonitor *monitor) : m_monitor(monitor) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // An event the focus widget leaves unhandled goes on to its parent, and each delivery
        // passes the application's filters again with the same event object: a delivery of the
        // last event to an ancestor of its last receiver is that event going on, not a new one.
        if (!m_monitor->m_eventTypes.contains(event->type()) || !watched->isWidgetType())
            return false;
        auto *receiver = static_cast<QWidget *>(watched);
        const bool goingOn = event == m_lastEvent && m_lastReceiver && receiver->isAncestorOf(m_lastReceiver);
        m_lastEvent = event;
        m_lastReceiver = receiver;
        if (!goingOn)
            m_monitor->m_handler(event);
        return false;
    }

private:
    EventMonitor *m_monitor;
    const QEvent *m_lastEvent = nullptr;
    QPointer<QWidget> m_lastReceiver;
};

EventMonitor::EventMonitor(QList<QEvent::Type> eventTypes, MonitorScopeOptions options, std::function<void(QEvent *)> handler)
    : m_eventTypes(std::move(eventTypes)), m_options(options), m_handler(std::move(handler))
{
}

EventMonitor::~EventMonitor()
{
    stop();
}

void EventMonitor::start()
{
    if (m_options.testFlag(MonitorScope::local) && !m_localMonitor) {
        m_localMonitor = std::make_unique<LocalFilter>(this);
        QCoreApplication::instance()->installEventFilter(m_localMonitor.get());
    }
}

void EventMonitor::stop()
{
    if (m_localMonitor) {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeEventFilter(m_localMonitor.get());
        m_localMonitor.reset();
    }
}

} // namespace varnolt
