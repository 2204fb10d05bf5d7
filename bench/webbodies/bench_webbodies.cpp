// The application server's resident memory under rounds of large chart definitions stored at once:
// five rounds of 8 concurrent POST /chartinfo/create bodies of about 40 MB each. Counters: the
// server's memory at the start, the most it holds after a round (and that over the start), the
// growth from the first round's end to the last's, and its peak. In the same run the same uploads one after another
// (one body at a time) are the reference.

#include "procstatus.h"
#include "webinstall.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

const int Rounds = 5;
const int UploadsPerRound = 8;
const qint64 BodyBytes = 40LL * 1024 * 1024;
const int UploadTimeoutMs = 600000;
const double KiBPerMiB = 1024.0;
// The server's memory is read this long after a round's last answer, once it has finished with it.
const int SettleMs = 1000;

// A valid chart definition of about BodyBytes: one area and its patch colours.
QByteArray chartBody()
{
    QByteArray patches;
    int count = 0;
    while (patches.size() < BodyBytes) {
        if (count > 0)
            patches += ',';
        patches += "{\"L\":" + QByteArray::number(50 + count % 50) + ".125,\"a\":-" + QByteArray::number(count % 90)
            + ".5,\"b\":" + QByteArray::number(count % 70) + ".25}";
        ++count;
    }
    const QByteArray n = QByteArray::number(count);
    return "{\"sheetWidth\":600,\"sheetHeight\":400,\"allAreaCount\":1,\"allPatchCount\":" + n
        + ",\"areaLayout\":[{\"row\":1,\"column\":" + n + ",\"patchCount\":" + n
        + "}],\"areaCoordinate\":[{\"leftTopX\":1,\"leftTopY\":1,\"patchWidth\":5,\"patchHeight\":5,"
          "\"patchGapWidth\":1,\"patchGapHeight\":1}],\"areaPatchColor\":[{\"colorType\":1,\"patchCount\":"
        + n + ",\"patches\":[" + patches + "]}]}";
}

// Uploads the body at once from `parallel` clients; false unless every one answers 200.
bool upload(const WebInstall &web, const QString &bodyFile, int first, int parallel)
{
    std::vector<std::unique_ptr<QProcess>> clients;
    for (int i = first; i < first + parallel; ++i) {
        auto client = std::make_unique<QProcess>();
        client->start(QStringLiteral("curl"),
                      {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-w"),
                       QStringLiteral("%{http_code}"), QStringLiteral("-H"),
                       QStringLiteral("Content-Type: application/json"), QStringLiteral("--data-binary"),
                       QLatin1Char('@') + bodyFile,
                       QStringLiteral("http://127.0.0.1:%1/chartinfo/create/V/J%2/1").arg(web.port()).arg(i)});
        clients.push_back(std::move(client));
    }
    bool ok = true;
    for (const auto &client : clients)
        ok = client->waitForFinished(UploadTimeoutMs) && client->readAllStandardOutput() == "200" && ok;
    return ok;
}

// Rounds of UploadsPerRound bodies, `parallel` at a time, in a server of its own.
void storeRounds(benchmark::State &state, int parallel)
{
    QTemporaryDir scratch;
    const QString bodyFile = scratch.filePath(QStringLiteral("chart.json"));
    {
        QFile file(bodyFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(chartBody()) < BodyBytes)
            return state.SkipWithError("cannot write the body file");
    }
    WebInstall web;
    if (!web.start())
        return state.SkipWithError(qPrintable(web.error()));
    const qint64 pid = web.pid();
    const double startKiB = procStatusKiB(pid, "VmRSS");
    std::vector<double> heldKiB;
    for (auto _ : state) {
        for (int round = 0; round < Rounds; ++round) {
            for (int first = 0; first < UploadsPerRound; first += parallel) {
                if (!upload(web, bodyFile, round * UploadsPerRound + first, parallel))
                    return state.SkipWithError("an upload failed");
            }
            QThread::msleep(SettleMs);
            heldKiB.push_back(procStatusKiB(pid, "VmRSS"));
        }
    }
    state.counters["start_MiB"] = startKiB / KiBPerMiB;
    const double heldMaxKiB = *std::max_element(heldKiB.begin(), heldKiB.end());
    state.counters["held_max_MiB"] = heldMaxKiB / KiBPerMiB;
    state.counters["held_over_start_MiB"] = (heldMaxKiB - startKiB) / KiBPerMiB;
    state.counters["growth_MiB"] = (heldKiB.back() - heldKiB.front()) / KiBPerMiB;
    for (size_t round = 0; round < heldKiB.size(); ++round)
        state.counters["held_after_round" + std::to_string(round + 1) + "_MiB"] = heldKiB[round] / KiBPerMiB;
    state.counters["peak_MiB"] = procStatusKiB(pid, "VmHWM") / KiBPerMiB;
    web.stop();
}

void concurrentBodies(benchmark::State &state)
{
    storeRounds(state, UploadsPerRound);
}

void oneBodyAtATime(benchmark::State &state)
{
    storeRounds(state, 1);
}

BENCHMARK(concurrentBodies)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(oneBodyAtATime)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
