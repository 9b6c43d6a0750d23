#pragma once

#include "core/localizable.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace varnolt {
class LocalizeViewModel;
}

namespace varnolt::bench {

/// An editor as the program makes it, with no stored projects, settings in memory and the
/// formats' own readers and writers. A file is saved `saveDelayMs` after its last edit; by
/// default only when the benchmark asks (flushPendingSavesBlocking()).
std::unique_ptr<LocalizeViewModel> makeEditor(int saveDelayMs = 600000);

/// The corpus folder from VARNOLT_CORPUS, or an empty text when it is not set (`make bench` sets
/// it to ../shared/corpus when that folder is there). A benchmark without its corpus reports an
/// error, which fails the program.
QString corpusPath();
/// Runs a shell-free command (program and arguments) and returns its wall time in milliseconds,
/// or -1 when the program is missing or fails.
double timeCommandMs(const QString &program, const QStringList &arguments);

/// This process's resident memory now ("VmRSS") and at its peak so far ("VmHWM"), in MiB, from
/// /proc/self/status; -1 when it cannot be read.
double residentMiB();
double peakResidentMiB();
/// The same of another process of this user; -1 when it cannot be read.
double residentMiB(qint64 pid);
double peakResidentMiB(qint64 pid);
/// CPU time the calling thread has used, in milliseconds: what a benchmark of work on one thread
/// measures on a busy machine.
double threadCpuMs();
/// CPU time every thread of this process has used, in milliseconds (user and system): the cost
/// of work shared between threads, measured while nothing else of the process runs.
double processCpuMs();
/// Bytes the allocator has handed out and not taken back (mallinfo2's "uordblks" and
/// "hblkhd": blocks of its arenas and blocks mapped by themselves), in MiB.
double allocatedMiB();
/// Gives the free memory of every allocator arena back to the system, so that the resident
/// size measured next counts what is in use.
void releaseFreeMemory();

/// Keeps the calling thread, and the processes it starts, on the CPU it runs on, for as long
/// as it lives; the thread's CPUs before are set again after. Two pieces of work compared
/// side by side then run on one core, whatever else the machine's other cores carry.
class PinnedToOneCpu {
public:
    PinnedToOneCpu();
    ~PinnedToOneCpu();
    PinnedToOneCpu(const PinnedToOneCpu &) = delete;
    PinnedToOneCpu &operator=(const PinnedToOneCpu &) = delete;

private:
    struct Saved;
    std::unique_ptr<Saved> m_saved;
};

/// The middle of a list of figures: one slow round on a machine shared with other work does not
/// throw it; -1 for no figures.
double median(std::vector<double> figures);

/// Runs the calling thread's event loop until `done` holds, sleeping between events as the
/// program's own main thread does: a loop that polls without sleeping would take a core from
/// the work on other threads it waits for.
void waitUntil(const std::function<bool()> &done);

/// Writes an Xcode project file with no resources of its own at `path`: the editor opens the
/// project like any other and finds nothing, while the group a benchmark makes is the one opened.
void writeEmptyProjectFile(const QString &path);

/// How a JSON language file holds its keys: in one object per screen, two levels deep, or all in
/// the one top object under dotted names (the common layout of web projects' files).
enum class JsonLayout { nested, flat };

/// Writes a JSON language file of `keys` keys of sentence-long values (some 150 bytes a key) in
/// `language`, as app projects keep them, at `path`.
void writeLargeJson(const QString &path, int keys, const QString &language, JsonLayout layout);

/// Writes one generated Localizable.strings of `keys` keys per language, for the first `languages`
/// languages after English, under `folder`; the files of the group they make, in that order.
QList<FilePtr> writeLargeStringsGroup(const QString &folder, int keys, int languages);

} // namespace varnolt::bench
