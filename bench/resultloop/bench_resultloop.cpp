// Time per sheet, files per second and the agent's peak memory for sheets of 100, 1617 and 6000
// patches; conditions M0, M1, M2; illuminants D50, D65; both observers; L*a*b* and the five
// densities: 72 result files, 12 raw measurement files and 72 rows per sheet. In the same run a
// minimal reference writes the same files (names, sizes, directory) and inserts the same rows,
// one transaction each; "ratio" is the agent's time over the reference's, "agent_ms_per_patch" the
// agent's time per patch. The kernel writes back each side's files before the other side starts.
//
// The benchmark runs in a network namespace of its own with a throwaway cluster there
// (scripts/testdb), so the terminal's database never sees its rows; it needs root.

#include "agentrig.h"
#include "privatedatabase.h"
#include "procstatus.h"
#include "testsession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <cstdio>

#include <fcntl.h>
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

// The reference's database connection, opened once.
QSqlDatabase referenceDatabase()
{
    const QString name = QStringLiteral("bench-reference");
    QSqlDatabase db = addTestSession(name);
    if (!db.isOpen())
        db.open();
    return db;
}

// The reference: every file written with its name and size in one write, every row inserted in a
// transaction of its own, as the agent's statement has it. Milliseconds, or -1 on failure.
double referenceSheet(const QString &directory, const QList<QPair<QString, qint64>> &files,
                      const QList<ResultRow> &rows)
{
    QSqlDatabase db = referenceDatabase();
    QElapsedTimer timer;
    timer.start();
    for (const auto &file : files) {
        const QByteArray content(int(file.second), 'x');
        const QByteArray path = QFile::encodeName(directory + QLatin1Char('/') + file.first);
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::write(fd, content.constData(), size_t(content.size())) != content.size())
            return -1;
        ::close(fd);
    }
    for (const ResultRow &row : rows) {
        if (!db.transaction())
            return -1;
        QSqlQuery query(db);
        query.prepare(QStringLiteral(
            "INSERT INTO measure_result_file (filepath, vendorid, jobname, filecreatedate, chartsheets, "
            "chartcurrentsheet, measurecondition, illuminant, observer, densityvalue, uniquedata, filepath2, kind, "
            "filepath3) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        for (const QVariant &value :
             QVariantList{row.filepath, row.vendorid, row.jobname, row.filecreatedate, row.chartsheets,
                          row.chartcurrentsheet, row.measurecondition, row.illuminant, row.observer, row.densityvalue,
                          row.uniquedata, row.filepath2, row.kind, row.filepath3})
            query.addBindValue(value);
        if (!query.exec() || !db.commit())
            return -1;
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

// Deletes the rows of a job name; false when the statement fails.
bool deleteRows(const QString &job)
{
    QSqlQuery remove(referenceDatabase());
    remove.prepare(QStringLiteral("DELETE FROM measure_result_file WHERE jobname = ?"));
    remove.addBindValue(job);
    return remove.exec();
}

// Waits until the kernel has written back every dirty page, so that neither side pays for the
// other's files.
void settleWriteback()
{
    ::sync();
}

// Areas of about the patch count asked for, in three areas where it is large.
QList<QPair<int, int>> grids(int patches)
{
    if (patches == 100)
        return {{10, 10}};
    if (patches == 6000)
        return {{50, 40}, {50, 40}, {50, 40}};
    return {{33, 17}, {33, 16}, {33, 16}};
}

int patchCount(const QList<QPair<int, int>> &areas)
{
    int count = 0;
    for (const auto &area : areas)
        count += area.first * area.second;
    return count;
}

// Argument 0: the patch count (100, 1617 or 6000); argument 1: the format kind.
void resultLoopSheet(benchmark::State &state)
{
    const int patches = int(state.range(0));
    const uint kind = uint(state.range(1));
    AgentRig rig;
    if (!rig.start()) {
        state.SkipWithError(qPrintable(rig.error()));
        return;
    }
    const qint64 pid = agentPid(rig);
    const double cpuBefore = agentCpuSeconds(pid);
    qint64 files = 0;
    qint64 rows = 0;
    double agentMs = 0;
    double referenceMs = 0;
    for (auto _ : state) {
        const QString job = AgentRig::uniqueJob("B");
        QElapsedTimer timer;
        timer.start();
        const SheetOutcome outcome = rig.measure(AgentRig::sheet(job, 0x8005, 0xC, 0x3, 0xF9, kind, grids(patches)), 600000);
        agentMs += double(timer.nsecsElapsed()) / 1e6;
        if (!outcome.ended || !outcome.line1.isEmpty()) {
            state.SkipWithError("the sheet was not measured");
            break;
        }
        files += outcome.newFiles.size();
        state.PauseTiming();
        const QList<ResultRow> sheetRows = rig.rows(job);
        rows += sheetRows.size();
        QList<QPair<QString, qint64>> written;
        for (const QString &name : outcome.newFiles) {
            const QString path = rig.resultDirectory() + QLatin1Char('/') + name;
            written.append({name, QFileInfo(path).size()});
            QFile::remove(path);
        }
        const bool agentRowsDeleted = deleteRows(job);
        settleWriteback();
        const double reference = agentRowsDeleted ? referenceSheet(rig.resultDirectory(), written, sheetRows) : -1;
        for (const auto &file : written)
            QFile::remove(rig.resultDirectory() + QLatin1Char('/') + file.first);
        if (reference < 0 || !deleteRows(job)) {
            state.SkipWithError("the reference could not write the sheet or delete its rows");
            break;
        }
        referenceMs += reference;
        settleWriteback();
        state.ResumeTiming();
    }
    state.counters["files_per_s"] = benchmark::Counter(double(files), benchmark::Counter::kIsRate);
    state.counters["files_per_sheet"] = benchmark::Counter(double(files), benchmark::Counter::kAvgIterations);
    state.counters["rows_per_sheet"] = benchmark::Counter(double(rows), benchmark::Counter::kAvgIterations);
    state.counters["agent_cpu_s_per_sheet"] =
        benchmark::Counter(agentCpuSeconds(pid) - cpuBefore, benchmark::Counter::kAvgIterations);
    state.counters["agent_ms_per_sheet"] = benchmark::Counter(agentMs, benchmark::Counter::kAvgIterations);
    state.counters["reference_ms_per_sheet"] = benchmark::Counter(referenceMs, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = referenceMs > 0 ? agentMs / referenceMs : 0;
    state.counters["agent_ms_per_patch"] =
        benchmark::Counter(agentMs / patchCount(grids(patches)), benchmark::Counter::kAvgIterations);
    state.counters["agent_peak_KiB"] = procStatusKiB(pid, "VmHWM");
    rig.stop();
}

BENCHMARK(resultLoopSheet)
    ->ArgNames({"patches", "kind"})
    ->ArgsProduct({{100, 1617, 6000}, {0, 1, 2, 3, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    if (!PrivateDatabase::enterPrivateNetwork())
        return 1;
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    PrivateDatabase database;
    if (!database.create()) {
        std::fprintf(stderr, "bench_resultloop: %s\n", qPrintable(database.error()));
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
