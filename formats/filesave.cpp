#include "formats/filesave.h"

#include "core/filegoneerror.h"
#include "core/filenotreaderror.h"
#include "platform/fs/files.h"

namespace varnolt::filesave {

namespace {

// Another program that rewrites the file without pause is not raced for ever.
constexpr int kPlans = 20;

} // namespace

Result<void> save(const QString &path, const QStringList &roots, bool existed, const Plan &plan,
                  const std::function<Error(const QString &reason)> &failure, const std::optional<QByteArray> &known)
{
    for (int attempt = 0; attempt < kPlans; ++attempt) {
        Current current;
        // Compared as it is read, without a copy; a file changed since is read whole.
        if (attempt == 0 && known && fs::holdsBytes(path, *known)) {
            current = *known;
        } else if (fs::exists(path)) {
            auto bytes = fs::readBytes(path);
            if (!bytes)
                return std::unexpected(failure(bytes.error().path + QStringLiteral(": ") + bytes.error().message));
            current = std::move(*bytes);
            // Bytes nobody here has read are never planned over: the rows hold nothing of them.
            if (!existed)
                return std::unexpected(makeError<FileNotReadError>(path));
        } else if (existed) {
            return std::unexpected(makeError<FileGoneError>(path));
        }
        auto planned = plan(current);
        if (!planned)
            return std::unexpected(planned.error());
        if (!*planned)
            return {};
        std::optional<QByteArrayView> held;
        if (current)
            held = QByteArrayView(*current);
        auto replaced = fs::replaceIfUnchanged(**planned, held, path, roots);
        if (!replaced)
            return std::unexpected(failure(replaced.error().path + QStringLiteral(": ") + replaced.error().message));
        switch (*replaced) {
        case fs::Replace::written:
            return {};
        case fs::Replace::missing:
            if (existed)
                return std::unexpected(makeError<FileGoneError>(path));
            break;
        case fs::Replace::changed:
            // A file made meanwhile where none was read is someone else's.
            if (!existed && !current)
                return std::unexpected(makeError<FileNotReadError>(path));
            break;
        }
    }
    return std::unexpected(failure(path + QStringLiteral(": the file kept changing while it was saved")));
}

} // namespace varnolt::filesave
