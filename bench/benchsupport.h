#pragma once

#include <QString>

namespace varnolt::bench {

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
/// Bytes the allocator has handed out and not taken back (mallinfo2's "uordblks"), in MiB.
double allocatedMiB();

} // namespace varnolt::bench
