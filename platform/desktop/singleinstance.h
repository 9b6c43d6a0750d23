#pragma once

#include <QByteArray>
#include <QLocalServer>
#include <QObject>
#include <QString>

namespace varnolt {

/// Keeps the program to one process per user session. The first launch listens on a local socket
/// that only its user may open; a later launch hands that process one short message ("reopen",
/// or "url " and a URL) and exits. Messages are one line each and bounded; a message of another
/// kind, or a longer one, is dropped.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    /// The longest message accepted, line end included.
    static constexpr qsizetype kMaxMessageBytes = 4096;

    /// `name` is the socket's file name inside `socketFolder()`.
    explicit SingleInstance(QString name = QStringLiteral("varnolt.instance"), QObject *parent = nullptr);
    ~SingleInstance() override;

    /// XDG_RUNTIME_DIR when it is set; otherwise a folder of our own in the temporary folder,
    /// made with access for the user only. Empty when no such folder can be had (one that exists
    /// but belongs to another user or is open to others is refused).
    static QString socketFolder();
    /// The socket's full path; empty when there is no usable folder.
    QString socketPath() const;

    /// Hands `message` to a running instance; true when one took it.
    bool forward(const QString &message, int timeoutMs = 2000) const;
    /// Becomes the running instance: listens for messages. A socket left behind by a process
    /// that is gone is replaced. False when the socket cannot be made.
    bool listen();
    bool isListening() const { return m_server.isListening(); }

    /// The message a launch with `arguments` (argv without the program) forwards: "url " and
    /// the first "varnolt:" argument, else "reopen".
    static QString messageForArguments(const QStringList &arguments);
    /// Whether `message` is one the channel carries ("reopen", or "url " and a URL).
    static bool isKnownMessage(const QString &message);

signals:
    /// A known message from a later launch; main thread.
    void messageReceived(const QString &message);

private:
    void acceptConnections();

    QString m_name;
    QLocalServer m_server;
};

} // namespace varnolt
