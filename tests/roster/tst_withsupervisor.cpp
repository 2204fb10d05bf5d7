// The editor beside a running terminal: both programs installed in one prefix share Terminal.ini
// and its lock; an entry that the editor prohibits has its agent stopped by the next cycle.
#include "messageboxanswerer.h"
#include "rosterwindow.h"
#include "simhome.h"
#include "supervisorprocess.h"

#include <QElapsedTimer>
#include <QtTest>

namespace {

const QString serial = QStringLiteral("ABC12345");
const QString startLine = QStringLiteral("Creat & start up MA2:") + serial;
const QString stopLine = QStringLiteral("Disconnected TQ-5:") + serial + QStringLiteral("@usb");

// Polls until the list file holds exactly content.
bool waitForList(const SupervisorProcess &terminal, const QByteArray &content)
{
    QElapsedTimer timer;
    timer.start();
    while (terminal.readTerminalIni() != content) {
        if (timer.elapsed() > 30000)
            return false;
        QTest::qWait(50);
    }
    return true;
}

} // namespace

class TestWithSupervisor : public QObject
{
    Q_OBJECT

private slots:
    void prohibitedEntryStopsItsAgent();
};

void TestWithSupervisor::prohibitedEntryStopsItsAgent()
{
    SimHome home;
    home.addInstrument(1, QString(), serial);
    SupervisorProcess terminal(home);
    QVERIFY2(terminal.isValid(), qPrintable(terminal.error()));
    QVERIFY(terminal.setCheckInterval("200"));
    QVERIFY(terminal.start());
    QVERIFY(terminal.waitForAgents(1));
    QVERIFY(waitForList(terminal, "1,ABC12345,0\n"));

    MessageBoxAnswerer boxes;
    RosterWindow roster(terminal.workingDirectory());
    QCOMPARE(roster.rows(), QList<QStringList>({{"1:USB", serial, "0:valid"}}));
    roster.clickRow(0);
    roster.choose("cmbConnect", 1);
    roster.click("btnChange");
    QCOMPARE(boxes.texts(), QStringList({"Succeeded."}));
    QCOMPARE(terminal.readTerminalIni(), QByteArray("1,ABC12345,1\n"));

    QVERIFY(terminal.waitForLine(stopLine));
    QVERIFY(terminal.waitForAgents(0));
    QVERIFY(terminal.waitForCycles(3));
    QVERIFY(terminal.agents().isEmpty());
    QCOMPARE(terminal.count(startLine), 1);

    // Allowed again, the instrument gets a new agent.
    boxes.clear();
    roster.clickRow(0);
    roster.choose("cmbConnect", 0);
    roster.click("btnChange");
    QCOMPARE(boxes.texts(), QStringList({"Succeeded."}));
    QVERIFY(terminal.waitForLine(startLine, 2));
    QVERIFY(terminal.waitForAgents(1));
    QVERIFY(terminal.terminate());
}

QTEST_MAIN(TestWithSupervisor)
#include "tst_withsupervisor.moc"
