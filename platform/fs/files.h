#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <expected>
#include <functional>
#include <optional>

namespace varnolt::fs {

// Paths are plain file-system texts with "/" separators.
QString parent(const QString &path);
QString join(const QString &base, const QString &component);
QStringList components(const QString &path);
QString lastComponent(const QString &path);
QString lastComponentWithoutExtension(const QString &path);
/// The extension without its dot ("" when there is none).
QString extension(const QString &path);
bool exists(const QString &path);
bool isDirectory(const QString &path);
/// The destination a symbolic link at `path` names, as written in the link; none for a non-link.
std::optional<QString> symlinkDestination(const QString &path);
/// `path` with every symbolic link resolved, also when the last component does not exist yet.
QString resolved(const QString &path);
/// True when `path` (already resolved) is `root` or lies below it; roots are resolved here.
bool isInside(const QString &path, const QStringList &roots);

/// Why a read or write failed, for the caller's message.
struct FileError {
    QString path;
    QString message;
};

/// Whether `path` stands for a file whose name is not UTF-8: such a name reaches us as text with
/// replacement characters in place of its bytes, and that text names no file at all.
bool cannotBeRepresented(const QString &path);
/// The message of a failure on `path`: the system's, unless the path cannot be represented.
QString failureMessage(const QString &path, const QString &systemMessage);

/// Writes `bytes` so that `path` holds either the old or the new content, never a part:
/// a symbolic link at `path` is followed and its target replaced; when `allowedRoots` is not
/// empty, the target must lie inside one of them. The target's folder is opened once and
/// checked, and the file is made and renamed relative to that open folder, so a folder
/// swapped for a link after the check cannot redirect the write. The new bytes go to a
/// temporary file beside the target, named "." + name + ".varnolt-" + six letters, renamed
/// over it; such a file left by a save killed before its rename goes at the file's next save.
std::expected<void, FileError> writeBytes(const QByteArray &bytes, const QString &path,
                                          const QStringList &allowedRoots = {});
/// `writeBytes` of `text` as UTF-8.
std::expected<void, FileError> writeText(const QString &text, const QString &path,
                                         const QStringList &allowedRoots = {});

enum class TextEncoding { utf8, utf16LE, utf16BE };

struct DecodedText {
    QString text;
    TextEncoding encoding = TextEncoding::utf8;
    bool byteOrderMark = false;
    /// What `encodeText` would not give back byte for byte (an odd trailing byte of UTF-16, ...);
    /// empty when it gives back the input exactly. Such a text is shown, never written back.
    QString loss;
    bool isExact() const { return loss.isEmpty(); }
};

/// Deletes the file at `path` (a symbolic link itself, not its target); when `allowedRoots` is
/// not empty, the file's folder must lie inside one of them. A missing file is no error.
std::expected<void, FileError> removeFile(const QString &path, const QStringList &allowedRoots = {});
/// Deletes the folder at `path` when it is empty; true when it was deleted, false when it holds
/// something or is missing. Checked against `allowedRoots` as `removeFile` is.
std::expected<bool, FileError> removeEmptyFolder(const QString &path, const QStringList &allowedRoots = {});

std::expected<QByteArray, FileError> readBytes(const QString &path);
/// Whether the file at `path` holds exactly `bytes` (false when it cannot be read).
bool holdsBytes(const QString &path, QByteArrayView bytes);
/// `writeBytes`, done only while the file at `path` holds exactly `held`, as looked at on the
/// file that is then replaced. False, with nothing written, when it holds anything else, is
/// missing or cannot be read.
std::expected<bool, FileError> replaceHeldBytes(const QByteArray &bytes, QByteArrayView held, const QString &path,
                                                const QStringList &allowedRoots = {});
/// `replaceHeldBytes` of the bytes `spans` make one after the other: a file a few values of
/// which changed is written from its bytes before and the new values, never whole in memory.
std::expected<bool, FileError> replaceHeldSpans(const QList<QByteArrayView> &spans, QByteArrayView held,
                                                const QString &path, const QStringList &allowedRoots = {});
/// How a conditional replace ended.
enum class Replace {
    written,
    /// The file holds something else than it was planned over (or is there when it should not be).
    changed,
    /// The file that was planned over is gone.
    missing,
};
/// `writeBytes` done only while the file at `path` holds exactly `held`, or, with no `held`,
/// only while nothing is there (the file is then made, never put over one made meanwhile).
/// The file is looked at on the replaced file itself, once before the new bytes are written
/// and again just before the rename, so a change made meanwhile is not overwritten.
std::expected<Replace, FileError> replaceIfUnchanged(const QByteArray &bytes, const std::optional<QByteArrayView> &held,
                                                    const QString &path, const QStringList &allowedRoots = {});
/// For tests: `hook` runs in every replace with the target's path once the new bytes are
/// written beside it and just before the file is looked at for the last time and replaced
/// (none removes it).
void setBeforeReplaceHook(std::function<void(const QString &target)> hook);
/// Detects UTF-8 or UTF-16 (byte order mark, else the pattern of zero bytes) and decodes.
/// Invalid UTF-8 is an error rather than a text with replacement characters; bytes that decode
/// but would not come back from `encodeText` are named in `loss`.
std::expected<DecodedText, QString> decodeText(const QByteArray &bytes);
std::expected<DecodedText, FileError> readText(const QString &path);

/// The text decodeText() gives `bytes`, decoded a piece at a time into a buffer the caller
/// keeps small: a large file's text is never held whole. Only a text that decodes exactly
/// (decodeText() names no loss) is given. `bytes` must outlive the pieces.
class TextPieces {
public:
    explicit TextPieces(const QByteArray &bytes);

    TextEncoding encoding() const { return m_encoding; }
    bool byteOrderMark() const { return m_byteOrderMark; }
    /// Bytes taken so far, the byte order mark included.
    qsizetype taken() const { return m_at; }
    bool atEnd() const { return m_at == m_bytes.size(); }
    /// Appends the text of the next `size` bytes (a few more where a character goes on) to
    /// `text`; false when nothing is left or that piece does not decode to a text that
    /// encodes back to it exactly (nor will the whole).
    bool next(QString &text, qsizetype size);
    /// Goes on from byte `at` (ahead of what was taken, between two characters) as though
    /// the bytes before it were taken; false, and nothing skipped, when it cannot be such a
    /// place.
    bool skipTo(qsizetype at);

private:
    QByteArrayView m_bytes;
    qsizetype m_at = 0;
    TextEncoding m_encoding = TextEncoding::utf8;
    bool m_byteOrderMark = false;
    bool m_exact = true;
    QByteArray m_encoded; // a piece encoded back, kept for the next
};
/// Encodes `text` back the way it was read.
QByteArray encodeText(const QString &text, TextEncoding encoding, bool byteOrderMark);

} // namespace varnolt::fs
