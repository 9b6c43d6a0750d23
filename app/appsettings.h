#pragma once

#include "core/usersettings.h"

#include <QUrl>

namespace varnolt {

/// The application shell's own settings. The services they name have no built-in address or
/// key: empty defaults leave the feature off.
class AppSettings {
public:
    AppSettings() = delete;

    /// "hostedBackendURL": the hosted account service's project address (https; a loopback
    /// address may use http); "".
    static const UserSetting<QString> &hostedBackendURL();
    /// "hostedBackendKey": the project's public (anonymous) key; "".
    static const UserSetting<QString> &hostedBackendKey();
    /// "analyticsAllowed": whether usage events may be sent; false.
    static const UserSetting<bool> &analyticsAllowed();
    /// "analyticsURL": where usage events are sent, one POST each; "".
    static const UserSetting<QString> &analyticsURL();
    /// "crashReportsAllowed": whether crash reports may be sent at the next start; false.
    static const UserSetting<bool> &crashReportsAllowed();
    /// "crashReportURL": where crash reports are sent; "".
    static const UserSetting<QString> &crashReportURL();
    /// "crashReportingSecret": the secret the crash-report service expects with each report; "".
    static const UserSetting<QString> &crashReportingSecret();
    /// "supportMailAddress": where feedback mails go; "" hides the Feedback menu item.
    static const UserSetting<QString> &supportMailAddress();
    /// "mainWindowGeometry": the main window's size and place when it was last closed; empty.
    static const UserSetting<QByteArray> &mainWindowGeometry();
    /// "mainWindowPaneWidths": the side bar's, the parameter pane's and the group list's widths
    /// then, as "side,parameter,groups"; "". A missing last width keeps the list's own.
    static const UserSetting<QString> &mainWindowPaneWidths();
};

/// Whether `url` may carry account data or reports: https, or http to a loopback address.
bool isSecureServiceURL(const QUrl &url);

} // namespace varnolt
