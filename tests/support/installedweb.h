// The web server of a temporary install: the build tree installed into a temporary prefix
// (cmake --install), started and stopped with the installed server scripts from TQ-MA1's
// directory, as the supervisor does, and reached with curl on loopback.
//
//   InstalledWeb web;
//   QVERIFY2(web.install(), qPrintable(web.error()));
//   web.writeConfig({{"Port", "18800"}});          // optional: config/application.ini
//   QVERIFY2(web.start(), qPrintable(web.error())); // startserverapp.sh, then waits for the port
//   HttpAnswer a = web.request("GET", "/version/index");
//   QVERIFY(web.stop());                            // stopserverapp.sh
//
// The server inherits this process's environment (TQ5_DB_PASSWORD). Run inside a network
// namespace of the test's own (PrivateDatabase::enterPrivateNetwork), so port 8800 is free.
#ifndef INSTALLEDWEB_H
#define INSTALLEDWEB_H

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

struct HttpAnswer
{
    int status = 0;          // 0: no answer
    QByteArray contentType;  // the Content-Type header, or empty
    QByteArray headers;      // the whole header block
    QByteArray body;
};

class InstalledWeb
{
public:
    InstalledWeb();
    ~InstalledWeb();
    InstalledWeb(const InstalledWeb &) = delete;
    InstalledWeb &operator=(const InstalledWeb &) = delete;

    bool install();
    QString prefix() const { return dir.path(); }
    QString macosDirectory() const;   // TQ-MA1.app/Contents/MacOS
    QString dataDirectory() const;    // TQ-MA1.app/Contents/data
    QString appDirectory() const;     // TQ-MA1.app/Contents/Resources/web/app

    // Replaces config/application.ini with these keys; the port is remembered.
    bool writeConfig(const QMap<QString, QString> &settings);
    // Puts another controller library in the place of the installed libcontroller.so.
    bool replaceControllers(const QString &library);

    bool start();
    bool stop();
    bool runScript(const QString &name, int *exitCode);
    // The server's pid from its pid file, or 0.
    qint64 pid() const;
    bool isRunning() const;
    // The process is gone or a zombie that nobody has reaped yet.
    static bool hasEnded(qint64 pid);
    QByteArray log() const;           // log/app.log
    int port() const { return serverPort; }

    // One request with curl; extra: further curl arguments.
    HttpAnswer request(const QByteArray &method, const QByteArray &path, const QByteArray &body = QByteArray(),
                       const QByteArray &contentType = QByteArray(), const QStringList &extra = QStringList()) const;
    // Bytes written to a plain TCP connection and everything read until the server closes it.
    QByteArray rawExchange(const QByteArray &bytes, int timeoutMs = 30000) const;

    QString error() const { return lastError; }

private:
    bool waitForPort(int timeoutMs);

    QTemporaryDir dir;
    int serverPort = 8800;
    QString lastError;
};

#endif // INSTALLEDWEB_H
