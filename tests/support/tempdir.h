#pragma once

#include <QString>
#include <QTemporaryDir>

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

/// Copies a fixture folder (below tests/fixtures) into `destination`; returns the copy's path.
QString copyFixture(const QString &fixture, const QString &destination);

} // namespace varnolt::test
