// One terminal installed into a temporary prefix (cmake --install of this build, the install
// layout of the terminal) with its TQ-MA1 run from TQ-MA1.app/Contents/MacOS, the working
// directory, against a simulation home. The server scripts are replaced by scripts that append
// "start" or "stop" to MacOS/scripts.log, so a test sees that they ran.
//
//   SimHome home;
//   home.addInstrument(1, "", "ABC12345");
//   SupervisorProcess terminal(home);
//   QVERIFY2(terminal.isValid(), qPrintable(terminal.error()));
//   terminal.setCheckInterval("200");
//   QVERIFY(terminal.start());
//   QVERIFY(terminal.waitForLine("Creat & start up MA2:ABC12345"));
//   QList<SupervisorProcess::Agent> agents = terminal.agents();   // the running TQ-MA2 children
//   QVERIFY(terminal.terminate());                                 // SIGTERM, then its end
#ifndef SUPERVISORPROCESS_H
#define SUPERVISORPROCESS_H

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class SimHome;

class SupervisorProcess
{
public:
    // One TQ-MA2 child of the supervisor: its process id and its arguments (without argv[0]).
    struct Agent {
        qint64 pid = 0;
        QStringList arguments;
    };

    explicit SupervisorProcess(const SimHome &home);
    ~SupervisorProcess();
    SupervisorProcess(const SupervisorProcess &) = delete;
    SupervisorProcess &operator=(const SupervisorProcess &) = delete;

    bool isValid() const;
    QString error() const;

    QString prefix() const;
    QString workingDirectory() const;  // .../TQ-MA1.app/Contents/MacOS
    QString dataDirectory() const;     // .../TQ-MA1.app/Contents/data
    QString terminalIniPath() const;
    QString agentProgramPath() const;  // the installed TQ-MA2

    // Writes a file below the prefix (relative path), creating nothing else.
    bool writeFile(const QString &relativePath, const QByteArray &content) const;
    bool setCheckInterval(const QByteArray &content) const;
    bool writeTerminalIni(const QByteArray &content) const;
    QByteArray readTerminalIni() const;
    // The lines of Terminal.ini, sorted (the supervisor writes in no particular order).
    QStringList terminalIniLines() const;
    // The lines that the server scripts appended.
    QStringList scriptLog() const;

    void setEnvironmentValue(const QString &name, const QString &value);
    // Runs TQ-MA1 with the arguments, through wrapper (a program and its arguments, which
    // must exec TQ-MA1 in the same process) when it is not empty.
    bool start(const QStringList &arguments = QStringList(), const QStringList &wrapper = QStringList());
    qint64 pid() const;
    bool isRunning() const;

    QByteArray output();
    QStringList lines();
    int count(const QString &line);
    // Polls until the output holds line at least times times; false on timeout.
    bool waitForLine(const QString &line, int times = 1, int timeoutMs = 30000);
    // Polls until the cycle-end line has appeared cycles more times than now.
    bool waitForCycles(int cycles, int timeoutMs = 30000);

    // The running TQ-MA2 children (zombies excluded).
    QList<Agent> agents() const;
    // Polls until exactly count agents run; false on timeout.
    bool waitForAgents(int count, int timeoutMs = 30000) const;
    // The UDP ports that the supervisor has bound.
    QList<quint16> boundUdpPorts() const;

    // SIGTERM, then waits for the end; exitCode() afterwards.
    bool terminate(int timeoutMs = 30000);
    bool waitForExit(int timeoutMs = 30000);
    int exitCode() const;
    QProcess::ExitStatus exitStatus() const;

private:
    static QString workingDirectoryFor(const QString &prefix);
    void collect();

    QTemporaryDir root;
    QString prefixPath;
    QString errorText;
    QProcessEnvironment environment;
    QProcess process;
    QByteArray out;
};

#endif // SUPERVISORPROCESS_H
