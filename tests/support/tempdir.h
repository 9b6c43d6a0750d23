#pragma once

#include <QString>
#include <QTemporaryDir>

#include <optional>

namespace varnolt::test {

/// A temporary folder that also becomes HOME and the XDG folders for the test's lifetime, so
/// settings, documents and the database never touch the real user's files.
class TempHome {
public:
    TempHome();
    ~TempHome();
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome;
};

/// The private temporary folder of one test process. While it lives, TMPDIR points at it, so
/// every temporary file of the tests and of the processes they start lands inside it and goes
/// with it; that includes the folders of a death test's child, which dies before it can clean up
/// and leaves them to the parent. In such a child (`owner` false) it changes nothing: the child
/// already writes into its parent's folder.
class TemporaryRoot {
public:
    explicit TemporaryRoot(bool owner = true);
    ~TemporaryRoot();
    TemporaryRoot(const TemporaryRoot &) = delete;
    TemporaryRoot &operator=(const TemporaryRoot &) = delete;

    /// Whether `arguments` (a test program's argv) start the child of a death test.
    static bool isDeathTestChild(int argc, char **argv);

private:
    std::optional<QTemporaryDir> m_dir;
    std::optional<QByteArray> m_oldTmpdir;
};

/// Copies a fixture folder (below tests/fixtures) into `destination`; returns the copy's path.
QString copyFixture(const QString &fixture, const QString &destination);

} // namespace varnolt::test
