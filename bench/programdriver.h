#pragma once
// The real program started offscreen with a home of its own, and the automation channel that
// drives it as a user would: shared by the benchmarks of the window.
#include "core/localizeproject.h"

#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <functional>

namespace varnolt::bench {

/// A home and a runtime folder for the program, and the project folder beside them.
struct ProgramHome {
    QTemporaryDir dir;
    QString home = dir.filePath(QStringLiteral("home"));
    QString runtime = dir.filePath(QStringLiteral("runtime"));
    QString root = dir.filePath(QStringLiteral("project"));

    ProgramHome();
    /// The program's settings file.
    QString settingsFile() const;
    /// Stores `project` in the program's database and the source language and the what's-new
    /// sheet in its settings, as an earlier session would have left them; why not, or empty.
    QString seed(const LocalizeProject &project) const;
    /// A program started next opens no group by itself, as on a first start.
    void forgetLastGroup() const;
};

/// One run of the program and the channel to it.
class Program {
public:
    explicit Program(const ProgramHome &home);
    ~Program();
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    /// Starts the program (the one built here, or the one VARNOLT_BENCH_PROGRAM names) and waits
    /// for its main window; the time from the start to the window shown, or -1.
    double start();
    qint64 pid() const { return m_process.processId(); }
    /// The program's resident size now ("VmRSS") and at its peak ("VmHWM"), in MiB; -1 when it
    /// cannot be read.
    double residentMiB() const;
    double peakResidentMiB() const;
    /// Sets the program's peak back to its resident size now.
    void resetPeak() const;

    QJsonObject command(const QString &name, QJsonObject fields = {});
    bool ok(const QString &name, QJsonObject fields = {});
    bool isVisible(const QString &path);
    /// Polls until `done` holds for the answer of `find` at `path`; false after 60 s.
    bool waitFind(const QString &path, const std::function<bool(const QJsonObject &)> &done);
    /// The row of the item view at `path` showing `text`, or -1 after 60 s.
    int itemRow(const QString &path, const QString &text);
    /// The row of the group `name` in the group list, or -1 after 60 s.
    int groupRow(const QString &name);
    /// Waits until the table shows `rows` rows and the program is idle.
    bool tableRows(int rows);
    /// Clicks the project `name` in the project list.
    bool selectProject(const QString &name);

private:
    QProcess m_process;
    QLocalSocket m_socket;
    QString m_socketPath;
};

inline const QString kMainWindow = QStringLiteral("MainWindowController");
inline const QString kTable = QStringLiteral("MainWindowController/tableView");
inline const QString kGroups = QStringLiteral("MainWindowController/HideFrameOutlineView");

} // namespace varnolt::bench
