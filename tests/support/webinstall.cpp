/*
 * Installs the build under a temporary prefix, starts its web server through the installed shell
 * script and talks to it over plain TCP on the loopback address. Both start methods settle the
 * port, run the script and poll until a connection succeeds. request() composes an HTTP message,
 * sends it through exchange() and takes the answer apart. The server is started by the script and
 * not held as a QProcess, so its life is followed through its pid file and /proc, and ended by the
 * stop script.
 */
#include "webinstall.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

#include <csignal>
#include <sys/types.h>

namespace {

const int installTimeoutMs = 300000;
const int serverStartTimeoutMs = 60000;
const int replyTimeoutMs = 120000;
const quint16 installedPort = 8800;

quint16 freePort()
{
    QTcpServer probe;
    // Port 0 lets the system choose a free port. The probe closes on return, which leaves the port
    // for the server to bind.
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

bool answers(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(1000);
}

// The name must be given in lower case, since only the received one is converted. The first match
// wins, and trimming removes the carriage return left by splitting at newlines.
QByteArray headerValue(const QList<QByteArray> &lines, const QByteArray &name)
{
    for (const QByteArray &line : lines) {
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name)
            return line.mid(colon + 1).trimmed();
    }
    return QByteArray();
}

} // namespace

WebInstall::WebInstall() : environment_(QProcessEnvironment::systemEnvironment())
{
    if (!root_.isValid()) {
        error_ = QStringLiteral("no temporary directory");
        return;
    }
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral("cmake"), {QStringLiteral("--install"), QStringLiteral(TQ_BINARY_DIR),
                                            QStringLiteral("--prefix"), root_.path()});
    if (!install.waitForFinished(installTimeoutMs) || install.exitStatus() != QProcess::NormalExit
        || install.exitCode() != 0)
        error_ = QStringLiteral("install failed: ") + QString::fromUtf8(install.readAll().right(2000));
}

WebInstall::~WebInstall()
{
    // Runs before the members are destroyed, so the stop script still exists in the temporary
    // directory.
    stop();
}

QString WebInstall::macOsDirectory() const
{
    return root_.path() + QStringLiteral("/TQ-MA1.app/Contents/MacOS");
}

QString WebInstall::webDirectory() const
{
    return root_.path() + QStringLiteral("/TQ-MA1.app/Contents/Resources/web/app");
}

QString WebInstall::dataDirectory() const
{
    return root_.path() + QStringLiteral("/TQ-MA1.app/Contents/data");
}

QString WebInstall::chartDirectory() const
{
    return dataDirectory() + QStringLiteral("/chart_file");
}

QString WebInstall::resultDirectory() const
{
    return dataDirectory() + QStringLiteral("/measure_result_file");
}

QString WebInstall::qrDirectory() const
{
    return dataDirectory() + QStringLiteral("/qrcode_info");
}

QByteArray WebInstall::applicationLog() const
{
    QFile log(webDirectory() + QStringLiteral("/log/app.log"));
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

bool WebInstall::runScript(const QString &script)
{
    int exitCode = -1;
    // Stricter than the public overload, which returns true for a script that finished with a
    // non-zero code.
    return runScript(script, &exitCode) && exitCode == 0;
}

bool WebInstall::runScript(const QString &script, int *exitCode)
{
    QProcess process;
    process.setProcessEnvironment(environment_);
    process.setWorkingDirectory(macOsDirectory());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("/bin/sh"), {script});
    const bool finished = process.waitForFinished(serverStartTimeoutMs) && process.exitStatus() == QProcess::NormalExit;
    *exitCode = finished ? process.exitCode() : -1;
    // A timeout or crash has set the code to -1, so it is reported here as well. The text keeps
    // only the last 2000 bytes of output.
    if (*exitCode != 0)
        error_ = script + QStringLiteral(" failed: ") + QString::fromUtf8(process.readAll().right(2000));
    return finished;
}

bool WebInstall::replaceControllers(const QString &library)
{
    const QString target = webDirectory() + QStringLiteral("/libcontroller.so");
    // QFile::copy() does not overwrite an existing file, so the old library has to go first.
    QFile::remove(target);
    return QFile::copy(library, target);
}

qint64 WebInstall::pid() const
{
    QFile file(webDirectory() + QStringLiteral("/appserver.pid"));
    // A missing file and a first line that is not a number both give 0, which isRunning() takes as
    // not running.
    return file.open(QIODevice::ReadOnly) ? file.readLine().trimmed().toLongLong() : 0;
}

bool WebInstall::isRunning() const
{
    const qint64 id = pid();
    return id > 0 && !hasEnded(id);
}

bool WebInstall::hasEnded(qint64 pid)
{
    // Signal 0 delivers nothing and only tests whether the process can be signalled.
    if (::kill(pid_t(pid), 0) != 0)
        return true;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    // "pid (name) state ...": the state follows the last parenthesis.
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
}

bool WebInstall::start()
{
    // error_ is not cleared anywhere, so a failed install or an earlier failed script or start
    // also refuses this one.
    if (!error_.isEmpty())
        return false;
    port_ = freePort();
    QDir().mkpath(webDirectory() + QStringLiteral("/config"));
    QFile config(webDirectory() + QStringLiteral("/config/application.ini"));
    if (port_ == 0 || !config.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error_ = QStringLiteral("no port or configuration");
        return false;
    }
    config.write("ListenAddress=127.0.0.1\nPort=" + QByteArray::number(port_) + "\n");
    // A key that repeats ListenAddress or Port is added as a further line and does not replace the
    // first.
    for (auto it = settings_.constBegin(); it != settings_.constEnd(); ++it)
        config.write(it.key() + '=' + it.value() + '\n');
    // Flushes the settings to disk before the script starts the server that reads them.
    config.close();
    if (!runScript(QStringLiteral("./startserverapp.sh")))
        return false;
    // Set before the wait, so that stop() and the destructor also shut down a server that started
    // but never answered.
    running_ = true;
    return waitUntilAnswering();
}

bool WebInstall::startInstalled()
{
    if (!error_.isEmpty())
        return false;
    port_ = installedPort;
    if (!runScript(QStringLiteral("./startserverapp.sh")))
        return false;
    running_ = true;
    return waitUntilAnswering();
}

bool WebInstall::waitUntilAnswering()
{
    QElapsedTimer timer;
    timer.start();
    while (!answers(port_)) {
        if (timer.elapsed() > serverStartTimeoutMs) {
            error_ = QStringLiteral("the server does not answer; log: ") + QString::fromUtf8(applicationLog().right(3000));
            return false;
        }
        QThread::msleep(50);
    }
    return true;
}

bool WebInstall::stop()
{
    // Either sign is enough: running_ covers a server without a pid file, isRunning() one that a
    // test started through runScript().
    if (!running_ && !isRunning())
        return true;
    running_ = false;
    return runScript(QStringLiteral("./stopserverapp.sh"));
}

HttpReply WebInstall::request(const QByteArray &method, const QByteArray &target, const QByteArray &body,
                              const QByteArray &contentType) const
{
    // HTTP/1.0 with Connection: close asks the server to close after its answer, which is how
    // exchange() knows the answer is complete.
    QByteArray text = method + ' ' + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (!contentType.isEmpty())
        text += "Content-Type: " + contentType + "\r\n";
    // A POST with an empty body still states a length of 0.
    if (!body.isEmpty() || method == "POST")
        text += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    const QByteArray answer = exchange(text + "\r\n" + body);
    HttpReply reply;
    const int end = answer.indexOf("\r\n\r\n");
    // Without the blank line that ends the headers the reply keeps its defaults, so status 0
    // covers both no answer and a truncated one.
    if (end < 0)
        return reply;
    reply.headers = answer.left(end);
    const QList<QByteArray> lines = reply.headers.split('\n');
    const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
    // "HTTP/1.1 404 Not Found" gives 404; a line without a second word gives 0, as value() returns
    // an empty default.
    reply.status = statusLine.value(1).toInt();
    reply.contentType = headerValue(lines, "content-type");
    reply.location = headerValue(lines, "location");
    reply.body = answer.mid(end + 4);
    return reply;
}

QByteArray WebInstall::exchange(const QByteArray &bytes) const
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port_);
    if (!socket.waitForConnected(10000))
        return QByteArray();
    socket.write(bytes);
    QByteArray answer;
    QElapsedTimer timer;
    timer.start();
    // Ends when the server closes the connection or the time is up, and in the second case returns
    // what has arrived so far.
    while (socket.state() == QAbstractSocket::ConnectedState && timer.elapsed() < replyTimeoutMs) {
        socket.waitForReadyRead(100);
        answer += socket.readAll();
    }
    // Bytes that arrived together with the close may still be buffered.
    return answer + socket.readAll();
}

QByteArray WebInstall::query(std::initializer_list<std::pair<const char *, QString>> items)
{
    QByteArray text;
    for (const auto &item : items) {
        if (!text.isEmpty())
            text += '&';
        // Only the value is encoded, so keys must be plain already: "a b&c" becomes "a%20b%26c".
        text += QByteArray(item.first) + '=' + QUrl::toPercentEncoding(item.second);
    }
    return text;
}
