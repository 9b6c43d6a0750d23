#include "platform/fs/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <dirent.h>
#include <functional>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdio>
#include <dirent.h>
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
    Descriptor(Descriptor &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Descriptor &operator=(Descriptor &&other) noexcept
    {
        reset(std::exchange(other.m_fd, -1));
        return *this;
    }
    void reset(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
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
[[maybe_unused]] std::expected<void, FileError> saveFile(const QByteArray &bytes, const QString &path,
                                                         const QString &target)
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

FileError systemError(const QString &path, int error)
{
    return FileError{path, failureMessage(path, qt_error_string(error))};
}

FileError outsideError(const QString &path, const QString &target, bool deleting)
{
    return FileError{path, (deleting ? QStringLiteral("refusing to delete outside the project: ")
                                     : QStringLiteral("refusing to write outside the project: "))
                               + target};
}

// Where a write or delete lands: the folder, open, and the name in it. Every step after the
// check works relative to the open folder, so a folder swapped for a link after the check
// cannot send the write elsewhere.
struct Place {
    Descriptor folder{-1};
    QByteArray name;
    // The folder as the kernel names the open descriptor, joined with the name.
    QString target;
};

// Opens the folder of `target` (a path with its links resolved) and checks, on the folder
// actually opened, that the place lies inside `allowedRoots` (when given).
std::expected<Place, FileError> openPlace(const QString &path, const QString &target, const QStringList &allowedRoots,
                                          bool deleting)
{
    Place place;
    place.name = QFile::encodeName(lastComponent(target));
    if (place.name.isEmpty() || place.name == "." || place.name == "..")
        return std::unexpected(FileError{path, QStringLiteral("not a file name: ") + target});
    place.folder.reset(openFile(QFile::encodeName(parent(target)), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!place.folder.isOpen())
        return std::unexpected(systemError(path, errno));
    const std::optional<QString> folder = descriptorPath(place.folder.get());
    if (!folder)
        return std::unexpected(FileError{path, QStringLiteral("the folder cannot be named: ") + parent(target)});
    place.target = join(*folder, QFile::decodeName(place.name));
    if (!allowedRoots.isEmpty() && !isInside(place.target, allowedRoots))
        return std::unexpected(outsideError(path, place.target, deleting));
    return place;
}

// The item named in the open folder, not following a link.
struct Look {
    enum Kind { missing, file, other } kind = missing;
    Descriptor fd{-1};
    struct stat status {};
};

Look lookAt(const Place &place)
{
    Look look;
    int fd;
    do {
        fd = ::openat(place.folder.get(), place.name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // A link (ELOOP), a file this user may not read, or nothing.
        if (::fstatat(place.folder.get(), place.name.constData(), &look.status, AT_SYMLINK_NOFOLLOW) != 0)
            look.kind = Look::missing;
        else
            look.kind = S_ISREG(look.status.st_mode) ? Look::file : Look::other;
        return look;
    }
    look.fd.reset(fd);
    if (::fstat(fd, &look.status) != 0 || !S_ISREG(look.status.st_mode)) {
        look.kind = Look::other;
        return look;
    }
    look.kind = Look::file;
    return look;
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The temporary name of a replace of `name`: hidden, and recognisable as ours.
QByteArray temporaryPrefix(const QByteArray &name)
{
    return '.' + name + ".varnolt-";
}

constexpr int kTemporaryLetters = 6;

bool isTemporaryOf(const char *entry, const QByteArray &prefix)
{
    const size_t length = std::strlen(entry);
    if (length != size_t(prefix.size()) + kTemporaryLetters || std::memcmp(entry, prefix.constData(), size_t(prefix.size())) != 0)
        return false;
    for (size_t k = size_t(prefix.size()); k < length; ++k) {
        const char c = entry[k];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

// Removes what a replace of this same file left when it was killed before its rename: only
// regular files of this user named as ours for this file.
void removeLeftovers(const Place &place)
{
    const int copy = ::fcntl(place.folder.get(), F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return;
    DIR *dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return;
    }
    const QByteArray prefix = temporaryPrefix(place.name);
    QList<QByteArray> found;
    while (const dirent *entry = ::readdir(dir)) {
        if (isTemporaryOf(entry->d_name, prefix))
            found.append(QByteArray(entry->d_name));
    }
    ::closedir(dir);
    for (const QByteArray &name : std::as_const(found)) {
        struct stat status;
        if (::fstatat(place.folder.get(), name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode)
            && status.st_uid == ::geteuid())
            (void)::unlinkat(place.folder.get(), name.constData(), 0);
    }
}

// Writes `bytes` (the pieces one after the other) into a new file of the folder under a
// temporary name of ours; returns that name, or an error with nothing left behind.
std::expected<QByteArray, FileError> writeTemporary(const Place &place, const QList<QByteArrayView> &bytes, mode_t mode,
                                                    bool keepMode, const QString &path)
{
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const QByteArray prefix = temporaryPrefix(place.name);
    auto randomName = [&prefix] {
        QByteArray name = prefix;
        for (int k = 0; k < kTemporaryLetters; ++k)
            name += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
        return name;
    };
    // Unnamed while it is written: a save killed meanwhile leaves nothing behind.
    Descriptor file(::openat(place.folder.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    const bool unnamed = file.isOpen();
    QByteArray name;
    if (!unnamed) {
        for (int attempt = 0; attempt < 100 && !file.isOpen(); ++attempt) {
            name = randomName();
            file.reset(::openat(place.folder.get(), name.constData(),
                                O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0666));
            if (!file.isOpen() && errno != EEXIST)
                break;
        }
        if (!file.isOpen())
            return std::unexpected(systemError(path, errno));
    }
    auto fail = [&](int error) -> std::expected<QByteArray, FileError> {
        if (!unnamed)
            (void)::unlinkat(place.folder.get(), name.constData(), 0);
        return std::unexpected(systemError(path, error));
    };
    // As QSaveFile: the permission bits stay; a failure to set them does not stop the write.
    if (keepMode)
        (void)::fchmod(file.get(), mode & 0777);
    // In pieces: one call with the whole of a large file has the kernel cache it in blocks of
    // up to 2 MiB, which a busy system often has to make free first by moving other memory;
    // small pieces take the small free blocks at hand (a 200 MB write costs a fraction).
    constexpr qsizetype piece = 64 * 1024;
    for (const QByteArrayView span : bytes) {
        for (qsizetype at = 0; at < span.size();) {
            const ssize_t written = ::write(file.get(), span.data() + at, size_t(std::min(piece, span.size() - at)));
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                return fail(errno);
            }
            at += written;
        }
    }
    if (::fdatasync(file.get()) != 0)
        return fail(errno);
    if (!unnamed)
        return name;
    const QByteArray link = descriptorLink(file.get());
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = randomName();
        if (::linkat(AT_FDCWD, link.constData(), place.folder.get(), name.constData(), AT_SYMLINK_FOLLOW) == 0)
            return name;
        if (errno != EEXIST)
            break;
    }
    return std::unexpected(systemError(path, errno));
}

std::atomic<bool> g_hasReplaceHook{false};
QBasicMutex g_replaceHookMutex;
std::function<void(const QString &)> g_replaceHook;

void runReplaceHook(const QString &target)
{
    if (!g_hasReplaceHook.load(std::memory_order_acquire))
        return;
    std::function<void(const QString &)> hook;
    {
        QMutexLocker lock(&g_replaceHookMutex);
        hook = g_replaceHook;
    }
    if (hook)
        hook(target);
}

// What a replace requires of the file at the moment it replaces it.
struct Requirement {
    enum Kind { anything, holds, absent } kind = anything;
    QByteArrayView held;
};

// The replace of the file named in `place` by `bytes`: written beside it under a temporary
// name of ours and renamed over it, once the file is found as `required` right before the
// rename (and, when it was there, still the same file).
std::expected<Replace, FileError> replaceAt(const Place &place, const QList<QByteArrayView> &bytes, const QString &path,
                                           const Requirement &required)
{
    const Look before = lookAt(place);
    if (before.kind == Look::other) {
        // The error names `path`; a link's target is named besides, the file itself not twice.
        const QString what = QStringLiteral("not a regular file");
        return std::unexpected(FileError{path, place.target == path ? what : what + QStringLiteral(": ") + place.target});
    }
    if (required.kind == Requirement::holds && before.kind == Look::missing)
        return Replace::missing;
    if (required.kind == Requirement::absent && before.kind != Look::missing)
        return Replace::changed;
    if (before.kind == Look::file) {
        // A file that may not be written is not replaced behind its back.
        if (::faccessat(place.folder.get(), place.name.constData(), W_OK, 0) != 0)
            return std::unexpected(systemError(path, errno));
    }
    // The bytes are compared once, just before the rename, where a change made since this look
    // is caught too: a look here as well would read a large file twice for the rare change it
    // saves a write for.
    removeLeftovers(place);
    const auto temporary = writeTemporary(place, bytes, before.status.st_mode, before.kind == Look::file, path);
    if (!temporary)
        return std::unexpected(temporary.error());
    auto drop = [&] { (void)::unlinkat(place.folder.get(), temporary->constData(), 0); };
    runReplaceHook(place.target);
    // Looked at again just before the rename: a change made while the new bytes were planned
    // or written is not overwritten.
    if (required.kind == Requirement::holds) {
        const Look now = lookAt(place);
        if (now.kind != Look::file) {
            drop();
            return now.kind == Look::missing ? Replace::missing : Replace::changed;
        }
        if (!sameFile(now.status, before.status) || ::lseek(now.fd.get(), 0, SEEK_SET) != 0
            || !holdsOpenFile(now.fd.get(), now.status.st_size, required.held)) {
            drop();
            return Replace::changed;
        }
    }
    if (required.kind == Requirement::absent) {
        if (::renameat2(place.folder.get(), temporary->constData(), place.folder.get(), place.name.constData(),
                        RENAME_NOREPLACE) == 0)
            return Replace::written;
        const int error = errno;
        if (error != EINVAL && error != ENOSYS) {
            drop();
            if (error == EEXIST)
                return Replace::changed;
            return std::unexpected(systemError(path, error));
        }
        // A file system without the flag: the nearest check instead.
        if (lookAt(place).kind != Look::missing) {
            drop();
            return Replace::changed;
        }
    }
    if (::renameat(place.folder.get(), temporary->constData(), place.folder.get(), place.name.constData()) != 0) {
        const int error = errno;
        drop();
        return std::unexpected(systemError(path, error));
    }
    return Replace::written;
}

// The write of `bytes` to `path` (links followed) with the file as `required` just before it
// is replaced. A place that changed into a link between resolving and opening is resolved again.
std::expected<Replace, FileError> replacePath(const QList<QByteArrayView> &bytes, const QString &path, const QStringList &allowedRoots,
                                             const Requirement &required)
{
    for (int attempt = 0;; ++attempt) {
        const QString target = resolved(path);
        auto place = openPlace(path, target, allowedRoots, false);
        if (!place)
            return std::unexpected(place.error());
        auto replaced = replaceAt(*place, bytes, path, required);
        // The name became a link after it was resolved: resolved anew, its target checked.
        if (!replaced && attempt < 3 && lookAt(*place).kind == Look::other) {
            struct stat status;
            if (::fstatat(place->folder.get(), place->name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0
                && S_ISLNK(status.st_mode))
                continue;
        }
        return replaced;
    }
}

#endif

} // namespace

std::expected<void, FileError> writeBytes(const QByteArray &bytes, const QString &path,
                                          const QStringList &allowedRoots)
{
#ifdef Q_OS_LINUX
    auto replaced = replacePath({bytes}, path, allowedRoots, Requirement{});
    if (!replaced)
        return std::unexpected(replaced.error());
    return {};
#else
    const QString target = resolved(path);
    if (!allowedRoots.isEmpty() && !isInside(target, allowedRoots))
        return std::unexpected(FileError{path, QStringLiteral("refusing to write outside the project: ") + target});
    return saveFile(bytes, path, target);
#endif
}

std::expected<void, FileError> writeText(const QString &text, const QString &path, const QStringList &allowedRoots)
{
    return writeBytes(text.toUtf8(), path, allowedRoots);
}

std::expected<void, FileError> removeFile(const QString &path, const QStringList &allowedRoots)
{
    // The link itself goes, so its folder is what must lie inside the project.
    const QString target = join(resolved(parent(path)), lastComponent(path));
#ifdef Q_OS_LINUX
    auto place = openPlace(path, target, allowedRoots, true);
    if (!place)
        return std::unexpected(place.error());
    if (::unlinkat(place->folder.get(), place->name.constData(), 0) != 0) {
        if (errno == ENOENT)
            return {};
        if (errno == EISDIR)
            return std::unexpected(FileError{path, QStringLiteral("is a folder")});
        return std::unexpected(systemError(path, errno));
    }
    return {};
#else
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
#endif
}

std::expected<bool, FileError> removeEmptyFolder(const QString &path, const QStringList &allowedRoots)
{
    const QString target = resolved(path);
#ifdef Q_OS_LINUX
    auto place = openPlace(path, target, allowedRoots, true);
    if (!place)
        return std::unexpected(place.error());
    struct stat status;
    if (::fstatat(place->folder.get(), place->name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0
        || !S_ISDIR(status.st_mode))
        return false;
    // Removed relative to the folder checked; the kernel refuses a folder that holds anything.
    if (::unlinkat(place->folder.get(), place->name.constData(), AT_REMOVEDIR) != 0) {
        if (errno == ENOTEMPTY || errno == EEXIST || errno == ENOENT)
            return false;
        return std::unexpected(FileError{path, QStringLiteral("the folder could not be deleted")});
    }
    return true;
#else
    if (!allowedRoots.isEmpty() && !isInside(target, allowedRoots))
        return std::unexpected(FileError{path, QStringLiteral("refusing to delete outside the project: ") + target});
    QDir dir(target);
    if (!dir.exists() || !dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        return false;
    if (!QDir().rmdir(target))
        return std::unexpected(FileError{path, QStringLiteral("the folder could not be deleted")});
    return true;
#endif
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

namespace {

std::expected<Replace, FileError> replaceSpansIfUnchanged(const QList<QByteArrayView> &bytes,
                                                         const std::optional<QByteArrayView> &held, const QString &path,
                                                         const QStringList &allowedRoots)
{
#ifdef Q_OS_LINUX
    Requirement required;
    required.kind = held ? Requirement::holds : Requirement::absent;
    if (held)
        required.held = *held;
    return replacePath(bytes, path, allowedRoots, required);
#else
    if (held ? !holdsBytes(path, *held) : exists(path))
        return held && !exists(path) ? Replace::missing : Replace::changed;
    QByteArray whole;
    for (const QByteArrayView span : bytes)
        whole += span;
    auto written = writeBytes(whole, path, allowedRoots);
    if (!written)
        return std::unexpected(written.error());
    return Replace::written;
#endif
}

} // namespace

std::expected<Replace, FileError> replaceIfUnchanged(const QByteArray &bytes, const std::optional<QByteArrayView> &held,
                                                    const QString &path, const QStringList &allowedRoots)
{
    return replaceSpansIfUnchanged({bytes}, held, path, allowedRoots);
}

void setBeforeReplaceHook(std::function<void(const QString &target)> hook)
{
    QMutexLocker lock(&g_replaceHookMutex);
    g_hasReplaceHook.store(bool(hook), std::memory_order_release);
    g_replaceHook = std::move(hook);
}

std::expected<bool, FileError> replaceHeldBytes(const QByteArray &bytes, QByteArrayView held, const QString &path,
                                                const QStringList &allowedRoots)
{
    return replaceHeldSpans({bytes}, held, path, allowedRoots);
}

std::expected<bool, FileError> replaceHeldSpans(const QList<QByteArrayView> &bytes, QByteArrayView held,
                                                const QString &path, const QStringList &allowedRoots)
{
    auto replaced = replaceSpansIfUnchanged(bytes, held, path, allowedRoots);
    if (!replaced)
        return std::unexpected(replaced.error());
    return *replaced == Replace::written;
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

// Whether `text` encodes (without a byte order mark) to `bytes`: a piece at a time, as a copy
// of a large file's bytes would be new memory of the file's size.
bool encodesTo(const QString &text, TextEncoding encoding, QByteArrayView bytes)
{
    constexpr qsizetype kPiece = 64 * 1024;
    qsizetype at = 0, byte = 0;
    while (at < text.size()) {
        qsizetype end = std::min(text.size(), at + kPiece);
        // Pieces end between characters that stand alone, so each encodes as it does within the whole.
        while (end < text.size() && text[end - 1].isSurrogate())
            ++end;
        const QByteArray piece = encodeText(text.mid(at, end - at), encoding, false);
        if (piece.size() > bytes.size() - byte || std::memcmp(piece.constData(), bytes.data() + byte, size_t(piece.size())) != 0)
            return false;
        byte += piece.size();
        at = end;
    }
    return byte == bytes.size();
}

struct Detected {
    TextEncoding encoding = TextEncoding::utf8;
    bool byteOrderMark = false;
    qsizetype markSize = 0;
};

Detected detectEncoding(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return {TextEncoding::utf8, true, 3};
    if (bytes.startsWith("\xFF\xFE"))
        return {TextEncoding::utf16LE, true, 2};
    if (bytes.startsWith("\xFE\xFF"))
        return {TextEncoding::utf16BE, true, 2};
    if (auto utf16 = guessUtf16(bytes))
        return {*utf16, false, 0};
    return {};
}

QStringConverter::Encoding converterOf(TextEncoding encoding)
{
    return encoding == TextEncoding::utf8      ? QStringConverter::Utf8
           : encoding == TextEncoding::utf16LE ? QStringConverter::Utf16LE
                                               : QStringConverter::Utf16BE;
}

// The first byte order mark is taken off before decoding; any later one is text and must stay.
constexpr auto kDecodeFlags = QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;

} // namespace

std::expected<DecodedText, QString> decodeText(const QByteArray &bytes)
{
    DecodedText out;
    const Detected detected = detectEncoding(bytes);
    out.encoding = detected.encoding;
    out.byteOrderMark = detected.byteOrderMark;
    const QByteArrayView body = QByteArrayView(bytes).sliced(detected.markSize);
    QStringDecoder decoder(converterOf(out.encoding), kDecodeFlags);
    out.text = decoder.decode(body);
    if (decoder.hasError())
        return std::unexpected(QStringLiteral("the file is not valid UTF-8 or UTF-16 text"));
    if (out.encoding != TextEncoding::utf8 && body.size() % 2 != 0)
        out.loss = QStringLiteral("the UTF-16 text ends in half a character (an odd number of bytes)");
    else if (!encodesTo(out.text, out.encoding, body))
        out.loss = QStringLiteral("the text does not encode back to the same bytes");
    return out;
}

TextPieces::TextPieces(const QByteArray &bytes) : m_bytes(bytes)
{
    const Detected detected = detectEncoding(bytes);
    m_encoding = detected.encoding;
    m_byteOrderMark = detected.byteOrderMark;
    m_at = detected.markSize;
    // Half a character at the end: the whole text would not encode back.
    m_exact = m_encoding == TextEncoding::utf8 || (bytes.size() - m_at) % 2 == 0;
}

bool TextPieces::next(QString &text, qsizetype size)
{
    if (!m_exact || atEnd())
        return false;
    const qsizetype n = m_bytes.size();
    qsizetype end = std::min(n, m_at + std::max<qsizetype>(size, 1));
    // A piece ends between characters, so it decodes as it does within the whole: UTF-8 before
    // a byte that starts one, UTF-16 after a unit that is no first half of a pair.
    if (m_encoding == TextEncoding::utf8) {
        for (int more = 0; more < 3 && end < n && (uchar(m_bytes[end]) & 0xC0) == 0x80; ++more)
            ++end;
    } else {
        end += (end - m_at) % 2;
        const auto unitBefore = [&](qsizetype at) {
            const uchar a = uchar(m_bytes[at - 2]), b = uchar(m_bytes[at - 1]);
            return char16_t(m_encoding == TextEncoding::utf16LE ? (b << 8 | a) : (a << 8 | b));
        };
        if (end < n && QChar::isHighSurrogate(unitBefore(end)))
            end += 2;
    }
    const QByteArrayView piece = m_bytes.sliced(m_at, end - m_at);
    QStringDecoder decoder(converterOf(m_encoding), kDecodeFlags);
    const qsizetype before = text.size();
    text.resize(before + decoder.requiredSpace(piece.size()));
    const QChar *made = decoder.appendToBuffer(text.data() + before, piece);
    text.truncate(made - text.constData());
    if (decoder.hasError()) {
        m_exact = false;
        return false;
    }
    QStringEncoder encoder(converterOf(m_encoding), QStringConverter::Flag::Stateless);
    const QStringView decoded = QStringView(text).sliced(before);
    m_encoded.resize(encoder.requiredSpace(decoded.size()));
    const char *encoded = encoder.appendToBuffer(m_encoded.data(), decoded);
    const qsizetype encodedSize = encoded - m_encoded.constData();
    if (encodedSize != piece.size()
        || std::memcmp(m_encoded.constData(), piece.data(), size_t(encodedSize)) != 0) {
        m_exact = false;
        return false;
    }
    m_at = end;
    return true;
}

bool TextPieces::skipTo(qsizetype at)
{
    if (at < m_at || at > m_bytes.size())
        return false;
    if (m_encoding == TextEncoding::utf8) {
        if (at < m_bytes.size() && (uchar(m_bytes[at]) & 0xC0) == 0x80)
            return false;
    } else if ((at - m_at) % 2 != 0) {
        return false;
    }
    m_at = at;
    return true;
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
