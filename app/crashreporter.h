#pragma once

#include "platform/net/httptransport.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace varnolt {

/// Crash reports: a fatal signal writes a short report (signal, faulting address, time, process,
/// version) into a folder readable by the user only, with async-signal-safe calls alone, then
/// lets the signal end the process as it would have. At the next start the reports are sent,
/// only when the user allows it ("crashReportsAllowed", "crashReportURL",
/// "crashReportingSecret"); otherwise they stay where they are.
class CrashReporter {
public:
    CrashReporter() = delete;

    /// "$XDG_STATE_HOME/varnolt/crashes".
    static QString reportFolder();
    /// Installs the handlers of SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT; makes the folder
    /// (mode 0700). False when the folder cannot be made.
    static bool install(const QString &folder, const QString &version);
    /// The reports waiting in `folder`, oldest first.
    static QStringList pendingReports(const QString &folder);

    struct SendSettings {
        bool allowed = false;
        QString url;
        QString secret;
    };
    /// Sends each waiting report (one POST each, the secret in "X-Crash-Reporting-Secret") and
    /// removes those the service accepted; does nothing unless allowed and the address is https
    /// (or loopback). `done` gets the number sent, on the main thread.
    static void sendPending(net::HttpTransport &transport, const QString &folder, std::function<void(int)> done = {});
    static void sendPending(net::HttpTransport &transport, const QString &folder, const SendSettings &settings,
                            std::function<void(int)> done = {});
};

} // namespace varnolt
