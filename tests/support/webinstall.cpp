#include "webinstall.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

namespace {

const int installTimeoutMs = 300000;
const int serverStartTimeoutMs = 60000;
const int replyTimeoutMs = 120000;

quint16 freePort()
{
    QTcpServer probe;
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
    QProcess process;
    process.setProcessEnvironment(environment_);
    process.setWorkingDirectory(macOsDirectory());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("/bin/sh"), {script});
    if (!process.waitForFinished(serverStartTimeoutMs) || process.exitCode() != 0) {
        error_ = script + QStringLiteral(" failed: ") + QString::fromUtf8(process.readAll().right(2000));
        return false;
    }
    return true;
}

bool WebInstall::start()
{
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
    config.close();
    if (!runScript(QStringLiteral("./startserverapp.sh")))
        return false;
    running_ = true;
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
    if (!running_)
        return true;
    running_ = false;
    return runScript(QStringLiteral("./stopserverapp.sh"));
}

HttpReply WebInstall::request(const QByteArray &method, const QByteArray &target, const QByteArray &body,
                              const QByteArray &contentType) const
{
    HttpReply reply;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port_);
    if (!socket.waitForConnected(10000))
        return reply;
    QByteArray text = method + ' ' + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (!contentType.isEmpty())
        text += "Content-Type: " + contentType + "\r\n";
    if (!body.isEmpty() || method == "POST")
        text += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    text += "\r\n" + body;
    socket.write(text);
    QByteArray answer;
    QElapsedTimer timer;
    timer.start();
    while (socket.state() == QAbstractSocket::ConnectedState && timer.elapsed() < replyTimeoutMs) {
        socket.waitForReadyRead(100);
        answer += socket.readAll();
    }
    answer += socket.readAll();
    const int end = answer.indexOf("\r\n\r\n");
    if (end < 0)
        return reply;
    const QList<QByteArray> lines = answer.left(end).split('\n');
    const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
    reply.status = statusLine.value(1).toInt();
    reply.contentType = headerValue(lines, "content-type");
    reply.location = headerValue(lines, "location");
    reply.body = answer.mid(end + 4);
    return reply;
}

QByteArray WebInstall::query(std::initializer_list<std::pair<const char *, QString>> items)
{
    QByteArray text;
    for (const auto &item : items) {
        if (!text.isEmpty())
            text += '&';
        text += QByteArray(item.first) + '=' + QUrl::toPercentEncoding(item.second);
    }
    return text;
}
