/*
 * Runs a local socket server through which a client inspects and drives the program's widgets,
 * with one JSON object per line each way. A new connection is wired to readRequests, which cuts
 * the input into lines, parses them and writes the answers. Most commands go through handle, which
 * checks the request at once and leaves input and other actions to a zero timer, so the answer
 * goes out first. "idle" and "painted" are taken out before that, because their answers come
 * later. Since widgets and sockets can vanish between a request and its delayed part, those parts
 * hold them through QPointer.
 */
#include "platform/ui/automation.h"

#include "platform/fs/socketfile.h"

#include <QAbstractButton>
#include <QAction>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QLocalSocket>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <utility>

namespace varnolt {

namespace {

// Adds the success mark to whatever fields the command gives: ok({{"found", false}}) becomes
// {"found": false, "ok": true}. So "ok" says that the request was understood, not that something
// was found.
QJsonObject ok(QJsonObject fields = {})
{
    fields.insert(QStringLiteral("ok"), true);
    return fields;
}

QJsonObject failure(const QString &error)
{
    return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), error}};
}

// Visible candidates first, so that a hidden twin never shadows what the user sees.
QWidget *pick(const QList<QWidget *> &candidates)
{
    // The order of the candidates decides among several visible ones. With none visible the first
    // hidden one is returned, and with no candidates value(0) gives null instead of reading past
    // the end.
    for (QWidget *w : candidates)
        if (w->isVisible())
            return w;
    return candidates.value(0);
}

// Anything but a button, label or line edit answers with its window title, which is empty unless
// somebody set one.
QString widgetText(const QWidget *widget)
{
    if (auto *button = qobject_cast<const QAbstractButton *>(widget))
        return button->text();
    if (auto *label = qobject_cast<const QLabel *>(widget))
        return label->text();
    if (auto *line = qobject_cast<const QLineEdit *>(widget))
        return line->text();
    return widget->windowTitle();
}

// The window a key goes to: the named widget's, else the focused one.
QWindow *keyWindow(QWidget *widget)
{
    // A window that was never shown may have no native handle yet; the search then goes on as if
    // no widget had been named.
    if (widget && widget->window()->windowHandle())
        return widget->window()->windowHandle();
    if (QWindow *focus = QGuiApplication::focusWindow())
        return focus;
    // With no focus window, a modal dialog comes before the active window, since it blocks input
    // to the windows behind it. The handle may still be null, so callers must check the result.
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal->windowHandle();
    if (QWidget *active = QApplication::activeWindow())
        return active->windowHandle();
    return nullptr;
}

// A click through the window system at `point` of `widget`.
void click(QWidget *widget, QPoint point, bool twice)
{
    QWidget *top = widget->window();
    QWindow *window = top->windowHandle();
    if (!window)
        return;
    // The events go to the top-level window, so the point must be in that window's coordinates:
    // (5, 5) in a child that lies at (20, 30) becomes (25, 35).
    const QPoint at = widget->mapTo(top, point);
    if (twice)
        QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, at);
    else
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at);
}

void typeText(QWindow *window, const QString &text)
{
    for (const QChar c : text) {
        if (!window)
            return;
        // For ASCII letters and digits the Qt key code equals the upper-case character code, so
        // 'a' gives Key_A (0x41) and '7' gives Key_7 (0x37). Other characters but the space go as
        // Key_unknown, and the receiver has to take them from the event's text. A capital carries
        // no Shift modifier; its case is in the text alone.
        Qt::Key key = Qt::Key_unknown;
        if (c.isLetterOrNumber() && c.unicode() < 128)
            key = Qt::Key(c.toUpper().unicode());
        else if (c == u' ')
            key = Qt::Key_Space;
        QTest::sendKeyEvent(QTest::Click, window, key, QString(c), Qt::NoModifier);
    }
}

// Returns the leftmost column for which one of the tried header roles equals `header`, or -1. A
// column is tried in all its roles before the next one, so a tool tip match in column 1 wins over
// a title match in column 2. The view must have a model.
int headerColumn(const QAbstractItemView *view, const QString &header)
{
    const QAbstractItemModel *model = view->model();
    for (int c = 0; c < model->columnCount(view->rootIndex()); ++c) {
        // The title, the tool tip, or an identifier a model keeps in a role of its own.
        for (int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole)})
            if (model->headerData(c, Qt::Horizontal, role).toString() == header)
                return c;
        for (int role = Qt::UserRole; role <= Qt::UserRole + 8; ++role)
            if (model->headerData(c, Qt::Horizontal, role).toString() == header)
                return c;
    }
    return -1;
}

} // namespace

AutomationServer::AutomationServer(QObject *parent) : QObject(parent)
{
    // Limits the socket itself to the user who runs the program, on top of the check of its folder
    // in listen().
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied each time.
        while (QLocalSocket *socket = m_server.nextPendingConnection()) {
            // Each connection holds a descriptor the program's own files need: past the cap a
            // new one is closed at once, and the clients already in keep theirs.
            if (m_connections.size() >= kMaxConnections) {
                // A refused socket has none of the connections made below, so it must be scheduled
                // for deletion here; otherwise it would live on as a child of the server.
                socket->abort();
                socket->deleteLater();
                continue;
            }
            m_connections.append(socket);
            // The pointer is only compared here, never followed, because the socket is already
            // being destroyed. A client counts against the cap until its socket object is gone,
            // which is slightly later than its disconnection.
            connect(socket, &QObject::destroyed, this, [this, socket] { m_connections.removeOne(socket); });
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequests(socket); });
        }
    });
}

AutomationServer::~AutomationServer() = default;

// An unset or empty variable is the normal case and returns false in silence. A path that listen()
// refuses also returns false, with the reason on stderr, and the program runs on without
// automation.
bool AutomationServer::startFromEnvironment()
{
    const QString path = qEnvironmentVariable("VARNOLT_AUTOMATION");
    if (path.isEmpty())
        return false;
    if (auto listening = listen(path); !listening) {
        std::fprintf(stderr, "Varnolt: automation refused: %s.\n", qPrintable(listening.error()));
        return false;
    }
    return true;
}

std::expected<void, QString> AutomationServer::listen(const QString &socketPath)
{
    // The order matters: the folder is checked before anything in it is touched, then a leftover
    // socket is cleared away, and only then does the server bind. A relative path is refused
    // before its folder is looked at.
    const QFileInfo info(socketPath);
    if (!info.isAbsolute() || !fs::isPrivateFolder(info.absolutePath()))
        return std::unexpected(QStringLiteral("its socket must lie in a folder only you can open"));
    // Only a socket left by an ended run is replaced; any other file there stays as it is.
    if (const QString taken = fs::freeSocketPath(socketPath); !taken.isEmpty())
        return std::unexpected(taken);
    if (!m_server.listen(socketPath))
        return std::unexpected(QStringLiteral("cannot listen on %1: %2").arg(socketPath, m_server.errorString()));
    return {};
}

// Resolves a path one segment at a time and settles on a single widget before the next segment is
// looked up. It never goes back: if the chosen widget has no matching descendant the result is
// null, even when another match of the earlier segment has one. Empty segments are dropped, so
// "/A//B" means "A/B".
QWidget *AutomationServer::findWidget(const QString &path)
{
    const QStringList segments = path.split(u'/', Qt::SkipEmptyParts);
    if (segments.isEmpty())
        return nullptr;
    QWidget *current = nullptr;
    for (const QString &segment : segments) {
        // "name", "Class" (unqualified), either with "#N": the Nth visible match.
        const qsizetype hash = segment.lastIndexOf(u'#');
        // "QToolButton#2" splits into the name "QToolButton" and index 2, counted from zero.
        // Without '#' the index is -1, which selects the branch that prefers a visible match but
        // accepts a hidden one.
        const QString name = hash < 0 ? segment : segment.left(hash);
        const int index = hash < 0 ? -1 : segment.mid(hash + 1).toInt();
        // The first segment is looked up among the top-level widgets; later ones search the whole
        // subtree of the widget found so far, not just its direct children.
        const QList<QWidget *> candidates = current ? current->findChildren<QWidget *>() : QApplication::topLevelWidgets();
        QList<QWidget *> matches;
        for (QWidget *w : candidates) {
            if (!current && !w->isWindow())
                continue;
            QString className = QString::fromLatin1(w->metaObject()->className());
            // Cuts the namespace: "varnolt::SideBar" becomes "SideBar". Without a ':' lastIndexOf
            // gives -1, so the cut starts at 0 and the name stays whole.
            className = className.mid(className.lastIndexOf(u':') + 1);
            if (w->objectName() == name || className == name)
                matches.append(w);
        }
        // An index counts visible matches only, so hidden widgets do not shift the numbers. An
        // index past the last visible match gives null, with no fallback to a hidden one.
        if (index >= 0) {
            QList<QWidget *> visible;
            for (QWidget *w : matches)
                if (w->isVisible())
                    visible.append(w);
            current = visible.value(index);
        } else {
            current = pick(matches);
        }
        if (!current)
            return nullptr;
    }
    return current;
}

void AutomationServer::readRequests(QLocalSocket *socket)
{
    // One arrival may bring several requests or part of one. Complete lines are handled in order,
    // and an unfinished rest stays in the socket's buffer until more data comes.
    while (socket->canReadLine()) {
        const QByteArray line = socket->readLine(kMaxRequestBytes);
        // readLine stops at the limit, so a longer line comes back without its newline. The stream
        // can then no longer be split into requests reliably, and the connection is dropped.
        if (!line.endsWith('\n')) {
            socket->abort();
            return;
        }
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        if (document.isObject() && document.object().value(QStringLiteral("cmd")).toString() == u"idle") {
            // Answered after the events queued now, the actions of earlier requests among them.
            QPointer<QLocalSocket> client(socket);
            // The inner timer is started only when the outer one fires, which gives the event loop
            // a further turn before the answer is written. The client may disconnect meanwhile,
            // hence the check.
            QTimer::singleShot(0, this, [this, client] {
                QTimer::singleShot(0, this, [client] {
                    if (client) {
                        client->write(QJsonDocument(ok()).toJson(QJsonDocument::Compact) + '\n');
                        client->flush();
                    }
                });
            });
            continue;
        }
        if (document.isObject() && document.object().value(QStringLiteral("cmd")).toString() == u"painted") {
            answerWhenPainted(socket, document.object());
            continue;
        }
        const QJsonObject answer =
            document.isObject() ? handle(document.object()) : failure(QStringLiteral("not a JSON object"));
        // Written and flushed before control returns to the event loop, so the client has its
        // answer on the way before a delayed action opens a dialog or quits the program.
        socket->write(QJsonDocument(answer).toJson(QJsonDocument::Compact) + '\n');
        socket->flush();
    }
    // What is left here has no newline yet. Once it exceeds the limit it can no longer become an
    // accepted request, so the client is cut off instead of letting the buffer grow.
    if (socket->bytesAvailable() > kMaxRequestBytes)
        socket->abort();
}

namespace {

// Watches an item view's paints until one shows the rows and columns asked for; answers once.
class PaintWatch final : public QObject {
public:
    // The watch is a child of the view, so the view outlives it and its raw pointer stays valid.
    // It deletes itself after answering; the creator keeps no pointer to it.
    PaintWatch(QAbstractItemView *view, int rows, int columns, int timeoutMs, std::function<void(bool)> answer)
        : QObject(view), m_view(view), m_rows(rows), m_columns(columns), m_answer(std::move(answer))
    {
        view->viewport()->installEventFilter(this);
        QTimer::singleShot(timeoutMs, this, [this] { finish(false); });
        // What is shown now counts once it is painted.
        view->viewport()->update();
    }

protected:
    // The filter sees the paint event before the viewport handles it, so the answer is put off to
    // a zero timer and false is returned to let the paint go on. The counts are compared here, not
    // again when the timer fires.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Looked at once the paint is done: the rows are then on screen.
        if (event->type() == QEvent::Paint && watched == m_view->viewport() && shows())
            QTimer::singleShot(0, this, [this] { finish(true); });
        return false;
    }

private:
    bool shows() const
    {
        const QAbstractItemModel *model = m_view->model();
        // The row count must match exactly, while more columns than asked for are accepted. Both
        // count only what lies directly under the view's root index.
        return model && m_view->isVisible() && model->rowCount(m_view->rootIndex()) == m_rows
               && model->columnCount(m_view->rootIndex()) >= m_columns;
    }
    void finish(bool painted)
    {
        // Several paints may each have queued a call before the first one runs, and the timeout
        // may fire as well. The first call takes the answer out of the member, so later ones find
        // it empty and return.
        if (!m_answer)
            return;
        std::exchange(m_answer, nullptr)(painted);
        m_view->viewport()->removeEventFilter(this);
        deleteLater();
    }

    QAbstractItemView *m_view;
    int m_rows;
    int m_columns;
    std::function<void(bool)> m_answer;
};

} // namespace

void AutomationServer::answerWhenPainted(QLocalSocket *client, const QJsonObject &request)
{
    QPointer<QLocalSocket> socket(client);
    // Copied into the watch's callback, so it outlives this call. It holds the socket weakly and
    // writes nothing if the client has left by then.
    auto reply = [socket](const QJsonObject &answer) {
        if (socket) {
            socket->write(QJsonDocument(answer).toJson(QJsonDocument::Compact) + '\n');
            socket->flush();
        }
    };
    const QString path = request.value(QStringLiteral("path")).toString();
    auto *view = qobject_cast<QAbstractItemView *>(findWidget(path));
    if (!view) {
        reply(failure(QStringLiteral("not an item view: ") + path));
        return;
    }
    // Left-out numbers become 0: without "columns" any column count will do, and without "rows"
    // the watch waits for an empty view. Only the timeout has a default of its own, in
    // milliseconds.
    new PaintWatch(view, request.value(QStringLiteral("rows")).toInt(), request.value(QStringLiteral("columns")).toInt(),
                   request.value(QStringLiteral("timeoutMs")).toInt(60000), [reply, path](bool painted) {
                       reply(painted ? ok() : failure(QStringLiteral("not painted in time: ") + path));
                   });
}

// Checks a request and returns its answer, while input and other actions are queued through
// `later`. An "ok" for those means accepted, not finished; a client that needs the effect sends
// "idle" next.
QJsonObject AutomationServer::handle(const QJsonObject &request)
{
    const QString command = request.value(QStringLiteral("cmd")).toString();
    const QString path = request.value(QStringLiteral("path")).toString();
    QWidget *widget = path.isEmpty() ? nullptr : findWidget(path);
    // An action runs in a later turn of the event loop, when its widget may be gone. The raw
    // pointer is for the checks made during this call; the queued lambdas capture QPointers and do
    // nothing for a lost target.
    QPointer<QWidget> target(widget);
    // Actions run from the event loop after the answer is sent.
    auto later = [this](std::function<void()> action) { QTimer::singleShot(0, this, std::move(action)); };

    if (command == u"find") {
        // A missing widget is a valid result here, not an error, so a client can poll until the
        // widget appears.
        if (!widget)
            return ok({{QStringLiteral("found"), false}});
        // The class is reported with its namespace, unlike in paths, where the unqualified name is
        // matched.
        QJsonObject found{{QStringLiteral("found"), true},
                          {QStringLiteral("visible"), widget->isVisible()},
                          {QStringLiteral("enabled"), widget->isEnabled()},
                          {QStringLiteral("class"), QString::fromLatin1(widget->metaObject()->className())},
                          {QStringLiteral("text"), widgetText(widget)}};
        if (auto *view = qobject_cast<QAbstractItemView *>(widget); view && view->model()) {
            found.insert(QStringLiteral("rows"), view->model()->rowCount(view->rootIndex()));
            found.insert(QStringLiteral("columns"), view->model()->columnCount(view->rootIndex()));
        }
        return ok(found);
    }
    if (command == u"scroll") {
        auto *area = qobject_cast<QAbstractScrollArea *>(widget);
        if (!area || !area->isVisible())
            return failure(QStringLiteral("no visible scroll area at ") + path);
        const int across = request.value(QStringLiteral("pagesAcross")).toInt();
        const int down = request.value(QStringLiteral("pagesDown")).toInt();
        QPointer<QAbstractScrollArea> at(area);
        // As a click in a scroll bar's track: whole pages.
        later([at, across, down] {
            if (!at)
                return;
            // Negative counts scroll back, and setValue keeps the result within the bar's range.
            // At value 100 with a page step of 200, two pages down ask for 500, or the maximum if
            // that is less.
            for (auto [bar, pages] : {std::pair{at->horizontalScrollBar(), across}, std::pair{at->verticalScrollBar(), down}})
                if (pages != 0)
                    bar->setValue(bar->value() + pages * bar->pageStep());
        });
        return ok();
    }
    if (command == u"click") {
        if (!widget || !widget->isVisible())
            return failure(QStringLiteral("no visible widget at ") + path);
        const bool twice = request.value(QStringLiteral("double")).toBool();
        // The centre is the default. A "row" takes precedence over "x", and a left-out "column" or
        // "y" counts as 0.
        QPoint point = widget->rect().center();
        QWidget *receiver = widget;
        if (request.contains(QStringLiteral("row"))) {
            auto *view = qobject_cast<QAbstractItemView *>(widget);
            if (!view || !view->model())
                return failure(QStringLiteral("not an item view: ") + path);
            const QModelIndex index = view->model()->index(request.value(QStringLiteral("row")).toInt(),
                                                           request.value(QStringLiteral("column")).toInt(),
                                                           view->rootIndex());
            if (!index.isValid())
                return failure(QStringLiteral("no such cell"));
            // The cell must be scrolled into view before its rectangle is read, or the point could
            // lie outside the visible area. visualRect is in viewport coordinates, so the click
            // has to go to the viewport and not to the view.
            view->scrollTo(index);
            receiver = view->viewport();
            point = view->visualRect(index).center();
        } else if (request.contains(QStringLiteral("x"))) {
            point = QPoint(request.value(QStringLiteral("x")).toInt(), request.value(QStringLiteral("y")).toInt());
        }
        QPointer<QWidget> at(receiver);
        later([at, point, twice] {
            if (at)
                click(at, point, twice);
        });
        return ok();
    }
    if (command == u"item") {
        auto *view = qobject_cast<QAbstractItemView *>(widget);
        if (!view || !view->model())
            return failure(QStringLiteral("not an item view: ") + path);
        const QString text = request.value(QStringLiteral("text")).toString();
        const QAbstractItemModel *model = view->model();
        // A named column does not narrow the search; it only replaces the column in the answer. If
        // the text is found at row 4, column 0 and the named header is column 2, the answer is row
        // 4, column 2, ready for a "click".
        int column = -1;
        if (request.contains(QStringLiteral("column"))) {
            column = headerColumn(view, request.value(QStringLiteral("column")).toString());
            if (column < 0)
                return failure(QStringLiteral("no column ") + request.value(QStringLiteral("column")).toString());
        }
        // Rows are searched from the top and each from left to right, under the root index only;
        // children of tree items are not visited. An item matches by its displayed or its
        // accessible text, compared whole.
        for (int r = 0; r < model->rowCount(view->rootIndex()); ++r)
            for (int c = 0; c < model->columnCount(view->rootIndex()); ++c)
                if (const QModelIndex index = model->index(r, c, view->rootIndex());
                    index.data().toString() == text || index.data(Qt::AccessibleTextRole).toString() == text)
                    return ok({{QStringLiteral("found"), true}, {QStringLiteral("row"), r},
                               {QStringLiteral("column"), column >= 0 ? column : c}});
        return ok({{QStringLiteral("found"), false}});
    }
    if (command == u"keys" || command == u"type") {
        const QString text = request.value(command == u"keys" ? QStringLiteral("keys") : QStringLiteral("text")).toString();
        const QKeySequence sequence(text);
        // Only "keys" must parse as a key sequence; "type" takes its text as it is.
        if (command == u"keys" && sequence.isEmpty())
            return failure(QStringLiteral("not a key sequence: ") + text);
        const bool keys = command == u"keys";
        later([target, keys, sequence, text] {
            // Keys named for a widget go to its window, brought to the front first as a user
            // would: shortcuts fire only in the active window.
            if (target) {
                target->window()->activateWindow();
                // Lets the activation take effect before the keys are sent. This runs other events
                // too, so the widget may be destroyed here; `target` is then null and keyWindow
                // falls back to the focused window.
                QApplication::processEvents();
            }
            QPointer<QWindow> window = keyWindow(target);
            if (!window)
                return;
            if (keys)
                QTest::keySequence(window, sequence);
            else
                typeText(window, text);
        });
        return ok();
    }
    if (command == u"fileDialog") {
        QFileDialog *dialog = nullptr;
        // With several visible file dialogs the last one in the list is taken.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible())
                dialog = d;
        if (!dialog)
            return failure(QStringLiteral("no open file dialog"));
        const QFileInfo file(request.value(QStringLiteral("file")).toString());
        QPointer<QFileDialog> open(dialog);
        later([open, file] {
            if (!open)
                return;
            open->setDirectory(file.absolutePath());
            // What a user types in the name field; selectFile leaves a focused field alone.
            if (auto *name = open->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                name->setText(file.absoluteFilePath());
            else
                open->selectFile(file.absoluteFilePath());
            QMetaObject::invokeMethod(open, "accept"); // protected in QFileDialog, a slot all the same
        });
        return ok();
    }
    if (command == u"grab") {
        if (!widget)
            return failure(QStringLiteral("no widget at ") + path);
        const QString file = request.value(QStringLiteral("file")).toString();
        // Done at once and not through `later`, so the file is complete when the client reads
        // "ok". A relative path is refused before anything is drawn.
        if (!QFileInfo(file).isAbsolute() || !widget->grab().save(file, "PNG"))
            return failure(QStringLiteral("cannot save ") + file);
        return ok();
    }
    if (command == u"menu") {
        if (!widget)
            return failure(QStringLiteral("no widget at ") + path);
        const QString name = request.value(QStringLiteral("action")).toString();
        // Searches everything below the widget's window, so `path` may name any widget in it. An
        // action whose parent lies outside that window is not found.
        QAction *action = widget->window()->findChild<QAction *>(name);
        if (!action)
            return failure(QStringLiteral("no menu item ") + name);
        // Emits the signal without showing the menu, so that slots which refresh enabled states
        // run first, such as CommandRouter::updateActions for a watched menu. The test of
        // isEnabled below depends on this order.
        for (QObject *owner : action->associatedObjects()) {
            if (auto *menu = qobject_cast<QMenu *>(owner))
                Q_EMIT menu->aboutToShow();
        }
        if (!action->isEnabled())
            return failure(QStringLiteral("disabled: ") + name);
        QPointer<QAction> picked(action);
        later([picked] {
            if (picked)
                picked->trigger();
        });
        return ok();
    }
    if (command == u"quit") {
        // Without a handler the application's own quit is used. Being queued, either one runs
        // after the answer has been flushed.
        later([this] {
            if (m_quit)
                m_quit();
            else
                QCoreApplication::quit();
        });
        return ok();
    }
    // A request with no "cmd", or one that is not a string, ends here too, since its command reads
    // as empty.
    return failure(QStringLiteral("unknown command"));
}

} // namespace varnolt
