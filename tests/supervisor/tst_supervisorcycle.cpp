// The installed TQ-MA1 against the simulated instrument: entry, start-up check, server scripts,
// the supervision cycle with real TQ-MA2 agents, the instrument list and its lock, the shut-down.
#include "simhome.h"
#include "supervisorprocess.h"
#include "terminalinifile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <cstdio>

namespace {

// The tests drive the installed supervisor from outside. Each prepares a SimHome with simulated
// instruments and a SupervisorProcess with a list file and a short interval, starts it, waits for
// printed lines, agents or recorded library calls, and then compares processes, output and list.
// The texts here are matched against that output, so their spelling must stay the same as what the
// supervisor prints. Counts and serial numbers are appended to them where they're used.
const QString CycleStart = QStringLiteral("check TQ 5 connetion");
const QString CycleEnd = QStringLiteral("Working MA2/TQ-5s: count =");
const QString DeviceCount = QStringLiteral("getDeviceList (connectable to MA): count=");
const QString StartLine = QStringLiteral("Creat & start up MA2:");
const QString StopLine = QStringLiteral("Disconnected TQ-5:");
// Milliseconds, as the text written to the interval file. Tests that need more cycles, or a known
// number of intervals in a wait, pass their own value.
const QByteArray FastInterval = "200";

typedef QList<QStringList> ArgumentLists;

// The order in which agents are found carries no meaning, so they're sorted by their joined
// arguments. Expected lists must be in that order too: an "Ethernet" agent stands before a "USB"
// one.
ArgumentLists sortedArguments(const QList<SupervisorProcess::Agent> &agents)
{
    ArgumentLists lists;
    for (const SupervisorProcess::Agent &agent : agents)
        lists.append(agent.arguments);
    std::sort(lists.begin(), lists.end(),
              [](const QStringList &a, const QStringList &b) { return a.join('|') < b.join('|'); });
    return lists;
}

// Changes the list as the editor would, under the lock the supervisor also takes, so no cycle sees
// the file between the truncation and the write.
bool lockedRewrite(const QString &path, const QByteArray &content)
{
    TerminalIniFile ini(path);
    if (!ini.lock())
        return false;
    QFile file(path);
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
    // QFile buffers its writes; closing before the unlock makes the content complete for the next
    // holder of the lock.
    file.close();
    ini.unlock();
    return written;
}

// Searches from the end, so it gives the latest completed cycle, or an empty string if none has
// ended yet.
QString lastCycleEnd(SupervisorProcess &terminal)
{
    const QStringList lines = terminal.lines();
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        if (it->startsWith(CycleEnd))
            return *it;
    }
    return QString();
}

// Replaces the simulated instrument's device list in one step.
bool replaceDevices(const SimHome &home, const QByteArray &lines)
{
    const QString path = home.path() + QStringLiteral("/devices");
    QFile file(path + QStringLiteral(".new"));
    if (!file.open(QIODevice::WriteOnly) || file.write(lines) != lines.size())
        return false;
    // Closing writes out the buffer, so the file is complete before it takes the real name.
    file.close();
    // The C function replaces an existing target in one step, so a reader finds either the old
    // list or the new one. QFile::rename() refuses to overwrite.
    return ::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) == 0;
}

// The list's bytes, read under its lock.
QByteArray lockedRead(const QString &path)
{
    // Failures come back as text that no list contains, so the caller's comparison fails and shows
    // the cause.
    TerminalIniFile ini(path);
    if (!ini.lock())
        return "(not locked)";
    QFile file(path);
    const QByteArray content = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(not read)");
    file.close();
    ini.unlock();
    return content;
}

// The list's lines, sorted, read under its lock (the supervisor may be rewriting it).
QStringList listLines(const SupervisorProcess &terminal)
{
    // Goes through the parser and the formatter, so it compares entries and not bytes: line ends,
    // skipped lines and the order in the file don't show. Use readTerminalIni() where the exact
    // bytes matter.
    TerminalIniFile ini(terminal.terminalIniPath());
    TerminalIniTable table;
    if (!ini.lock() || !ini.read(&table))
        return {QStringLiteral("(not read)")};
    ini.unlock();
    QStringList lines = QString::fromUtf8(TerminalIniFile::format(table)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    lines.sort();
    return lines;
}

// Waits for the locker's next answer.
QByteArray lockerAnswer(QProcess &locker)
{
    QElapsedTimer timer;
    timer.start();
    // A complete answer may already be buffered, so that is checked before waiting. After 30
    // seconds the result is empty, which matches no expected answer.
    while (!locker.canReadLine() && timer.elapsed() < 30000)
        locker.waitForReadyRead(100);
    return locker.readLine().trimmed();
}

// Every cycle prints its three lines; the output may end inside a cycle.
void verifyCycleLines(SupervisorProcess &terminal)
{
    // The totals may differ by one, for a cycle still under way. If the output stops right after
    // the fifth start line, there are 5 starts, 4 counts and 4 ends. A larger gap means that a
    // cycle was left early or that two overlapped.
    int starts = 0;
    int counts = 0;
    int ends = 0;
    for (const QString &line : terminal.lines()) {
        starts += line == CycleStart ? 1 : 0;
        counts += line.startsWith(DeviceCount) ? 1 : 0;
        ends += line.startsWith(CycleEnd) ? 1 : 0;
    }
    QVERIFY(starts > 0);
    QVERIFY2(starts - ends == 0 || starts - ends == 1, qPrintable(QStringLiteral("%1 starts, %2 ends").arg(starts).arg(ends)));
    QVERIFY(counts == starts || counts == starts - 1);
}

// The start-up that every test shares: the install is valid and the supervisor checks the
// instruments every interval ms.
//   QVERIFY2(ready(terminal), qPrintable(terminal.error()));
bool ready(const SupervisorProcess &terminal, const QByteArray &interval = FastInterval)
{
    // The interval is written only into a valid install, and before the start.
    return terminal.isValid() && terminal.setCheckInterval(interval);
}

} // namespace

// Lets addColumn() and QFETCH carry the type in the test data.
Q_DECLARE_METATYPE(ArgumentLists)

class TestSupervisorCycle : public QObject
{
    Q_OBJECT

private slots:
    void singleArgument_data();
    void singleArgument();
    void startUpLines();
    void databaseUnreachable_data();
    void databaseUnreachable();

    void instruments_data();
    void instruments();
    void ethernetEntryWithoutInstrumentRestarts();
    void prohibitionStopsRunningAgent();
    void deletedEntryKeepsAgent();
    void agentProgramMissingThenInstalled();
    void usbAgentKeepsInstrumentSeenOnEthernet();
    void unlistedEthernetInstrumentGetsSecondAgent();
    void lockFileCannotBeCreated();

    void lockDelaysCycle();
    void halfWrittenListIsNeverRead();
    void rewritesNeverInterleave();

    void shutDownOnSignal_data();
    void shutDownOnSignal();
};

// Exactly one argument makes the program answer and exit. Only the literal "--version" is known,
// an empty argument counts as one, and the exit code is 0 for a refused argument too.
void TestSupervisorCycle::singleArgument_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("output");
    QTest::newRow("version") << QStringList{"--version"} << QByteArray("1.1.1.3\n");
    QTest::newRow("capital letter") << QStringList{"--Version"} << QByteArray("Invalid argument.\n");
    QTest::newRow("other") << QStringList{"start"} << QByteArray("Invalid argument.\n");
    QTest::newRow("empty") << QStringList{""} << QByteArray("Invalid argument.\n");
}

void TestSupervisorCycle::singleArgument()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, output);
    SimHome home;
    SupervisorProcess terminal(home);
    QVERIFY2(terminal.isValid(), qPrintable(terminal.error()));
    QVERIFY(terminal.start(arguments));
    QVERIFY(terminal.waitForExit());
    QCOMPARE(terminal.exitStatus(), QProcess::NormalExit);
    QCOMPARE(terminal.exitCode(), 0);
    QCOMPARE(terminal.output(), output);
    // No server script ran, so a version query leaves the servers alone.
    QVERIFY(terminal.scriptLog().isEmpty());
}

// Two arguments are ignored: the supervisor starts as without any.
void TestSupervisorCycle::startUpLines()
{
    SimHome home;
    SupervisorProcess terminal(home);
    QVERIFY2(ready(terminal), qPrintable(terminal.error()));
    QVERIFY(terminal.start({"--version", "--version"}));
    QVERIFY(terminal.waitForLine(CycleEnd + QStringLiteral("0")));
    const QStringList lines = terminal.lines();
    // The exact beginning of the output, in order: the discovery responder is ready before the
    // first cycle starts, and that cycle finds no device and no agent.
    QCOMPARE(lines.mid(0, 6), (QStringList{"## TerminalAppController::init().", "## TerminalAppController::start().",
                                           "Ready to Get Local IPAddress and Host Name.", CycleStart,
                                           DeviceCount + QStringLiteral("0"), CycleEnd + QStringLiteral("0")}));
    // The script's log can lag behind the supervisor's output, so it's polled.
    QTRY_COMPARE_WITH_TIMEOUT(terminal.scriptLog(), QStringList{"start"}, 30000);
    QVERIFY(terminal.boundUdpPorts().size() == 1);
}

void TestSupervisorCycle::databaseUnreachable_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("output");
    // Each line of the file is printed with CR LF before it, and a single LF ends the whole:
    // "A\nB\n" becomes CR LF A, CR LF B, LF.
    QTest::newRow("two lines") << true << QByteArray("A\nB\n") << QByteArray("\r\nA\r\nB\n");
    // Gives the same output as the row above: the line ends used in the file and a missing last
    // one make no difference.
    QTest::newRow("CR LF, no last line end") << true << QByteArray("A\r\nB") << QByteArray("\r\nA\r\nB\n");
    QTest::newRow("empty line kept") << true << QByteArray("A\n\nB\n") << QByteArray("\r\nA\r\n\r\nB\n");
    // Without any lines only the closing LF remains, and a missing file looks the same.
    QTest::newRow("empty file") << true << QByteArray() << QByteArray("\n");
    QTest::newRow("missing file") << false << QByteArray() << QByteArray("\n");
}

// In a network of its own the supervisor reaches no database: it prints the error text and idles.
void TestSupervisorCycle::databaseUnreachable()
{
    QFETCH(bool, present);
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, output);
    SimHome home;
    home.addInstrument(1, "", "ABC12345");
    SupervisorProcess terminal(home);
    // With 50 ms the one-second wait below spans about 20 intervals, enough for a cycle to show if
    // the timer ran.
    QVERIFY2(ready(terminal, "50"), qPrintable(terminal.error()));
    const QString errorText = terminal.dataDirectory() + QStringLiteral("/errormsg_startup_check.txt");
    if (present)
        QVERIFY(terminal.writeFile(QStringLiteral("TQ-MA1.app/Contents/data/errormsg_startup_check.txt"), text));
    else
        QVERIFY(QFile::remove(errorText));
    // The second list is a command put in front of the supervisor; here it gives it an empty
    // network without the test's database.
    QVERIFY(terminal.start({}, {"unshare", "-n", "--"}));
    QTRY_COMPARE_WITH_TIMEOUT(terminal.output(), output, 30000);

    // Many intervals later: still idle, nothing started.
    QTest::qWait(1000);
    QVERIFY(terminal.isRunning());
    QCOMPARE(terminal.output(), output);
    QVERIFY(terminal.scriptLog().isEmpty());
    QVERIFY(terminal.boundUdpPorts().isEmpty());
    QVERIFY(terminal.agents().isEmpty());
    // An instrument is present, but the library was never asked for its device list, so no cycle
    // ran at all.
    QVERIFY(home.calls(QString(), QStringLiteral("TQ5_GetDeviceList")).isEmpty());

    QVERIFY(terminal.terminate());
    QCOMPARE(terminal.exitCode(), 0);
    // The stop script runs at shut-down even though the start script never did.
    QTRY_COMPARE_WITH_TIMEOUT(terminal.scriptLog(), QStringList{"stop"}, 30000);
}

// A device line is connection type, address and serial number, with type 1 for USB and 0 for
// Ethernet. A list line is type, key and connection value: the key is the serial number for USB
// and the address for Ethernet, and the value 1 prohibits. Agents get the type's name, the address
// and the serial number.
void TestSupervisorCycle::instruments_data()
{
    QTest::addColumn<QByteArrayList>("devices");
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<ArgumentLists>("arguments");
    QTest::addColumn<QStringList>("listAfter");  // sorted; empty with no agent: the file unchanged

    QTest::newRow("new USB instrument")
        << QByteArrayList{"1,,ABC12345"} << QByteArray() << ArgumentLists{{"USB", "", "ABC12345"}}
        << QStringList{"1,ABC12345,0"};
    QTest::newRow("new Ethernet instrument")
        << QByteArrayList{"0,192.168.0.20,SN000020"} << QByteArray()
        << ArgumentLists{{"Ethernet", "192.168.0.20", "SN000020"}} << QStringList{"0,192.168.0.20,0"};
    // The shared serial number makes the two listings one instrument. Ethernet is preferred,
    // although USB is listed first.
    QTest::newRow("one instrument on Ethernet and USB")
        << QByteArrayList{"1,,SN000030", "0,192.168.0.30,SN000030"} << QByteArray()
        << ArgumentLists{{"Ethernet", "192.168.0.30", "SN000030"}} << QStringList{"0,192.168.0.30,0"};
    QTest::newRow("two instruments, one registered")
        << QByteArrayList{"1,,ABC12345", "0,192.168.0.20,SN000020"} << QByteArray("0,192.168.0.20,0\n")
        << ArgumentLists{{"Ethernet", "192.168.0.20", "SN000020"}, {"USB", "", "ABC12345"}}
        << QStringList{"0,192.168.0.20,0", "1,ABC12345,0"};
    QTest::newRow("registered with CR LF")
        << QByteArrayList{"1,,ABC12345"} << QByteArray("1,ABC12345,0\r\n") << ArgumentLists{{"USB", "", "ABC12345"}}
        << QStringList{"1,ABC12345,0"};
    // The lines with two and four fields and the empty line aren't entries. Of the two for
    // ABC12345 the later one counts, so 0 replaces 1 and the agent starts. That start rewrites the
    // file, which leaves a single line.
    QTest::newRow("later duplicate allows, skipped lines gone")
        << QByteArrayList{"1,,ABC12345"}
        << QByteArray("0,192.168.0.10\n0,192.168.0.10,0,x\n\n1,ABC12345,1\n1,ABC12345,0\n")
        << ArgumentLists{{"USB", "", "ABC12345"}} << QStringList{"1,ABC12345,0"};
    // Only the value 1 prohibits. The 2 is written back as it was, not turned into 0.
    QTest::newRow("other connection value allows")
        << QByteArrayList{"1,,ABC12345"} << QByteArray("1,ABC12345,2") << ArgumentLists{{"USB", "", "ABC12345"}}
        << QStringList{"1,ABC12345,2"};
    // The entry with the accented key is prohibited and so gets no agent, but the rewrite for the
    // new USB instrument must keep its bytes.
    QTest::newRow("non-ASCII entry kept as UTF-8")
        << QByteArrayList{"1,,ABC12345"} << QByteArray("0,\xc3\xa9t\xc3\xa9,1\n") << ArgumentLists{{"USB", "", "ABC12345"}}
        << QStringList{"0,\xc3\xa9t\xc3\xa9,1", "1,ABC12345,0"};
    // No agent starts, so nothing is rewritten and even the line that isn't an entry stays.
    QTest::newRow("prohibited listed instrument")
        << QByteArrayList{"1,,ABC12345"} << QByteArray("1,ABC12345,1\nnot an entry\n") << ArgumentLists{}
        << QStringList{};
    QTest::newRow("connection type 2 ignored")
        << QByteArrayList{"2,,TYP00002"} << QByteArray() << ArgumentLists{} << QStringList{};
}

// A few cycles after the start: the agents that run, their arguments, the connections, the list.
void TestSupervisorCycle::instruments()
{
    QFETCH(QByteArrayList, devices);
    QFETCH(QByteArray, list);
    QFETCH(ArgumentLists, arguments);
    QFETCH(QStringList, listAfter);
    SimHome home;
    for (const QByteArray &line : devices)
        QVERIFY(home.addDeviceLine(line));
    SupervisorProcess terminal(home);
    QVERIFY2(ready(terminal), qPrintable(terminal.error()));
    QVERIFY(terminal.writeTerminalIni(list));
    QVERIFY(terminal.start());

    QVERIFY(terminal.waitForLine(CycleEnd + QString::number(arguments.size())));
    QVERIFY(terminal.waitForAgents(int(arguments.size())));
    for (const QStringList &agent : arguments) {
        // An agent's call is recorded under the instrument it reached, found here by the address
        // and serial number from its arguments.
        const QJsonObject connect = home.waitForCall(home.instrumentDir(agent.at(1), agent.at(2)),
                                                     QStringLiteral("TQ5_MAConnect"));
        // The default of -1 keeps a call without a status from passing as 0, a success.
        QCOMPARE(connect.value(QStringLiteral("status")).toInt(-1), 0);
    }
    // Taken after every agent has connected, as the reference for the process numbers compared
    // three cycles later.
    const QList<SupervisorProcess::Agent> first = terminal.agents();
    QVERIFY(terminal.waitForCycles(3));

    // Stable: the same processes, each started once.
    const QList<SupervisorProcess::Agent> later = terminal.agents();
    QCOMPARE(sortedArguments(later), arguments);
    QCOMPARE(later.size(), first.size());
    for (const SupervisorProcess::Agent &agent : later)
        QVERIFY(std::any_of(first.cbegin(), first.cend(), [&](const SupervisorProcess::Agent &a) { return a.pid == agent.pid; }));
    // Each expected serial number was started once. The total below then rules out starts for
    // anything else.
    for (const QStringList &agent : arguments)
        QCOMPARE(terminal.count(StartLine + agent.at(2)), 1);
    int starts = 0;
    for (const QString &line : terminal.lines())
        starts += line.startsWith(StartLine) ? 1 : 0;
    QCOMPARE(starts, int(arguments.size()));
    // The printed count covers every device the library lists, also one of type 2 that gets no
    // agent.
    QVERIFY(terminal.count(DeviceCount + QString::number(devices.size())) >= 3);
    verifyCycleLines(terminal);

    // Without an agent start the file must be unchanged byte for byte, so the raw content is
    // compared here.
    if (arguments.isEmpty())
        QCOMPARE(terminal.readTerminalIni(), list);
    else
        QCOMPARE(listLines(terminal), listAfter);
}

// The entry 0,10.0.0.5,0 with no instrument there: its agent finds nothing, ends, and is started
// again by a later cycle.
void TestSupervisorCycle::ethernetEntryWithoutInstrumentRestarts()
{
    SimHome home;
    SupervisorProcess terminal(home);
    QVERIFY2(ready(terminal), qPrintable(terminal.error()));
    QVERIFY(terminal.writeTerminalIni("0,10.0.0.5,0\n"));
    QVERIFY(terminal.start());
    // An agent started from a list entry alone has no serial number, so nothing follows the prefix
    // on its start line. Three such lines show that the ended agent is replaced again and again.
    QVERIFY(terminal.waitForLine(StartLine, 3));

    QList<QJsonObject> connects;
    // No instrument has this address, so the calls are recorded for the home itself, which an
    // empty directory selects. Polled, because an agent connects some time after its start line.
    QTRY_VERIFY_WITH_TIMEOUT((connects = home.calls(QString(), QStringLiteral("TQ5_MAConnect"))).size() >= 2, 30000);
    for (const QJsonObject &connect : connects) {
        QCOMPARE(connect.value(QStringLiteral("connectionType")).toInt(), 0);
        QCOMPARE(connect.value(QStringLiteral("address")).toString(), QStringLiteral("10.0.0.5"));
        QCOMPARE(connect.value(QStringLiteral("serialNumber")).toString(), QString());
        QVERIFY(connect.value(QStringLiteral("status")).toInt() != 0);
    }
    // Failed connections neither remove the entry nor prohibit it.
    QCOMPARE(listLines(terminal), QStringList{"0,10.0.0.5,0"});
}

// An entry changed to prohibited while its agent runs: the next cycle stops the agent, and no
// agent runs while the entry stays so; allowed again, it gets a new one.
void TestSupervisorCycle::prohibitionStopsRunningAgent()
{
    SimHome home;
    const QString instrument = home.addInstrument(1, "", "ABC12345");
    SupervisorProcess terminal(home);
    QVERIFY2(ready(terminal), qPrintable(terminal.error()));
    QVERIFY(terminal.start());
    // Waiting for the connection makes sure that the change below meets a working agent and not
    // one still starting.
    QCOMPARE(home.waitForCall(instrument, QStringLiteral("TQ5_MAConnect")).value(QStringLiteral("status")).toInt(-1), 0);
    QVERIFY(terminal.waitForAgents(1));
    const qint64 agent = terminal.agents().first().pid;

    QVERIFY(lockedRewrite(terminal.terminalIniPath(), "1,ABC12345,1\n"));
    QVERIFY(terminal.waitForLine(StopLine + QStringLiteral("ABC12345@usb")));
    QVERIFY(terminal.waitForAgents(0));
    QVERIFY(!QFile::exists(QStringLiteral("/proc/%1/cmdline").arg(agent)) || terminal.agents().isEmpty());
    QVERIFY(terminal.waitForCycles(3));
    // Over three more cycles there's no new start and no second stop line: the stopped agent is
    // forgotten, and the prohibited entry is passed over quietly.
    QCOMPARE(terminal.count(StartLine + QStringLiteral("ABC12345")), 1);
    QCOMPARE(terminal.count(StopLine + QStringLiteral("ABC12345@usb")), 1);
    QCOMPARE(lastCycleEnd(terminal), CycleEnd + QStringLiteral("0"));
    QVERIFY(terminal.agents().isEmpty());
    // Stopping an agent doesn't rewrite the list.
    QCOMPARE(terminal.readTerminalIni(), QByteArray("1,ABC12345,1\n"));

    QVERIFY(lockedRewrite(terminal.terminalIniPath(), "1,ABC12345,0\n"));
    QVERIFY(terminal.waitForLine(StartLine + QStringLiteral("ABC12345"), 2));
    QVERIFY(terminal.waitForAgents(1));
    // A new process number shows a fresh agent, not the old one still running.
    QVERIFY(terminal.agents().first().pid != agent);
}

// An entry deleted while its agent runs: the agent keeps running; the entry comes back, allowed,
// with the next agent start.
void TestSupervisorCycle::deletedEntryKeepsAgent()
{
    SimHome home;
    const QString instrument = home.addInstrument(1, "", "ABC12345");
    SupervisorProcess terminal(home);
    QVERIFY2(ready(terminal), qPrintable(terminal.error()));
    QVERIFY(terminal.start());
    QVERIFY(terminal.waitForAgents(1));
    QCOMPARE(home.waitForCall(instrument, QStringLiteral("TQ5_MAConnect")).value(QStringLiteral("status")).toInt(-1), 0);
    const qint64 agent = terminal.agents().first().pid;

    QVERIFY(lockedRewrite(terminal.terminalIniPath(), QByteArray()));
    QVERIFY(terminal.waitForCycles(3));
    // A missing entry differs from a prohibited one: only the value 1 stops a running agent.
    QCOMPARE(terminal.agents().size(), 1);
    QCOMPARE(terminal.agents().first().pid, agent);
    // Cycles that start nothing don't write, so the list stays empty.
    QCOMPARE(terminal.readTerminalIni(), QByteArray());

    // Another instrument's start rewrites the list without the running one's entry ...
    const QString second = home.addInstrument(1, "", "XYZ00001");
    QVERIFY(terminal.waitForAgents(2));
    QCOMPARE(home.waitForCall(second, QStringLiteral("TQ5_MAConnect")).value(QStringLiteral("status")).toInt(-1), 0);
    // The rewrite puts out what was read from the file plus the new entry. The running ABC12345
    // isn't added, because entries are made at an agent's start and not from the agents that run.
    QCOMPARE(listLines(terminal), QStringList{"1,XYZ00001,0"});

    // ... which comes back with the next start of its own agent.
    const int connects = int(home.calls(instrument, QStringLiteral("TQ5_MAConnect")).size());
    ::kill(pid_t(agent), SIGKILL);
    QVERIFY(terminal.waitForLine(StartLine + QStringLiteral("ABC12345"), 2));
    // The third argument skips the calls made before the kill, so this waits for the new agent's
    // connection and not the old one's.
    QCOMPARE(home.waitForCall(instrument, QStringLiteral("TQ5_MAConnect"), connects).value(QStringLiteral("status")).toInt(-1), 0);
    QCOMPARE(listLines(terminal), (QStringList{"1,ABC12345,0", "1,XYZ00001,0"}));
}

// An agent program that cannot be started does not block its instrument: every cycle tries
// again, and once the program is there the agent runs.
void TestSupervisorCycle::agentProgramMissingThenInstalled()
{
    SimHome home;
    const QString instrument = home.addInstrument(1, "", "ABC12345");
    SupervisorProcess terminal(home);
    QVERIFY2(ready(terminal), qPrintable(terminal.error()));
    const QString program = terminal.agentProgramPath();
    // Moved away before the start, so the first attempt fails already.
    QVERIFY(QFile::rename(program, program + QStringLiteral(".away")));
    QVERIFY(terminal.start());

    // The start line is printed for each attempt, also when no process comes of it. Three of them
    // show that the failed start isn't remembered as a running agent.
    QVERIFY(terminal.waitForLine(StartLine + QStringLiteral("ABC12345"), 3));
    QVERIFY(terminal.agents().isEmpty());
    // The instrument is entered in the list although its agent could not run.
    QCOMPARE(listLines(terminal), QStringList{"1,ABC12345,0"});
    QVERIFY(home.calls(instrument, QStringLiteral("TQ5_MAConnect")).isEmpty());

    QVERIFY(QFile::rename(program + QStringLiteral(".away"), program));
    QCOMPARE(home.waitForCall(instrument, QStringLiteral("TQ5_MAConnect")).value(QStringLiteral("status")).toInt(-1), 0);
    QVERIFY(terminal.waitForAgents(1));
    // Lets the cycle that made the successful start finish, so the count below includes its line.
    QVERIFY(terminal.waitForCycles(1));
    const int starts = terminal.count(StartLine + QStringLiteral("ABC12345"));
    QVERIFY(terminal.waitForCycles(3));
    // With the agent running, three more cycles must not add another attempt; on failure the whole
    // output is shown.
    QVERIFY2(terminal.count(StartLine + QStringLiteral("ABC12345")) == starts, qPrintable(terminal.lines().join('\n')));
    QCOMPARE(terminal.agents().size(), 1);
}

// An agent runs under the USB key; the library now lists the instrument on Ethernet too: the
// Ethernet listing is skipped and the USB agent keeps running.
void TestSupervisorCycle::usbAgentKeepsInstrumentSeenOnEthernet()
{
    SimHome home;
    const QString instrument = home.addInstrument(1, "", "SN000040");
    SupervisorProcess terminal(home);
    QVERIFY2(ready(terminal), qPrintable(terminal.error()));
    QVERIFY(terminal.start());
    QVERIFY(terminal.waitForAgents(1));
    QCOMPARE(home.waitForCall(instrument, QStringLiteral("TQ5_MAConnect")).value(QStringLiteral("status")).toInt(-1), 0);
    const qint64 agent = terminal.agents().first().pid;

    // Same serial number, other connection. When both are present from the beginning, Ethernet is
    // chosen; here the agent that already runs decides.
    QVERIFY(home.addDeviceLine("0,192.168.0.40,SN000040"));
    // The count of 2 shows that the library reports the new listing, so the cycles after it really
    // had the choice.
    QVERIFY(terminal.waitForLine(DeviceCount + QStringLiteral("2")));
    QVERIFY(terminal.waitForCycles(3));
    QCOMPARE(terminal.agents().size(), 1);
    QCOMPARE(terminal.agents().first().pid, agent);
    QCOMPARE(terminal.count(StartLine + QStringLiteral("SN000040")), 1);
    // The skipped Ethernet listing leaves no entry for its address.
    QCOMPARE(listLines(terminal), QStringList{"1,SN000040,0"});
}

// An Ethernet instrument whose agent runs drops out of the library's list: its agent keeps
// running, and its allowed entry now yields the address key, which gets a second agent.
void TestSupervisorCycle::unlistedEthernetInstrumentGetsSecondAgent()
{
    SimHome home;
    const QString instrument = home.addInstrument(0, "192.168.0.50", "SN000050");
    SupervisorProcess terminal(home);
    QVERIFY2(ready(terminal), qPrintable(terminal.error()));
    QVERIFY(terminal.start());
    QVERIFY(terminal.waitForAgents(1));
    QCOMPARE(home.waitForCall(instrument, QStringLiteral("TQ5_MAConnect")).value(QStringLiteral("status")).toInt(-1), 0);
    const qint64 agent = terminal.agents().first().pid;

    // An empty device list, as if the instrument could no longer be found, while its agent process
    // isn't touched.
    QVERIFY(replaceDevices(home, QByteArray()));
    QVERIFY(terminal.waitForLine(StartLine, 2));
    // The second agent knows the address but no serial number, and no listed instrument matches
    // it, so its call is recorded for the home itself.
    QTRY_VERIFY_WITH_TIMEOUT(!home.calls(QString(), QStringLiteral("TQ5_MAConnect")).isEmpty(), 30000);
    const QJsonObject second = home.calls(QString(), QStringLiteral("TQ5_MAConnect")).first();
    QCOMPARE(second.value(QStringLiteral("address")).toString(), QStringLiteral("192.168.0.50"));
    QCOMPARE(second.value(QStringLiteral("serialNumber")).toString(), QString());
    QVERIFY(terminal.waitForCycles(2));
    const QList<SupervisorProcess::Agent> running = terminal.agents();
    // The first agent is looked for by its process number. The total isn't checked, because the
    // second agent finds nothing, ends and is started again.
    QVERIFY(std::any_of(running.cbegin(), running.cend(), [&](const SupervisorProcess::Agent &a) { return a.pid == agent; }));
    // Start lines of the second agent carry no serial number, so this count stays at one.
    QCOMPARE(terminal.count(StartLine + QStringLiteral("SN000050")), 1);
}

// A data directory in which the lock file cannot be created (read-only here, the list itself
// writable): the cycle reads the list without the lock, starts its agents and rewrites nothing.
void TestSupervisorCycle::lockFileCannotBeCreated()
{
    SimHome home;
    const QString instrument = home.addInstrument(1, "", "ABC12345");
    SupervisorProcess terminal(home);
    QVERIFY2(ready(terminal), qPrintable(terminal.error()));
    // The second line isn't an entry, so any rewrite would drop it. If it's still there at the
    // end, nothing was written.
    const QByteArray list = "0,10.0.0.5,0\nnot an entry\n";
    const QString writable = terminal.prefix() + QStringLiteral("/Terminal.ini");
    QFile file(writable);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(list) == list.size());
    file.close();
    // A file has to exist in the data directory before another can be mounted over it.
    QVERIFY(terminal.writeTerminalIni(QByteArray()));

    const QString data = terminal.dataDirectory();
    // $1 is the data directory and $2 the writable list. Binding the directory to itself makes it
    // a mount that can be set read-only on its own; the list is then mounted on top and stays
    // writable. "shift 2" leaves the supervisor's command line, and exec lets it take the place of
    // the shell.
    const QString script = QStringLiteral("mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && "
                                          "mount --bind \"$2\" \"$1/Terminal.ini\" && shift 2 && exec \"$@\"");
    // The mounts live in a mount namespace of the supervisor's own, so the test still sees the
    // plain directory and nothing has to be unmounted. The "sh" after the script is its $0.
    QVERIFY(terminal.start({}, {"unshare", "-m", "--", "sh", "-c", script, "sh", data, writable}));

    QCOMPARE(home.waitForCall(instrument, QStringLiteral("TQ5_MAConnect")).value(QStringLiteral("status")).toInt(-1), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!home.calls(QString(), QStringLiteral("TQ5_MAConnect")).isEmpty(), 30000);
    QCOMPARE(home.calls(QString(), QStringLiteral("TQ5_MAConnect")).first().value(QStringLiteral("address")).toString(),
             QStringLiteral("10.0.0.5"));
    QVERIFY(terminal.waitForCycles(3));
    // One start in several cycles, although the instrument could not be entered in the list: the
    // running agent alone prevents a second start.
    QCOMPARE(terminal.count(StartLine + QStringLiteral("ABC12345")), 1);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), list);
    QVERIFY(!QFile::exists(data + QStringLiteral("/Terminal.ini.lock")));
}

// While another program holds the list's lock, the cycle waits at its read; it goes on once the
// lock is released.
void TestSupervisorCycle::lockDelaysCycle()
{
    SimHome home;
    const QString instrument = home.addInstrument(1, "", "ABC12345");
    SupervisorProcess terminal(home);
    QVERIFY2(ready(terminal, "100"), qPrintable(terminal.error()));

    QProcess locker;
    locker.start(QStringLiteral(TQ_INILOCKER), {terminal.terminalIniPath()});
    QVERIFY(locker.waitForStarted(30000));
    locker.write("lock\n");
    // The lock has to be held before the supervisor starts, or its first cycle could get past the
    // read.
    QCOMPARE(lockerAnswer(locker), QByteArray("locked"));

    QVERIFY(terminal.start());
    QVERIFY(terminal.waitForLine(CycleStart));
    // About 15 intervals of 100 ms. The waiting cycle blocks the timer as well, so no second cycle
    // may begin.
    QTest::qWait(1500);
    QCOMPARE(terminal.count(CycleStart), 1);
    QCOMPARE(terminal.count(CycleEnd + QStringLiteral("0")), 0);
    QVERIFY(terminal.agents().isEmpty());
    // Nothing was registered either: the new instrument is entered only after the list has been
    // read.
    QCOMPARE(terminal.readTerminalIni(), QByteArray());

    locker.write("release\n");
    QCOMPARE(lockerAnswer(locker), QByteArray("released"));
    // The cycle that waited now goes on and starts the agent, with no need for a restart.
    QVERIFY(terminal.waitForLine(StartLine + QStringLiteral("ABC12345")));
    QVERIFY(terminal.waitForLine(CycleEnd + QStringLiteral("1")));
    QCOMPARE(listLines(terminal), QStringList{"1,ABC12345,0"});
    QCOMPARE(home.waitForCall(instrument, QStringLiteral("TQ5_MAConnect")).value(QStringLiteral("status")).toInt(-1), 0);
    // The end of its input is what makes the locker leave its loop.
    locker.closeWriteChannel();
    QVERIFY(locker.waitForFinished(30000));
}

// Another writer rewrites the list slowly under the lock, again and again, keeping the
// instrument prohibited; a cycle that read half a file would find it unregistered and start it.
void TestSupervisorCycle::halfWrittenListIsNeverRead()
{
    SimHome home;
    home.addInstrument(1, "", "ABC12345");
    SupervisorProcess terminal(home);
    QVERIFY2(ready(terminal, "10"), qPrintable(terminal.error()));
    // Prohibited before the first cycle, so a start line at any time would mean that the entry was
    // missed.
    QVERIFY(terminal.writeTerminalIni("1,ABC12345,1\n"));
    QVERIFY(terminal.start());
    QVERIFY(terminal.waitForCycles(1));

    QProcess locker;
    locker.start(QStringLiteral(TQ_INILOCKER), {terminal.terminalIniPath()});
    QVERIFY(locker.waitForStarted(30000));
    // Each rewrite, then at least one cycle.
    const int rewrites = 10;
    for (int i = 0; i < rewrites; ++i) {
        // The doubled backslash sends the two characters \n, which the locker turns into a line
        // end; the last one ends the command. The 13 bytes are split at 6, so for 150 ms the file
        // holds "1,ABC1", which isn't an entry.
        locker.write("slowwrite 1,ABC12345,1\\n\n");
        QCOMPARE(lockerAnswer(locker), QByteArray("written"));
        // A cycle has to complete between two rewrites, so the supervisor also reads in between
        // and isn't merely kept waiting.
        QVERIFY(terminal.waitForCycles(1));
    }
    locker.closeWriteChannel();
    QVERIFY(locker.waitForFinished(30000));

    // Output and processes are both checked, since an agent started by mistake could have been
    // stopped again by the next cycle.
    QCOMPARE(terminal.count(StartLine + QStringLiteral("ABC12345")), 0);
    QVERIFY(terminal.agents().isEmpty());
}

// The supervisor rewrites the list in every cycle (its agent for 10.0.0.5 ends at once and is
// started again) while another writer rewrites it slowly: every state of the file, read under
// the lock, is one writer's whole file.
void TestSupervisorCycle::rewritesNeverInterleave()
{
    SimHome home;
    SupervisorProcess terminal(home);
    QVERIFY2(ready(terminal, "10"), qPrintable(terminal.error()));
    QVERIFY(terminal.writeTerminalIni("0,10.0.0.5,0\n"));
    QVERIFY(terminal.start());
    // Two starts show that the restarts, and with them the supervisor's own rewrites, are going on
    // before the second writer joins.
    QVERIFY(terminal.waitForLine(StartLine, 2));

    QProcess locker;
    locker.start(QStringLiteral(TQ_INILOCKER), {terminal.terminalIniPath()});
    QVERIFY(locker.waitForStarted(30000));
    // In sorted order, like the lines compared with it. Both writers keep both entries, so any
    // complete state of the file has exactly these two.
    const QStringList whole{"0,10.0.0.5,0", "1,EDITOR0001,1"};
    const int rewrites = 6;
    for (int i = 0; i < rewrites; ++i) {
        // Counted before the slow write, so the wait below asks for starts that come after this
        // point.
        const int before = terminal.count(StartLine);
        locker.write("slowwrite 1,EDITOR0001,1\\n0,10.0.0.5,0\\n\n");
        QCOMPARE(lockerAnswer(locker), QByteArray("written"));
        // Two more starts mean that the supervisor has been at work on the list too, not just the
        // locker.
        QVERIFY(terminal.waitForLine(StartLine, before + 2));
        const QByteArray content = lockedRead(terminal.terminalIniPath());
        QStringList lines = QString::fromLatin1(content).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        lines.sort();
        // The split drops empty parts, so the line ends are counted as well: a stray or missing
        // one would show that two writes were mixed.
        QVERIFY2(lines == whole && content.count('\n') == 2, content.constData());
    }
    locker.closeWriteChannel();
    QVERIFY(locker.waitForFinished(30000));
}

void TestSupervisorCycle::shutDownOnSignal_data()
{
    // Both signals must lead to the same orderly shut-down.
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

// The shut-down runs: the stop script, and no agent left.
void TestSupervisorCycle::shutDownOnSignal()
{
    QFETCH(int, signal);
    SimHome home;
    const QString instrument = home.addInstrument(1, "", "ABC12345");
    SupervisorProcess terminal(home);
    QVERIFY2(ready(terminal), qPrintable(terminal.error()));
    QVERIFY(terminal.start());
    QVERIFY(terminal.waitForAgents(1));
    QCOMPARE(home.waitForCall(instrument, QStringLiteral("TQ5_MAConnect")).value(QStringLiteral("status")).toInt(-1), 0);
    // Read while the supervisor still runs, because the agent can't be looked up afterwards.
    const qint64 agent = terminal.agents().first().pid;

    ::kill(pid_t(terminal.pid()), signal);
    QVERIFY(terminal.waitForExit());
    // A normal exit means that the signal was handled; a process ended by the signal itself would
    // be reported as crashed.
    QCOMPARE(terminal.exitStatus(), QProcess::NormalExit);
    QCOMPARE(terminal.exitCode(), 0);
    // The script's log may be complete only after the supervisor has gone, so it's polled.
    QTRY_COMPARE_WITH_TIMEOUT(terminal.scriptLog(), (QStringList{"start", "stop"}), 30000);
    // An ended process keeps its /proc entry until it's reaped, so this shows that the agent was
    // both stopped and collected.
    QVERIFY(!QFile::exists(QStringLiteral("/proc/%1").arg(agent)));
}

QTEST_GUILESS_MAIN(TestSupervisorCycle)
#include "tst_supervisorcycle.moc"
