#pragma once

#include <QJsonObject>
#include <QLocalServer>
#include <QObject>
#include <QString>

#include <expected>
#include <functional>

class QLocalSocket;
class QWidget;

namespace varnolt {

/// Lets a test drive the running program. Active only when VARNOLT_AUTOMATION names a socket
/// path whose folder belongs to the user and is closed to everyone else; otherwise nothing
/// listens.
///
/// One JSON object per line in, one per line out ({"ok": true, ...} or {"ok": false, "error"}).
/// Widgets are named by a path, "Top/child/grandchild": the first a window, each next one a
/// descendant at any depth; each segment an object name or an unqualified class name, with "#N"
/// for the Nth visible match ("SideBarViewController/QToolButton#0"). Commands:
/// - "find" {path}: whether it exists, is visible and enabled, and its text; for an item view
///   also its "rows" and "columns".
/// - "scroll" {path, pagesAcross?, pagesDown?}: scrolls a scroll area by whole pages, as a click
///   in a scroll bar's track does.
/// - "click" {path, double?, x?, y?, row?, column?}: a left click (or double click) at the
///   widget's centre, a point of it, or a cell of an item view.
/// - "item" {path, text, column?}: the row and column of the first item of an item view showing
///   `text`; `column` names the column by its header's title, tool tip or identifier role.
/// - "keys" {keys, path?}: a key sequence ("Ctrl+F", "Return") to the focused widget's window.
/// - "type" {text, path?}: the text, one key per character.
/// - "fileDialog" {file}: chooses `file` in the open file dialog and accepts it.
/// - "grab" {path, file}: saves a PNG of the widget.
/// - "menu" {path, action}: picks the menu item named `action` (its object name) of the window
///   at `path`, as a user would: its menus are opened first, so that it is enabled or not as it
///   would be then; a disabled item is refused.
/// - "painted" {path, rows, columns?, timeoutMs?}: answers once the item view at `path` has
///   painted while showing `rows` rows and at least `columns` columns (checked at its paints,
///   so a waiting client costs the program nothing); {"ok": false} after the timeout (60 s).
///   Answered out of turn: send nothing else until its answer.
/// - "idle": answers once the events waiting now have been handled.
/// - "quit": answers, then runs the quit handler.
/// Input is sent through Qt's window-system event delivery, as a real mouse and keyboard would.
/// Actions run after their answer, from the event loop, so a modal dialog they open never holds
/// up the channel.
class AutomationServer final : public QObject {
    Q_OBJECT

public:
    explicit AutomationServer(QObject *parent = nullptr);
    ~AutomationServer() override;

    /// The longest request line accepted.
    static constexpr qsizetype kMaxRequestBytes = 64 * 1024;
    /// The most clients connected at once; a connection past them is closed as it comes.
    static constexpr int kMaxConnections = 16;

    void setQuitHandler(std::function<void()> handler) { m_quit = std::move(handler); }
    /// Listens on VARNOLT_AUTOMATION when it is set and safe; prints why not when it is set but
    /// refused. True when listening.
    bool startFromEnvironment();
    /// Listens on `socketPath` when its folder is private to the user and nothing but a socket
    /// left by an ended run lies there; otherwise why not.
    std::expected<void, QString> listen(const QString &socketPath);
    bool isListening() const { return m_server.isListening(); }
    qsizetype connectionCount() const { return m_connections.size(); }

    /// The widget a path names, or null.
    static QWidget *findWidget(const QString &path);

private:
    void readRequests(QLocalSocket *socket);
    /// Answers `client` once the item view of `request` has painted what it asks for.
    void answerWhenPainted(QLocalSocket *client, const QJsonObject &request);
    QJsonObject handle(const QJsonObject &request);

    /// Before the server: its sockets, its children, leave this list as they go with it.
    QList<QLocalSocket *> m_connections;
    QLocalServer m_server;
    std::function<void()> m_quit;
};

} // namespace varnolt
