#pragma once

// Shared by the editor-state tests and the benchmark: a writer that records (and can refuse)
// writes, and a factory that hands it out around the real readers and writers.

#include "core/filegoneerror.h"
#include "core/localfileio.h"
#include "core/localizeproject.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace varnolt::test {

/// Counts the calls posted to the main thread while it lives: a wait that polls shows as a
/// stream of them.
class PostedCalls final : public QObject {
public:
    PostedCalls() { QCoreApplication::instance()->installEventFilter(this); }
    ~PostedCalls() override { QCoreApplication::instance()->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        count += event->type() == QEvent::MetaCall ? 1 : 0;
        return false;
    }
};

/// One write that reached the writer.
struct WriteRecord {
    QString path;
    qint64 atMs; ///< on the recorder's clock
    bool failed;
    /// The rows the writer was handed, for those that read them.
    QList<FileValueSetPtr> rows;
};

/// Wraps a real writer: records each write, refuses those of chosen paths, and holds those of
/// held paths (and language changes, when held) on the writer's thread until released.
class RecordingWriter final : public LocalFileWriter {
public:
    explicit RecordingWriter(std::shared_ptr<LocalFileWriter> inner) : m_inner(std::move(inner)) { m_clock.start(); }
    ~RecordingWriter() override { releaseAll(); }

    Result<LocalFileDocumentPtr> write(const QList<FileLineValueHolder> &values, const File &file,
                                       const Extras &extras, const LocalFileDocumentPtr &document,
                                       const QList<FileValueSetPtr> &rows) override
    {
        waitWhileHeld(file.path);
        bool refuse;
        bool gone;
        {
            std::lock_guard lock(m_mutex);
            refuse = m_failingPaths.contains(file.path) || m_failOnce.remove(file.path);
            gone = m_goneOnce.remove(file.path);
        }
        slowDown(file.path);
        Result<LocalFileDocumentPtr> result = document;
        if (gone) {
            result = std::unexpected(makeError<FileGoneError>(file.path));
        } else if (refuse) {
            result = std::unexpected(makeError<SystemError>(QStringLiteral("disk full")));
        } else if (m_inner) {
            const int started = setWriting(file.path, +1);
            result = m_inner->write(values, file, extras, document, rows);
            setWriting(file.path, -1);
            std::lock_guard lock(m_mutex);
            Written &written = m_written[file.path][started];
            written.done = true;
            // A copy of its own: sharing the document's bytes would change how the next save
            // of the file finds its memory.
            if (result && *result && (*result)->bytes)
                written.bytes = QByteArray((*result)->bytes->constData(), (*result)->bytes->size());
        }
        std::lock_guard lock(m_mutex);
        m_records.append({file.path, m_clock.elapsed(), !result.has_value(), rows});
        return result;
    }
    bool needsRows(const File &file) const override { return m_inner && m_inner->needsRows(file); }
    bool preparesLines(const File &file) const override { return m_inner && m_inner->preparesLines(file); }
    // Writes nothing: not recorded.
    LocalFileDocumentPtr prepareLines(const FileLines &lines, const File &file,
                                      const LocalFileDocumentPtr &document) override
    {
        return m_inner ? m_inner->prepareLines(lines, file, document) : nullptr;
    }
    Result<QList<FilePtr>> addLanguage(Language language, const QList<FileGroupPtr> &groups,
                                       const QString &projectPath, const ProjectFileDocumentPtr &projectFile) override
    {
        waitWhileHeld(kLanguageGate);
        slowDown(kLanguageGate);
        if (!m_inner)
            return std::unexpected(makeError<SystemError>(QStringLiteral("no writer")));
        return m_inner->addLanguage(language, groups, projectPath, projectFile);
    }
    Result<QList<FilePtr>> removeLanguage(Language language, const QList<FileGroupPtr> &groups,
                                          const QString &projectPath, const ProjectFileDocumentPtr &projectFile) override
    {
        waitWhileHeld(kLanguageGate);
        slowDown(kLanguageGate);
        if (!m_inner)
            return std::unexpected(makeError<SystemError>(QStringLiteral("no writer")));
        return m_inner->removeLanguage(language, groups, projectPath, projectFile);
    }

    LocalFileDocumentPtr documentWithoutLanguage(const LocalFileDocumentPtr &document, const File &file) const override
    {
        return m_inner ? m_inner->documentWithoutLanguage(document, file) : nullptr;
    }

    QList<WriteRecord> records() const
    {
        std::lock_guard lock(m_mutex);
        return m_records;
    }
    int count() const { return records().size(); }
    int countFor(const QString &path) const
    {
        // Counted under the lock: a copy iterated outside it would detach while a write appends.
        std::lock_guard lock(m_mutex);
        int n = 0;
        for (const WriteRecord &r : m_records)
            n += r.path == path ? 1 : 0;
        return n;
    }
    qint64 now() const { return m_clock.elapsed(); }
    void setFailing(const QString &path, bool failing)
    {
        std::lock_guard lock(m_mutex);
        if (failing)
            m_failingPaths.insert(path);
        else
            m_failingPaths.remove(path);
    }
    /// The next write of `path` fails; the ones after it do not.
    void failOnce(const QString &path)
    {
        std::lock_guard lock(m_mutex);
        m_failOnce.insert(path);
    }

    /// The next write of `path` finds the file deleted by another program.
    void goneOnce(const QString &path)
    {
        std::lock_guard lock(m_mutex);
        m_goneOnce.insert(path);
    }

    /// Writes of `path` take `ms` more on the writer's thread (0: none).
    void setSlow(const QString &path, int ms)
    {
        std::lock_guard lock(m_mutex);
        m_slowMs.insert(path, ms);
    }
    /// Writes of `path` wait on the writer's thread, before they touch the file, until released.
    void hold(const QString &path)
    {
        std::lock_guard lock(m_mutex);
        m_heldPaths.insert(path);
    }
    /// Language additions and removals wait the same way.
    void holdLanguageChanges() { hold(kLanguageGate); }
    void release(const QString &path)
    {
        {
            std::lock_guard lock(m_mutex);
            m_heldPaths.remove(path);
        }
        m_released.notify_all();
    }
    void releaseLanguageChanges() { release(kLanguageGate); }
    /// Language additions and removals take `ms` more on their thread.
    void setSlowLanguageChanges(int ms) { setSlow(kLanguageGate, ms); }
    void releaseAll()
    {
        {
            std::lock_guard lock(m_mutex);
            m_heldPaths.clear();
        }
        m_released.notify_all();
    }
    /// How many writes (or language changes) of `path` wait at their hold now.
    int waitingAt(const QString &path) const
    {
        std::lock_guard lock(m_mutex);
        return m_waiting.value(path);
    }
    int languageChangesWaiting() const { return waitingAt(kLanguageGate); }
    /// Whether the real writer is between reading `path` and replacing it now: a change another
    /// program makes then is one no program could see.
    bool isWriting(const QString &path) const
    {
        std::lock_guard lock(m_mutex);
        return m_writing.value(path) > 0;
    }
    /// How many writes of `path` the real writer has begun.
    int writesStarted(const QString &path) const
    {
        std::lock_guard lock(m_mutex);
        return m_started.value(path);
    }
    /// What the `index`th write of `path` the real writer began put there: none while it runs;
    /// an empty optional inside when it wrote nothing.
    std::optional<std::optional<QByteArray>> writtenBy(const QString &path, int index) const
    {
        std::lock_guard lock(m_mutex);
        const Written written = m_written.value(path).value(index);
        if (!written.done)
            return std::nullopt;
        return written.bytes;
    }

private:
    inline static const QString kLanguageGate = QStringLiteral("<language change>");

    void slowDown(const QString &path)
    {
        int ms;
        {
            std::lock_guard lock(m_mutex);
            ms = m_slowMs.value(path);
        }
        if (ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    /// The index of the write begun (`change` +1).
    int setWriting(const QString &path, int change)
    {
        std::lock_guard lock(m_mutex);
        m_writing[path] += change;
        if (change > 0)
            m_written[path].append(Written{});
        return change > 0 ? m_started[path]++ : -1;
    }
    void waitWhileHeld(const QString &path)
    {
        std::unique_lock lock(m_mutex);
        if (!m_heldPaths.contains(path))
            return;
        ++m_waiting[path];
        m_released.wait(lock, [&] { return !m_heldPaths.contains(path); });
        --m_waiting[path];
    }

    std::shared_ptr<LocalFileWriter> m_inner;
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    QList<WriteRecord> m_records;
    QSet<QString> m_failingPaths;
    QSet<QString> m_failOnce;
    QSet<QString> m_goneOnce;
    QSet<QString> m_heldPaths;
    QHash<QString, int> m_slowMs;
    QHash<QString, int> m_waiting;
    QHash<QString, int> m_writing;
    QHash<QString, int> m_started;
    struct Written {
        bool done = false;
        std::optional<QByteArray> bytes;
    };
    /// Each write the real writer began, by path, in order.
    QHash<QString, QList<Written>> m_written;
    QElapsedTimer m_clock;
};

/// The real readers, and the real writers behind one RecordingWriter per project kind.
class RecordingFileIO final : public FileIOFactory {
public:
    explicit RecordingFileIO(std::shared_ptr<FileIOFactory> inner) : m_inner(std::move(inner)) {}

    std::shared_ptr<LocalFileReader> makeFileReader(LocalizeProjectType type) override
    {
        return m_inner->makeFileReader(type);
    }
    std::shared_ptr<LocalFileWriter> makeFileWriter(LocalizeProjectType type) override
    {
        return writer(type);
    }
    std::shared_ptr<RecordingWriter> writer(LocalizeProjectType type = LocalizeProjectType::ios)
    {
        auto &w = m_writers[static_cast<int>(type)];
        if (!w)
            w = std::make_shared<RecordingWriter>(m_inner->makeFileWriter(type));
        return w;
    }

private:
    std::shared_ptr<FileIOFactory> m_inner;
    QHash<int, std::shared_ptr<RecordingWriter>> m_writers;
};

} // namespace varnolt::test
