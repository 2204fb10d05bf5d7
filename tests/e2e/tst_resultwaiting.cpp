// Result rows that wait for the database: a server that hangs (a table lock held by another
// session, the server's processes stopped), an agent that ends or is killed while rows wait, and a
// long backlog that drains while the next sheet is measured. The test runs in a network namespace
// of its own, with a database cluster of its own, so nothing shared is locked or stopped.

#include "agentrig.h"
#include "privatedatabase.h"
#include "rowjournal.h"
#include "testsession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QtTest>

#include <algorithm>
#include <csignal>

class TestResultWaiting : public QObject
{
    Q_OBJECT

private slots:
    void hungDatabase_data();
    void hungDatabase();
    void rowsOutliveTheAgent_data();
    void rowsOutliveTheAgent();
    void backlogDrainsBehindSheet();
};

namespace {

// Generous bounds: far beyond what the agent takes on a loaded machine, far below a hang.
const int StopBoundMs = 60000;
const int RowsBoundMs = 120000;

enum class Hang { TableLocked, ServerStopped };

// Holds the database in its hang until release(): another session's exclusive lock on the result
// table, or every server process stopped.
class HeldHang
{
public:
    HeldHang(PrivateDatabase &database, Hang hang) : database_(database), hang_(hang) {}
    ~HeldHang() { release(); }

    bool hold()
    {
        if (hang_ == Hang::ServerStopped)
            return held_ = database_.pause();
        session_ = addTestSession(QStringLiteral("lock-holder"));
        held_ = session_.open() && session_.transaction()
                && QSqlQuery(session_).exec(QStringLiteral("LOCK TABLE measure_result_file IN ACCESS EXCLUSIVE MODE"));
        return held_;
    }

    bool release()
    {
        if (!held_)
            return true;
        held_ = false;
        if (hang_ == Hang::ServerStopped)
            return database_.resume();
        const bool released = session_.rollback();
        session_.close();
        return released;
    }

private:
    PrivateDatabase &database_;
    Hang hang_;
    QSqlDatabase session_;
    bool held_ = false;
};

QJsonObject smallSheet(const QString &job)
{
    // Three result passes: L*a*b* and the raw pass with its raw measurement file, two observers.
    return AgentRig::sheet(job, 0x1, 0x4, 0x1, 0x19, 3, {{2, 2}});
}

// The job names of the stored rows in the order they were inserted, each once.
QStringList insertionOrder(const PrivateDatabase &database)
{
    QStringList jobs;
    for (const QString &job : database.query(
             QStringLiteral("SELECT jobname FROM measure_result_file ORDER BY xmin::text::bigint, filecreatedate"))) {
        if (!jobs.contains(job))
            jobs << job;
    }
    return jobs;
}

// The result files named by the rows in the order they were inserted.
QStringList insertedFiles(const PrivateDatabase &database)
{
    return database.query(QStringLiteral("SELECT filepath FROM measure_result_file ORDER BY xmin::text::bigint"));
}

// True when the rows were inserted in the order their files were written.
bool insertedInWritingOrder(const PrivateDatabase &database)
{
    const QStringList times = database.query(
        QStringLiteral("SELECT to_char(filecreatedate, 'YYYYMMDDHH24MISSMS') FROM measure_result_file "
                       "ORDER BY xmin::text::bigint"));
    return !times.isEmpty() && std::is_sorted(times.begin(), times.end());
}

QString journalOf(const AgentRig &rig)
{
    return RowJournal::pathOf(QFileInfo(rig.resultDirectory()).absolutePath(), rig.address, rig.serial);
}

bool waitForExit(AgentRig &rig, qint64 *tookMs)
{
    QElapsedTimer timer;
    timer.start();
    const bool ended = rig.agent.waitForExit(StopBoundMs);
    *tookMs = timer.elapsed();
    return ended;
}

} // namespace

void TestResultWaiting::hungDatabase_data()
{
    QTest::addColumn<int>("hang");
    QTest::newRow("table locked by another session") << int(Hang::TableLocked);
    QTest::newRow("server processes stopped") << int(Hang::ServerStopped);
}

// While the server hangs, a sheet ends with every file and STOP ends the agent; the rows follow,
// in order, once the server answers: in the same agent, or in the next one after a stop.
void TestResultWaiting::hungDatabase()
{
    QFETCH(int, hang);
    PrivateDatabase database;
    QVERIFY2(database.create(), qPrintable(database.error()));
    AgentRig rig;
    QVERIFY2(rig.start(), qPrintable(rig.error()));
    const QString first = AgentRig::uniqueJob("H");
    QElapsedTimer timer;
    timer.start();
    SheetOutcome outcome = rig.measure(smallSheet(first));
    const qint64 normalMs = timer.elapsed();
    QVERIFY2(outcome.ended, qPrintable(rig.error()));
    QCOMPARE(rig.rows(first).size(), 3);

    HeldHang held(database, Hang(hang));
    QVERIFY2(held.hold(), qPrintable(database.error()));
    const QString second = AgentRig::uniqueJob("H");
    timer.start();
    outcome = rig.measure(smallSheet(second));
    const qint64 hungMs = timer.elapsed();
    // Ended while the server still hangs: the end never waits for it.
    QVERIFY2(outcome.ended, qPrintable(rig.error()));
    QCOMPARE(outcome.line1, QString());
    QCOMPARE(outcome.newFiles.size(), 4);
    QVERIFY(held.release());
    QVERIFY(rig.waitForRows(second, 3, RowsBoundMs));

    QVERIFY(held.hold());
    const QString third = AgentRig::uniqueJob("H");
    QVERIFY2(rig.measure(smallSheet(third)).ended, qPrintable(rig.error()));
    rig.agent.writeLine("STOP");
    qint64 stopMs = 0;
    QVERIFY2(waitForExit(rig, &stopMs), "STOP did not end the agent while the server hangs");
    QVERIFY2(rig.agent.standardOutput().contains(
                 "Error: 3 result rows could not be stored: the database cannot be reached"),
             qPrintable(QString::fromUtf8(rig.agent.standardOutput().right(1000))));
    QVERIFY(held.release());
    qInfo("sheet %lld ms (%lld ms normal), STOP %lld ms while the server hangs", hungMs, normalMs, stopMs);

    QVERIFY2(rig.restart(), qPrintable(rig.error()));
    QVERIFY(rig.waitForRows(third, 3, RowsBoundMs));
    QCOMPARE(insertionOrder(database), (QStringList{first, second, third}));
    QCOMPARE(rig.rows(second).size(), 3);
    QCOMPARE(rig.rows(third).size(), 3);
    QVERIFY(insertedInWritingOrder(database));
    QVERIFY2(!rig.agent.standardOutput().contains("refused"), "a row was stored twice");
    QVERIFY(rig.stop());
}

void TestResultWaiting::rowsOutliveTheAgent_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGKILL") << int(SIGKILL);
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

// The database down, rows waiting, the agent ends by a signal: the next agent of the instrument
// stores each of them once, in order, once the database answers; a row whose file is gone is
// reported and given up, a row already stored is not stored twice, and a record cut off by the
// end is left out without harm to the others.
void TestResultWaiting::rowsOutliveTheAgent()
{
    QFETCH(int, signal);
    PrivateDatabase database;
    AgentRig rig;
    QVERIFY2(rig.start(), qPrintable(rig.error()));
    const QString first = AgentRig::uniqueJob("K");
    const QString second = AgentRig::uniqueJob("K");
    QVERIFY2(rig.measure(smallSheet(first)).ended, qPrintable(rig.error()));
    QVERIFY2(rig.measure(smallSheet(second)).ended, qPrintable(rig.error()));

    if (signal == SIGKILL) {
        rig.agent.kill();
    } else {
        QCOMPARE(::kill(pid_t(rig.agent.processId()), signal), 0);
        qint64 tookMs = 0;
        QVERIFY(waitForExit(rig, &tookMs));
        // Ended as STOP ends it: its last try, its report, its normal exit.
        QCOMPARE(rig.agent.exitStatus(), QProcess::NormalExit);
        QCOMPARE(rig.agent.exitCode(), 0);
        QVERIFY2(rig.agent.standardOutput().contains(
                     "Error: 6 result rows could not be stored: the database cannot be reached"),
                 qPrintable(QString::fromUtf8(rig.agent.standardOutput().right(1000))));
    }
    // Every waiting row was kept before the agent went on.
    const QVector<RowJournal::Record> kept = RowJournal(journalOf(rig)).open().records;
    QCOMPARE(kept.size(), 6);
    // A record cut off in the middle of its append.
    QFile journal(journalOf(rig));
    QVERIFY(journal.open(QIODevice::Append));
    QVERIFY(journal.write("1a2b3c4d AAAAGgBmAGkAbABl") > 0);
    journal.close();

    QVERIFY2(database.create(), qPrintable(database.error()));
    // The file of the first row is gone; the row of the second sheet's first file is stored
    // already (its agent was killed after the insert, before the journal was emptied).
    const QString gone = kept.first().fileName;
    QVERIFY(QFile::remove(rig.resultDirectory() + QLatin1Char('/') + gone));
    bool inserted = false;
    database.query(QStringLiteral("INSERT INTO measure_result_file SELECT 'V001', '%1', now(), '%2', 1, 1, 0, 2, 0, "
                                  "3, 'u', '', 3, ''")
                       .arg(second, kept.at(3).fileName),
                   &inserted);
    QVERIFY2(inserted, qPrintable(database.error()));

    QVERIFY2(rig.restart(), qPrintable(rig.error()));
    QVERIFY(rig.waitForRows(second, 3, RowsBoundMs));
    // The output is read as the event loop runs.
    const QByteArray goneLine =
        QStringLiteral("Error: the result file %1 of a waiting row no longer exists; the row is given up")
            .arg(gone)
            .toUtf8();
    QTRY_VERIFY2_WITH_TIMEOUT(rig.agent.standardOutput().contains(goneLine),
                              qPrintable(QString::fromUtf8(rig.agent.standardOutput().right(1000))), 30000);
    QVERIFY(rig.agent.standardOutput().contains("Error: 1 damaged records of waiting rows in "));
    QCOMPARE(rig.rows(first).size(), 2);
    QCOMPARE(rig.rows(second).size(), 3);
    QVERIFY2(!rig.agent.standardOutput().contains("refused"), "a replayed row was inserted twice");
    // The others in the order of the journal, after the row stored already.
    QStringList expected{kept.at(3).fileName};
    for (const RowJournal::Record &record : kept) {
        if (record.fileName != gone && record.fileName != expected.first())
            expected << record.fileName;
    }
    QCOMPARE(insertedFiles(database), expected);
    QVERIFY(rig.stop());
    // Nothing waits any more: the next agent finds no row to store.
    QCOMPARE(QFileInfo(journalOf(rig)).size(), 0);
}

// Some thousands of rows wait while the server is down; it comes back, and a sheet fed while they
// drain ends before they are all stored: its rows follow the backlog. STOP during the drain ends
// the agent; the next one stores the rest, every row once, in order.
void TestResultWaiting::backlogDrainsBehindSheet()
{
    PrivateDatabase database;
    AgentRig rig;
    QVERIFY2(rig.start(), qPrintable(rig.error()));
    const QString backlog = AgentRig::uniqueJob("B");
    // 15 conditions x 15 illuminants x 2 observers, the five densities and the raw pass each, on
    // one patch: 2,700 rows.
    const int rawPasses = 15 * 15 * 2;
    const int backlogRows = rawPasses * 6;
    SheetOutcome outcome = rig.measure(AgentRig::sheet(backlog, 0xbfff, 0xbfff, 0x3, 0xf8, 3, {{1, 1}}), 600000);
    QVERIFY2(outcome.ended, qPrintable(rig.error()));
    QCOMPARE(outcome.newFiles.size(), backlogRows + rawPasses);

    QVERIFY2(database.create(), qPrintable(database.error()));
    // The drain has begun when the first row is in.
    QVERIFY(rig.waitForRows(backlog, 1, RowsBoundMs));
    const QString sheet = AgentRig::uniqueJob("S");
    QElapsedTimer timer;
    timer.start();
    outcome = rig.measure(smallSheet(sheet));
    const qint64 sheetMs = timer.elapsed();
    QVERIFY2(outcome.ended, qPrintable(rig.error()));
    const int storedAtEnd = rig.rows(backlog).size();
    QVERIFY2(storedAtEnd < backlogRows, "the sheet waited for the whole backlog");
    // STOP while the rows still drain: the last try is bounded, the next agent stores the rest.
    rig.agent.writeLine("STOP");
    qint64 stopMs = 0;
    QVERIFY(waitForExit(rig, &stopMs));
    const int storedAtStop = rig.rows(backlog).size();
    QVERIFY2(rig.restart(), qPrintable(rig.error()));

    QVERIFY(rig.waitForRows(sheet, 3, 600000));
    QCOMPARE(rig.rows(backlog).size(), backlogRows);
    QCOMPARE(insertionOrder(database), (QStringList{backlog, sheet}));
    QVERIFY(insertedInWritingOrder(database));
    QVERIFY2(!rig.agent.standardOutput().contains("refused"), "a row was stored twice");
    qInfo("sheet %lld ms during the drain, %d of %d backlog rows stored at its end; STOP %lld ms, %d stored",
          sheetMs, storedAtEnd, backlogRows, stopMs, storedAtStop);
    QVERIFY(rig.stop());
}

TQ_PRIVATE_NETWORK_TEST_MAIN(TestResultWaiting)

#include "tst_resultwaiting.moc"
