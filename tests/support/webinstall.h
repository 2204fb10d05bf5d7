// A temporary install of the terminal (cmake --install of this build) with the application server
// started by the installed start script, listening on a free port of 127.0.0.1, and a plain HTTP
// client for it that sends requests byte for byte as given (no path clean-up).
//
//   WebInstall web;                                   // installs into a temporary prefix
//   QVERIFY2(web.start(), qPrintable(web.error()));    // config/application.ini, startserverapp.sh
//   HttpReply r = web.request("GET", "/version/index");
//   QCOMPARE(r.status, 200);
//   web.stop();                                        // stopserverapp.sh (also the destructor)
//
// The server reaches the test database (127.0.0.1:8882) with TQ5_DB_PASSWORD and the simulated
// instrument through TQ5SIM_HOME when a SimHome is given.
//
// For the server's own tests: setSettings adds keys to the configuration that start() writes;
// startInstalled() starts with the installed configuration as it is (port 8800: run in a network
// namespace of the test's own); replaceControllers puts another controller library in the place of
// libcontroller.so; exchange() sends raw bytes and returns all that comes back.
#ifndef WEBINSTALL_H
#define WEBINSTALL_H

#include <QByteArray>
#include <QMap>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

struct HttpReply {
    int status = 0;  // 0: no answer
    QByteArray contentType;
    QByteArray location;
    QByteArray headers;  // the status line and the header lines
    QByteArray body;
};

class WebInstall
{
public:
    WebInstall();
    ~WebInstall();
    WebInstall(const WebInstall &) = delete;
    WebInstall &operator=(const WebInstall &) = delete;

    // The environment of the server and of programs started from the install.
    void setEnvironment(const QProcessEnvironment &environment) { environment_ = environment; }

    bool start();
    bool startInstalled();
    bool stop();
    void setSettings(const QMap<QByteArray, QByteArray> &settings) { settings_ = settings; }
    bool replaceControllers(const QString &library);
    // Runs an installed script from the supervisor's directory; false when it does not finish.
    bool runScript(const QString &script, int *exitCode);
    // The pid in the server's pid file, or 0; whether that process still runs.
    qint64 pid() const;
    bool isRunning() const;
    // The process is gone, or a zombie that nobody has reaped yet.
    static bool hasEnded(qint64 pid);
    QString error() const { return error_; }

    QString root() const { return root_.path(); }
    QString macOsDirectory() const;   // TQ-MA1.app/Contents/MacOS: the supervisor's working directory
    QString webDirectory() const;     // the server's working directory
    QString dataDirectory() const;    // TQ-MA1.app/Contents/data
    QString chartDirectory() const;
    QString resultDirectory() const;
    QString qrDirectory() const;
    QByteArray applicationLog() const;
    quint16 port() const { return port_; }

    // One request: target is the request line's target as sent ("/chartinfo/create/V/J/1").
    HttpReply request(const QByteArray &method, const QByteArray &target, const QByteArray &body = QByteArray(),
                      const QByteArray &contentType = QByteArray()) const;
    HttpReply get(const QByteArray &target) const { return request("GET", target); }
    HttpReply postJson(const QByteArray &target, const QByteArray &json) const
    {
        return request("POST", target, json, "application/json");
    }

    // The bytes written to a new connection and all that the server sends until it closes it.
    QByteArray exchange(const QByteArray &bytes) const;

    // A query text with every value percent-encoded: {{"vendorID", "V"}, ...} -> "vendorID=V&...".
    static QByteArray query(std::initializer_list<std::pair<const char *, QString>> items);

private:
    bool runScript(const QString &script);
    bool waitUntilAnswering();

    QTemporaryDir root_;
    QProcessEnvironment environment_;
    QMap<QByteArray, QByteArray> settings_;
    quint16 port_ = 0;
    bool running_ = false;
    QString error_;
};

#endif // WEBINSTALL_H
