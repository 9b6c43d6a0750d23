#include "support/tempdir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace varnolt::test {

TempHome::TempHome() : m_oldHome(qgetenv("HOME"))
{
    const QString base = m_dir.path();
    qputenv("HOME", base.toLocal8Bit());
    for (const char *var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_DOCUMENTS_DIR"}) {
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
