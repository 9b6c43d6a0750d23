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
        // Qt sends a shortcut override ahead of every new key press (from the window system, from
        // QTest, and for a press sent by code), and none between the deliveries of one press
        // that its receiver left unhandled and that goes on to the receiver's parent. Qt builds
        // every key event at the same address, so the address alone cannot tell the two apart.
        if (event->type() == QEvent::ShortcutOverride) {
            m_newPressAnnounced = true;
            return false;
        }
        if (!m_monitor->m_eventTypes.contains(event->type()) || !watched->isWidgetType())
            return false;
        auto *receiver = static_cast<QWidget *>(watched);
        const bool goingOn = !m_newPressAnnounced && event == m_lastEvent && event->type() == m_lastType
                             && m_lastReceiver && !m_lastReceiver->isWindow()
                             && receiver == m_lastReceiver->parentWidget();
        m_newPressAnnounced = false;
        m_lastEvent = event;
        m_lastType = event->type();
        m_lastReceiver = receiver;
        if (!goingOn)
            m_monitor->m_handler(event);
        return false;
    }

private:
    EventMonitor *m_monitor;
    bool m_newPressAnnounced = false;
    const QEvent *m_lastEvent = nullptr;
    QEvent::Type m_lastType = QEvent::None;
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
