// The agent process: command line, the stop command on standard input, the end causes.
#include "agentfixture.h"
#include "agentprocess.h"
#include "simhome.h"

#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QImage>
#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Lists the simulated instrument and, as the agent's third argument, asks for it; the two must
// agree or the connection fails as in unlistedInstrumentEnds().
const QString usbSerial = QStringLiteral("SN000001");

} // namespace

// Each test starts the agent as a process of its own and judges it from outside: exit code, the
// two output streams and the call logs that the simulated instrument keeps. An empty instrument
// name in home.calls() selects the home's own log, which holds calls made before an instrument is
// connected or for one that is not listed.
class TestAgentProcess : public QObject
{
    Q_OBJECT

private slots:
    void singleArgument_data();
    void singleArgument();
    void wrongArgumentCount_data();
    void wrongArgumentCount();
    void stopCommand_data();
    void stopCommand();
    void linesBeforeStopAreIgnored();
    void connectionTypeWord_data();
    void connectionTypeWord();
    void argumentsReachInstrumentUnchanged_data();
    void argumentsReachInstrumentUnchanged();
    void terminalNameReachesInstrument();
    void lostConnectionWhileIdle();
    void unlistedInstrumentEnds();
    void busyInstrumentEnds();
    void installedAgentRunsFromItsBundle();
};

// Only the exact text "--version" prints the version; every near miss, the empty argument too,
// must get the same error line.
void TestAgentProcess::singleArgument_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QByteArray>("output");
    QTest::newRow("version") << "--version" << QByteArray("1.1.1.3\n");
    QTest::newRow("capital letter") << "--Version" << QByteArray("Invalid argument.\n");
    QTest::newRow("upper case") << "--VERSION" << QByteArray("Invalid argument.\n");
    QTest::newRow("one dash") << "-version" << QByteArray("Invalid argument.\n");
    QTest::newRow("no dash") << "version" << QByteArray("Invalid argument.\n");
    QTest::newRow("short") << "--versio" << QByteArray("Invalid argument.\n");
    QTest::newRow("trailing blank") << "--version " << QByteArray("Invalid argument.\n");
    QTest::newRow("empty") << "" << QByteArray("Invalid argument.\n");
}

void TestAgentProcess::singleArgument()
{
    QFETCH(QString, argument);
    QFETCH(QByteArray, output);
    SimHome home;
    home.addInstrument(1, QString(), usbSerial);
    AgentProcess agent(home);
    QVERIFY(agent.isValid());
    agent.start({argument});
    QVERIFY(agent.waitForExit());
    QCOMPARE(agent.exitStatus(), QProcess::NormalExit);
    // An invalid single argument also ends with 0, and its message goes to standard output; a
    // wrong argument count is the case that ends with 255.
    QCOMPARE(agent.exitCode(), 0);
    QCOMPARE(agent.standardOutput(), output);
    QVERIFY(home.calls(QString(), QStringLiteral("TQ5_MAConnect")).isEmpty());
}

// One argument and three arguments are the valid counts, so the rows take zero, two, four and
// five. "--version" followed by another argument is a wrong count and must not print the version.
void TestAgentProcess::wrongArgumentCount_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("none") << QStringList();
    QTest::newRow("two") << QStringList{"USB", ""};
    QTest::newRow("two, version first") << QStringList{"--version", "USB"};
    QTest::newRow("four") << QStringList{"USB", "", usbSerial, "STOP"};
    QTest::newRow("five") << QStringList{"USB", "", usbSerial, "x", "y"};
}

void TestAgentProcess::wrongArgumentCount()
{
    QFETCH(QStringList, arguments);
    SimHome home;
    const QString instrument = home.addInstrument(1, QString(), usbSerial);
    AgentProcess agent(home);
    QVERIFY(agent.isValid());
    agent.start(arguments);
    QVERIFY(agent.waitForExit());
    QCOMPARE(agent.exitStatus(), QProcess::NormalExit);
    QCOMPARE(agent.exitCode(), 255);
    QCOMPARE(agent.standardOutput(), QByteArray());
    QCOMPARE(agent.standardError(), QByteArray());
    // Both logs are searched because a connect call is logged with the instrument when it is
    // listed and in the home when it is not.
    QVERIFY(home.calls(QString(), QStringLiteral("TQ5_MAConnect")).isEmpty());
    QVERIFY(home.calls(instrument, QStringLiteral("TQ5_MAConnect")).isEmpty());
}

// Lines written to a connected agent; the agent must end at the last line only. Every line is
// traced as read, and the main thread's end ("## terminate().") comes after the last one.
void TestAgentProcess::stopCommand_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("traced");
    QTest::addColumn<bool>("closeInput");
    // One "\r" before the "\n" belongs to the line end, so "STOP\r\n" is the command. In
    // "STOP\r\r\n" below one "\r" stays in the text, which makes it another word, just as blanks,
    // a tab or small letters do.
    QTest::newRow("STOP") << QByteArray("STOP\n") << QStringList{"STOP"} << false;
    QTest::newRow("STOP CR LF") << QByteArray("STOP\r\n") << QStringList{"STOP"} << false;
    QTest::newRow("lower case first") << QByteArray("stop\nSTOP\n") << QStringList{"stop", "STOP"} << false;
    QTest::newRow("blanks first") << QByteArray(" STOP\nSTOP \nSTOP\t\nSTOP\n")
                                  << QStringList{" STOP", "STOP ", "STOP\t", "STOP"} << false;
    QTest::newRow("carriage return inside") << QByteArray("ST\rOP\nSTOP\r\r\nSTOP\n")
                                            << QStringList{"ST\rOP", "STOP\r", "STOP"} << false;
    // Here "stop" is not the command; the agent ends because its input is closed. The row after it
    // closes the input without sending a byte.
    QTest::newRow("end of input") << QByteArray("stop\n") << QStringList{"stop"} << true;
    QTest::newRow("end of input, no line") << QByteArray() << QStringList() << true;
}

void TestAgentProcess::stopCommand()
{
    QFETCH(QByteArray, input);
    QFETCH(QStringList, traced);
    QFETCH(bool, closeInput);
    AgentFixture fixture(usbSerial);
    // The names bind by position to the fixture's own members, so they are references into it and
    // their order must follow its declaration.
    auto &[home, instrument, agent, arguments] = fixture;
    QVERIFY(fixture.startConnected());
    agent.write(input);
    if (closeInput)
        agent.closeInput();
    QVERIFY(agent.waitForExit());
    QCOMPARE(agent.exitStatus(), QProcess::NormalExit);
    QCOMPARE(agent.exitCode(), 0);
    QCOMPARE(agent.standardOutput(), QByteArray());

    const QStringList lines = agent.errorLines();
    // The search for the traced lines starts behind this trace, so a start-up trace with the same
    // text cannot be taken for an input line.
    int at = lines.indexOf(QStringLiteral("TerminalApp communication started."));
    QVERIFY(at >= 0);
    for (const QString &line : traced) {
        // indexOf() gives -1 for a missing line, which fails the test below because at is never
        // negative here. Searching from at + 1 makes the order count and lets two equal lines need
        // two traces.
        const int next = lines.indexOf(line, at + 1);
        QVERIFY2(next > at, qPrintable(QStringLiteral("line not traced in order: ") + line));
        at = next;
    }
    // This looks for the first such trace in the whole output, so an end that came before the last
    // input line was read fails here. With no input lines it must still follow the start of the
    // communication.
    const int end = lines.indexOf(QStringLiteral("## terminate()."));
    QVERIFY(end > at);
    QCOMPARE(lines.count(QStringLiteral("## terminate().")), 1);
    // The disconnect ran before the process ended.
    QCOMPARE(lines.count(QStringLiteral("teminate.")), 1);
    const QList<QJsonObject> disconnects = home.calls(instrument, QStringLiteral("TQ5_Disconnect"));
    QCOMPARE(disconnects.size(), 1);
    QCOMPARE(disconnects.first()[QStringLiteral("status")].toInt(), 0);
}

void TestAgentProcess::linesBeforeStopAreIgnored()
{
    AgentFixture fixture(usbSerial);
    auto &[home, instrument, agent, arguments] = fixture;
    QVERIFY(fixture.startConnected());
    // The samples sit close to the command or could upset the reader: a longer and a shorter word,
    // an empty line, text that looks like printf conversions and a line of 5000 characters.
    const QStringList before{"hello", "", "STOPSTOP", "STO", "%s %d", QString(5000, QLatin1Char('x'))};
    for (const QString &line : before)
        agent.writeLine(line.toUtf8());
    QVERIFY(agent.waitForErrorLine(QStringLiteral("STO")));
    // Still connected and handling events after every line was read.
    const int from = home.readLog(instrument).size();
    // The agent answers event 1 by reading the job list. Taking the log size first lets the wait
    // accept only a call made after this event.
    QVERIFY(home.triggerEvent(instrument, 1));
    QCOMPARE(home.waitForCall(instrument, QStringLiteral("TQ5_GetJobList"), from)[QStringLiteral("status")].toInt(), 0);
    QVERIFY(agent.isRunning());
    QVERIFY(home.calls(instrument, QStringLiteral("TQ5_Disconnect")).isEmpty());

    QVERIFY(fixture.stop());
    const QStringList lines = agent.errorLines();
    // The first five lines must be traced word for word; the long sixth line is left out of this
    // check and must merely not end the agent.
    for (const QString &line : before.mid(0, 5))
        QVERIFY2(lines.contains(line), qPrintable(line));
    // The disconnect was absent before the stop and is there once after it, so it was "STOP" that
    // ended the agent.
    QCOMPARE(home.calls(instrument, QStringLiteral("TQ5_Disconnect")).size(), 1);
}

// The agent knows one word, "Ethernet" in exactly this spelling, as type 0. Everything else, other
// case and the empty text included, counts as type 1, so no word is refused.
void TestAgentProcess::connectionTypeWord_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<int>("connectionType");
    QTest::newRow("Ethernet") << "Ethernet" << 0;
    QTest::newRow("ethernet") << "ethernet" << 1;
    QTest::newRow("ETHERNET") << "ETHERNET" << 1;
    QTest::newRow("USB") << "USB" << 1;
    QTest::newRow("empty") << "" << 1;
}

void TestAgentProcess::connectionTypeWord()
{
    QFETCH(QString, word);
    QFETCH(int, connectionType);
    SimHome home;
    // The same address listed as Ethernet and as USB: either type connects.
    const QString address = QStringLiteral("192.168.10.20");
    const QString instrument = home.addInstrument(0, address, QString());
    // The second listing must give back the same instrument, or the wait below would watch the log
    // of only one connection type.
    QCOMPARE(home.addInstrument(1, address, QString()), instrument);
    AgentProcess agent(home);
    QVERIFY(agent.isValid());
    agent.start({word, address, ""});
    QVERIFY(agent.waitForStarted());
    const QJsonObject connect = home.waitForCall(instrument, QStringLiteral("TQ5_MAConnect"));
    QCOMPARE(connect[QStringLiteral("status")].toInt(), 0);
    // The type is read from the logged call, since the connection succeeds with either type and
    // its status says nothing about the word.
    QCOMPARE(connect[QStringLiteral("connectionType")].toInt(), connectionType);
    QCOMPARE(connect[QStringLiteral("address")].toString(), address);
    QCOMPARE(connect[QStringLiteral("serialNumber")].toString(), QString());
    agent.writeLine("STOP");
    QVERIFY(agent.waitForExit());
    QCOMPARE(agent.exitCode(), 0);
}

// The three texts reach the connection as given, also those that the application object would
// take for options of its own.
void TestAgentProcess::argumentsReachInstrumentUnchanged_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("plain") << "usb-port-2";
    QTest::newRow("debugger option") << "-qmljsdebugger=port:9";
    QTest::newRow("debugger option, two dashes") << "--qmljsdebugger=port:9";
    // QCoreApplication takes this bare option together with the argument after it, which here is
    // the serial number. The test therefore compares the serial number as well as the address.
    QTest::newRow("debugger option taking the serial number") << "-qmljsdebugger";
}

void TestAgentProcess::argumentsReachInstrumentUnchanged()
{
    QFETCH(QString, address);
    AgentFixture fixture(usbSerial, address);
    auto &[home, instrument, agent, arguments] = fixture;
    QVERIFY(fixture.start());
    const QJsonObject connect = home.waitForCall(instrument, QStringLiteral("TQ5_MAConnect"));
    // Checked apart from the status, because a missing status also reads as 0 through toInt().
    QVERIFY(!connect.isEmpty());
    QCOMPARE(connect[QStringLiteral("status")].toInt(), 0);
    QCOMPARE(connect[QStringLiteral("connectionType")].toInt(), 1);
    QCOMPARE(connect[QStringLiteral("address")].toString(), address);
    QCOMPARE(connect[QStringLiteral("serialNumber")].toString(), usbSerial);
    QVERIFY(fixture.stop());
}

void TestAgentProcess::terminalNameReachesInstrument()
{
    AgentFixture fixture(usbSerial);
    auto &[home, instrument, agent, arguments] = fixture;
    QVERIFY(fixture.start());
    const QJsonObject connect = home.waitForCall(instrument, QStringLiteral("TQ5_MAConnect"));
    QCOMPARE(connect[QStringLiteral("status")].toInt(), 0);
    QCOMPARE(connect[QStringLiteral("terminalName")].toString(),
             QStringLiteral("TQ-5 Terminal(%1)").arg(QHostInfo::localHostName()));
    QCOMPARE(connect[QStringLiteral("serialNumber")].toString(), usbSerial);
    // Counted in the instrument's log too, so that a second registration after the connection
    // would raise the sum above one.
    const QList<QJsonObject> registrations = home.calls(instrument, QStringLiteral("TQ5_RegisterDeviceEventHandler"));
    QVERIFY(fixture.stop());
    // The handler was registered once, before the connection (so in the home's log).
    const QList<QJsonObject> homeRegistrations = home.calls(QString(), QStringLiteral("TQ5_RegisterDeviceEventHandler"));
    QCOMPARE(homeRegistrations.size() + registrations.size(), 1);
    QVERIFY(homeRegistrations.size() == 1);
    QCOMPARE(homeRegistrations.first()[QStringLiteral("handler")].toBool(), true);
}

// Event 103 with no sheet under way: the display is emptied and the measurement ended with
// Invalid, then the agent disconnects and ends with status 0.
void TestAgentProcess::lostConnectionWhileIdle()
{
    AgentFixture fixture(usbSerial);
    auto &[home, instrument, agent, arguments] = fixture;
    QVERIFY(fixture.startConnected());
    QVERIFY(home.triggerEvent(instrument, 103));
    QVERIFY(agent.waitForExit());
    QCOMPARE(agent.exitStatus(), QProcess::NormalExit);
    QCOMPARE(agent.exitCode(), 0);
    QCOMPARE(agent.standardOutput(), QByteArray());

    // There must be one display entry and it must be blank: no text, no image size and result code
    // 0.
    const QList<QJsonObject> displays = home.readLog(instrument, SimHome::Display);
    QCOMPARE(displays.size(), 1);
    const QJsonObject display = displays.first();
    QCOMPARE(display[QStringLiteral("resultCode")].toInt(), 0);
    QCOMPARE(display[QStringLiteral("line1")].toString(), QString());
    QCOMPARE(display[QStringLiteral("line2")].toString(), QString());
    QCOMPARE(display[QStringLiteral("width")].toInt(), 0);
    QCOMPARE(display[QStringLiteral("height")].toInt(), 0);
    QCOMPARE(display[QStringLiteral("status")].toInt(), 0);

    const QList<QJsonObject> log = home.readLog(instrument);
    // -1 stands for "not logged". The loop keeps the last position of each call, so the comparison
    // below asks that the disconnect came after the final end of the measurement, and a missing
    // disconnect fails it as well.
    int exitAt = -1;
    int disconnectAt = -1;
    for (int i = 0; i < log.size(); ++i) {
        if (log[i][QStringLiteral("call")] == QLatin1String("TQ5_ExitMeasurement"))
            exitAt = i;
        if (log[i][QStringLiteral("call")] == QLatin1String("TQ5_Disconnect"))
            disconnectAt = i;
    }
    QVERIFY(exitAt >= 0);
    QVERIFY(disconnectAt > exitAt);
    const QStringList lines = agent.errorLines();
    QVERIFY(lines.contains(QStringLiteral("## WAIT_ERROR(no eject) : eventCode= 103")));
    // Phase 0 means that no sheet was under way; this is what selects the blank display in place
    // of the measurement failure.
    QVERIFY(lines.contains(QStringLiteral("## handleError(phase = 0).")));
    QVERIFY(lines.indexOf(QStringLiteral("## connectError().")) > lines.indexOf(QStringLiteral("## exitMeasurement().")));
}

// No "STOP" is sent: the failed connection must end the agent by itself, and with exit code 0
// although it never connected.
void TestAgentProcess::unlistedInstrumentEnds()
{
    SimHome home;
    home.addInstrument(1, QString(), usbSerial);
    AgentProcess agent(home);
    QVERIFY(agent.isValid());
    agent.start({"USB", "", "SN999999"});
    QVERIFY(agent.waitForExit());
    QCOMPARE(agent.exitStatus(), QProcess::NormalExit);
    QCOMPARE(agent.exitCode(), 0);
    QCOMPARE(agent.standardOutput(), QByteArray());
    const QList<QJsonObject> connects = home.calls(QString(), QStringLiteral("TQ5_MAConnect"));
    QCOMPARE(connects.size(), 1);
    // The call is in the home's log because no listed instrument matches the serial number; 1101
    // is the status for that case.
    QCOMPARE(connects.first()[QStringLiteral("status")].toInt(), 1101);
    QCOMPARE(connects.first()[QStringLiteral("serialNumber")].toString(), QStringLiteral("SN999999"));
}

// A second agent for an instrument that another agent holds fails to connect and ends; the
// first one runs on.
void TestAgentProcess::busyInstrumentEnds()
{
    SimHome home;
    const QString instrument = home.addInstrument(1, QString(), usbSerial);
    AgentProcess first(home);
    AgentProcess second(home);
    QVERIFY(first.isValid() && second.isValid());
    first.start({"USB", "", usbSerial});
    QVERIFY(first.waitForStarted());
    // The second agent may start only after this connection stands, or either of the two could win
    // the instrument.
    QCOMPARE(home.waitForCall(instrument, QStringLiteral("TQ5_MAConnect"))[QStringLiteral("status")].toInt(), 0);
    second.start({"USB", "", usbSerial});
    QVERIFY(second.waitForExit());
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    const QList<QJsonObject> connects = home.calls(instrument, QStringLiteral("TQ5_MAConnect"));
    QCOMPARE(connects.size(), 2);
    // The log is in call order, so entry 1 is the second agent's attempt; 1102 is the status for
    // an instrument already in use.
    QCOMPARE(connects[1][QStringLiteral("status")].toInt(), 1102);
    QVERIFY(second.errorLines().contains(QStringLiteral("## terminate().")));

    // The size is taken after the second agent has ended, so the job list call waited for can come
    // only from the first one.
    const int from = home.readLog(instrument).size();
    QVERIFY(home.triggerEvent(instrument, 0));
    QCOMPARE(home.waitForCall(instrument, QStringLiteral("TQ5_GetJobList"), from)[QStringLiteral("status")].toInt(), 0);
    first.writeLine("STOP");
    QVERIFY(first.waitForExit());
    QCOMPARE(first.exitCode(), 0);
}

// Installed by cmake --install, the agent runs from its bundle as the supervisor starts it: from
// the supervisor's directory, with the library of its own frameworks/ and the installed images.
void TestAgentProcess::installedAgentRunsFromItsBundle()
{
    // The test needs the cmake program itself, as it installs the build tree into a temporary
    // directory that is removed at the end.
    const QString cmake = QStandardPaths::findExecutable(QStringLiteral("cmake"));
    QVERIFY(!cmake.isEmpty());
    QTemporaryDir prefix;
    QVERIFY(prefix.isValid());
    QProcess install;
    install.start(cmake, {"--install", TQ_BINARY_DIR, "--prefix", prefix.path()});
    QVERIFY(install.waitForFinished(120000));
    QVERIFY2(install.exitCode() == 0, install.readAllStandardError().constData());

    SimHome home;
    const QString instrument = home.addInstrument(1, QString(), usbSerial);
    QProcess agent;
    QProcessEnvironment environment = home.environment();
    // Without this variable the loader has to find the library from the installed program itself;
    // with it, a library of the build tree could hide a broken install.
    environment.remove(QStringLiteral("LD_LIBRARY_PATH"));
    agent.setProcessEnvironment(environment);
    agent.setWorkingDirectory(prefix.path() + QStringLiteral("/TQ-MA1.app/Contents/MacOS"));
    // Three levels up from TQ-MA1.app/Contents/MacOS is the install prefix, where the two bundles
    // lie side by side.
    const QString program = QStringLiteral("../../../TQ-MA2.app/Contents/MacOS/TQ-MA2");
    agent.start(agent.workingDirectory() + QLatin1Char('/') + program, {"USB", "", usbSerial});
    QVERIFY(agent.waitForStarted(30000));
    // Waiting for the connect call also makes sure that the library is loaded before the process's
    // memory map is read.
    QCOMPARE(home.waitForCall(instrument, QStringLiteral("TQ5_MAConnect"))[QStringLiteral("status")].toInt(), 0);

    QFile maps(QStringLiteral("/proc/%1/maps").arg(agent.processId()));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    // The map lists resolved paths, so the prefix is made canonical first; a temporary directory
    // reached through a symbolic link would not match otherwise.
    QVERIFY(mapped.contains(QDir(prefix.path()).canonicalPath().toUtf8() + "/TQ-MA2.app/Contents/frameworks/libTQ5SDK.so"));

    // A sheet without a QR code: the installed image reaches the display.
    QJsonObject sheet = SimHome::exampleSheet();
    sheet.remove(QStringLiteral("qr"));
    QVERIFY(home.feedSheet(instrument, sheet));
    const QJsonObject display =
        home.waitForEntry(instrument, SimHome::Display, [](const QJsonObject &) { return true; });
    QCOMPARE(display[QStringLiteral("line1")].toString(), QStringLiteral("QR code Not Found"));
    // Both images are brought to one pixel format, so that the comparison is about the picture and
    // not about how each file stores it.
    const QImage shown = QImage(instrument + QLatin1Char('/') + display[QStringLiteral("image")].toString())
                             .convertToFormat(QImage::Format_RGB32);
    const QImage expected =
        QImage(QStringLiteral(TQ_SOURCE_DIR "/deploy/images/woQRErr.bmp")).convertToFormat(QImage::Format_RGB32);
    // Two null images compare equal, so an expected file that cannot be read must fail here.
    QVERIFY(!expected.isNull());
    QVERIFY(shown == expected);

    // A QProcess is used directly here, so the line end has to be written along with the command.
    agent.write("STOP\n");
    QVERIFY(agent.waitForFinished(60000));
    QCOMPARE(agent.exitStatus(), QProcess::NormalExit);
    QCOMPARE(agent.exitCode(), 0);
    // The whole output is compared, leading blanks included; the sheet without a QR code stops
    // after these two lines and the stop command adds nothing.
    QCOMPARE(agent.readAllStandardOutput(), QByteArray(" Image size: 600000\n Barcode data not found.\n"));
}

// The main function creates a QCoreApplication, which is enough since QImage needs no window
// system. The moc file is included below because the class with Q_OBJECT is defined in this source
// file.
QTEST_GUILESS_MAIN(TestAgentProcess)
#include "tst_agentprocess.moc"
