/*
 * Installs the build under a temporary prefix, runs TQ-MA1 from it as a child process and lets a
 * test watch that process through its standard output, its files and /proc. The constructor does
 * the whole installation and leaves either a prefix or an error text, so isValid() has to be asked
 * before anything else. The environment is handed over in start(), so later changes do not reach a
 * running process. Output gathers in one growing buffer, and the line and cycle waits count lines
 * in it again on each poll. Agents and UDP ports come from the kernel's /proc tables, which ties
 * those methods to Linux.
 */
#include "supervisorprocess.h"

#include "simhome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>

#include <csignal>
#include <sys/types.h>

namespace {

// Compared with startsWith(), so whatever follows the equals sign does not matter.
const char CycleEndLine[] = "Working MA2/TQ-5s: count =";
const int InstallTimeoutMs = 120000;
const int PollMs = 50;

// The log path is relative: the entry lands where scriptLog() reads it only if the script runs
// with MacOS as its current directory. Appending keeps the order and the repeats of starts and
// stops visible.
const char StartScript[] = "#!/bin/sh\necho start >> scripts.log\n";
const char StopScript[] = "#!/bin/sh\necho stop >> scripts.log\n";

// A file that cannot be opened gives the same empty result as an empty file, so callers need no
// separate path for a process that vanished from /proc.
QByteArray readWhole(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeExecutable(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        return false;
    // Flushes the buffered bytes before the file is made executable.
    file.close();
    return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                               | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                               | QFileDevice::ExeOther);
}

// Parent id and state of a process from /proc/PID/stat; false when it is gone.
bool processStat(const QString &pid, qint64 *parent, char *state)
{
    const QByteArray stat = readWhole(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
    // The name in parentheses may itself hold spaces or parentheses, so the fields are counted
    // from the last one. For "12 (a b) S 7" close is 7, the text from 9 on is "S 7", and the state
    // is S with parent 7.
    const int close = stat.lastIndexOf(')');
    if (close < 0)
        return false;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() < 2 || fields.at(0).isEmpty())
        return false;
    *state = fields.at(0).at(0);
    *parent = fields.at(1).toLongLong();
    return true;
}

} // namespace

// Each early return leaves prefixPath empty, which is what isValid() tests.
SupervisorProcess::SupervisorProcess(const SimHome &home) : environment(home.environment())
{
    if (!root.isValid()) {
        errorText = QStringLiteral("no temporary directory");
        return;
    }
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral("cmake"), {"--install", TQ_BINARY_DIR, "--prefix", root.path()});
    // waitForFinished() also returns false when cmake could not be started, so that case ends here
    // too, then with little or no output in the error text.
    if (!install.waitForFinished(InstallTimeoutMs) || install.exitStatus() != QProcess::NormalExit
        || install.exitCode() != 0) {
        errorText = QStringLiteral("cmake --install: ") + QString::fromLocal8Bit(install.readAll());
        return;
    }
    // The MacOS directory must already exist from the install step, as no directory is created
    // here. The paths use root.path() because prefixPath is still empty.
    if (!writeExecutable(workingDirectoryFor(root.path()) + QStringLiteral("/startserverapp.sh"), StartScript)
        || !writeExecutable(workingDirectoryFor(root.path()) + QStringLiteral("/stopserverapp.sh"), StopScript)) {
        errorText = QStringLiteral("server scripts not written");
        return;
    }
    // Set only after every step has succeeded, so a non-empty prefix means a complete
    // installation.
    prefixPath = root.path();
    // Plain output, whatever the caller's environment says.
    environment.remove(QStringLiteral("QT_MESSAGE_PATTERN"));
    environment.remove(QStringLiteral("QT_LOGGING_RULES"));
}

SupervisorProcess::~SupervisorProcess()
{
    if (process.state() == QProcess::NotRunning)
        return;
    // The agents are listed while the supervisor still runs: once it has ended pid() is 0 and
    // agents() returns an empty list.
    const QList<Agent> running = agents();
    if (!terminate()) {
        process.kill();
        process.waitForFinished(10000);
    }
    // Agents that outlive their supervisor would stay behind after the test. For one that has
    // already gone, kill() just fails, and the result is ignored.
    for (const Agent &agent : running)
        ::kill(pid_t(agent.pid), SIGKILL);
}

// Static with the prefix as a parameter, so that the constructor can use it before prefixPath is
// set.
QString SupervisorProcess::workingDirectoryFor(const QString &prefix)
{
    return prefix + QStringLiteral("/TQ-MA1.app/Contents/MacOS");
}

bool SupervisorProcess::isValid() const
{
    return !prefixPath.isEmpty();
}

QString SupervisorProcess::error() const
{
    return errorText;
}

QString SupervisorProcess::prefix() const
{
    return prefixPath;
}

QString SupervisorProcess::workingDirectory() const
{
    return workingDirectoryFor(prefixPath);
}

QString SupervisorProcess::dataDirectory() const
{
    return prefixPath + QStringLiteral("/TQ-MA1.app/Contents/data");
}

QString SupervisorProcess::terminalIniPath() const
{
    return dataDirectory() + QStringLiteral("/Terminal.ini");
}

QString SupervisorProcess::agentProgramPath() const
{
    return prefixPath + QStringLiteral("/TQ-MA2.app/Contents/MacOS/TQ-MA2");
}

bool SupervisorProcess::writeFile(const QString &relativePath, const QByteArray &content) const
{
    // An existing file is truncated. A missing parent directory makes open() fail, and a short
    // write also counts as failure.
    QFile file(prefixPath + QLatin1Char('/') + relativePath);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// The bytes are written unchecked, so a test can also store content that is not a number.
bool SupervisorProcess::setCheckInterval(const QByteArray &content) const
{
    return writeFile(QStringLiteral("TQ-MA1.app/Contents/MacOS/settings/checkInterval"), content);
}

bool SupervisorProcess::writeTerminalIni(const QByteArray &content) const
{
    return writeFile(QStringLiteral("TQ-MA1.app/Contents/data/Terminal.ini"), content);
}

QByteArray SupervisorProcess::readTerminalIni() const
{
    return readWhole(terminalIniPath());
}

QStringList SupervisorProcess::terminalIniLines() const
{
    // A missing file gives an empty list, the same as an empty file, and blank lines are dropped.
    QStringList lines = QString::fromUtf8(readTerminalIni()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    lines.sort();
    return lines;
}

QStringList SupervisorProcess::scriptLog() const
{
    return QString::fromUtf8(readWhole(workingDirectory() + QStringLiteral("/scripts.log")))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void SupervisorProcess::setEnvironmentValue(const QString &name, const QString &value)
{
    environment.insert(name, value);
}

bool SupervisorProcess::start(const QStringList &arguments, const QStringList &wrapper)
{
    const QString program = workingDirectory() + QStringLiteral("/TQ-MA1");
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(workingDirectory());
    // With the wrapper {"w", "x"} and the argument "a" the command is w x .../TQ-MA1 a. pid() is
    // then the wrapper's process, and agents() and boundUdpPorts() look at the supervisor only
    // because the wrapper execs it there.
    if (wrapper.isEmpty())
        process.start(program, arguments);
    else
        process.start(wrapper.first(), wrapper.mid(1) + QStringList(program) + arguments);
    return process.waitForStarted(30000);
}

qint64 SupervisorProcess::pid() const
{
    return process.processId();
}

bool SupervisorProcess::isRunning() const
{
    return process.state() != QProcess::NotRunning;
}

// Standard error is read and dropped, so it does not pile up inside the QProcess. The buffer is
// not cleared anywhere, so a second start() on the same object adds to the first run's output.
void SupervisorProcess::collect()
{
    out += process.readAllStandardOutput();
    process.readAllStandardError();
}

QByteArray SupervisorProcess::output()
{
    collect();
    return out;
}

QStringList SupervisorProcess::lines()
{
    QString text = QString::fromLocal8Bit(output());
    // Without this the final newline would yield an empty last element. Blank lines inside the
    // output are kept: "a\n\nb\n" gives "a", "" and "b". An unfinished last line is returned as it
    // stands so far.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

int SupervisorProcess::count(const QString &line)
{
    // Counts lines equal to the whole text, not lines that contain it.
    return int(lines().count(line));
}

bool SupervisorProcess::waitForLine(const QString &line, int times, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // The count covers all output since the start, so a line printed before the call satisfies the
    // wait at once. To wait for a new one, pass the present count plus one as times.
    while (count(line) < times) {
        if (timer.elapsed() > timeoutMs)
            return false;
        // waitForReadyRead() returns immediately for a process that has ended, so the sleep keeps
        // this from becoming a busy loop.
        if (process.state() == QProcess::NotRunning)
            QThread::msleep(PollMs);
        else
            process.waitForReadyRead(PollMs);
    }
    return true;
}

bool SupervisorProcess::waitForCycles(int cycles, int timeoutMs)
{
    // The starting point: with 3 cycle ends already printed and cycles 2, the wait ends at 5. A
    // cycle under way at the call counts as the first, so one full cycle from start to end needs
    // cycles 2.
    int ends = 0;
    for (const QString &line : lines())
        ends += line.startsWith(QLatin1String(CycleEndLine)) ? 1 : 0;
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        int now = 0;
        for (const QString &line : lines())
            now += line.startsWith(QLatin1String(CycleEndLine)) ? 1 : 0;
        // Tested before the process state, so cycles printed just before an exit still count.
        if (now >= ends + cycles)
            return true;
        if (timer.elapsed() > timeoutMs || process.state() == QProcess::NotRunning)
            return false;
        process.waitForReadyRead(PollMs);
    }
}

QList<SupervisorProcess::Agent> SupervisorProcess::agents() const
{
    QList<Agent> result;
    const qint64 self = pid();
    if (self <= 0)
        return result;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const qint64 id = entry.toLongLong(&numeric);
        qint64 parent = 0;
        char state = 0;
        // Processes come and go during the scan, and one whose stat can no longer be read is
        // skipped like one with another parent.
        if (!numeric || !processStat(entry, &parent, &state) || parent != self || state == 'Z')
            continue;
        // Arguments are separated by zero bytes: "TQ-MA2\0A\0" splits into "TQ-MA2", "A" and an
        // empty word. A child that has forked but not yet called exec still shows the supervisor's
        // command line and is left out by the name test.
        QList<QByteArray> words = readWhole(QStringLiteral("/proc/") + entry + QStringLiteral("/cmdline")).split('\0');
        if (words.size() < 2 || !words.first().endsWith("TQ-MA2"))
            continue;
        words.removeLast();  // after the last argument's terminating zero
        Agent agent;
        agent.pid = id;
        for (int i = 1; i < words.size(); ++i)
            agent.arguments.append(QString::fromLocal8Bit(words.at(i)));
        result.append(agent);
    }
    return result;
}

bool SupervisorProcess::waitForAgents(int count, int timeoutMs) const
{
    QElapsedTimer timer;
    timer.start();
    // More agents than count keep it waiting as well as fewer. The sleep does not service the
    // QProcess, so the supervisor's output stays in the pipe until a reading method is called.
    while (agents().size() != count) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(PollMs);
    }
    return true;
}

// Collects the socket inodes behind the supervisor's open descriptors, then picks the rows of its
// UDP tables that carry one of them.
QList<quint16> SupervisorProcess::boundUdpPorts() const
{
    QList<quint16> ports;
    const QString base = QStringLiteral("/proc/") + QString::number(pid());
    QSet<QByteArray> sockets;
    // Socket descriptors are links whose targets name no real file, and QDir lists those only with
    // the System filter.
    const QStringList fds = QDir(base + QStringLiteral("/fd")).entryList(QDir::System | QDir::NoDotAndDotDot);
    for (const QString &fd : fds) {
        const QString name = QFileInfo(QFile::symLinkTarget(base + QStringLiteral("/fd/") + fd)).fileName();
        // For "socket:[12345]", 14 characters long, this takes 5 characters from position 8:
        // "12345".
        if (name.startsWith(QLatin1String("socket:[")))
            sockets.insert(name.mid(8, name.size() - 9).toLatin1());
    }
    // The tables below the process's own /proc directory show its network namespace, which may
    // differ from the test's.
    for (const char *table : {"/net/udp", "/net/udp6"}) {
        const QList<QByteArray> rows = readWhole(base + QLatin1String(table)).split('\n');
        // Row 0 holds the column titles.
        for (int i = 1; i < rows.size(); ++i) {
            const QList<QByteArray> fields = rows.at(i).simplified().split(' ');
            if (fields.size() < 10 || !sockets.contains(fields.at(9)))
                continue;
            const QByteArray local = fields.at(1);
            // Address and port are hexadecimal: "0100007F:1F90" gives port 8080.
            ports.append(quint16(local.mid(local.lastIndexOf(':') + 1).toUInt(nullptr, 16)));
        }
    }
    return ports;
}

bool SupervisorProcess::terminate(int timeoutMs)
{
    if (process.state() == QProcess::NotRunning)
        return true;
    ::kill(pid_t(pid()), SIGTERM);
    return waitForExit(timeoutMs);
}

bool SupervisorProcess::waitForExit(int timeoutMs)
{
    // waitForFinished() returns false for a process that is not running, so the state is asked
    // first. The collect() after it keeps the last output readable.
    const bool ended = process.state() == QProcess::NotRunning || process.waitForFinished(timeoutMs);
    collect();
    return ended;
}

int SupervisorProcess::exitCode() const
{
    return process.exitCode();
}

QProcess::ExitStatus SupervisorProcess::exitStatus() const
{
    return process.exitStatus();
}
