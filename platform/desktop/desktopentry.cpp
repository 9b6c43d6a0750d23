#include "platform/desktop/desktopentry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringList>

#include <unistd.h>

namespace varnolt {

namespace {

QString xdgFolder(const char *variable, const QString &fallbackUnderHome)
{
    const QString value = qEnvironmentVariable(variable);
    // A relative value is invalid for the XDG variables and falls back to the default, as the
    // desktop itself does, so we never write an entry where the session would not look.
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return value;
    return QDir::homePath() + u'/' + fallbackUnderHome;
}

QString autostartPath()
{
    return xdgConfigHome() + QStringLiteral("/autostart/varnolt.desktop");
}

std::expected<void, QString> writeFile(const QString &path, const QByteArray &contents)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return std::unexpected(QStringLiteral("Cannot create the folder of %1").arg(path));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size() || !file.commit())
        return std::unexpected(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    return {};
}

QString unrepresentable(const char *why)
{
    return QStringLiteral("the path cannot be written in a desktop entry: ") + QLatin1String(why);
}

// Qt gives a program no path of its own when its file's name is not UTF-8: said as such.
QString whyNoProgramPath()
{
    QByteArray link(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", link.data(), link.size());
    if (length > 0) {
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString decoded = utf8.decode(QByteArrayView(link.constData(), length));
        if (utf8.hasError())
            return unrepresentable("its name is not UTF-8 and cannot be represented");
    }
    return QStringLiteral("the program's own path is not known");
}

std::expected<QByteArray, QString> desktopEntry(const QString &program, const QStringList &extraLines,
                                                const QString &execSuffix)
{
    // An entry that starts nothing would replace one that works.
    if (program.isEmpty())
        return std::unexpected(whyNoProgramPath());
    const auto exec = desktopExecArgument(program);
    if (!exec)
        return std::unexpected(exec.error());
    QStringList lines{QStringLiteral("[Desktop Entry]"), QStringLiteral("Type=Application"), QStringLiteral("Name=Varnolt"),
                      QStringLiteral("Exec=") + *exec + execSuffix};
    lines += extraLines;
    return (lines.join(u'\n') + u'\n').toUtf8();
}

} // namespace

QString xdgConfigHome()
{
    return xdgFolder("XDG_CONFIG_HOME", QStringLiteral(".config"));
}

QString xdgDataHome()
{
    return xdgFolder("XDG_DATA_HOME", QStringLiteral(".local/share"));
}

QString xdgStateHome()
{
    return xdgFolder("XDG_STATE_HOME", QStringLiteral(".local/state"));
}

std::expected<QString, QString> desktopExecArgument(const QString &argument)
{
    // The entry is UTF-8 text, and a string value holds no control character but the escaped
    // line break, tab and carriage return. A name that was not UTF-8 reached us with
    // replacement characters in place of its bytes: written, it would name another file.
    const auto refused = [](const char *why) { return std::unexpected(unrepresentable(why)); };
    if (!QStringView(argument).isValidUtf16() || argument.contains(QChar::ReplacementCharacter))
        return refused("its name is not UTF-8 and cannot be represented");
    for (const QChar c : argument)
        if ((c.unicode() < 0x20 && c != u'\n' && c != u'\t' && c != u'\r') || c.unicode() == 0x7f)
            return refused("it holds a control character");

    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`=%");
    bool needsQuotes = argument.isEmpty();
    for (const QChar c : argument)
        needsQuotes = needsQuotes || reserved.contains(c) || c == u'\r';
    QString exec;
    if (!needsQuotes) {
        exec = argument;
    } else {
        exec = QStringLiteral("\"");
        for (const QChar c : argument) {
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                exec += u'\\';
            exec += c;
        }
        exec += u'"';
    }
    // "%" is a field code, and the value itself is a string with its own escapes, applied
    // before the quoting is read; a raw line break would end the line and start a key of its own.
    exec.replace(u'%', QStringLiteral("%%"));
    exec.replace(u'\\', QStringLiteral("\\\\"));
    exec.replace(u'\n', QStringLiteral("\\n"));
    exec.replace(u'\t', QStringLiteral("\\t"));
    exec.replace(u'\r', QStringLiteral("\\r"));
    return exec;
}

std::optional<QString> desktopEntryValue(const QString &path, const QString &key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'['))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.section(u'=', 0, 0).trimmed() == key)
            return line.section(u'=', 1).trimmed();
    }
    return std::nullopt;
}

bool startsAtLogin()
{
    const QString path = autostartPath();
    if (!QFileInfo(path).isReadable())
        return false;
    return desktopEntryValue(path, QStringLiteral("Hidden")) != QStringLiteral("true");
}

std::expected<void, QString> setStartsAtLogin(bool on, const QString &program)
{
    const QString path = autostartPath();
    if (on) {
        const auto entry = desktopEntry(program, {QStringLiteral("X-GNOME-Autostart-enabled=true")}, {});
        return entry ? writeFile(path, *entry) : std::unexpected(entry.error());
    }
    if (QFile::exists(path) && !QFile::remove(path))
        return std::unexpected(QStringLiteral("Cannot remove %1").arg(path));
    return {};
}

std::expected<void, QString> registerURLScheme(const QString &program)
{
    const QString entryPath = xdgDataHome() + QStringLiteral("/applications/varnolt.desktop");
    const QStringList extra{QStringLiteral("NoDisplay=true"), QStringLiteral("MimeType=x-scheme-handler/varnolt;")};
    const auto entry = desktopEntry(program, extra, QStringLiteral(" %u"));
    if (!entry)
        return std::unexpected(entry.error());
    if (auto written = writeFile(entryPath, *entry); !written)
        return written;

    // The default for the scheme, in the user's list; every other line is kept byte for byte.
    const QString listPath = xdgConfigHome() + QStringLiteral("/mimeapps.list");
    QByteArray contents;
    if (QFile list(listPath); list.exists()) {
        if (!list.open(QIODevice::ReadOnly))
            return std::unexpected(QStringLiteral("Cannot read %1").arg(listPath));
        contents = list.readAll();
    }
    const QByteArray setting = "x-scheme-handler/varnolt=varnolt.desktop";
    QList<QByteArray> lines;
    if (!contents.isEmpty()) {
        lines = contents.split('\n');
        if (contents.endsWith('\n'))
            lines.removeLast();
    }
    const auto isHeader = [](const QByteArray &line) { return line.trimmed().startsWith('['); };
    const qsizetype header = lines.indexOf("[Default Applications]");
    if (header < 0) {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines.append(QByteArray());
        lines.append("[Default Applications]");
        lines.append(setting);
    } else {
        qsizetype end = header + 1;
        while (end < lines.size() && !isHeader(lines[end]))
            ++end;
        qsizetype existing = -1;
        for (qsizetype i = header + 1; i < end; ++i) {
            if (lines[i].split('=').value(0).trimmed() == "x-scheme-handler/varnolt")
                existing = i;
        }
        if (existing >= 0) {
            lines[existing] = setting;
        } else {
            // Before the blank lines that close the group.
            while (end > header + 1 && lines[end - 1].trimmed().isEmpty())
                --end;
            lines.insert(end, setting);
        }
    }
    return writeFile(listPath, lines.join('\n') + '\n');
}

} // namespace varnolt
