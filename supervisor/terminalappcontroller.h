// TerminalAppController: TQ-MA1's supervisor. It launches the web server's start and stop
// scripts, and every tick of its repeating timer runs one supervision cycle: list the
// connectable instruments, add the Ethernet instruments of the instrument list that the library
// does not list, register every new instrument in the list as allowed, start one agent (TQ-MA2)
// for every permitted instrument without one, and stop the agent of every instrument whose entry
// has become prohibited.
//
// Instrument keys: serial number + "@eth" or "@usb" for a listed instrument; the IP address for
// an Ethernet entry of the list that no listed instrument has.
//
// Agents: "../../../TQ-MA2.app/Contents/MacOS/TQ-MA2" from the working directory, with the type
// word ("Ethernet" or "USB"), the address and the serial number (empty ones passed as empty
// arguments). Their output is read and discarded; nothing is written to their input. An agent
// that ends, or that could not be started, is dropped at once, so a later cycle may start it
// again. Destroying the controller destroys the process objects, which kills the agents.
//
// The instrument list lock is held from a cycle's read to its last rewrite when the cycle starts
// an agent, and only for the read otherwise. When the lock file cannot be created the cycle reads
// without it and rewrites nothing.
//
// Relative paths ("./settings/checkInterval", the scripts, the agent) hang on the working
// directory; the instrument list and the start-up error text on the application directory.
// Everything runs in the thread of the application's event loop.
#ifndef TERMINALAPPCONTROLLER_H
#define TERMINALAPPCONTROLLER_H

#include "sdkwrapper.h"
#include "terminalinifile.h"

#include <QHash>
#include <QObject>
#include <QProcess>
#include <QSet>
#include <QString>
#include <QStringList>

class QTimer;

class TerminalAppController : public QObject
{
    Q_OBJECT

public:
    typedef TerminalIniEntry TerminalIni;

    explicit TerminalAppController(QObject *parent = nullptr);
    ~TerminalAppController() override;

    void init();
    // Launches the start script and starts the supervision timer.
    void start();
    // The interval: "./settings/checkInterval" as a base-10 integer, 10000 when the file cannot
    // be opened or holds no integer; no range check (a negative one is refused by the timer).
    void startTQ5Check();
    // Launches the stop script and stops the timer.
    void stop();
    // The start-up error text's lines, each preceded by CR LF; empty when it cannot be read.
    QString readErrorMsgStartupCheckText();

private slots:
    void checkTq5Connection();
    void onFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void onReadyReadStandardOutput();
    void onReadyReadStandardError();
    void onErrorOccurred(QProcess::ProcessError error);

private:
    QStringList searchTQ5();
    QStringList updateTQ5List();
    bool isTarget(const QString &address);
    void readTerminalIni();
    void writeTerminalIni();
    void releaseTerminalIni();

    static QString typeWord(const DeviceData &device);
    // The instrument's target when it is among the registered targets, else an empty text.
    QString registeredTarget(const DeviceData &device, const QSet<QString> &registered) const;
    bool isProhibited(const QString &target) const;
    bool startsAnyAgent(const QStringList &keys, const QStringList &running, const QSet<QString> &registered) const;
    void handleIdleInstrument(const QString &key, const QSet<QString> &registered);
    void handleRunningInstrument(const QString &key);
    void startAgent(const QString &key, const DeviceData &device);
    void dropAgent(QProcess *process);

    QHash<QString, QProcess *> agentProcesses;
    QHash<QString, DeviceData> deviceTable;
    QTimer *checkTimer;
    QString checkIntervalPath;
    QString startScriptPath;
    QString stopScriptPath;
    QString terminalIniPath;
    QHash<QString, TerminalIni> terminalIniTable;
    QString errorMessagePath;

    TerminalIniFile terminalIniFile;
    bool terminalIniWritable = false;
};

#endif // TERMINALAPPCONTROLLER_H
