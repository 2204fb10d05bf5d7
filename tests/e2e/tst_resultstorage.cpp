// Where the results go when their storage fails: the database down and back, and a result
// directory that fills up while the raw measurement file is written. The test runs in network
// and mount namespaces of its own, with a database cluster of its own, so nothing shared is
// stopped or filled.

#include "agentrig.h"
#include "privatedatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>

class TestResultStorage : public QObject
{
    Q_OBJECT

private slots:
    void databaseDownAndBack();
    void resultDirectoryFull();
};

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
    bool ok = false;
    QCOMPARE(rig.rows(first, &ok).size(), 0);
    QVERIFY2(ok, qPrintable(rig.error()));
    const QString second = AgentRig::uniqueJob("D");
    outcome = rig.measure(sheetWithThreePasses(second));
    QVERIFY2(outcome.ended, qPrintable(rig.error()));
    QList<ResultRow> rows = rig.rows(second);
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[2].densityvalue, 12);

    // Down for a whole sheet while the agent's session is open: every file, no row, no failure.
    QVERIFY2(database.stop(), qPrintable(database.error()));
    const QString third = AgentRig::uniqueJob("D");
    outcome = rig.measure(sheetWithThreePasses(third));
    QVERIFY2(outcome.ended, qPrintable(rig.error()));
    QCOMPARE(outcome.line1, QString());
    QCOMPARE(outcome.newFiles.size(), 4);
    QVERIFY2(database.start(), qPrintable(database.error()));
    QCOMPARE(rig.rows(third).size(), 0);

    // Reachable again: the next sheet's rows are all stored.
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
    QVERIFY(rig.stop());
}

void TestResultStorage::resultDirectoryFull()
{
    PrivateDatabase database;
    QVERIFY2(database.create(), qPrintable(database.error()));
    AgentRig rig;
    // 64 KiB: the two result files of 200 patches fit, the raw measurement file does not.
    const QByteArray directory = rig.resultDirectory().toLocal8Bit();
    QVERIFY2(::mount("tq5full", directory.constData(), "tmpfs", 0, "size=64k") == 0, std::strerror(errno));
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
    QCOMPARE(::umount(directory.constData()), 0);
}

int main(int argc, char **argv)
{
    QString error;
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        fprintf(stderr, "mount namespace: %s\n", std::strerror(errno));
        return 1;
    }
    if (!PrivateDatabase::enterPrivateNetwork(&error)) {
        fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    QCoreApplication app(argc, argv);
    TestResultStorage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_resultstorage.moc"
