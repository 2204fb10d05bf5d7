// Where the results go when their storage fails: the database down and back, and a result
// directory that fills up while the raw measurement file is written. The test runs in network
// and mount namespaces of its own, with a database cluster of its own, so nothing shared is
// stopped or filled.

#include "agentrig.h"
#include "privatedatabase.h"
#include "privatemounts.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSet>
#include <QDir>
#include <QFile>
#include <QtTest>

#include <csignal>

class TestResultStorage : public QObject
{
    Q_OBJECT

private slots:
    void databaseDownAndBack();
    void databaseDownDuringSheet();
    void resultDirectoryFull();
};

namespace {

// The job names of the stored rows in the order they were inserted, each once.
QStringList insertionOrder(const PrivateDatabase &database)
{
    QStringList jobs;
    for (const QString &job :
         database.query(QStringLiteral("SELECT jobname FROM measure_result_file ORDER BY xmin::text::bigint, filecreatedate"))) {
        if (!jobs.contains(job))
            jobs << job;
    }
    return jobs;
}

// The bound for rows that wait in the agent: it retries every few seconds while idle.
const int RowsBoundMs = 30000;

} // namespace

// Rows made while the server cannot be reached wait in the agent and are stored, oldest first,
// once it answers again: at the next row, or while the agent is idle.
void TestResultStorage::databaseDownAndBack()
{
    PrivateDatabase database;
    AgentRig rig;
    // The agent starts while no database server is up.
    QVERIFY2(rig.start(), qPrintable(rig.error()));
    const auto sheetWithThreePasses = [](const QString &job) {
        return AgentRig::sheet(job, 0x1, 0x4, 0x1, 0x19, 3, {{2, 2}});
    };

    const QString first = AgentRig::uniqueJob("D");
    SheetOutcome outcome = rig.measure(sheetWithThreePasses(first));
    QVERIFY2(outcome.ended, qPrintable(rig.error()));
    QCOMPARE(outcome.line1, QString());
    QCOMPARE(outcome.newFiles.size(), 4); // three result files and the raw measurement file

    QVERIFY2(database.create(), qPrintable(database.error()));
    const QString second = AgentRig::uniqueJob("D");
    outcome = rig.measure(sheetWithThreePasses(second));
    QVERIFY2(outcome.ended, qPrintable(rig.error()));
    QCOMPARE(rig.rows(first).size(), 3);
    QList<ResultRow> rows = rig.rows(second);
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[2].densityvalue, 12);
    QCOMPARE(insertionOrder(database), (QStringList{first, second}));

    // Down for a whole sheet while the agent's session is open: every file, no failure; the rows
    // follow once the server is back, while the agent waits for the next sheet.
    QVERIFY2(database.stop(), qPrintable(database.error()));
    const QString third = AgentRig::uniqueJob("D");
    outcome = rig.measure(sheetWithThreePasses(third));
    QVERIFY2(outcome.ended, qPrintable(rig.error()));
    QCOMPARE(outcome.line1, QString());
    QCOMPARE(outcome.newFiles.size(), 4);
    QVERIFY2(database.start(), qPrintable(database.error()));
    QVERIFY(rig.waitForRows(third, 3, RowsBoundMs));
    QCOMPARE(rig.rows(third).size(), 3);

    const QString fourth = AgentRig::uniqueJob("D");
    outcome = rig.measure(sheetWithThreePasses(fourth));
    QVERIFY2(outcome.ended, qPrintable(rig.error()));
    rows = rig.rows(fourth);
    QCOMPARE(rows.size(), 3);
    QStringList named;
    for (const ResultRow &row : rows)
        named << row.filepath << row.filepath2;
    named.removeAll(QString());
    named.sort();
    QCOMPARE(outcome.newFiles, named);
    QCOMPARE(insertionOrder(database), (QStringList{first, second, third, fourth}));
    QVERIFY(rig.stop());
}

// The server stopped for a while in the middle of a sheet of many files: at the end every file
// has its row, in the order in which the files were written.
void TestResultStorage::databaseDownDuringSheet()
{
    PrivateDatabase database;
    QVERIFY2(database.create(), qPrintable(database.error()));
    AgentRig rig;
    QVERIFY2(rig.start(), qPrintable(rig.error()));
    const QString job = AgentRig::uniqueJob("M");
    // 3 conditions x 4 illuminants x 2 observers, five result kinds and the raw pass each.
    QVERIFY(rig.home.feedSheet(rig.instrument, AgentRig::sheet(job, 0x7, 0xF, 0x3, 0x80f, 3, {{16, 24}})));
    QVERIFY(rig.waitForRows(job, 1, 120000));
    // The agent held where it is while the server stops, so the sheet cannot end before.
    const pid_t agent = pid_t(rig.agent.processId());
    QCOMPARE(::kill(agent, SIGSTOP), 0);
    const int filesAtStop = QDir(rig.resultDirectory()).entryList(QDir::Files).size();
    const bool stopped = database.stop();
    QCOMPARE(::kill(agent, SIGCONT), 0);
    QVERIFY2(stopped, qPrintable(database.error()));
    QTest::qWait(5000);
    // Files were written while the server was down: their rows waited in the agent.
    QVERIFY(QDir(rig.resultDirectory()).entryList(QDir::Files).size() > filesAtStop);
    QVERIFY2(database.start(), qPrintable(database.error()));
    const auto measurementEnded = [&rig]() {
        return !rig.home
                    .waitForEntry(
                        rig.instrument, SimHome::Calls,
                        [](const QJsonObject &entry) { return entry.value("call") == QLatin1String("TQ5_ExitMeasurement"); },
                        0, 0)
                    .isEmpty();
    };
    QTRY_VERIFY2_WITH_TIMEOUT(measurementEnded(), qPrintable(QString::fromUtf8(rig.agent.standardOutput().right(2000))),
                              240000);
    QVERIFY(rig.stop());

    const QDir results(rig.resultDirectory());
    const QFileInfoList files = results.entryInfoList(QDir::Files, QDir::Time | QDir::Reversed);
    const QList<ResultRow> rows = rig.rows(job);
    QSet<QString> named;
    QDateTime previous;
    for (const ResultRow &row : rows) {
        for (const QString &name : {row.filepath, row.filepath2}) {
            if (name.isEmpty() || named.contains(name))
                continue;
            named.insert(name);
            QVERIFY2(results.exists(name), qPrintable(name));
        }
        // Rows in the order of their result files.
        const QDateTime written = QFileInfo(results.filePath(row.filepath)).lastModified();
        QVERIFY2(!previous.isValid() || previous <= written, qPrintable(row.filepath));
        previous = written;
    }
    for (const QFileInfo &file : files)
        QVERIFY2(named.contains(file.fileName()), qPrintable(file.fileName() + QStringLiteral(" has no row")));
    qInfo("%d files, %d rows", int(files.size()), int(rows.size()));
}

void TestResultStorage::resultDirectoryFull()
{
    PrivateDatabase database;
    QVERIFY2(database.create(), qPrintable(database.error()));
    AgentRig rig;
    // 64 KiB: the two result files of 200 patches fit, the raw measurement file does not.
    PrivateMount full(rig.resultDirectory(), "64k");
    QVERIFY2(full.isMounted(), full.error());
    QVERIFY2(rig.start(), qPrintable(rig.error()));
    const QString job = AgentRig::uniqueJob("T");
    const SheetOutcome outcome = rig.measure(AgentRig::sheet(job, 0x1, 0x4, 0x1, 0x1, 3, {{10, 10}, {10, 10}}));
    QVERIFY2(outcome.ended, qPrintable(rig.error()));
    QCOMPARE(outcome.line1, QString("Measurement failure"));
    // The L*a*b* file has its row; the raw pass's result file stays without one, and no
    // truncated raw measurement file is left or named.
    const QList<ResultRow> rows = rig.rows(job);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].densityvalue, 0);
    QCOMPARE(outcome.newFiles.size(), 2);
    QVERIFY(outcome.newFiles.contains(rows[0].filepath));
    for (const QString &name : outcome.newFiles) {
        const QByteArray file = rig.readResult(name);
        QVERIFY2(file.startsWith("#DATA_IDENTIFIER,MEASUREMENT_DATA\n"), qPrintable(name));
        QVERIFY(file.endsWith("#END_MEASUREMENT_DATA\n"));
    }
    QVERIFY(rig.stop());
    QVERIFY2(full.unmount(), full.error());
}

int main(int argc, char **argv)
{
    if (!enterPrivateMounts() || !PrivateDatabase::enterPrivateNetwork())
        return 1;
    QCoreApplication app(argc, argv);
    TestResultStorage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_resultstorage.moc"
