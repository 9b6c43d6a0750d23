#include "platform/fs/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QRandomGenerator>

#include <dirent.h>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#endif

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

bool cannotBeRepresented(const QString &path)
{
    const auto damaged = [](const QString &name) {
        return !QStringView(name).isValidUtf16() || name.contains(QChar::ReplacementCharacter);
    };
    if (!damaged(path))
        return false;
    // The first damaged name whose folder exists: a name in that folder that is not UTF-8 and reads
    // as it is what the path stood for. A name that really holds the replacement character is
    // found as written and passed.
    const QStringList names = path.split(u'/');
    QString folder = path.startsWith(u'/') ? QStringLiteral("/") : QStringLiteral(".");
    for (const QString &name : names) {
        if (name.isEmpty())
            continue;
        const QString next = join(folder, name);
        if (damaged(name) && !QFileInfo::exists(next)) {
            // Qt's own listings leave such names out, so the folder is read as bytes.
            DIR *listing = ::opendir(QFile::encodeName(folder).constData());
            if (!listing)
                return false;
            bool found = false;
            while (const dirent *entry = ::readdir(listing)) {
                const QByteArrayView raw(entry->d_name);
                if (!QUtf8StringView(raw).isValidUtf8() && QFile::decodeName(raw.toByteArray()) == name) {
                    found = true;
                    break;
                }
            }
            ::closedir(listing);
            return found;
        }
        folder = next;
    }
    return false;
}

QString failureMessage(const QString &path, const QString &systemMessage)
{
    if (cannotBeRepresented(path))
        return QStringLiteral("the path cannot be represented: a name in it is not UTF-8");
    return systemMessage;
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

namespace {

// resolved() by the names along the path: one look-up per component.
QString resolvedByNames(const QString &path)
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

#ifdef Q_OS_LINUX

// A file descriptor, closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }

private:
    int m_fd;
};

int openFile(const QByteArray &path, int flags, mode_t mode = 0)
{
    int fd;
    do {
        fd = ::open(path.constData(), flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

QByteArray descriptorLink(int fd)
{
    return "/proc/self/fd/" + QByteArray::number(fd);
}

// An existing file found through the kernel: its path with every link resolved (as the kernel
// names the open file: one look-up whatever the depth) and its status.
struct ExistingFile {
    QString path;
    struct stat status {};
};

// The path the kernel names an open file by, every link resolved; none when it cannot.
std::optional<QString> descriptorPath(int fd)
{
    char name[PATH_MAX];
    const ssize_t size = ::readlink(descriptorLink(fd).constData(), name, sizeof name);
    // Not an absolute path: outside this process's root. " (deleted)": removed meanwhile (or so
    // named; either way the names decide).
    if (size <= 0 || size >= ssize_t(sizeof name) || name[0] != '/')
        return std::nullopt;
    const QByteArrayView named(name, size);
    if (named.endsWith(" (deleted)"))
        return std::nullopt;
    return QFile::decodeName(named.toByteArray());
}

// None when `path` does not exist, or the kernel cannot name it (then the names are walked).
// The status only when asked for.
std::optional<ExistingFile> existingFile(const QString &path, bool withStatus)
{
    if (path.isEmpty())
        return std::nullopt;
    const Descriptor fd(openFile(QFile::encodeName(path), O_PATH | O_CLOEXEC));
    if (!fd.isOpen())
        return std::nullopt;
    ExistingFile found;
    if (withStatus && ::fstat(fd.get(), &found.status) != 0)
        return std::nullopt;
    std::optional<QString> named = descriptorPath(fd.get());
    if (!named)
        return std::nullopt;
    found.path = std::move(*named);
    return found;
}

// Whether the open regular file `fd` (read from its start; `size` its size) holds exactly
// `bytes`: one read of the whole file and one byte more, to see it ends where `bytes` do.
bool holdsOpenFile(int fd, off_t size, QByteArrayView bytes)
{
    if (size != bytes.size())
        return false;
    // A block at a time: a buffer the size of the file would be new memory at each look, its
    // pages costing more than the read.
    char block[64 * 1024];
    qsizetype at = 0;
    for (;;) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            break;
        if (n > bytes.size() - at || std::memcmp(block, bytes.data() + at, size_t(n)) != 0)
            return false;
        at += n;
    }
    return at == bytes.size();
}

#endif

// Whether the resolved `target` (every existing step canonical) lies below `root` without
// resolving the root: a root written as a canonical path is that way only when it names one of
// the target's canonical steps, and such a root resolves to itself. False says nothing.
bool isBelowCanonicalRoot(const QString &target, const QString &root)
{
    if (!root.startsWith(u'/') || root.contains(QStringLiteral("//")) || root.contains(QStringLiteral("/./"))
        || root.contains(QStringLiteral("/../")) || root.endsWith(QStringLiteral("/.")) || root.endsWith(QStringLiteral("/.."))
        || (root.size() > 1 && root.endsWith(u'/')))
        return false;
    return root.size() == 1 || (target.size() > root.size() && target.startsWith(root) && target[root.size()] == u'/');
}

} // namespace

QString resolved(const QString &path)
{
#ifdef Q_OS_LINUX
    if (auto found = existingFile(path, false))
        return std::move(found->path);
#endif
    return resolvedByNames(path);
}

bool isInside(const QString &path, const QStringList &roots)
{
    const QString target = QDir::cleanPath(path);
    for (const QString &root : roots) {
        if (root.isEmpty())
            continue;
        if (isBelowCanonicalRoot(target, root))
            return true;
        const QString r = QDir::cleanPath(resolved(root));
        if (target == r || target.startsWith(r.endsWith(u'/') ? r : r + u'/'))
            return true;
    }
    return false;
}

namespace {

// QSaveFile writes a uniquely named temporary file beside the (resolved) target and renames it
// over the target on commit; on any failure the temporary file is removed.
std::expected<void, FileError> saveFile(const QByteArray &bytes, const QString &path, const QString &target)
{
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return std::unexpected(FileError{path, failureMessage(target, file.errorString())});
    if (file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return std::unexpected(FileError{path, error});
    }
    if (!file.commit())
        return std::unexpected(FileError{path, file.errorString()});
    return {};
}

#ifdef Q_OS_LINUX

// Replaces the existing regular file `target` (resolved; `status` its status) with `bytes` as
// QSaveFile does, with the system calls it needs and no more: an unnamed file in the target's
// folder takes the bytes and the target's permissions, is synced, named beside the target
// under a unique name and renamed over it. None when that cannot be done here and nothing
// changed yet: QSaveFile then writes (and reports) the usual way.
std::optional<std::expected<void, FileError>> replaceFile(const QByteArray &bytes, const QString &path,
                                                          const QString &target, const struct stat &status)
{
    if (!S_ISREG(status.st_mode))
        return std::nullopt;
    const QByteArray native = QFile::encodeName(target);
    // A file that may not be written is not replaced behind its back.
    if (::access(native.constData(), W_OK) != 0)
        return std::nullopt;
    const Descriptor file(openFile(QFile::encodeName(parent(target)), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (!file.isOpen())
        return std::nullopt;
    auto failure = [&path](int error) -> std::expected<void, FileError> {
        return std::unexpected(FileError{path, qt_error_string(error)});
    };
    // As QSaveFile: the permission bits stay; a failure to set them does not stop the write.
    (void)::fchmod(file.get(), status.st_mode & 0777);
    for (qsizetype at = 0; at < bytes.size();) {
        const ssize_t written = ::write(file.get(), bytes.constData() + at, size_t(bytes.size() - at));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return failure(errno);
        }
        at += written;
    }
    if (::fdatasync(file.get()) != 0)
        return failure(errno);
    const QByteArray link = descriptorLink(file.get());
    QByteArray temporary;
    for (int attempt = 0;; ++attempt) {
        static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        temporary = native + '.';
        for (int k = 0; k < 6; ++k)
            temporary += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
        if (::linkat(AT_FDCWD, link.constData(), AT_FDCWD, temporary.constData(), AT_SYMLINK_FOLLOW) == 0)
            break;
        if (errno != EEXIST || attempt == 99)
            return std::nullopt; // no /proc, say: nothing is visible yet
    }
    if (::rename(temporary.constData(), native.constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        return failure(error);
    }
    return std::expected<void, FileError>{};
}

// The existing regular file `target` (resolved; `status` its status) replaced with `bytes`:
// through the system calls of replaceFile where they serve, else through QSaveFile.
std::expected<void, FileError> replaceOrSave(const QByteArray &bytes, const QString &path, const QString &target,
                                             const struct stat &status)
{
    if (auto replaced = replaceFile(bytes, path, target, status))
        return std::move(*replaced);
    return saveFile(bytes, path, target);
}

#endif

} // namespace

std::expected<void, FileError> writeBytes(const QByteArray &bytes, const QString &path,
                                          const QStringList &allowedRoots)
{
#ifdef Q_OS_LINUX
    const std::optional<ExistingFile> existing = existingFile(path, true);
    const QString target = existing ? existing->path : resolvedByNames(path);
#else
    const QString target = resolved(path);
#endif
    if (!allowedRoots.isEmpty() && !isInside(target, allowedRoots))
        return std::unexpected(FileError{path, QStringLiteral("refusing to write outside the project: ") + target});
#ifdef Q_OS_LINUX
    if (existing)
        return replaceOrSave(bytes, path, target, existing->status);
#endif
    return saveFile(bytes, path, target);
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
        return std::unexpected(FileError{path, failureMessage(path, file.errorString())});
    return file.readAll();
}

bool holdsBytes(const QString &path, QByteArrayView bytes)
{
#ifdef Q_OS_LINUX
    const Descriptor file(openFile(QFile::encodeName(path), O_RDONLY | O_CLOEXEC));
    if (!file.isOpen())
        return false;
    struct stat status;
    return ::fstat(file.get(), &status) == 0 && S_ISREG(status.st_mode) && holdsOpenFile(file.get(), status.st_size, bytes);
#else
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != bytes.size())
        return false;
    const QByteArray held = file.read(bytes.size() + 1);
    return held == bytes;
#endif
}

std::expected<bool, FileError> replaceHeldBytes(const QByteArray &bytes, QByteArrayView held, const QString &path,
                                                const QStringList &allowedRoots)
{
#ifdef Q_OS_LINUX
    // One open names the file, shows its content and gives the status the new file takes: the
    // file looked at is the one replaced, and a save costs no second look-up of the path.
    const Descriptor file(openFile(QFile::encodeName(path), O_RDONLY | O_CLOEXEC));
    if (!file.isOpen())
        return false;
    struct stat status;
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    if (std::optional<QString> target = descriptorPath(file.get())) {
        if (!allowedRoots.isEmpty() && !isInside(*target, allowedRoots))
            return std::unexpected(FileError{path, QStringLiteral("refusing to write outside the project: ") + *target});
        if (!holdsOpenFile(file.get(), status.st_size, held))
            return false;
        if (auto written = replaceOrSave(bytes, path, *target, status); !written)
            return std::unexpected(written.error());
        return true;
    }
    if (!holdsOpenFile(file.get(), status.st_size, held))
        return false;
#else
    if (!holdsBytes(path, held))
        return false;
#endif
    auto written = writeBytes(bytes, path, allowedRoots);
    if (!written)
        return std::unexpected(written.error());
    return true;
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
