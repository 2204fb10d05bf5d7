// An agent that reads a large chart definition with a repeated array key at every sheet: the file
// is refused before it is parsed, so the agent's memory does not grow from sheet to sheet.
#include "agentrig.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

namespace {

// Resident memory of a process in kB, -1 when unknown.
qint64 residentKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpression rss(QStringLiteral("^VmRSS:\\s+(\\d+) kB"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = rss.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

// A chart of about 2 MB whose first key, an array, is repeated.
QByteArray chartWithRepeatedArray()
{
    QByteArray numbers;
    for (int i = 0; numbers.size() < 2 * 1024 * 1024; ++i)
        numbers += QByteArray::number(i % 100000) + ", ";
    numbers += "0";
    return "{\"areaLayout\": [" + numbers + "], \"areaLayout\": [" + numbers
           + "], \"sheetWidth\": 400, \"sheetHeight\": 500, \"allAreaCount\": 0, \"allPatchCount\": 0}\n";
}

} // namespace

class TestChartMemory : public QObject
{
    Q_OBJECT

private slots:
    void repeatedKeyKeepsMemoryFlat();
};

void TestChartMemory::repeatedKeyKeepsMemoryFlat()
{
    // Freed memory is reused at once rather than held back by the address checker.
    const QByteArray asan = qgetenv("ASAN_OPTIONS");
    qputenv("ASAN_OPTIONS", asan + (asan.isEmpty() ? "" : ":") + "quarantine_size_mb=0");
    AgentRig rig;
    qputenv("ASAN_OPTIONS", asan);
    const QString job = AgentRig::uniqueJob("MEM");
    QVERIFY(rig.agent.writeChart(QStringLiteral("V001_%1_1.json").arg(job), chartWithRepeatedArray()));
    QVERIFY2(rig.start(), qPrintable(rig.error()));
    const QJsonObject sheet = AgentRig::sheet(job, 0x1, 0x4, 0x1, 0x1, 0, {{2, 3}});
    qint64 first = -1;
    int rowsOfOneSheet = 0;
    for (int n = 1; n <= 20; ++n) {
        const SheetOutcome outcome = rig.measure(sheet);
        QVERIFY2(outcome.ended, qPrintable(QStringLiteral("sheet %1: %2").arg(n).arg(rig.error())));
        if (n == 1) {
            first = residentKb(rig.agent.processId());
            rowsOfOneSheet = rig.rows(job).size();
        }
    }
    const qint64 last = residentKb(rig.agent.processId());
    QVERIFY(first > 0 && last > 0);
    QVERIFY2(last - first < 8 * 1024, qPrintable(QStringLiteral("%1 kB after the first sheet, %2 kB after the 20th")
                                                     .arg(first).arg(last)));
    QVERIFY(rig.agent.standardOutputLines().contains(
        QStringLiteral("Error: Chart coordinate data not found.(QRcode measurement")));
    QVERIFY(rig.stop());
    QVERIFY(rowsOfOneSheet > 0);
    QCOMPARE(rig.rows(job).size(), 20 * rowsOfOneSheet);
}

QTEST_GUILESS_MAIN(TestChartMemory)
#include "tst_chartmemory.moc"
