// Time and processor time of StationRoster's window with a Terminal.ini of 2,000 and 10,000
// entries: opening the window (until it is shown), and one Add, Change, Delete and Reload each.
// Each edit's time is its button click, the "Succeeded." box answered included (the answerer
// polls every 10 ms); typing into the fields before it is not timed.

#include "messageboxanswerer.h"
#include "rosterlayout.h"
#include "rosterwindow.h"

#include <QApplication>
#include <QByteArray>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

namespace {

const int rowsPerOctet = 250;

// The Ethernet entry number i: 10.1.x.y, prohibited, so that any row can be deleted.
QString address(int i)
{
    return QStringLiteral("10.1.%1.%2").arg(i / rowsPerOctet).arg(i % rowsPerOctet + 1);
}

QByteArray terminalIni(int entries)
{
    QByteArray content;
    for (int i = 0; i < entries; ++i)
        content += "0," + address(i).toLatin1() + ",1\n";
    return content;
}

// The window on a Terminal.ini of state.range(0) entries; false, with the run skipped, when it
// did not show them.
bool opened(benchmark::State &state, const RosterWindow &roster)
{
    if (roster.isExposed() && roster.list()->topLevelItemCount() == int(state.range(0)))
        return true;
    state.SkipWithError("the window did not show the list");
    return false;
}

void rosterOpen(benchmark::State &state)
{
    RosterLayout layout;
    layout.writeTerminalIni(terminalIni(int(state.range(0))));
    MessageBoxAnswerer boxes;
    for (auto _ : state) {
        RosterWindow roster(layout);
        if (!opened(state, roster))
            break;
    }
}

enum class Edit { Add, Change, Delete, Reload };

// Fills the fields for the edit (untimed) and clicks its button.
void edit(benchmark::State &state, RosterWindow &roster, MessageBoxAnswerer &boxes, Edit kind, int round)
{
    state.PauseTiming();
    const char *button = "btnReload";
    switch (kind) {
    case Edit::Add:
        roster.typeAddress(address(int(state.range(0)) + round));
        roster.choose("cmbConnect", 1);
        button = "btnAdd";
        break;
    case Edit::Change:
        roster.clickRow(0);
        roster.choose("cmbConnect", round % 2 == 0 ? 0 : 1);
        button = "btnChange";
        break;
    case Edit::Delete:
        roster.clickRow(0);
        boxes.queue(QMessageBox::Yes);
        button = "btnDelete";
        break;
    case Edit::Reload:
        break;
    }
    state.ResumeTiming();
    roster.click(button);
}

void rosterEdit(benchmark::State &state, Edit kind)
{
    RosterLayout layout;
    layout.writeTerminalIni(terminalIni(int(state.range(0))));
    MessageBoxAnswerer boxes;
    RosterWindow roster(layout);
    if (!opened(state, roster))
        return;
    int round = 0;
    for (auto _ : state)
        edit(state, roster, boxes, kind, round++);
    const QString expected = kind == Edit::Reload ? QString() : QStringLiteral("Succeeded.");
    for (const QString &text : boxes.texts()) {
        if (text != expected && text != QLatin1String("Delete?")) {
            state.SkipWithError(qPrintable(QStringLiteral("unexpected message: ") + text));
            return;
        }
    }
}

void entryCounts(benchmark::internal::Benchmark *benchmark)
{
    benchmark->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

} // namespace

BENCHMARK(rosterOpen)->Apply(entryCounts);
BENCHMARK_CAPTURE(rosterEdit, add, Edit::Add)->Apply(entryCounts);
BENCHMARK_CAPTURE(rosterEdit, change, Edit::Change)->Apply(entryCounts);
BENCHMARK_CAPTURE(rosterEdit, remove, Edit::Delete)->Apply(entryCounts);
BENCHMARK_CAPTURE(rosterEdit, reload, Edit::Reload)->Apply(entryCounts);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
