/*
 * Supervises one agent process per instrument. A repeating timer runs checkTq5Connection, which
 * gathers keys from the detected devices and the instrument list, starts agents for idle
 * instruments and drops running ones that the list prohibits. Process signals take ended agents
 * out of agentProcesses, so a later cycle can start them again. deviceTable is rebuilt in each
 * cycle, while agentProcesses lasts across cycles under the same keys. A cycle that will start an
 * agent asks for the file lock before reading the list and releases it after its last rewrite.
 */
#include "terminalappcontroller.h"

#include "consoleline.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <QTimer>

namespace {

const int DefaultCheckIntervalMs = 10000;
const char AgentProgram[] = "../../../TQ-MA2.app/Contents/MacOS/TQ-MA2";
const char EthernetWord[] = "Ethernet";
const char UsbWord[] = "USB";
// A detected device is keyed by serial number and suffix, such as "A1@eth"; an Ethernet target
// known only from the list is keyed by its bare address.
const char EthernetKeySuffix[] = "@eth";
const char UsbKeySuffix[] = "@usb";
const char ConnectionProhibited[] = "1";
const char ConnectionAllowed[] = "0";
const char EthernetTypeText[] = "0";
const int EthernetType = 0;
const int UsbType = 1;

QString applicationDirectory()
{
    return QCoreApplication::applicationDirPath();
}

} // namespace

// The scripts, the interval file and the agent program have relative paths and so depend on the
// working directory, while the data files hang on the executable's directory. terminalIniFile is
// built from terminalIniPath, so the class must declare the path first: members are initialised in
// declaration order.
TerminalAppController::TerminalAppController(QObject *parent)
    : QObject(parent),
      checkTimer(new QTimer(this)),
      checkIntervalPath(QStringLiteral("./settings/checkInterval")),
      startScriptPath(QStringLiteral("./startserverapp.sh")),
      stopScriptPath(QStringLiteral("./stopserverapp.sh")),
      terminalIniPath(applicationDirectory() + QStringLiteral("/../data/Terminal.ini")),
      errorMessagePath(applicationDirectory() + QStringLiteral("/../data/errormsg_startup_check.txt")),
      terminalIniFile(terminalIniPath)
{
    checkTimer->setSingleShot(false);
    connect(checkTimer, &QTimer::timeout, this, &TerminalAppController::checkTq5Connection);
}

TerminalAppController::~TerminalAppController() = default;

void TerminalAppController::init()
{
    ConsoleLine::print(QStringLiteral("## TerminalAppController::init()."));
}

void TerminalAppController::start()
{
    ConsoleLine::print(QStringLiteral("## TerminalAppController::start()."));
    QProcess::startDetached(startScriptPath, QStringList());
    // The script was started detached and is not waited for; the first check comes one full
    // interval later.
    startTQ5Check();
}

void TerminalAppController::startTQ5Check()
{
    int interval = DefaultCheckIntervalMs;
    QFile file(checkIntervalPath);
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QByteArray content = file.readAll();
        // Only the text before the first zero byte counts. Surrounding white space is accepted, so
        // "5000" with a line end gives 5000, while "5s" fails and leaves the default of 10000.
        const int zero = content.indexOf('\0');
        if (zero >= 0)
            content.truncate(zero);
        file.close();
        bool ok = false;
        const int value = QString::fromUtf8(content).toInt(&ok, 10);
        if (ok)
            interval = value;
    }
    checkTimer->start(interval);
}

// The agents are not ended here. Their QProcess objects are children of the controller, and
// deleting it destroys them, which kills programs still running.
void TerminalAppController::stop()
{
    QProcess::startDetached(stopScriptPath, QStringList());
    checkTimer->stop();
}

QString TerminalAppController::readErrorMsgStartupCheckText()
{
    QString text;
    QFile file(errorMessagePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return text;
    QTextStream stream(&file);
    QString line;
    // The line end goes before each line, so text from a non-empty file begins with one.
    while (stream.readLineInto(&line))
        text += QStringLiteral("\r\n") + line;
    file.close();
    return text;
}

// ---- the supervision cycle ------------------------------------------------------------------

void TerminalAppController::checkTq5Connection()
{
    ConsoleLine::print(QStringLiteral("check TQ 5 connetion"));
    // Must be empty before searchTQ5 fills it: updateTQ5List uses it to tell which addresses were
    // detected in this cycle.
    deviceTable.clear();
    QStringList keys = searchTQ5();
    const QStringList running = agentProcesses.keys();
    // Comes after the device query, so that the lock is not held during it, and before
    // updateTQ5List, which needs the table.
    readTerminalIni();
    const QStringList targets = terminalIniTable.keys();
    // Taken once, like the running keys, so that startsAnyAgent and the loop judge by the same
    // sets although the loop adds entries and agents.
    const QSet<QString> registered(targets.cbegin(), targets.cend());
    keys += updateTQ5List();
    // Only starting an agent rewrites the file. With none to start the lock goes at once;
    // otherwise it stays, so that no other holder changes the list between this read and the
    // rewrites.
    if (!startsAnyAgent(keys, running, registered))
        releaseTerminalIni();

    // A running agent whose key was not found in this cycle is not visited and keeps running.
    for (const QString &key : qAsConst(keys)) {
        if (!running.contains(key))
            handleIdleInstrument(key, registered);
        else
            handleRunningInstrument(key);
    }
    releaseTerminalIni();
    ConsoleLine::print(QStringLiteral("Working MA2/TQ-5s: count =") + QString::number(agentProcesses.size()));
}

// Gives a device seen over both connections a single key. If A1 is idle, the first pass adds
// "A1@eth" and the second skips its USB entry. If "A1@usb" is already running, the Ethernet entry
// is skipped and the USB key returned, so the agent keeps its connection and no second one starts.
QStringList TerminalAppController::searchTQ5()
{
    const QList<DeviceData> devices = SDKWrapper::getInstance()->getDeviceList();
    ConsoleLine::print(QStringLiteral("getDeviceList (connectable to MA): count=") + QString::number(devices.size()));
    const QStringList running = agentProcesses.keys();
    QStringList result;
    for (const DeviceData &device : devices) {
        if (device.connectionType != EthernetType)
            continue;
        if (running.contains(device.serialNumber + QLatin1String(UsbKeySuffix)))
            continue;
        const QString key = device.serialNumber + QLatin1String(EthernetKeySuffix);
        if (!result.contains(key)) {
            result.append(key);
            deviceTable.insert(key, device);
        }
    }
    for (const DeviceData &device : devices) {
        if (device.connectionType != UsbType)
            continue;
        if (result.contains(device.serialNumber + QLatin1String(EthernetKeySuffix)))
            continue;
        const QString key = device.serialNumber + QLatin1String(UsbKeySuffix);
        if (!result.contains(key)) {
            result.append(key);
            deviceTable.insert(key, device);
        }
    }
    return result;
}

// Adds the listed Ethernet targets that the search did not return, with an address but no serial
// number. Listed USB targets are left out: they get an agent only when detected.
QStringList TerminalAppController::updateTQ5List()
{
    QStringList result;
    for (auto it = terminalIniTable.cbegin(); it != terminalIniTable.cend(); ++it) {
        if (it.value().connectionType != QLatin1String(EthernetTypeText) || isTarget(it.key()))
            continue;
        DeviceData device;
        device.connectionType = EthernetType;
        device.ipAddress = it.key();
        result.append(it.key());
        deviceTable.insert(it.key(), device);
    }
    return result;
}

bool TerminalAppController::isTarget(const QString &address)
{
    for (const DeviceData &device : qAsConst(deviceTable)) {
        if (device.ipAddress == address)
            return true;
    }
    return false;
}

// Any type other than 0 becomes "USB".
QString TerminalAppController::typeWord(const DeviceData &device)
{
    return QLatin1String(device.connectionType == EthernetType ? EthernetWord : UsbWord);
}

// USB devices are looked up by serial number and Ethernet devices by address. An empty result
// tells the callers that the instrument is not listed yet.
QString TerminalAppController::registeredTarget(const DeviceData &device, const QSet<QString> &registered) const
{
    if (typeWord(device) == QLatin1String(UsbWord) && registered.contains(device.serialNumber))
        return device.serialNumber;
    if (typeWord(device) == QLatin1String(EthernetWord) && registered.contains(device.ipAddress))
        return device.ipAddress;
    return QString();
}

// Only the exact text "1" prohibits; an unlisted target or any other value allows the connection.
bool TerminalAppController::isProhibited(const QString &target) const
{
    const auto entry = terminalIniTable.constFind(target);
    return entry != terminalIniTable.cend() && entry.value().connection == QLatin1String(ConnectionProhibited);
}

// Whether the cycle will start an agent. The entries that a cycle adds all allow connections, so
// the decision for each key is the one the loop makes.
bool TerminalAppController::startsAnyAgent(const QStringList &keys, const QStringList &running,
                                           const QSet<QString> &registered) const
{
    for (const QString &key : keys) {
        if (running.contains(key))
            continue;
        const QString target = registeredTarget(deviceTable.value(key), registered);
        // An unlisted instrument counts as a start, because handleIdleInstrument adds it as
        // allowed and starts it.
        if (target.isEmpty() || !isProhibited(target))
            return true;
    }
    return false;
}

void TerminalAppController::handleIdleInstrument(const QString &key, const QSet<QString> &registered)
{
    const DeviceData device = deviceTable.value(key);
    const QString target = registeredTarget(device, registered);
    // A new instrument is listed as allowed: USB serial number A1 becomes the entry "1", "A1",
    // "0". It must be in the table before startAgent, which has the table written.
    if (target.isEmpty()) {
        TerminalIni entry;
        entry.connectionType = QString::number(device.connectionType);
        entry.target = entry.connectionType == QLatin1String(EthernetTypeText) ? device.ipAddress : device.serialNumber;
        entry.connection = QLatin1String(ConnectionAllowed);
        terminalIniTable.insert(entry.target, entry);
    } else if (isProhibited(target)) {
        return;
    }
    startAgent(key, device);
}

void TerminalAppController::handleRunningInstrument(const QString &key)
{
    const DeviceData device = deviceTable.value(key);
    const QString target = typeWord(device) == QLatin1String(UsbWord) ? device.serialNumber : device.ipAddress;
    if (!isProhibited(target))
        return;
    // Taken out of the map first, so that the count and later cycles no longer see it. Destroying
    // the QProcess, once control is back in the event loop, kills the program if it still runs.
    QProcess *process = agentProcesses.take(key);
    deviceTable.remove(key);
    ConsoleLine::print(QStringLiteral("Disconnected TQ-5:") + key);
    if (process)
        process->deleteLater();
}

// The key is stored before the program is started, so that a start failure reported at once
// finds it.
void TerminalAppController::startAgent(const QString &key, const DeviceData &device)
{
    auto *process = new QProcess(this);
    connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            &TerminalAppController::onFinished);
    connect(process, &QProcess::readyReadStandardOutput, this, &TerminalAppController::onReadyReadStandardOutput);
    connect(process, &QProcess::readyReadStandardError, this, &TerminalAppController::onReadyReadStandardError);
    connect(process, &QProcess::errorOccurred, this, &TerminalAppController::onErrorOccurred);
    agentProcesses.insert(key, process);
    // For a device known only from the list the serial number is an empty third argument.
    process->start(QLatin1String(AgentProgram), {typeWord(device), device.ipAddress, device.serialNumber},
                   QIODevice::ReadWrite);
    ConsoleLine::print(QStringLiteral("Creat & start up MA2:") + device.serialNumber);
    // Follows each start, also when the instrument was already listed.
    writeTerminalIni();
}

// ---- agent process signals -------------------------------------------------------------------

void TerminalAppController::onFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    Q_UNUSED(exitCode)
    Q_UNUSED(exitStatus)
    dropAgent(qobject_cast<QProcess *>(sender()));
}

void TerminalAppController::onErrorOccurred(QProcess::ProcessError error)
{
    // Qt emits no finished signal after a failed start, so the agent is dropped here. A crash
    // emits finished as well and is left to onFinished.
    if (error == QProcess::FailedToStart)
        dropAgent(qobject_cast<QProcess *>(sender()));
}

void TerminalAppController::dropAgent(QProcess *process)
{
    if (!process)
        return;
    // The signal brings only the process, not its key, hence the search by pointer. Without the
    // entry, the next cycle treats the instrument as idle.
    for (auto it = agentProcesses.begin(); it != agentProcesses.end(); ++it) {
        if (it.value() == process) {
            agentProcesses.erase(it);
            break;
        }
    }
    // Deletion must wait for the event loop, because the process is still emitting the signal
    // being handled.
    process->deleteLater();
}

void TerminalAppController::onReadyReadStandardOutput()
{
    // Output is read and thrown away; unread, it would pile up in the QProcess buffer for as long
    // as the agent runs.
    if (auto *process = qobject_cast<QProcess *>(sender()))
        process->readAllStandardOutput();
}

void TerminalAppController::onReadyReadStandardError()
{
    if (auto *process = qobject_cast<QProcess *>(sender()))
        process->readAllStandardError();
}

// ---- the instrument list -------------------------------------------------------------------

// Takes the lock and keeps it: the cycle releases it after its last rewrite.
void TerminalAppController::readTerminalIni()
{
    // Without the lock the list is still read and agents still start, but writeTerminalIni then
    // leaves the file alone for this cycle.
    terminalIniWritable = terminalIniFile.lock();
    terminalIniFile.read(&terminalIniTable);
}

void TerminalAppController::writeTerminalIni()
{
    if (!terminalIniWritable)
        return;
    // The lock is asked for again before each rewrite; one failure stops writing until the next
    // readTerminalIni sets the flag anew.
    if (!terminalIniFile.lock()) {
        terminalIniWritable = false;
        return;
    }
    terminalIniFile.write(terminalIniTable);
}

void TerminalAppController::releaseTerminalIni()
{
    terminalIniFile.unlock();
}
