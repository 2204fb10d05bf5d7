/*
 * Runs a real server out of a throwaway prefix and talks to it over loopback. install() has to
 * come first, since the scripts, configuration, pid file and log are all looked up below that
 * prefix; writeConfig() and replaceControllers() then change the installed files before start().
 * The port remembered by writeConfig() is the one that the start check, request() and
 * rawExchange() connect to, while the pid file tells whether the server is alive. Failing steps of
 * installing, starting and stopping leave their reason in lastError.
 */
#include "installedweb.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QThread>

#include <csignal>
#include <sys/types.h>

namespace {

const int InstallTimeoutMs = 300000;
const int StartTimeoutMs = 60000;
const int ScriptTimeoutMs = 120000;
// In seconds because it goes to curl's --max-time; the other limits are milliseconds for Qt.
const int CurlTimeoutSeconds = 120;

// The header block of the last answer in curl's --dump-header output (redirects are not followed,
// but a 100 Continue comes first).
QByteArray lastHeaderBlock(const QByteArray &dump)
{
    const QList<QByteArray> blocks = dump.split('\n');
    QByteArray current;
    for (const QByteArray &line : blocks) {
        // Each status line starts the collection afresh, so what remains at the end belongs to the
        // final answer.
        if (line.startsWith("HTTP/"))
            current.clear();
        current += line + '\n';
    }
    return current;
}

QByteArray headerValue(const QByteArray &headers, const QByteArray &name)
{
    for (const QByteArray &line : headers.split('\n')) {
        const int colon = line.indexOf(':');
        // Names compare without regard to case, and the first match wins. Only the first colon
        // separates, so a value such as "host:80" stays whole; trimming also removes the carriage
        // return that splitting at the newline leaves behind.
        if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
            return line.mid(colon + 1).trimmed();
    }
    return QByteArray();
}

} // namespace

InstalledWeb::InstalledWeb() = default;

// The body runs before the member dir is destroyed, so the stop script and the pid file still
// exist when they are needed.
InstalledWeb::~InstalledWeb()
{
    if (isRunning())
        stop();
}

QString InstalledWeb::macosDirectory() const
{
    return dir.filePath(QStringLiteral("TQ-MA1.app/Contents/MacOS"));
}

QString InstalledWeb::dataDirectory() const
{
    return dir.filePath(QStringLiteral("TQ-MA1.app/Contents/data"));
}

QString InstalledWeb::appDirectory() const
{
    return dir.filePath(QStringLiteral("TQ-MA1.app/Contents/Resources/web/app"));
}

bool InstalledWeb::install()
{
    if (!dir.isValid()) {
        lastError = QStringLiteral("no temporary directory");
        return false;
    }
    QProcess cmake;
    cmake.setProcessChannelMode(QProcess::MergedChannels);
    cmake.start(QStringLiteral("cmake"), {QStringLiteral("--install"), QStringLiteral(TQ_BINARY_DIR),
                                          QStringLiteral("--prefix"), dir.path()});
    // The exit code means something only after a normal exit, so the exit status is tested first.
    // A cmake that cannot be started fails in waitForFinished().
    if (!cmake.waitForFinished(InstallTimeoutMs) || cmake.exitStatus() != QProcess::NormalExit || cmake.exitCode() != 0) {
        lastError = QStringLiteral("cmake --install failed: ") + QString::fromLocal8Bit(cmake.readAll());
        return false;
    }
    return true;
}

// The old file is truncated, so settings not passed here are gone from it. Without a "Port" key
// the remembered port goes back to 8800, even if an earlier call had set another.
bool InstalledWeb::writeConfig(const QMap<QString, QString> &settings)
{
    QFile file(appDirectory() + QStringLiteral("/config/application.ini"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    for (auto it = settings.constBegin(); it != settings.constEnd(); ++it)
        file.write(it.key().toUtf8() + '=' + it.value().toUtf8() + '\n');
    serverPort = settings.value(QStringLiteral("Port"), QStringLiteral("8800")).toInt();
    return true;
}

bool InstalledWeb::replaceControllers(const QString &library)
{
    const QString target = appDirectory() + QStringLiteral("/libcontroller.so");
    // QFile::copy() does not overwrite an existing file, so the installed library has to go first.
    QFile::remove(target);
    return QFile::copy(library, target);
}

// True means only that the script ended normally; its exit code may still be nonzero, and callers
// check it separately. On false, exitCode is left untouched, which is why callers preset it to -1.
bool InstalledWeb::runScript(const QString &name, int *exitCode)
{
    QProcess script;
    script.setWorkingDirectory(macosDirectory());
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start(QStringLiteral("./") + name, QStringList());
    if (!script.waitForFinished(ScriptTimeoutMs) || script.exitStatus() != QProcess::NormalExit) {
        lastError = name + QStringLiteral(" did not finish");
        return false;
    }
    *exitCode = script.exitCode();
    if (*exitCode != 0)
        lastError = name + QStringLiteral(" exit code %1: ").arg(*exitCode) + QString::fromLocal8Bit(script.readAll());
    return true;
}

bool InstalledWeb::start()
{
    int code = -1;
    if (!runScript(QStringLiteral("startserverapp.sh"), &code) || code != 0)
        return false;
    // A successful script does not yet mean that the server accepts connections.
    return waitForPort(StartTimeoutMs);
}

bool InstalledWeb::stop()
{
    int code = -1;
    return runScript(QStringLiteral("stopserverapp.sh"), &code) && code == 0;
}

qint64 InstalledWeb::pid() const
{
    QFile file(appDirectory() + QStringLiteral("/appserver.pid"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // Text that is not a number also gives 0, the same as a missing file.
    return file.readLine().trimmed().toLongLong();
}

bool InstalledWeb::isRunning() const
{
    const qint64 id = pid();
    // The test for a positive id comes first because kill() takes 0 and negative values as process
    // groups, not as one process.
    return id > 0 && !hasEnded(id);
}

bool InstalledWeb::hasEnded(qint64 pid)
{
    // Signal 0 delivers nothing and only probes the pid. A zombie still answers it, hence the look
    // at its state below.
    if (::kill(pid_t(pid), 0) != 0)
        return true;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    // "pid (name) state ...": the state follows the last parenthesis.
    const QByteArray line = stat.readAll();
    // The name may itself hold spaces and parentheses: in "42 (a) b) Z" the last parenthesis is at
    // index 8, and the state is at 10, past the space.
    return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
}

QByteArray InstalledWeb::log() const
{
    QFile file(appDirectory() + QStringLiteral("/log/app.log"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool InstalledWeb::waitForPort(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // A new socket for each attempt, so no state of a failed connect carries over.
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(serverPort));
        if (socket.waitForConnected(1000))
            return true;
        // Gives up early instead of using the whole timeout when the server has died. A missing
        // pid file counts as ended too, so the start script must have written it by the time it
        // returns.
        if (!isRunning()) {
            lastError = QStringLiteral("the server ended: ") + QString::fromUtf8(log().right(2000));
            return false;
        }
        // A refused connection fails at once on loopback; the pause keeps the loop from spinning.
        QThread::msleep(50);
    }
    lastError = QStringLiteral("the server does not listen on port %1").arg(serverPort);
    return false;
}

HttpAnswer InstalledWeb::request(const QByteArray &method, const QByteArray &path, const QByteArray &body,
                                 const QByteArray &contentType, const QStringList &extra) const
{
    // Each request has its own scratch directory, removed on return, so headers or a body from an
    // earlier answer cannot be mistaken for this one.
    QTemporaryDir scratch;
    const QString headerFile = scratch.filePath(QStringLiteral("headers"));
    const QString bodyFile = scratch.filePath(QStringLiteral("body"));
    const QString inputFile = scratch.filePath(QStringLiteral("input"));
    QStringList arguments{QStringLiteral("-s"), QStringLiteral("-S"), QStringLiteral("--max-time"),
                          QString::number(CurlTimeoutSeconds), QStringLiteral("-X"), QString::fromLatin1(method),
                          QStringLiteral("-D"), headerFile, QStringLiteral("-o"), bodyFile};
    // Null and empty differ here: QByteArray() sends no body at all, while QByteArray("") sends an
    // empty one with its Content-Type.
    if (!body.isNull()) {
        QFile input(inputFile);
        if (!input.open(QIODevice::WriteOnly) || input.write(body) != body.size())
            return HttpAnswer();
        // Closing flushes the buffered bytes to disk before curl opens the file.
        input.close();
        arguments << QStringLiteral("--data-binary") << QLatin1Char('@') + inputFile;
        arguments << QStringLiteral("-H") << QStringLiteral("Content-Type: ") + QString::fromLatin1(contentType);
    }
    arguments << extra;
    arguments << QStringLiteral("http://127.0.0.1:%1").arg(serverPort) + QString::fromLatin1(path);
    QProcess curl;
    curl.start(QStringLiteral("curl"), arguments);
    // Waits 150 seconds against curl's own limit of 120, so curl normally ends by itself first.
    curl.waitForFinished((CurlTimeoutSeconds + 30) * 1000);
    HttpAnswer answer;
    QFile headers(headerFile);
    if (headers.open(QIODevice::ReadOnly))
        answer.headers = lastHeaderBlock(headers.readAll());
    const QList<QByteArray> statusLine = answer.headers.split('\n').value(0).split(' ');
    // "HTTP/1.1 404 Not Found" splits at the spaces and yields 404. Without any header the missing
    // second word converts to 0, the mark for no answer.
    answer.status = statusLine.value(1).toInt();
    answer.contentType = headerValue(answer.headers, "Content-Type");
    QFile content(bodyFile);
    if (content.open(QIODevice::ReadOnly))
        answer.body = content.readAll();
    return answer;
}

// The timeout applies separately to connecting, writing and reading. When reading runs out of
// time, the bytes received so far are returned, so a partial result looks the same as one ended by
// the server.
QByteArray InstalledWeb::rawExchange(const QByteArray &bytes, int timeoutMs) const
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(serverPort));
    if (!socket.waitForConnected(timeoutMs))
        return QByteArray();
    socket.write(bytes);
    socket.waitForBytesWritten(timeoutMs);
    QByteArray received;
    QDeadlineTimer deadline(timeoutMs);
    while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        if (socket.waitForReadyRead(100))
            received += socket.readAll();
    }
    // Bytes that arrived together with the close can still sit in the socket's buffer after the
    // loop ends.
    received += socket.readAll();
    return received;
}
