#include "support/tempdir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <string_view>

namespace varnolt::test {

TemporaryRoot::TemporaryRoot(bool owner)
{
    if (!owner)
        return;
    m_dir.emplace(QDir::tempPath() + QStringLiteral("/Varnolt-tests-XXXXXX"));
    if (!m_dir->isValid()) {
        m_dir.reset();
        return;
    }
    if (qEnvironmentVariableIsSet("TMPDIR"))
        m_oldTmpdir = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(m_dir->path()));
}

TemporaryRoot::~TemporaryRoot()
{
    if (!m_dir)
        return;
    if (m_oldTmpdir)
        qputenv("TMPDIR", *m_oldTmpdir);
    else
        qunsetenv("TMPDIR");
}

bool TemporaryRoot::isDeathTestChild(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]).starts_with("--gtest_internal_run_death_test"))
            return true;
    }
    return false;
}

TempHome::TempHome() : m_oldHome(qgetenv("HOME"))
{
    const QString base = m_dir.path();
    qputenv("HOME", base.toLocal8Bit());
    for (const char *var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_DOCUMENTS_DIR", "XDG_STATE_HOME"}) {
        const QString folder = base + u'/' + QString::fromLatin1(var).toLower();
        QDir().mkpath(folder);
        qputenv(var, folder.toLocal8Bit());
    }
    QStandardPaths::setTestModeEnabled(true);
}

TempHome::~TempHome()
{
    qputenv("HOME", m_oldHome);
}

QString copyFixture(const QString &fixture, const QString &destination)
{
    const QString source = QStringLiteral(VARNOLT_FIXTURES) + u'/' + fixture;
    const QString target = destination + u'/' + QFileInfo(source).fileName();
    QDirIterator it(source, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    QDir().mkpath(target);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(source).relativeFilePath(path);
        const QFileInfo info(path);
        if (info.isDir())
            QDir().mkpath(target + u'/' + rel);
        else
            QFile::copy(path, target + u'/' + rel);
    }
    return target;
}

} // namespace varnolt::test
