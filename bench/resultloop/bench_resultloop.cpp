// Time per sheet, files per second and the agent's peak memory for a sheet of 1617 patches in
// three areas; conditions M0, M1, M2; illuminants D50, D65; both observers; L*a*b* and the five
// densities: 72 result files, 12 raw measurement files and 72 rows per sheet.

#include "agentrig.h"

#include <QCoreApplication>
#include <QFile>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <unistd.h>

namespace {

// The agent's process id: the process that logged the connection.
qint64 agentPid(const AgentRig &rig)
{
    qint64 pid = 0;
    for (const QJsonObject &entry : rig.home.readLog(rig.instrument)) {
        if (entry.value("call").toString() == QLatin1String("TQ5_MAConnect"))
            pid = entry.value("pid").toVariant().toLongLong();
    }
    return pid;
}

// The agent's processor time so far in seconds (user and system).
double agentCpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid == 0 || !stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK)) : 0;
}

// The agent's peak resident memory in KiB (VmHWM).
double peakMemoryKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (pid == 0 || !status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble();
    }
    return 0;
}

void resultLoopLargeSheet(benchmark::State &state)
{
    AgentRig rig;
    if (!rig.start()) {
        state.SkipWithError(qPrintable(rig.error()));
        return;
    }
    const qint64 pid = agentPid(rig);
    const double cpuBefore = agentCpuSeconds(pid);
    qint64 files = 0;
    qint64 rows = 0;
    for (auto _ : state) {
        const QString job = AgentRig::uniqueJob("B");
        const SheetOutcome outcome =
            rig.measure(AgentRig::sheet(job, 0x8005, 0xC, 0x3, 0xF9, 3, {{33, 17}, {33, 16}, {33, 16}}), 600000);
        if (!outcome.ended || !outcome.line1.isEmpty()) {
            state.SkipWithError("the sheet was not measured");
            break;
        }
        files += outcome.newFiles.size();
        state.PauseTiming();
        rows += rig.rows(job).size();
        for (const QString &name : outcome.newFiles)
            QFile::remove(rig.resultDirectory() + QLatin1Char('/') + name);
        state.ResumeTiming();
    }
    state.counters["files_per_s"] = benchmark::Counter(double(files), benchmark::Counter::kIsRate);
    state.counters["files_per_sheet"] = benchmark::Counter(double(files), benchmark::Counter::kAvgIterations);
    state.counters["rows_per_sheet"] = benchmark::Counter(double(rows), benchmark::Counter::kAvgIterations);
    state.counters["agent_cpu_s_per_sheet"] =
        benchmark::Counter(agentCpuSeconds(pid) - cpuBefore, benchmark::Counter::kAvgIterations);
    state.counters["agent_peak_KiB"] = peakMemoryKiB(pid);
    rig.stop();
}

BENCHMARK(resultLoopLargeSheet)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
