// The web application as installed: the server started by startserverapp.sh from TQ-MA1's
// directory, the version, the routing to registered controllers, the start hook's clean-up of the
// QR-code image directory, and the server scripts themselves.

#include "webinstall.h"
#include "privatedatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QtTest>

#include <csignal>
#include <unistd.h>

// The test functions share one install and normally leave its server running for the next one. The
// application log therefore grows across functions and data rows until restartServer() removes it,
// and checks that count log lines depend on that.
class TestApplication : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void version_data();
    void version();
    void notFound_data();
    void notFound();
    void malformedRequestsNeverReachAController_data();
    void malformedRequestsNeverReachAController();
    void startRemovesVisibleQrCodeImages();
    void startWithoutQrCodeDirectory();
    void scriptsStartOnceAndStopCleanly();
    void stopLeavesAForeignPidAlone();

private:
    bool startServer();
    bool restartServer();
    QString qrDirectory() const { return web.dataDirectory() + QStringLiteral("/qrcode_info"); }

    WebInstall web;
};

// The server of the running test functions, started when it is not running.
bool TestApplication::startServer()
{
    // startInstalled() runs only when no server is up, so a test function can call this first
    // whatever state the one before it left behind.
    if (web.isRunning() || web.startInstalled())
        return true;
    qWarning("%s", qPrintable(web.error()));
    return false;
}

// A fresh start, with an empty log.
bool TestApplication::restartServer()
{
    if (web.isRunning() && !web.stop())
        return false;
    // Stopping writes to the log as well ("## staticRelease().", "stopped"), so the file is
    // removed after the stop and before the start. The new log then begins with the new start, and
    // a count of one "## staticInitialize()." line means one start.
    QFile::remove(web.webDirectory() + QStringLiteral("/log/app.log"));
    return startServer();
}

void TestApplication::initTestCase()
{
    // The install is made when the member web is constructed, before any test function, so its
    // failure can only be reported here. A failure in initTestCase() makes Qt Test skip the test
    // functions.
    QVERIFY2(web.error().isEmpty(), qPrintable(web.error()));
    QVERIFY(restartServer());
}

void TestApplication::cleanup()
{
    // Runs after each test function, failed ones included. Two of them delete this directory,
    // while notFound() needs it to create its marker file; mkpath() also succeeds when the
    // directory exists.
    QDir().mkpath(qrDirectory());
}

void TestApplication::version_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("GET") << QByteArray("GET") << QByteArray("/version/index");
    QTest::newRow("POST") << QByteArray("POST") << QByteArray("/version/index");
    QTest::newRow("DELETE") << QByteArray("DELETE") << QByteArray("/version/index");
    QTest::newRow("no action") << QByteArray("GET") << QByteArray("/version");
    QTest::newRow("empty action") << QByteArray("GET") << QByteArray("/version/");
    QTest::newRow("name in capitals") << QByteArray("GET") << QByteArray("/Version/index");
    QTest::newRow("query string") << QByteArray("GET") << QByteArray("/version/index?a=1&b");
}

void TestApplication::version()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QVERIFY(startServer());
    const HttpReply answer = web.request(method, path);
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.contentType, QByteArray("text/plain"));
    QCOMPARE(answer.body, QByteArray("1.1.1.5"));
    QVERIFY(web.applicationLog().contains("## VersionController()") == false);
    QVERIFY(web.applicationLog().contains("## preFilter()."));
    QVERIFY(web.applicationLog().contains("## index()."));
}

void TestApplication::notFound_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("unknown controller") << QByteArray("/nothing/index");
    QTest::newRow("unknown action") << QByteArray("/version/nothing");
    // The extra path part becomes an argument, and index() with one argument does not exist.
    QTest::newRow("argument too many") << QByteArray("/version/index/extra");
    QTest::newRow("root") << QByteArray("/");
    QTest::newRow("start hook") << QByteArray("/application/staticInitialize");
    QTest::newRow("stop hook") << QByteArray("/application/staticRelease");
    // deleteLater() is a public slot that controllers inherit from QObject, so being a slot is not
    // enough to be reachable as an action.
    QTest::newRow("base class slot") << QByteArray("/version/deleteLater");
    QTest::newRow("not a slot") << QByteArray("/application/deleteFile");
    // request() sends the target byte for byte, so the ".." parts reach the server unresolved.
    QTest::newRow("path outside") << QByteArray("/../../etc/passwd");
    QTest::newRow("encoded slash in name") << QByteArray("/version%2Findex");
}

void TestApplication::notFound()
{
    QFETCH(QByteArray, path);
    QVERIFY(startServer());
    // A marker for the start hook, which deletes visible files in this directory: if a request got
    // through to the hook, the file would be gone. It has to be created after startServer(), or a
    // start made there would remove it.
    QFile visible(qrDirectory() + QStringLiteral("/kept.tif"));
    QVERIFY(visible.open(QIODevice::WriteOnly));
    visible.close();
    const HttpReply answer = web.request("GET", path);
    QCOMPARE(answer.status, 404);
    // No hook ran again.
    QVERIFY(visible.exists());
    QCOMPARE(web.applicationLog().count("## staticInitialize()."), 1);
    QVERIFY(web.request("GET", "/version/index").body == "1.1.1.5");
    QVERIFY(visible.remove());
}

void TestApplication::malformedRequestsNeverReachAController_data()
{
    // status: the answer's status text, or empty when the connection is closed without one.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("status");
    // exchange() reads until the server closes the connection, so requests that are otherwise
    // complete ask for the close themselves.
    const QByteArray close("Connection: close\r\n");
    QTest::newRow("garbage line") << QByteArray("GARBAGE\r\n\r\n") << QByteArray();
    QTest::newRow("unknown version") << "GET /version/index HTTP/9.9\r\nHost: x\r\n" + close + "\r\n"
                                     << QByteArray(" 505 ");
    QTest::newRow("header without colon") << "GET /version/index HTTP/1.1\r\nHost: x\r\nbroken\r\n" + close + "\r\n"
                                          << QByteArray(" 400 ");
    QTest::newRow("bad length") << "POST /version/index HTTP/1.1\r\nHost: x\r\nContent-Length: -5\r\n" + close
            + "\r\n"
                                << QByteArray(" 400 ");
    // "zz" stands where the chunk's size in hexadecimal belongs.
    QTest::newRow("bad chunk") << "POST /version/index HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n" + close
            + "\r\nzz\r\nabc\r\n"
                               << QByteArray(" 400 ");
    QTest::newRow("header beyond memory") << "GET /version/index HTTP/1.1\r\nHost: x\r\nX-Long: "
            + QByteArray(100000, 'a') + "\r\n" + close + "\r\n"
                                          << QByteArray(" 431 ");
    // The loop brings the query to 30790 bytes: 10 for "vendorID=V", then 5 for a parameter such
    // as "&p0=0" up to 11 for "&p2999=2999".
    QByteArray parameters("vendorID=V");
    for (int i = 0; i < 3000; ++i)
        parameters += "&p" + QByteArray::number(i) + '=' + QByteArray::number(i);
    QTest::newRow("listing query of 3000 parameters") << "GET /measureresultfile/index?" + parameters
            + " HTTP/1.1\r\nHost: x\r\n" + close + "\r\n"
                                                      << QByteArray(" 414 ");
    QTest::newRow("request line beyond memory") << "GET /version/" + QByteArray(100000, 'a') + " HTTP/1.1\r\n\r\n"
                                                << QByteArray(" 414 ");
}

void TestApplication::malformedRequestsNeverReachAController()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, status);
    QVERIFY(startServer());
    // The log already holds lines of earlier requests, so only the difference counts. The second
    // count is taken before the closing valid request, which passes through preFilter() itself.
    const int before = web.applicationLog().count("## preFilter().");
    const QByteArray received = web.exchange(bytes);
    // With an empty status the server must close without sending a byte. Otherwise the code is
    // sought, blanks included, in the first 20 bytes: " 505 " is found at offset 8 of "HTTP/1.1
    // 505 ", and a number further down in the headers cannot match.
    if (status.isEmpty())
        QVERIFY2(received.isEmpty(), received.constData());
    else
        QVERIFY2(received.startsWith("HTTP/1.1") && received.left(20).contains(status), received.left(200).constData());
    QCOMPARE(web.applicationLog().count("## preFilter()."), before);
    QCOMPARE(web.request("GET", "/version/index").body, QByteArray("1.1.1.5"));
}

void TestApplication::startRemovesVisibleQrCodeImages()
{
    const QString dir = qrDirectory();
    QVERIFY(QDir(dir).mkpath(QStringLiteral("sub")));
    for (const QString &name : {QStringLiteral("one.tif"), QStringLiteral("two.bmp"), QStringLiteral(".hidden"),
                                QStringLiteral("sub/inner.tif")}) {
        // The file object ends with each pass of the loop, which closes the file and writes its
        // content out before the restart.
        QFile file(dir + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    QVERIFY(restartServer());
    // Polls, because the line may reach the log after restartServer() has returned. The checks on
    // the files come after it for that reason.
    QTRY_VERIFY(web.applicationLog().contains("## findFileName()."));
    QVERIFY(!QFile::exists(dir + QStringLiteral("/one.tif")));
    QVERIFY(!QFile::exists(dir + QStringLiteral("/two.bmp")));
    // The clean-up covers visible files directly in the directory, whatever their extension;
    // hidden files and subdirectories stay.
    QVERIFY(QFile::exists(dir + QStringLiteral("/.hidden")));
    QVERIFY(QFile::exists(dir + QStringLiteral("/sub/inner.tif")));
    QVERIFY(web.applicationLog().contains("application started."));
    QVERIFY(QDir(dir).removeRecursively());
}

void TestApplication::startWithoutQrCodeDirectory()
{
    QVERIFY(QDir(qrDirectory()).removeRecursively());
    QVERIFY(restartServer());
    QCOMPARE(web.request("GET", "/version/index").body, QByteArray("1.1.1.5"));
    QVERIFY(web.applicationLog().contains("application started."));
    // The start must do without the directory and not create it either; cleanup() puts it back for
    // the next function.
    QVERIFY(!QFileInfo::exists(qrDirectory()));
}

void TestApplication::scriptsStartOnceAndStopCleanly()
{
    QVERIFY(restartServer());
    // Kept in a variable because the pid file is gone after the stop, when the process's end is
    // still to be checked.
    const qint64 first = web.pid();
    QVERIFY(first > 0);
    int code = -1;
    QVERIFY(web.runScript(QStringLiteral("./startserverapp.sh"), &code));
    QCOMPARE(code, 0);
    // A second start must succeed without effect: same process, and still one start line in the
    // log.
    QCOMPARE(web.pid(), first);
    QCOMPARE(web.applicationLog().count("## staticInitialize()."), 1);

    QVERIFY(web.runScript(QStringLiteral("./stopserverapp.sh"), &code));
    QCOMPARE(code, 0);
    QVERIFY(!QFile::exists(web.webDirectory() + QStringLiteral("/appserver.pid")));
    // hasEnded() also accepts a zombie, since the ended server may not have been reaped yet.
    QVERIFY(WebInstall::hasEnded(first));
    QVERIFY(web.applicationLog().contains("## staticRelease()."));
    QVERIFY(web.applicationLog().trimmed().endsWith("stopped"));

    // Nothing to stop.
    QVERIFY(web.runScript(QStringLiteral("./stopserverapp.sh"), &code));
    QCOMPARE(code, 0);
}

void TestApplication::stopLeavesAForeignPidAlone()
{
    // The real server has to stop first: overwriting its pid file would leave the stop script no
    // way to find it there.
    if (web.isRunning())
        QVERIFY(web.stop());
    QFile pidFile(web.webDirectory() + QStringLiteral("/appserver.pid"));
    QVERIFY(pidFile.open(QIODevice::WriteOnly));
    // The test's own pid belongs to a process that surely runs but is not the server. If the
    // script signalled it, the test itself would be hit.
    pidFile.write(QByteArray::number(qint64(::getpid())) + '\n');
    pidFile.close();
    int code = -1;
    QVERIFY(web.runScript(QStringLiteral("./stopserverapp.sh"), &code));
    QCOMPARE(code, 0);
    QVERIFY(!pidFile.exists());

    // A stale pid file does not keep the server from starting.
    QVERIFY(pidFile.open(QIODevice::WriteOnly));
    pidFile.write(QByteArray::number(qint64(::getpid())) + '\n');
    pidFile.close();
    QVERIFY(restartServer());
    // pid() reads the pid file, so a different number shows that the start replaced the stale
    // content; the request after it shows that the server answers.
    QVERIFY(web.pid() != qint64(::getpid()));
    QCOMPARE(web.request("GET", "/version/index").body, QByteArray("1.1.1.5"));
}

// The class with Q_OBJECT is declared in a .cpp file, so the moc output must be included at the
// end for its meta-object code to be compiled.
TQ_PRIVATE_NETWORK_TEST_MAIN(TestApplication)

#include "tst_application.moc"
