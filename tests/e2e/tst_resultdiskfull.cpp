// Sheets measured while the result directory is full (a tmpfs in a mount namespace of this test):
// the first result file, a later pass's file or the raw measurement file meets the full disk, in
// the middle of a large file or at the commit of a small one, for every output kind. The sheet
// ends as a failed measurement, no file under a result name is empty or cut, no temporary file
// stays, no row names a missing file, and the next sheet is whole once there is room again.

#include "agentrig.h"
#include "privatemounts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QtTest>

#include <algorithm>
#include <iterator>
#include <memory>

namespace {

const qint64 pageBytes = 4096;
// The bytes that a file device keeps before it writes them: a smaller file meets the full disk
// only when it is flushed at its commit.
const qint64 fileBufferBytes = 16384;

// L*a*b* with the spectrum: the L*a*b* pass and the raw-data pass, each with its result file; the
// raw-data pass then writes the raw measurement file.
const uint labAndSpectrum = 0x801;

// The files of a sheet in the order they are written.
enum WrittenFile { FirstResult, LaterResult, RawFile };

QList<QPair<int, int>> areas(bool large)
{
    return large ? QList<QPair<int, int>>{{10, 10}, {10, 10}} : QList<QPair<int, int>>{{2, 2}};
}

qint64 pages(qint64 bytes)
{
    return (bytes + pageBytes - 1) / pageBytes;
}

// The files that the rows name, in the order the agent wrote them.
QStringList writeOrder(const QList<ResultRow> &rows)
{
    QStringList names;
    for (const ResultRow &row : rows) {
        names << row.filepath;
        if (!row.filepath2.isEmpty())
            names << row.filepath2;
    }
    return names;
}

} // namespace

class TestResultDiskFull : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void fullDisk_data();
    void fullDisk();

private:
    bool measureWhole(uint formatKind, bool large, QList<qint64> &fileSizes);
    QList<qint64> sizes(const QStringList &names) const;
    void removeFiles(const QStringList &names) const;

    AgentRig rig;
    std::unique_ptr<PrivateMount> disk;
    // The file sizes of a whole sheet per output kind and size: the same in every run, since job
    // names, times and UUIDs keep their lengths.
    QHash<QString, QList<qint64>> wholeSizes;
};

void TestResultDiskFull::initTestCase()
{
    disk = std::make_unique<PrivateMount>(rig.resultDirectory(), "16m");
    QVERIFY2(disk->isMounted(), disk->error());
    QVERIFY2(rig.start(), qPrintable(rig.error()));
}

void TestResultDiskFull::cleanupTestCase()
{
    QVERIFY(rig.stop());
    if (disk && disk->isMounted())
        QVERIFY2(disk->unmount(), disk->error());
}

// Each case starts on an empty disk, whatever the one before left.
void TestResultDiskFull::cleanup()
{
    const QDir results(rig.resultDirectory());
    removeFiles(results.entryList(QDir::Files | QDir::Hidden));
}

QList<qint64> TestResultDiskFull::sizes(const QStringList &names) const
{
    QList<qint64> result;
    for (const QString &name : names)
        result << QFileInfo(rig.resultDirectory() + QLatin1Char('/') + name).size();
    return result;
}

void TestResultDiskFull::removeFiles(const QStringList &names) const
{
    for (const QString &name : names)
        QFile::remove(rig.resultDirectory() + QLatin1Char('/') + name);
}

// A sheet on a disk with room: every file and row, the file sizes in the order written.
bool TestResultDiskFull::measureWhole(uint formatKind, bool large, QList<qint64> &fileSizes)
{
    const QString job = AgentRig::uniqueJob("W");
    const SheetOutcome outcome = rig.measure(AgentRig::sheet(job, 0x1, 0x4, 0x1, labAndSpectrum, formatKind, areas(large)));
    const QStringList named = writeOrder(rig.rows(job));
    QStringList sorted = named;
    sorted.sort();
    fileSizes = sizes(named);
    removeFiles(outcome.newFiles);
    return outcome.ended && outcome.line1.isEmpty() && named.size() == 3 && sorted == outcome.newFiles;
}

void TestResultDiskFull::fullDisk_data()
{
    // The output kinds 0 to 4 in their order.
    QTest::addColumn<uint>("formatKind");
    QTest::addColumn<bool>("large");
    QTest::addColumn<int>("failing");
    const char *const kindNames[] = {"CGATS.17 XML", "CGATS.17 text", "CxF3", "tagged comma", "tagged tab"};
    const char *const fileNames[] = {"first result file", "later pass's file", "raw file"};
    for (uint kind = 0; kind < std::size(kindNames); ++kind) {
        for (const bool large : {true, false}) {
            for (const int failing : {FirstResult, LaterResult, RawFile})
                QTest::addRow("%s, %s %s", kindNames[kind], fileNames[failing], large ? "at a write" : "at the commit")
                    << kind << large << failing;
        }
    }
}

void TestResultDiskFull::fullDisk()
{
    QFETCH(uint, formatKind);
    QFETCH(bool, large);
    QFETCH(int, failing);
    const QString sheetKey = QStringLiteral("%1 %2").arg(formatKind).arg(large);
    QList<qint64> whole = wholeSizes.value(sheetKey);
    if (whole.isEmpty())
        QVERIFY2(measureWhole(formatKind, large, whole), qPrintable(rig.error()));
    // A large file reaches the disk in writes; a small one at its commit.
    QCOMPARE(whole[failing] > fileBufferBytes, large);

    // Room for the files before the failing one and for half of that one.
    qint64 room = pages(whole[failing]) / 2;
    for (int i = 0; i < failing; ++i)
        room += pages(whole[i]);
    // The disk filled, but for the room, with a file that is no result file.
    QVERIFY2(disk->fill(room * pageBytes), disk->error());
    const QString job = AgentRig::uniqueJob("F");
    const SheetOutcome outcome = rig.measure(AgentRig::sheet(job, 0x1, 0x4, 0x1, labAndSpectrum, formatKind, areas(large)));
    QVERIFY2(outcome.ended, qPrintable(rig.error()));
    QCOMPARE(outcome.line1, QString("Measurement failure"));
    // Only the files written before the failing one stay, each whole; rows name only those. A raw
    // measurement file that fails leaves its pass's result file without a row.
    const QList<ResultRow> rows = rig.rows(job);
    QCOMPARE(rows.size(), failing == FirstResult ? 0 : 1);
    QCOMPARE(outcome.newFiles.size(), failing);
    for (const QString &name : writeOrder(rows))
        QVERIFY2(outcome.newFiles.contains(name), qPrintable(name));
    QList<qint64> left = sizes(outcome.newFiles);
    QList<qint64> expected = whole.mid(0, failing);
    std::sort(left.begin(), left.end());
    std::sort(expected.begin(), expected.end());
    QCOMPARE(left, expected);

    cleanup();
    QList<qint64> next;
    QVERIFY2(measureWhole(formatKind, large, next), qPrintable(rig.error()));
    QCOMPARE(next, whole);
    wholeSizes.insert(sheetKey, next);
}

TQ_PRIVATE_MOUNTS_TEST_MAIN(TestResultDiskFull)

#include "tst_resultdiskfull.moc"
