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
#ifndef WEBINSTALL_H
#define WEBINSTALL_H

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

struct HttpReply {
    int status = 0;  // 0: no answer
    QByteArray contentType;
    QByteArray location;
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
    bool stop();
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

    // A query text with every value percent-encoded: {{"vendorID", "V"}, ...} -> "vendorID=V&...".
    static QByteArray query(std::initializer_list<std::pair<const char *, QString>> items);

private:
    bool runScript(const QString &script);

    QTemporaryDir root_;
    QProcessEnvironment environment_;
    quint16 port_ = 0;
    bool running_ = false;
    QString error_;
};

#endif // WEBINSTALL_H
