/*
 * Shows a path in the file manager by the first means that works: a replacement handler if one is
 * set, else a D-Bus request, else opening the parent folder. The last step is reached at once
 * without a session bus, or later from the reply when the request fails.
 */
#include "platform/desktop/revealinfilemanager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace varnolt {
namespace {

std::function<void(const QString &)> &handler()
{
    // Built on first use and returned by reference, so the setter and the reveal call work on the
    // same function.
    static std::function<void(const QString &)> current;
    return current;
}

void openContainingFolder(const QString &path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

} // namespace

void setRevealInFileManagerHandler(std::function<void(const QString &)> replacement)
{
    handler() = std::move(replacement);
}

void revealInFileManager(const QString &path)
{
    if (handler()) {
        handler()(path);
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openContainingFolder(path);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    // Asynchronous: a file manager that is slow to start must not freeze the window.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    // The reply comes after this function has returned, so the path is captured by value and the
    // parentless watcher deletes itself.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [path](QDBusPendingCallWatcher *finished) {
        if (QDBusPendingReply<> reply = *finished; reply.isError())
            openContainingFolder(path);
        finished->deleteLater();
    });
}

} // namespace varnolt
