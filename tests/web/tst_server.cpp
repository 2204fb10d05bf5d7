// The application server's own behaviour, through a probe controller library installed in the
// place of libcontroller.so: routing and arguments, request parameters and JSON bodies, the body
// limit, file answers, the worker pool under concurrent requests, the database restarted under a
// running server, the shut-down while a request runs, the rotation of the log by size, and slow,
// many and large clients.

#include "webinstall.h"
#include "privatedatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>
#include <QTcpSocket>
#include <QtTest>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace {

// In bytes: a body of 1000 is accepted and one of 1001 is answered 413. The size tests derive
// their bodies from it, and the 500 byte bodies of largeBodiesTakeTurns() have to stay below it.
const int BodyLimit = 1000;
// The log size at which the rotation test moves the log aside.
const int LogSizeLimit = 4096;
// The settings that every test starts with.
const QMap<QByteArray, QByteArray> DefaultSettings{{"WorkerThreads", "4"},
                                                   {"RequestBodyLimit", QByteArray::number(BodyLimit)}};

// A body that is no JSON object gives an empty one, whose values read as "", 0 or false. Callers
// check the status first, so that an error page does not pass for such values.
QJsonObject jsonOf(const HttpReply &answer)
{
    return QJsonDocument::fromJson(answer.body).object();
}

// Peak resident memory of a process in KiB, or -1.
qint64 peakMemoryKib(qint64 pid)
{
    // The peak only rises while the process lives, so the difference of two readings bounds what
    // was used in between, even if it was freed again.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // "VmHWM:   12345 kB" loses its first six characters, is trimmed to "12345 kB" and yields
        // 12345.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// "yyyy-MM-dd HH:mm:ss.zzz LEVEL [thread] text", the digits ASCII.
bool isLogLine(const QByteArray &line)
{
    // Anchored at the start only: the text after the bracketed thread and its space may be
    // anything. A line cut at its front, or the tail of a torn one, does not match.
    static const QRegularExpression pattern(QStringLiteral(
        "^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3} [A-Z]+ \\[[^]]+\\] "));
    return pattern.match(QString::fromUtf8(line)).hasMatch();
}

// A query of `count` parameters "pN=N".
QByteArray manyParameters(int count)
{
    // A count of 3 gives "p0=0&p1=1&p2=2", and 0 gives an empty query.
    QByteArray query;
    for (int i = 0; i < count; ++i)
        query += (i ? "&p" : "p") + QByteArray::number(i) + '=' + QByteArray::number(i);
    return query;
}

// A non-blocking TCP connection from the loopback address `source` to 127.0.0.1:port, being made
// or made; -1 when the socket cannot be set up.
int connectFrom(const QByteArray &source, quint16 port)
{
    // Close-on-exec keeps these sockets out of the child processes; a copy held there would keep a
    // connection open after the test closed its own. The local port stays 0, so the kernel picks a
    // free one. The caller owns the returned descriptor.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(port);
    // The tests run from left to right and stop at the first failure, so a bad descriptor is never
    // bound or connected. EINPROGRESS is the usual result for a non-blocking connect and counts as
    // success.
    if (fd < 0 || inet_pton(AF_INET, source.constData(), &local.sin_addr) != 1
        || inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr) != 1
        || ::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0
        || (::connect(fd, reinterpret_cast<sockaddr *>(&remote), sizeof remote) != 0 && errno != EINPROGRESS)) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

// Clients that hold connections without ever finishing a request header: `trickling` of them
// send one more byte of it each tick, the others nothing.
class SlowClients
{
public:
    SlowClients(quint16 port, int trickling, int idle, int addresses)
    {
        for (int i = 0; i < trickling + idle; ++i) {
            const int fd = connectFrom("127.0.0." + QByteArray::number(2 + i % addresses), port);
            (i < trickling ? tricklers : idlers).push_back(fd);
        }
    }
    ~SlowClients()
    {
        for (const std::vector<int> *fds : {&tricklers, &idlers}) {
            for (int fd : *fds)
                ::close(fd);
        }
    }
    // Looks for the -1 that connectFrom() returns on failure. A connection still being made has a
    // valid descriptor and counts as connected.
    bool allConnected() const
    {
        return std::count(tricklers.begin(), tricklers.end(), -1) + std::count(idlers.begin(), idlers.end(), -1) == 0;
    }
    // All tricklers advance together: each call sends the same next byte on every connection. Once
    // the prepared text is used up, the value of X-Slow grows by one 'a' per call, so the empty
    // line that ends a header never comes.
    void tick()
    {
        static const QByteArray header("GET /probe/args/a/b HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
        const char byte = sent < header.size() ? header.at(sent) : 'a';
        // The server may already have closed a connection. Without MSG_NOSIGNAL that would raise
        // SIGPIPE and end the test program; MSG_DONTWAIT keeps one full socket from holding up the
        // others. The result is ignored, as a lost byte does not matter here.
        for (int fd : tricklers)
            ::send(fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        ++sent;
    }
    void keepOn(int milliseconds)
    {
        // keepOn(1000) makes ten ticks, 100 ms apart.
        for (int elapsed = 0; elapsed < milliseconds; elapsed += TickMs) {
            QThread::msleep(TickMs);
            tick();
        }
    }
    // Also the longest wait of one poll in answerWhileTrickling(), so that the trickling goes on
    // at this pace there.
    static const int TickMs = 100;

private:
    std::vector<int> tricklers;
    std::vector<int> idlers;
    // Bytes sent so far on each trickling connection; one count serves them all because they move
    // in step.
    int sent = 0;
};

// The answer on a non-blocking socket until the server closes it or timeoutMs pass, while the
// slow clients keep trickling.
QByteArray answerWhileTrickling(int fd, SlowClients *slow, int timeoutMs)
{
    QByteArray answer;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        // The wait is one tick at most, so the slow clients get their next byte even when no
        // answer arrives. Data that comes sooner only makes the next tick come sooner.
        pollfd wanted{fd, POLLIN, 0};
        if (::poll(&wanted, 1, SlowClients::TickMs) > 0) {
            char buffer[4096];
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            // 0 means that the server closed the connection, which is how a whole answer ends
            // here. The request therefore has to ask for "Connection: close", or the loop runs
            // until the timeout.
            if (got <= 0)
                break;
            answer.append(buffer, int(got));
        }
        slow->tick();
    }
    return answer;
}

} // namespace

// One database and one installed server serve all the tests in turn. init() starts the server
// where the test before left it stopped, and cleanup() brings back the default settings where
// restartWith() changed them. The tests judge the server by its answers, by its process and by the
// "## ..." lines the probe leaves in the application log. That log can hold lines of earlier
// requests, so a test interested in its own lines searches from a remembered size or from the end.
class TestServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void arguments_data();
    void arguments();
    void parameters_data();
    void parameters();
    void jsonBody_data();
    void jsonBody();
    void bodyLimit_data();
    void bodyLimit();
    void renderedNothingAnswers500();
    void redirect();
    void sendFile_data();
    void sendFile();
    void sendFileStreamsALargeFile();
    void sendFileAutoRemove();
    void concurrentRequestsEachGetTheirOwnController();
    void databaseRestartedWhileRunning();
    void stopAnswersTheRunningRequestThenReleases();
    void interruptStopsTheServer();
    void exitStatus();
    void idleConnectionsAreClosed();
    void slowClientsLeaveRoomForOthers_data();
    void slowClientsLeaveRoomForOthers();
    void aTricklingHeaderEndsAtItsDeadline();
    void largeBodiesTakeTurns();
    void connectionLimit();
    void logRotation_data();
    void logRotation();
    void logLinesTheFileRefusesGoToStandardError_data();
    void logLinesTheFileRefusesGoToStandardError();
    void logDigitsInEveryLocale();

private:
    // Restarts the server with these settings; cleanup() restores the defaults after the test.
    bool restartWith(const QMap<QByteArray, QByteArray> &settings);

    PrivateDatabase database;
    WebInstall web;
    // The directory in which the file tests create what they ask the server to send; set in
    // initTestCase().
    QString files;
    // True while the installed settings differ from the defaults; restartWith() keeps it up to
    // date.
    bool settingsChanged = false;
};

// The probe library and the settings are put in place before the first start. The log line at the
// end proves that it is the probe that was loaded.
void TestServer::initTestCase()
{
    QVERIFY2(database.create(), qPrintable(database.error()));
    QVERIFY2(web.error().isEmpty(), qPrintable(web.error()));
    QVERIFY(web.replaceControllers(QStringLiteral(TQ_WEB_PROBE)));
    web.setSettings(DefaultSettings);
    files = web.dataDirectory() + QStringLiteral("/measure_result_file");
    QVERIFY2(web.start(), qPrintable(web.error()));
    QVERIFY(web.applicationLog().contains("## probe started."));
}

// Tests such as interruptStopsTheServer() and exitStatus() end with the server down and rely on
// this.
void TestServer::init()
{
    if (!web.isRunning())
        QVERIFY2(web.start(), qPrintable(web.error()));
}

// Qt Test calls this after a failed test too, so the settings of a test that broke off do not
// reach the next one.
void TestServer::cleanup()
{
    if (settingsChanged)
        QVERIFY(restartWith(DefaultSettings));
}

void TestServer::arguments_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("two") << QByteArray("/probe/args/x/y") << 200 << QByteArray("x|y");
    // The path is split before it is decoded: %2F becomes a slash inside the first argument and
    // does not separate two arguments.
    QTest::newRow("decoded") << QByteArray("/probe/args/a%2Fb/c%20d%C3%A9") << 200 << QByteArray("a/b|c d\xc3\xa9");
    // A trailing slash still opens an argument, an empty one, so the count of two is met.
    QTest::newRow("empty last") << QByteArray("/probe/args/x/") << 200 << QByteArray("x|");
    QTest::newRow("both empty") << QByteArray("/probe/args//") << 200 << QByteArray("|");
    QTest::newRow("one too few") << QByteArray("/probe/args/x") << 404 << QByteArray();
    QTest::newRow("one too many") << QByteArray("/probe/args/x/y/z") << 404 << QByteArray();
    // ".." is an ordinary argument here; the path is not shortened by it.
    QTest::newRow("dot segments") << QByteArray("/probe/args/../..") << 200 << QByteArray("..|..");
    // 600 parameters make a query of 5179 bytes, which is accepted. The 3000 of the next row make
    // 30779 bytes, which are refused with 414.
    QTest::newRow("query of 600 parameters") << "/probe/args/x/y?" + manyParameters(600) << 200 << QByteArray("x|y");
    QTest::newRow("query of 3000 parameters") << "/probe/args/x/y?" + manyParameters(3000) << 414 << QByteArray();
}

void TestServer::arguments()
{
    QFETCH(QByteArray, path);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    const HttpReply answer = web.request("GET", path);
    QCOMPARE(answer.status, status);
    // For a refusal only the status is compared; the empty body in those rows makes no claim about
    // the error page.
    if (status == 200)
        QCOMPARE(answer.body, body);
}

void TestServer::parameters_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("hasA");
    QTest::newRow("query") << QByteArray("/probe/echo?a=1&b=two") << QByteArray() << QByteArray() << "1" << "two" << true;
    // An absent and an empty parameter both read as "", so hasA is what tells this row from the
    // next.
    QTest::newRow("absent") << QByteArray("/probe/echo?b=x") << QByteArray() << QByteArray() << "" << "x" << false;
    QTest::newRow("empty") << QByteArray("/probe/echo?a=&b") << QByteArray() << QByteArray() << "" << "" << true;
    QTest::newRow("decoded") << QByteArray("/probe/echo?a=%27%5C+x%26&b=%E6%97%A5") << QByteArray() << QByteArray()
                             << "'\\ x&" << QString::fromUtf8("\xe6\x97\xa5") << true;
    // The first value of a repeated name wins.
    QTest::newRow("first of two") << QByteArray("/probe/echo?a=1&a=2") << QByteArray() << QByteArray() << "1" << ""
                                  << true;
    QTest::newRow("form body") << QByteArray("/probe/echo") << QByteArray("a=x+y&b=%3D")
                               << QByteArray("application/x-www-form-urlencoded") << "x y" << "=" << true;
    // A name present in both places takes the query's value, while b, found only in the form, is
    // still read. The charset behind the media type does not stop the body from being read as a
    // form.
    QTest::newRow("query before form") << QByteArray("/probe/echo?a=q") << QByteArray("a=f&b=f")
                                       << QByteArray("application/x-www-form-urlencoded; charset=UTF-8") << "q" << "f"
                                       << true;
    QTest::newRow("other body type") << QByteArray("/probe/echo") << QByteArray("a=1") << QByteArray("text/plain") << ""
                                     << "" << false;
}

void TestServer::parameters()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, type);
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, hasA);
    // A null body, written QByteArray() in the rows, selects GET; rows with a form go out as POST.
    const HttpReply answer = web.request(body.isNull() ? "GET" : "POST", path, body, type);
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.contentType, QByteArray("application/json; charset=utf-8"));
    const QJsonObject echo = jsonOf(answer);
    QCOMPARE(echo.value("a").toString(), a);
    QCOMPARE(echo.value("b").toString(), b);
    QCOMPARE(echo.value("hasA").toBool(), hasA);
}

void TestServer::jsonBody_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<bool>("null");
    QTest::newRow("object") << QByteArray("{\"k\": 1}") << QByteArray("application/json") << false;
    QTest::newRow("with charset") << QByteArray("{\"k\": 1}") << QByteArray("application/json; charset=utf-8") << false;
    // A media type ending in +json counts as JSON like application/json itself.
    QTest::newRow("suffix type") << QByteArray("{\"k\": 1}") << QByteArray("application/problem+json") << false;
    QTest::newRow("not valid") << QByteArray("{\"k\": ") << QByteArray("application/json") << true;
    QTest::newRow("trailing garbage") << QByteArray("{\"k\": 1} x") << QByteArray("application/json") << true;
    QTest::newRow("empty body") << QByteArray("") << QByteArray("application/json") << true;
    QTest::newRow("not json type") << QByteArray("{\"k\": 1}") << QByteArray("text/plain") << true;
    QTest::newRow("repeated array key") << QByteArray("{\"k\": [1], \"k\": [2]}") << QByteArray("application/json") << true;
    // The length is given because the text contains a nul. The visible text has nine bytes, so 10
    // also takes in the literal's closing nul: the body has one nul after "k" and one at its end.
    QTest::newRow("nul bytes") << QByteArray("{\"k\"\0: 1}", 10) << QByteArray("application/json") << true;
}

void TestServer::jsonBody()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, type);
    QFETCH(bool, null);
    const HttpReply answer = web.request("POST", "/probe/echo", body, type);
    QCOMPARE(answer.status, 200);
    const QJsonObject echo = jsonOf(answer);
    QCOMPARE(echo.value("jsonNull").toBool(), null);
    // The raw body must arrive whole even where the JSON is rejected, which for the row with nul
    // bytes means all 10 bytes.
    QCOMPARE(echo.value("bodySize").toInt(), body.size());
    if (!null)
        QCOMPARE(echo.value("json").toObject().value("k").toInt(), 1);
}

void TestServer::bodyLimit_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("chunked");
    QTest::addColumn<int>("status");
    QTest::newRow("at the limit") << BodyLimit << false << 200;
    QTest::newRow("one over") << BodyLimit + 1 << false << 413;
    QTest::newRow("far over") << 4 * 1024 * 1024 << false << 413;
    QTest::newRow("chunked at the limit") << BodyLimit << true << 200;
    // A chunked request carries no Content-Length, so the limit has to be enforced on what arrives
    // and not on an announced size.
    QTest::newRow("chunked over") << 5 * BodyLimit << true << 413;
}

void TestServer::bodyLimit()
{
    QFETCH(int, size);
    QFETCH(bool, chunked);
    QFETCH(int, status);
    const QByteArray body(size, 'x');
    if (chunked) {
        // The body goes out as a single chunk. Its size is written in hexadecimal, so 1000 bytes
        // are announced as 3e8, and the chunk of size 0 ends the body. "Connection: close" has the
        // server end the connection after its answer.
        const QByteArray request = "POST /probe/echo HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                                   "Content-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n"
            + QByteArray::number(size, 16) + "\r\n" + body + "\r\n0\r\n\r\n";
        const QByteArray answer = web.exchange(request);
        QVERIFY2(answer.startsWith("HTTP/1.1 " + QByteArray::number(status) + ' '), answer.left(200).constData());
        if (status == 200)
            QVERIFY(answer.contains("\"bodySize\":" + QByteArray::number(size)));
    } else {
        const HttpReply answer = web.request("POST", "/probe/echo", body, "text/plain");
        QCOMPARE(answer.status, status);
        if (status == 200)
            QCOMPARE(jsonOf(answer).value("bodySize").toInt(), size);
    }
    // Whether the body was taken or refused, the next ordinary request has to be served.
    QCOMPARE(web.request("GET", "/probe/args/a/b").body, QByteArray("a|b"));
}

void TestServer::renderedNothingAnswers500()
{
    QCOMPARE(web.request("GET", "/probe/nothing").status, 500);
    QVERIFY(web.applicationLog().contains("rendered nothing"));
}

void TestServer::redirect()
{
    const HttpReply answer = web.request("GET", "/probe/go");
    QCOMPARE(answer.status, 303);
    QVERIFY(answer.headers.contains("Location: /probe/echo?a=moved"));
}

void TestServer::sendFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("status");
    QTest::newRow("text") << "result.csv" << QByteArray("a,b\n1,2\n") << 200;
    // QByteArray("") is empty but not null, so sendFile() creates an empty file. The null
    // QByteArray() of the last two rows creates none.
    QTest::newRow("empty file") << "empty.tsv" << QByteArray("") << 200;
    QTest::newRow("binary") << "raw.bin" << QByteArray("\0\1\2\xff", 4) << 200;
    QTest::newRow("missing") << "missing.csv" << QByteArray() << 404;
    // "." names the directory itself, which exists but is no file to send, and is answered like a
    // missing one.
    QTest::newRow("directory") << "." << QByteArray() << 404;
}

void TestServer::sendFile()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(int, status);
    const QString path = files + QLatin1Char('/') + name;
    // The file object ends with this block, which closes it and writes out its buffer before the
    // server reads the file.
    if (!content.isNull()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    const HttpReply answer =
        web.request("GET", "/probe/file?type=text/csv&path=" + QUrl::toPercentEncoding(path));
    QCOMPARE(answer.status, status);
    if (status == 200) {
        QCOMPARE(answer.body, content);
        QCOMPARE(answer.contentType, QByteArray("text/csv"));
        // The request gives no name and no remove flag, so the answer has no Content-Disposition
        // and the file stays. sendFileAutoRemove() tests both the other way round.
        QVERIFY(!answer.headers.contains("Content-Disposition"));
        QVERIFY(QFile::exists(path));
        QVERIFY(QFile::remove(path));
    }
}

void TestServer::sendFileStreamsALargeFile()
{
    const qint64 size = 256LL * 1024 * 1024;
    const QString path = files + QStringLiteral("/large.bin");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // resize() sets the length without writing 256 MiB of content. The four bytes then written
        // at size - 4 end exactly at that length, so the size stays as it is.
        QVERIFY(file.resize(size));
        file.seek(size - 4);
        file.write("last");
    }
    // Taken before the download, so that only the growth counts. The limit below is size / 1024 /
    // 4 = 65536 KiB, a quarter of the file; reading the whole file into memory would add about
    // 262144 KiB.
    const qint64 before = peakMemoryKib(web.pid());
    QVERIFY(before > 0);
    // curl throws the body away and prints only status and byte count, here "200 268435456", so
    // the test program does not hold the file either.
    QProcess curl;
    curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                        QStringLiteral("-w"), QStringLiteral("%{http_code} %{size_download}"),
                                        QStringLiteral("http://127.0.0.1:%1/probe/file?type=application/octet-stream&path=").arg(web.port())
                                            + QString::fromLatin1(QUrl::toPercentEncoding(path))});
    QVERIFY(curl.waitForFinished(120000));
    QCOMPARE(curl.readAll(), QByteArray("200 ") + QByteArray::number(size));
    // Streamed from the descriptor: the server never held the file in memory.
    QVERIFY2(peakMemoryKib(web.pid()) - before < size / 1024 / 4,
             qPrintable(QStringLiteral("%1 -> %2 KiB").arg(before).arg(peakMemoryKib(web.pid()))));
    QVERIFY(QFile::remove(path));
}

void TestServer::sendFileAutoRemove()
{
    const QString path = files + QStringLiteral("/once.txt");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("once");
    // Closed by hand because the object lives on to the end of the test; otherwise the four bytes
    // could still sit in its buffer when the server opens the file.
    file.close();
    // The name contains quotation marks, which have to come back with a backslash before each so
    // that they do not end the quoted file name. No type is given, so the answer falls back to
    // application/octet-stream.
    const HttpReply answer = web.request(
        "GET", "/probe/file?remove=1&name=" + QUrl::toPercentEncoding("a \"b\".txt") + "&path=" + QUrl::toPercentEncoding(path));
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.body, QByteArray("once"));
    QCOMPARE(answer.contentType, QByteArray("application/octet-stream"));
    QVERIFY(answer.headers.contains("Content-Disposition: attachment; filename=\"a \\\"b\\\".txt\""));
    QVERIFY(!QFile::exists(path));
}

void TestServer::concurrentRequestsEachGetTheirOwnController()
{
    const int processes = 12;
    const int perProcess = 20;
    QList<QProcess *> clients;
    // Every request of the test gets a number of its own, p * 20 + i: client 0 asks for 0 to 19
    // and client 11 for 220 to 239.
    for (int p = 0; p < processes; ++p) {
        QStringList arguments{QStringLiteral("-s")};
        // One curl fetches its addresses one after the other, so its output lines come in the
        // order of the numbers. The concurrency comes from the 12 processes.
        for (int i = 0; i < perProcess; ++i)
            arguments << QStringLiteral("http://127.0.0.1:%1/probe/object?n=%2").arg(web.port()).arg(p * perProcess + i);
        auto *client = new QProcess(this);
        client->start(QStringLiteral("curl"), arguments);
        clients << client;
    }
    QSet<QByteArray> objects;
    QSet<QByteArray> threads;
    for (int p = 0; p < processes; ++p) {
        QProcess *client = clients.at(p);
        QVERIFY(client->waitForFinished(120000));
        const QList<QByteArray> lines = client->readAllStandardOutput().trimmed().split('\n');
        QCOMPARE(lines.size(), perProcess);
        for (int i = 0; i < perProcess; ++i) {
            // A line has three fields divided by spaces: the number sent, a mark of the controller
            // object and a mark of the thread. The first proves that no client received another's
            // answer.
            const QList<QByteArray> fields = lines.at(i).split(' ');
            QCOMPARE(fields.value(0), QByteArray("n=") + QByteArray::number(p * perProcess + i));
            objects.insert(fields.value(1));
            threads.insert(fields.value(2));
        }
        delete client;
    }
    // All 240 marks must differ; a controller used for two requests would make the set smaller.
    QCOMPARE(objects.size(), processes * perProcess);
    QVERIFY(web.isRunning());
    // The pool's threads, and no more, ran the requests.
    QVERIFY2(threads.size() >= 2 && threads.size() <= 4, qPrintable(QString::number(threads.size())));
}

void TestServer::databaseRestartedWhileRunning()
{
    // Every worker's connection open first.
    QList<QProcess *> clients;
    // Eight clients ask at the same time, twice each. The count is 0 both times, so the two bodies
    // joined read "00".
    for (int p = 0; p < 8; ++p) {
        auto *client = new QProcess(this);
        const QString url = QStringLiteral("http://127.0.0.1:%1/probe/count").arg(web.port());
        client->start(QStringLiteral("curl"), {QStringLiteral("-s"), url, url});
        clients << client;
    }
    for (QProcess *client : clients) {
        QVERIFY(client->waitForFinished(60000));
        QCOMPARE(client->readAllStandardOutput(), QByteArray("00"));
        delete client;
    }
    QVERIFY2(database.stop(), qPrintable(database.error()));
    // Without its database the action still answers, with -1, and the server stays up.
    QCOMPARE(web.request("GET", "/probe/count").body, QByteArray("-1"));
    QVERIFY2(database.start(), qPrintable(database.error()));
    // 16 requests for four workers give the connections cut by the stop several chances to be met.
    // Each request must succeed at the first try, without an error for the client.
    for (int i = 0; i < 16; ++i)
        QCOMPARE(web.request("GET", "/probe/count").body, QByteArray("0"));
    QVERIFY(web.applicationLog().contains("reopening") || web.applicationLog().contains("database connection failed"));
}

void TestServer::stopAnswersTheRunningRequestThenReleases()
{
    QProcess curl;
    curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-w"), QStringLiteral(" %{http_code}"),
                                        QStringLiteral("http://127.0.0.1:%1/probe/wait/1500").arg(web.port())});
    // The stop may only come once the action is running; sent earlier, it could overtake the
    // request and prove nothing.
    QTRY_VERIFY_WITH_TIMEOUT(web.applicationLog().contains("## wait()."), 30000);
    // Read before the stop, as the test needs it to check that this very process has ended.
    const qint64 pid = web.pid();
    QVERIFY(web.stop());
    QVERIFY(WebInstall::hasEnded(pid));
    QVERIFY(curl.waitForFinished(30000));
    // curl prints the body, then a space and the status: the running request was answered in full
    // although the stop came in the middle of it.
    QCOMPARE(curl.readAll(), QByteArray("waited 200"));
    const QByteArray log = web.applicationLog();
    const int waited = log.lastIndexOf("## waited.");
    const int released = log.lastIndexOf("## probe released.");
    QVERIFY(waited > 0);
    // The controller library may be released only after the last running action has returned,
    // since that action's code lies in it.
    QVERIFY(released > waited);
    QCOMPARE(log.count("## probe released."), 1);
    QVERIFY(!QFile::exists(web.webDirectory() + QStringLiteral("/appserver.pid")));
}

// The settings are written between stop and start, so the new process reads them as it begins. The
// flag is set before the start, so cleanup() restores the defaults even if the server does not
// come up with the new settings. Passing DefaultSettings clears the flag.
bool TestServer::restartWith(const QMap<QByteArray, QByteArray> &settings)
{
    if (!web.stop())
        return false;
    web.setSettings(settings);
    settingsChanged = settings != DefaultSettings;
    return web.start();
}

void TestServer::interruptStopsTheServer()
{
    const qint64 pid = web.pid();
    // SIGINT is signal 2, the number the log line has to name.
    QVERIFY(::kill(pid_t(pid), SIGINT) == 0);
    QTRY_VERIFY_WITH_TIMEOUT(WebInstall::hasEnded(pid), 60000);
    QVERIFY(web.applicationLog().trimmed().endsWith("stopped"));
    QVERIFY(web.applicationLog().contains("signal 2: stopping"));
    QVERIFY(web.stop()); // only the pid file is left to remove
}

// The program itself, run as a child: 0 after a stop signal, 1 when it cannot serve.
void TestServer::exitStatus()
{
    // The installed server has to go first, as the one started below uses the same port.
    QVERIFY(web.stop());
    QProcess server;
    server.setWorkingDirectory(web.webDirectory());
    // Started as a direct child because only a parent can read the exit code. The object web does
    // not manage this process, so the test ends it itself.
    server.start(web.webDirectory() + QStringLiteral("/appserver"), QStringList());
    QVERIFY(server.waitForStarted());
    // The process runs before it listens, so the request is repeated until the right answer comes.
    QTRY_VERIFY_WITH_TIMEOUT(web.request("GET", "/probe/args/a/b").body == "a|b", 60000);

    // The port is taken: a second one ends at once.
    QProcess second;
    second.setWorkingDirectory(web.webDirectory());
    second.start(web.webDirectory() + QStringLiteral("/appserver"), QStringList());
    QVERIFY(second.waitForFinished(60000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 1);

    // terminate() sends SIGTERM; with the SIGINT of the test before, both usual stop signals are
    // covered.
    server.terminate();
    QVERIFY(server.waitForFinished(60000));
    QCOMPARE(server.exitStatus(), QProcess::NormalExit);
    QCOMPARE(server.exitCode(), 0);

    // No controller library.
    const QString library = web.webDirectory() + QStringLiteral("/libcontroller.so");
    // The library is moved aside and not deleted, and it is renamed back at the end because every
    // later test needs it.
    QVERIFY(QFile::rename(library, library + QStringLiteral(".away")));
    server.start(web.webDirectory() + QStringLiteral("/appserver"), QStringList());
    QVERIFY(server.waitForFinished(60000));
    QCOMPARE(server.exitCode(), 1);
    QVERIFY(web.applicationLog().contains("libcontroller.so not found"));
    QVERIFY(QFile::rename(library + QStringLiteral(".away"), library));
}

void TestServer::idleConnectionsAreClosed()
{
    QVERIFY(restartWith({{"IdleTimeout", "1"}}));
    // This client connects and sends nothing, so only the idle timeout of one second can end the
    // connection.
    QTcpSocket idle;
    idle.connectToHost(QHostAddress::LocalHost, web.port());
    QVERIFY(idle.waitForConnected(10000));
    QElapsedTimer timer;
    timer.start();
    QTRY_VERIFY_WITH_TIMEOUT(idle.state() == QAbstractSocket::UnconnectedState, 30000);
    // Guards against a server that drops the connection at once. The bound is half the timeout,
    // which leaves room for coarse timers.
    QVERIFY(timer.elapsed() >= 500);
    QCOMPARE(web.request("GET", "/probe/args/a/b").body, QByteArray("a|b"));
}

void TestServer::slowClientsLeaveRoomForOthers_data()
{
    // addresses: how many loopback addresses the slow clients come from (127.0.0.2 on);
    // headerTimeout: longer than the wait for the answer unless it is what frees the connections.
    QTest::addColumn<int>("trickling");
    QTest::addColumn<int>("idle");
    QTest::addColumn<int>("addresses");
    QTest::addColumn<int>("headerTimeout");
    // In the rows with one address both timeouts are 600 s, far beyond the 20 s wait, so an answer
    // can only come if that address is kept from taking every connection.
    QTest::newRow("trickling from one address") << 300 << 0 << 1 << 600;
    QTest::newRow("idle from one address") << 0 << 300 << 1 << 600;
    QTest::newRow("trickling and idle from one address") << 300 << 300 << 1 << 600;
    // Each of the 20 addresses holds just 15 connections, so here the header timeout of 2 s has to
    // free them within the wait.
    QTest::newRow("trickling from 20 addresses") << 300 << 0 << 20 << 2;
}

void TestServer::slowClientsLeaveRoomForOthers()
{
    QFETCH(int, trickling);
    QFETCH(int, idle);
    QFETCH(int, addresses);
    QFETCH(int, headerTimeout);
    const int answerWithinMs = 20000;
    QVERIFY(restartWith({{"WorkerThreads", "4"}, {"IdleTimeout", "600"},
                         {"HeaderTimeout", QByteArray::number(headerTimeout)}}));
    // Its destructor closes all the slow connections when the test returns, also after a failed
    // check.
    SlowClients slow(web.port(), trickling, idle, addresses);
    QVERIFY(slow.allConnected());
    // The slow ones take their connections first.
    slow.keepOn(1000);
    const int client = connectFrom("127.0.0.1", web.port());
    QVERIFY(client >= 0);
    const QByteArray request("GET /probe/args/a/b HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QCOMPARE(::send(client, request.constData(), size_t(request.size()), MSG_NOSIGNAL), ssize_t(request.size()));
    const QByteArray answer = answerWhileTrickling(client, &slow, answerWithinMs);
    ::close(client);
    QVERIFY2(answer.startsWith("HTTP/1.1 200 ") && answer.endsWith("a|b"), answer.left(200).constData());
}

void TestServer::aTricklingHeaderEndsAtItsDeadline()
{
    const int headerTimeoutMs = 4000;
    QVERIFY(restartWith({{"IdleTimeout", "600"}, {"HeaderTimeout", QByteArray::number(headerTimeoutMs / 1000)}}));
    QElapsedTimer timer;
    // Started before the connection is made, so the time measured can only be longer than the one
    // the server counts, never shorter.
    timer.start();
    QTcpSocket trickler;
    trickler.connectToHost(QHostAddress::LocalHost, web.port());
    QVERIFY(trickler.waitForConnected(10000));
    trickler.write("GET /probe/args/a/b HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
    // A byte every 100 ms or so keeps the connection from being idle, and the idle timeout is 600
    // s besides. What ends it is the header deadline; the 60 s only keep a failing test from
    // hanging.
    while (trickler.state() == QAbstractSocket::ConnectedState && timer.elapsed() < 60000) {
        trickler.write("a");
        trickler.flush();
        trickler.waitForDisconnected(100);
    }
    QCOMPARE(trickler.state(), QAbstractSocket::UnconnectedState);
    QVERIFY2(timer.elapsed() >= headerTimeoutMs - 100, qPrintable(QString::number(timer.elapsed())));
    QTRY_VERIFY(web.applicationLog().contains("no whole request header within "
                                              + QByteArray::number(headerTimeoutMs / 1000) + " s"));

    // On a kept connection the deadline counts from the end of the previous request.
    QTcpSocket kept;
    kept.connectToHost(QHostAddress::LocalHost, web.port());
    QVERIFY(kept.waitForConnected(10000));
    // The pauses are 4000 * 2 / 5 = 1600 ms. Three of them put the last request at least 4800 ms
    // after the first, past a deadline counted from the start of the connection, while each single
    // gap stays well inside it.
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            QThread::msleep(headerTimeoutMs * 2 / 5);
        kept.write("GET /probe/args/a/b HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QByteArray answer;
        // The connection stays open between requests, so the end of an answer is known by its body
        // and not by a close.
        while (!answer.endsWith("a|b") && kept.waitForReadyRead(10000))
            answer += kept.readAll();
        QVERIFY2(answer.startsWith("HTTP/1.1 200 ") && answer.endsWith("a|b"), answer.constData());
    }
}

void TestServer::largeBodiesTakeTurns()
{
    // A body of 500 bytes is large by the 100 set here and still below the limit of 1000. Four
    // workers are there, so a second request that waits does so because of LargeBodiesAtOnce and
    // not for want of a thread.
    QVERIFY(restartWith({{"WorkerThreads", "4"}, {"RequestBodyLimit", QByteArray::number(BodyLimit)},
                         {"LargeBodySize", "100"}, {"LargeBodiesAtOnce", "1"}}));
    // Earlier tests have logged "## wait()." as well, so every search below starts at this size.
    const int logBefore = web.applicationLog().size();
    const QStringList large{QStringLiteral("-s"), QStringLiteral("-w"), QStringLiteral(" %{http_code}"),
                            QStringLiteral("--data-binary"), QString(500, QLatin1Char('x')),
                            QStringLiteral("http://127.0.0.1:%1/probe/wait/1500").arg(web.port())};
    QProcess first;
    first.start(QStringLiteral("curl"), large);
    // The second client starts only once the first request is running, which settles which of them
    // has to wait.
    QTRY_VERIFY_WITH_TIMEOUT(web.applicationLog().indexOf("## wait().", logBefore) > 0, 30000);
    QProcess second;
    second.start(QStringLiteral("curl"), large);
    for (QProcess *client : {&first, &second}) {
        QVERIFY(client->waitForFinished(60000));
        QCOMPARE(client->readAll(), QByteArray("waited 200"));
    }
    // The second began once the first had ended.
    const QByteArray log = web.applicationLog();
    const int firstStart = log.indexOf("## wait().", logBefore);
    const int firstEnd = log.indexOf("## waited.", firstStart);
    // The search from firstStart + 1 skips the first request's own line. Each request waits 1.5 s,
    // so if both ran together this line would stand before the first "## waited.".
    const int secondStart = log.indexOf("## wait().", firstStart + 1);
    QVERIFY2(firstStart > 0 && secondStart > firstEnd && firstEnd > firstStart, log.mid(logBefore).constData());
}

void TestServer::connectionLimit()
{
    QVERIFY(restartWith({{"ConnectionLimit", "2"}, {"WorkerThreads", "1"}}));
    QTcpSocket first;
    QTcpSocket second;
    for (QTcpSocket *socket : {&first, &second}) {
        socket->connectToHost(QHostAddress::LocalHost, web.port());
        QVERIFY(socket->waitForConnected(10000));
    }
    // Both slots are taken: a third connection waits, unserved, until one of them ends.
    QTcpSocket third;
    third.connectToHost(QHostAddress::LocalHost, web.port());
    // The kernel completes a connection to a listening socket by itself, so connecting succeeds
    // although the server has no slot for it yet.
    QVERIFY(third.waitForConnected(10000));
    third.write("GET /probe/args/a/b HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    QVERIFY(third.waitForBytesWritten(10000));
    // Two seconds of silence show that the request, already sent, is held back.
    QVERIFY(!third.waitForReadyRead(2000));
    first.close();
    QByteArray answer;
    QElapsedTimer timer;
    timer.start();
    // A single wait may time out without harm while the server takes up the freed slot; only the
    // 30 s as a whole count.
    while (!answer.endsWith("a|b") && timer.elapsed() < 30000) {
        third.waitForReadyRead(100);
        answer += third.readAll();
    }
    QVERIFY2(answer.startsWith("HTTP/1.1 200 ") && answer.endsWith("a|b"), answer.constData());
}

void TestServer::logRotation_data()
{
    QTest::addColumn<int>("kept");
    QTest::newRow("two kept") << 2;
    QTest::newRow("none kept") << 0;
}

// Under requests the log is moved aside at the limit: no file past it, every line whole, the
// newest lines in app.log, no more old files than kept.
void TestServer::logRotation()
{
    const int limit = LogSizeLimit;
    QFETCH(int, kept);
    const QString log = web.webDirectory() + QStringLiteral("/log/app.log");
    QVERIFY(web.stop());
    // Removes app.log and app.log.1 to app.log.4, as left-over files would be counted as this
    // run's.
    for (int number = 0; number <= 4; ++number)
        QFile::remove(number == 0 ? log : log + QLatin1Char('.') + QString::number(number));
    QVERIFY(restartWith({{"LogSizeLimit", QByteArray::number(limit)}, {"LogFilesKept", QByteArray::number(kept)}}));
    // 8 * 4096 / 100 = 327 requests. Each logs a line at its start and one at its end, far more
    // than the files kept can hold: three of 4096 bytes at most in the first row, one in the
    // second.
    const int requests = 8 * limit / 100;
    for (int i = 0; i < requests; ++i)
        QCOMPARE(web.request("GET", "/probe/wait/0").status, 200);
    QVERIFY(web.stop());

    QVERIFY2(web.applicationLog().trimmed().endsWith("stopped"), web.applicationLog().right(300).constData());
    int waits = 0;
    // 0 stands for app.log itself and 1 to kept for the old files, so with none kept only app.log
    // is read.
    for (int number = 0; number <= kept; ++number) {
        QFile file(number == 0 ? log : log + QLatin1Char('.') + QString::number(number));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        const QByteArray text = file.readAll();
        QVERIFY2(text.size() <= limit, qPrintable(QStringLiteral("%1: %2 bytes").arg(file.fileName()).arg(text.size())));
        // A file must end with a whole line. That last newline is cut off before the split, which
        // would otherwise yield an empty last piece that isLogLine() rejects.
        QVERIFY(text.endsWith('\n'));
        for (const QByteArray &line : text.left(text.size() - 1).split('\n'))
            QVERIFY2(isLogLine(line), line.constData());
        // An old file has to be more than half full: the log is moved aside because the next line
        // would not fit, and not earlier.
        if (number > 0)
            QVERIFY2(text.size() > limit / 2, qPrintable(file.fileName()));
        waits += text.count("## waited.");
    }
    // With two kept, app.log.3 must not exist; with none kept, app.log.1 must not.
    QVERIFY(!QFile::exists(log + QLatin1Char('.') + QString::number(kept + 1)));
    // What the kept files hold is the newest part of the log, not all of it.
    QVERIFY(waits > 0 && waits < requests);
}

void TestServer::logLinesTheFileRefusesGoToStandardError_data()
{
    QTest::addColumn<int>("limit");
    QTest::newRow("no limit") << 0;
    QTest::newRow("rotated") << 4096;
}

// A log file that takes no byte (a full disk): its lines reach standard error (appserver.out).
void TestServer::logLinesTheFileRefusesGoToStandardError()
{
    QFETCH(int, limit);
    const QString logDirectory = web.webDirectory() + QStringLiteral("/log");
    const QString log = logDirectory + QStringLiteral("/app.log");
    const QString out = logDirectory + QStringLiteral("/appserver.out");
    QVERIFY(web.stop());
    // app.log makes room for the link, and appserver.out is removed so that the lines found in it
    // later come from this run.
    QFile::remove(log);
    QFile::remove(out);
    // /dev/full can be opened like any file, but each write to it fails for lack of space.
    QVERIFY(QFile::link(QStringLiteral("/dev/full"), log));
    QVERIFY(restartWith({{"LogSizeLimit", QByteArray::number(limit)}, {"LogFilesKept", "1"}}));
    QCOMPARE(web.request("GET", "/probe/wait/0").body, QByteArray("waited"));
    QVERIFY(web.stop());
    // Removed once the server has stopped, so that the next start gets an ordinary log file again.
    QFile::remove(log);

    QFile file(out);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(out));
    const QByteArray text = file.readAll();
    QVERIFY2(text.contains("## waited.") && text.trimmed().endsWith("stopped"), text.right(300).constData());
    // These are the default settings written out. restartWith() compares contents, so the flag is
    // cleared and cleanup() has nothing to do.
    QVERIFY(restartWith({{"WorkerThreads", "4"}, {"RequestBodyLimit", QByteArray::number(BodyLimit)}}));
}

// A locale with digits of its own leaves the log's time stamps in ASCII digits.
void TestServer::logDigitsInEveryLocale()
{
    QVERIFY(web.stop());
    // Starts an empty log, so that the lines checked at the end belong to this test.
    QFile::remove(web.webDirectory() + QStringLiteral("/log/app.log"));
    QProcessEnvironment arabic = QProcessEnvironment::systemEnvironment();
    arabic.insert(QStringLiteral("LC_ALL"), QStringLiteral("ar_EG.UTF-8"));
    arabic.insert(QStringLiteral("LANG"), QStringLiteral("ar_EG.UTF-8"));
    // A running process keeps its environment, so the locale takes effect only with the restart
    // that follows.
    web.setEnvironment(arabic);
    QVERIFY(restartWith(DefaultSettings));
    QCOMPARE(web.request("GET", "/probe/wait/0").body, QByteArray("waited"));
    // The usual environment is back before the lines are checked. cleanup() would not restart the
    // server for it, because the settings themselves never changed.
    web.setEnvironment(QProcessEnvironment::systemEnvironment());
    QVERIFY(restartWith(DefaultSettings));
    const QList<QByteArray> lines = web.applicationLog().trimmed().split('\n');
    // An almost empty log would let the loop below pass without showing anything.
    QVERIFY(lines.size() > 4);
    for (const QByteArray &line : lines)
        QVERIFY2(isLogLine(line), line.constData());
}

TQ_PRIVATE_NETWORK_TEST_MAIN(TestServer)

#include "tst_server.moc"
