// One TQ-MA2 process in a temporary copy of the install layout:
//
//   ROOT/TQ-MA1.app/Contents/MacOS/         the working directory, with images/ (the display images)
//   ROOT/TQ-MA1.app/Contents/data/          chart_file/, measure_result_file/, qrcode_info/
//
// so the agent's relative paths ("./images/...", "../data/chart_file") meet as installed.
//
//   SimHome home;
//   AgentProcess agent(home);
//   agent.start({"USB", "", "SN000001"});
//   ...
//   agent.writeLine("STOP");
//   QVERIFY(agent.waitForExit());
#ifndef AGENTPROCESS_H
#define AGENTPROCESS_H

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class SimHome;

class AgentProcess
{
public:
    // The built agent executable.
    static QString program();

    // With an install root (a prefix of cmake --install): the agent installed there, in that
    // prefix's layout; without: the built agent in a temporary layout of its own.
    explicit AgentProcess(const SimHome &home, const QString &installRoot = QString());
    ~AgentProcess();
    AgentProcess(const AgentProcess &) = delete;
    AgentProcess &operator=(const AgentProcess &) = delete;

    bool isValid() const;
    QString workingDirectory() const; // .../Contents/MacOS
    QString chartDirectory() const;   // .../Contents/data/chart_file
    QString resultDirectory() const;  // .../Contents/data/measure_result_file

    // Writes a chart definition file into the chart directory.
    bool writeChart(const QString &name, const QByteArray &content) const;
    // Removes one display image from the working directory's images/.
    bool removeImage(const QString &name) const;

    void start(const QStringList &arguments);
    bool waitForStarted();
    // Starts the agent and waits until its TQ5_MAConnect to instrument has answered 0.
    bool startConnected(const SimHome &home, const QString &instrument, const QStringList &arguments);
    void write(const QByteArray &bytes);
    void writeLine(const QByteArray &line) { write(line + '\n'); }
    void closeInput();
    // Ends the process at once (SIGKILL), as the supervisor ends an agent, and waits for it.
    void kill();
    // Waits for the process to end (a generous bound; a hung agent fails the test).
    bool waitForExit(int timeoutMs = 60000);
    bool isRunning() const;
    qint64 processId() const { return process_.processId(); }

    QProcess::ExitStatus exitStatus() const;
    int exitCode() const;
    QByteArray standardOutput();
    QStringList standardOutputLines();
    QByteArray standardError();
    // The standard-error lines (debug traces) so far.
    QStringList errorLines();
    // Polls the standard error until a line equal to line appears; false on timeout.
    bool waitForErrorLine(const QString &line, int timeoutMs = 15000);

private:
    void collect();
    bool makeLayout();

    QTemporaryDir root_;
    QString program_;
    QString macOs_;
    QString data_;
    QProcessEnvironment environment_;
    QProcess process_;
    QByteArray out_;
    QByteArray err_;
};

#endif // AGENTPROCESS_H
