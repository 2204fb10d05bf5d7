// A process's figures from /proc/PID/status, for the benchmarks and tests that watch memory.
//   procStatusKiB(pid, "VmHWM")   // peak resident memory in KiB
#ifndef PROCSTATUS_H
#define PROCSTATUS_H

#include <QByteArray>

// The field (VmRSS, VmHWM, ...) of /proc/PID/status in KiB, or 0 when the process or the field
// is not there.
double procStatusKiB(qint64 pid, const QByteArray &field);

#endif // PROCSTATUS_H
