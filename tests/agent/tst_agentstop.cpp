// STOP, or the end of standard input, at random points of many sheets: the agent always ends
// cleanly (exit code 0, no sanitizer report, no lock destroyed while held), whatever its worker
// and the instrument library's thread are doing at that moment.
#include "agentrig.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>
#include <QtTest>

namespace {

// A sheet that keeps the worker busy for a while: two areas, several result files.
QJsonObject busySheet()
{
    return AgentRig::sheet(AgentRig::uniqueJob("STOP"), 0x9, 0xC, 0x3, 0x88f, 3, {{12, 10}, {8, 10}});
}

void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

int tries()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("TQ5_STOP_TRIES", &ok);
    return ok && n > 0 ? n : 24;
}

} // namespace

class TestAgentStop : public QObject
{
    Q_OBJECT

private slots:
    void stopAtRandomPoints();
};

void TestAgentStop::stopAtRandomPoints()
{
    // How long one whole sheet takes here, to spread the stops over it.
    qint64 sheetMs = 0;
    {
        AgentRig rig;
        QVERIFY2(rig.start(), qPrintable(rig.error()));
        QElapsedTimer timer;
        timer.start();
        QVERIFY2(rig.measure(busySheet()).ended, qPrintable(rig.error()));
        sheetMs = timer.elapsed();
        QVERIFY(rig.stop());
    }
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    qInfo("one sheet takes %lld ms; seed %u", sheetMs, seed);

    for (int n = 0; n < tries(); ++n) {
        AgentRig rig;
        QVERIFY2(rig.start(), qPrintable(rig.error()));
        QVERIFY(rig.home.feedSheet(rig.instrument, busySheet()));
        const int delay = int(random.bounded(quint32(sheetMs + sheetMs / 4 + 1)));
        pause(delay);
        const bool closeInput = random.bounded(3) == 0;
        if (closeInput)
            rig.agent.closeInput();
        else
            rig.agent.writeLine("STOP");
        const QString what = QStringLiteral("try %1: %2 after %3 ms").arg(n).arg(closeInput ? "end of input" : "STOP").arg(delay);
        QVERIFY2(rig.agent.waitForExit(120000), qPrintable(what + ": no end"));
        const QByteArray errors = rig.agent.standardError();
        QVERIFY2(!errors.contains("destroying locked mutex"), qPrintable(what));
        const int report = errors.indexOf("Sanitizer");
        QVERIFY2(report < 0, qPrintable(what + QLatin1Char('\n') + QString::fromUtf8(errors.mid(report - 100, 8000))));
        QVERIFY2(rig.agent.exitStatus() == QProcess::NormalExit && rig.agent.exitCode() == 0,
                 qPrintable(what + QStringLiteral(": exit %1").arg(rig.agent.exitCode())));
    }
}

QTEST_GUILESS_MAIN(TestAgentStop)
#include "tst_agentstop.moc"
