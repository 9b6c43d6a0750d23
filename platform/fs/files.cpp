#include "platform/fs/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace varnolt::fs {

QString parent(const QString &path)
{
    if (path.isEmpty())
        return {};
    QString p = path;
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    const qsizetype slash = p.lastIndexOf(u'/');
    if (slash < 0)
        return QStringLiteral(".");
    if (slash == 0)
        return QStringLiteral("/");
    return p.left(slash);
}

QString join(const QString &base, const QString &component)
{
    if (base.isEmpty())
        return component;
    if (component.isEmpty())
        return base;
    if (base.endsWith(u'/'))
        return component.startsWith(u'/') ? base + component.mid(1) : base + component;
    return component.startsWith(u'/') ? base + component : base + u'/' + component;
}

QStringList components(const QString &path)
{
    QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    if (path.startsWith(u'/'))
        parts.prepend(QStringLiteral("/"));
    return parts;
}

QString lastComponent(const QString &path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    return p.mid(p.lastIndexOf(u'/') + 1);
}

QString lastComponentWithoutExtension(const QString &path)
{
    const QString name = lastComponent(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.left(dot) : name;
}

QString extension(const QString &path)
{
    const QString name = lastComponent(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.mid(dot + 1) : QString();
}

bool exists(const QString &path)
{
    return QFileInfo::exists(path);
}

bool isDirectory(const QString &path)
{
    return QFileInfo(path).isDir();
}

std::optional<QString> symlinkDestination(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isSymLink())
        return std::nullopt;
    return info.symLinkTarget();
}

QString resolved(const QString &path)
{
    const QFileInfo info(path);
    if (info.exists())
        return info.canonicalFilePath();
    // A dangling link still names where the write should land.
    if (info.isSymLink())
        return resolved(info.symLinkTarget());
    const QString dir = parent(QDir::cleanPath(info.absoluteFilePath()));
    const QString canonicalDir = QFileInfo(dir).exists() ? QFileInfo(dir).canonicalFilePath() : resolved(dir);
    return join(canonicalDir, info.fileName());
}

bool isInside(const QString &path, const QStringList &roots)
{
    const QString target = QDir::cleanPath(path);
    for (const QString &root : roots) {
        if (root.isEmpty())
            continue;
        const QString r = QDir::cleanPath(resolved(root));
        if (target == r || target.startsWith(r.endsWith(u'/') ? r : r + u'/'))
            return true;
    }
    return false;
}

std::expected<void, FileError> writeBytes(const QByteArray &bytes, const QString &path,
                                          const QStringList &allowedRoots)
{
    const QString target = resolved(path);
    if (!allowedRoots.isEmpty() && !isInside(target, allowedRoots))
        return std::unexpected(FileError{path, QStringLiteral("refusing to write outside the project: ") + target});
    // QSaveFile writes a uniquely named temporary file beside the target and renames it
    // over the target on commit; on any failure the temporary file is removed.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return std::unexpected(FileError{path, file.errorString()});
    if (file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return std::unexpected(FileError{path, error});
    }
    if (!file.commit())
        return std::unexpected(FileError{path, file.errorString()});
    return {};
}

std::expected<void, FileError> writeText(const QString &text, const QString &path, const QStringList &allowedRoots)
{
    return writeBytes(text.toUtf8(), path, allowedRoots);
}

std::expected<void, FileError> removeFile(const QString &path, const QStringList &allowedRoots)
{
    // The link itself goes, so its folder is what must lie inside the project.
    const QString target = join(resolved(parent(path)), lastComponent(path));
    if (!allowedRoots.isEmpty() && !isInside(target, allowedRoots))
        return std::unexpected(FileError{path, QStringLiteral("refusing to delete outside the project: ") + target});
    const QFileInfo info(target);
    if (!info.exists() && !info.isSymLink())
        return {};
    if (info.isDir() && !info.isSymLink())
        return std::unexpected(FileError{path, QStringLiteral("is a folder")});
    QFile file(target);
    if (!file.remove())
        return std::unexpected(FileError{path, file.errorString()});
    return {};
}

std::expected<bool, FileError> removeEmptyFolder(const QString &path, const QStringList &allowedRoots)
{
    const QString target = resolved(path);
    if (!allowedRoots.isEmpty() && !isInside(target, allowedRoots))
        return std::unexpected(FileError{path, QStringLiteral("refusing to delete outside the project: ") + target});
    QDir dir(target);
    if (!dir.exists() || !dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        return false;
    if (!QDir().rmdir(target))
        return std::unexpected(FileError{path, QStringLiteral("the folder could not be deleted")});
    return true;
}

std::expected<QByteArray, FileError> readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(FileError{path, file.errorString()});
    return file.readAll();
}

namespace {

// UTF-16 without a byte order mark: ASCII-heavy text has a zero in every other byte.
std::optional<TextEncoding> guessUtf16(const QByteArray &bytes)
{
    if (bytes.size() < 2 || bytes.size() % 2 != 0)
        return std::nullopt;
    qsizetype evenZeros = 0, oddZeros = 0;
    const qsizetype n = qMin<qsizetype>(bytes.size(), 4096);
    for (qsizetype i = 0; i < n; ++i) {
        if (bytes[i] == 0)
            (i % 2 == 0 ? evenZeros : oddZeros)++;
    }
    const qsizetype pairs = n / 2;
    // Non-Latin characters put a few zeros on the other side too; a clear majority decides.
    if (oddZeros > pairs / 2 && evenZeros * 8 < oddZeros)
        return TextEncoding::utf16LE;
    if (evenZeros > pairs / 2 && oddZeros * 8 < evenZeros)
        return TextEncoding::utf16BE;
    return std::nullopt;
}

} // namespace

std::expected<DecodedText, QString> decodeText(const QByteArray &bytes)
{
    DecodedText out;
    QByteArrayView body(bytes);
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        out.encoding = TextEncoding::utf8;
        out.byteOrderMark = true;
        body = body.sliced(3);
    } else if (bytes.startsWith("\xFF\xFE")) {
        out.encoding = TextEncoding::utf16LE;
        out.byteOrderMark = true;
        body = body.sliced(2);
    } else if (bytes.startsWith("\xFE\xFF")) {
        out.encoding = TextEncoding::utf16BE;
        out.byteOrderMark = true;
        body = body.sliced(2);
    } else if (auto utf16 = guessUtf16(bytes)) {
        out.encoding = *utf16;
    }
    const auto encoding = out.encoding == TextEncoding::utf8      ? QStringConverter::Utf8
                          : out.encoding == TextEncoding::utf16LE ? QStringConverter::Utf16LE
                                                                  : QStringConverter::Utf16BE;
    // The first byte order mark is taken off above; any later one is text and must stay.
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    out.text = decoder.decode(body);
    if (decoder.hasError())
        return std::unexpected(QStringLiteral("the file is not valid UTF-8 or UTF-16 text"));
    if (out.encoding != TextEncoding::utf8 && body.size() % 2 != 0)
        out.loss = QStringLiteral("the UTF-16 text ends in half a character (an odd number of bytes)");
    else if (encodeText(out.text, out.encoding, out.byteOrderMark) != bytes)
        out.loss = QStringLiteral("the text does not encode back to the same bytes");
    return out;
}

std::expected<DecodedText, FileError> readText(const QString &path)
{
    auto bytes = readBytes(path);
    if (!bytes)
        return std::unexpected(bytes.error());
    auto decoded = decodeText(*bytes);
    if (!decoded)
        return std::unexpected(FileError{path, decoded.error()});
    return std::move(*decoded);
}

QByteArray encodeText(const QString &text, TextEncoding encoding, bool byteOrderMark)
{
    switch (encoding) {
    case TextEncoding::utf8:
        return (byteOrderMark ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + text.toUtf8();
    case TextEncoding::utf16LE:
    case TextEncoding::utf16BE: {
        const bool le = encoding == TextEncoding::utf16LE;
        QStringEncoder encoder(le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                               QStringConverter::Flag::Stateless);
        QByteArray out = byteOrderMark ? (le ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF")) : QByteArray();
        out += QByteArray(encoder.encode(text));
        return out;
    }
    }
    return text.toUtf8();
}

} // namespace varnolt::fs
