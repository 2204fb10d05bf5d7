/*
 * Runs the agent as a child process inside a directory layout and gathers its output. The
 * constructor builds a temporary layout or uses an installed one; on failure macOs_ stays empty,
 * which isValid() reports and callers check before starting. Output moves through collect() into
 * out_ and err_, so readers get everything since the start, not just the newest part.
 */
#include "agentprocess.h"

#include "simhome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QThread>

QString AgentProcess::program()
{
    return QStringLiteral(TQ_BINARY_DIR "/agent/TQ-MA2");
}

AgentProcess::AgentProcess(const SimHome &home, const QString &installRoot)
    : program_(installRoot.isEmpty() ? program() : installRoot + QStringLiteral("/TQ-MA2.app/Contents/MacOS/TQ-MA2")),
      environment_(home.environment())
{
    // The executable is checked only for a given installation; otherwise success depends on the
    // layout alone.
    if (installRoot.isEmpty() ? !makeLayout() : !QFileInfo(program_).isExecutable())
        return;
    if (!installRoot.isEmpty()) {
        macOs_ = installRoot + QStringLiteral("/TQ-MA1.app/Contents/MacOS");
        data_ = installRoot + QStringLiteral("/TQ-MA1.app/Contents/data");
    }
    // Plain traces: one message per line, whatever the caller's environment says.
    environment_.remove(QStringLiteral("QT_MESSAGE_PATTERN"));
    environment_.remove(QStringLiteral("QT_LOGGING_RULES"));
    process_.setProcessEnvironment(environment_);
    process_.setWorkingDirectory(macOs_);
}

bool AgentProcess::makeLayout()
{
    if (!root_.isValid())
        return false;
    const QString contents = root_.path() + QStringLiteral("/TQ-MA1.app/Contents");
    macOs_ = contents + QStringLiteral("/MacOS");
    data_ = contents + QStringLiteral("/data");
    QDir dir;
    bool ok = dir.mkpath(macOs_ + QStringLiteral("/images"));
    for (const char *sub : {"chart_file", "measure_result_file", "qrcode_info"})
        ok = ok && dir.mkpath(data_ + QLatin1Char('/') + QLatin1String(sub));
    for (const char *image : {"woQRErr.bmp", "QRPrmErr.bmp", "MeasFail.bmp"}) {
        ok = ok
             && QFile::copy(QStringLiteral(TQ_SOURCE_DIR "/deploy/images/") + QLatin1String(image),
                            macOs_ + QStringLiteral("/images/") + QLatin1String(image));
    }
    // makeLayout() has already set macOs_, so a failed step must clear it or isValid() would
    // return true.
    if (!ok)
        macOs_.clear();
    return ok;
}

AgentProcess::~AgentProcess()
{
    // Ends a child that a failed test left running, before the members it uses are destroyed.
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(10000);
    }
}

bool AgentProcess::isValid() const
{
    return !macOs_.isEmpty();
}

QString AgentProcess::workingDirectory() const
{
    return macOs_;
}

QString AgentProcess::chartDirectory() const
{
    return data_ + QStringLiteral("/chart_file");
}

QString AgentProcess::resultDirectory() const
{
    return data_ + QStringLiteral("/measure_result_file");
}

bool AgentProcess::writeChart(const QString &name, const QByteArray &content) const
{
    QFile file(chartDirectory() + QLatin1Char('/') + name);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

bool AgentProcess::removeImage(const QString &name) const
{
    return QFile::remove(macOs_ + QStringLiteral("/images/") + name);
}

void AgentProcess::start(const QStringList &arguments)
{
    process_.start(program_, arguments);
}

bool AgentProcess::waitForStarted()
{
    return process_.waitForStarted(30000);
}

bool AgentProcess::startConnected(const SimHome &home, const QString &instrument, const QStringList &arguments)
{
    start(arguments);
    if (!waitForStarted())
        return false;
    const QJsonObject connect = home.waitForCall(instrument, QStringLiteral("TQ5_MAConnect"));
    // The contains() check matters because toInt() gives 0 for a missing status, which would pass
    // as a successful connection.
    return connect.contains(QStringLiteral("status")) && connect.value(QStringLiteral("status")).toInt() == 0;
}

void AgentProcess::write(const QByteArray &bytes)
{
    process_.write(bytes);
    process_.waitForBytesWritten(10000);
}

void AgentProcess::closeInput()
{
    process_.closeWriteChannel();
}

void AgentProcess::kill()
{
    process_.kill();
    process_.waitForFinished(30000);
    collect();
}

bool AgentProcess::waitForExit(int timeoutMs)
{
    // The state is checked first because waitForFinished() returns false for a process that has
    // already ended.
    const bool ended = process_.state() == QProcess::NotRunning || process_.waitForFinished(timeoutMs);
    // Collected after a timeout as well, so a test can still look at the output so far.
    collect();
    return ended;
}

bool AgentProcess::isRunning() const
{
    return process_.state() != QProcess::NotRunning;
}

QProcess::ExitStatus AgentProcess::exitStatus() const
{
    return process_.exitStatus();
}

int AgentProcess::exitCode() const
{
    return process_.exitCode();
}

void AgentProcess::collect()
{
    // Reading empties the QProcess buffer, hence appending: text once read cannot be fetched from
    // it again.
    out_ += process_.readAllStandardOutput();
    err_ += process_.readAllStandardError();
}

QByteArray AgentProcess::standardOutput()
{
    collect();
    return out_;
}

QStringList AgentProcess::standardOutputLines()
{
    QString text = QString::fromUtf8(standardOutput());
    // Without this, "a\nb\n" would give a third, empty line. One line end is removed, so blank
    // lines before it remain.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

QByteArray AgentProcess::standardError()
{
    collect();
    return err_;
}

// Unlike standardOutputLines(), this keeps what follows the last line end as an entry, so "a\n"
// gives "a" and an empty string.
QStringList AgentProcess::errorLines()
{
    return QString::fromUtf8(standardError()).split(QLatin1Char('\n'));
}

bool AgentProcess::waitForErrorLine(const QString &line, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // Searches all error output so far for an entry equal to the whole line, so one printed before
    // the call counts. The search precedes the time check and runs at least once, even with a
    // timeout of 0.
    while (!errorLines().contains(line)) {
        if (timer.elapsed() > timeoutMs)
            return false;
        // Lets QProcess take in new output without an event loop. By default only standard output
        // ends this wait early, so a new error line may be noticed up to 50 ms late.
        process_.waitForReadyRead(50);
    }
    return true;
}
