#pragma once

#include <QByteArray>
#include <QList>
#include <QLocalServer>
#include <QObject>
#include <QString>

#include <expected>

class QLocalSocket;

namespace varnolt {

/// Keeps the program to one process per user session. The first launch listens on a local socket
/// that only its user may open; a later launch hands that process one short message ("reopen",
/// or "url " and a URL) and exits. Messages are one line each and bounded; a message of another
/// kind, or a longer one, is dropped. The running process keeps a few connections at a time and
/// drops one that stays silent, so idle clients cannot use up its descriptors.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    /// The longest message accepted, line end included.
    static constexpr qsizetype kMaxMessageBytes = 4096;
    /// Connections kept open at once; a further one closes the oldest.
    static constexpr int kMaxConnections = 8;
    /// How long a connection may stay without a whole message.
    static constexpr int kIdleTimeoutMs = 3000;

    /// What became of a launch.
    enum class Claim {
        forwarded,  ///< a running instance took the message: this launch ends
        listening,  ///< none ran: this one is the running instance now
        unanswered, ///< one runs but did not take the message: this launch ends all the same
        alone,      ///< none can be reached or made (no private folder, the name taken by a file)
    };
    struct ClaimResult {
        Claim claim;
        QString reason; ///< why, for unanswered and alone
    };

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
    /// that is gone is replaced; one somebody listens on, or anything else at that path, is left
    /// alone. Otherwise why not.
    std::expected<void, QString> listen();
    bool isListening() const { return m_server.isListening(); }
    /// A launch with `message` (one `refusal` accepts): forwards it to the running instance, or
    /// becomes that instance.
    ClaimResult claim(const QString &message, int timeoutMs = 2000);
    /// The connections open now.
    int connectionCount() const { return int(m_connections.size()); }

    /// The message a launch with `arguments` (argv without the program) forwards: "url " and
    /// the first "varnolt:" argument, else "reopen".
    static QString messageForArguments(const QStringList &arguments);
    /// Why `message` cannot go over the channel (not a known kind, a line break, too long);
    /// empty when it can.
    static QString refusal(const QString &message);
    /// Whether `message` is one the channel carries ("reopen", or "url " and a URL).
    static bool isKnownMessage(const QString &message) { return refusal(message).isEmpty(); }

signals:
    /// A known message from a later launch; main thread.
    void messageReceived(const QString &message);

private:
    void acceptConnections();
    void readMessage(QLocalSocket *socket);
    void dropConnection(QLocalSocket *socket);

    QString m_name;
    QLocalServer m_server;
    QList<QLocalSocket *> m_connections; ///< oldest first
};

} // namespace varnolt
