// The installed TQ-MA1's discovery responder on a network of its own: the test process moves into
// a private network namespace (with its own database, so the start-up check passes), makes a
// client namespace joined to it by a veth pair, and a real client there (Python's socket module)
// sends requests from an arbitrary port and receives the broadcast replies.
//
//   terminal (this process)  tq5t0 192.168.1.10/24, default route  <->  tq5c0 192.168.1.7/24 and
//                                                                         10.20.0.7/24   (client)
#include "privatedatabase.h"
#include "simhome.h"
#include "supervisorprocess.h"

#include <QCoreApplication>
#include <QHostInfo>
#include <QProcess>
#include <QtTest>

#include <unistd.h>

namespace {

const QString TerminalAddress = QStringLiteral("192.168.1.10");
const QString ClientAddress = QStringLiteral("192.168.1.7");
const QString OtherSubnetAddress = QStringLiteral("10.20.0.7");
const QString LaterInterfaceAddress = QStringLiteral("192.168.1.30");
const quint16 DiscoveryPort = 5000;
// Relative to the install prefix, because it's passed to writeFile() and joined to prefix() for
// the removal.
const QByteArray PortFile = "TQ-MA1.app/Contents/MacOS/settings/ovtq-5ma_r_port_no.ini";
const char ReadyLine[] = "Ready to Get Local IPAddress and Host Name.";
const double ReplyWaitSeconds = 20;
// Kept short, since showing that nothing arrives costs the whole wait.
const double SilenceWaitSeconds = 2;

// With ran false the client failed or timed out and the rest means nothing, so check it before
// reading empty replies as silence. The entries of replies and senders at one index belong to the
// same datagram.
struct ClientResult {
    bool ran = false;
    quint16 port = 0;
    QList<QByteArray> replies;  // datagram bytes
    QStringList senders;        // "ADDRESS:PORT" of each
};

} // namespace

// initTestCase() builds the two-sided network once, and each test then starts a supervisor of its
// own, because an answered request changes how later ones are treated. sendRequest() runs the
// client and parses its output, while requestLines() gives the text the supervisor should print
// for that request. Tests compare both, since a request can be printed without being answered.
class TestDiscovery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void portFile_data();
    void portFile();
    void requestFromTerminalSubnet();
    void otherSubnetAnsweredOnceEnabled();
    void whichDatagramsAreAnswered_data();
    void whichDatagramsAreAnswered();
    void laterInterfaceWins();

private:
    bool ip(const QStringList &arguments);
    ClientResult sendRequest(const QString &source, const QByteArray &payload, double waitSeconds, bool firstOnly,
                             quint16 port = DiscoveryPort);
    bool startTerminal(SupervisorProcess &terminal);
    QStringList requestLines(const QString &address, quint16 port) const;

    // A member, so it lasts through all the tests: each supervisor started here runs its database
    // check first.
    PrivateDatabase database;
    QString clientNamespace;
    bool namespaceMade = false;
    QString hostName;
};

// Reports failure by its result and a warning instead of failing the test, so clean-up code can
// ignore it and set-up code can wrap it in QVERIFY.
bool TestDiscovery::ip(const QStringList &arguments)
{
    QProcess process;
    // Merging the channels puts the tool's error text into the warning below.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("ip"), arguments);
    const bool ok = process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit
                    && process.exitCode() == 0;
    if (!ok)
        qWarning("ip %s: %s", qPrintable(arguments.join(' ')), process.readAll().constData());
    return ok;
}

void TestDiscovery::initTestCase()
{
    QVERIFY2(database.create(), qPrintable(database.error()));
    hostName = QHostInfo::localHostName();
    QVERIFY(!hostName.isEmpty());

    // The process number keeps two runs from colliding on one namespace name.
    clientNamespace = QStringLiteral("tq5disc-%1").arg(::getpid());
    QVERIFY(ip({"netns", "add", clientNamespace}));
    // Set as soon as the namespace exists, so that a later failing step still gets it deleted.
    namespaceMade = true;
    QVERIFY(ip({"link", "add", "tq5t0", "type", "veth", "peer", "name", "tq5c0", "netns", clientNamespace}));
    QVERIFY(ip({"addr", "add", TerminalAddress + "/24", "dev", "tq5t0"}));
    QVERIFY(ip({"link", "set", "tq5t0", "up"}));
    QVERIFY(ip({"route", "add", "default", "dev", "tq5t0"}));
    QVERIFY(ip({"-n", clientNamespace, "link", "set", "lo", "up"}));
    QVERIFY(ip({"-n", clientNamespace, "addr", "add", ClientAddress + "/24", "dev", "tq5c0"}));
    QVERIFY(ip({"-n", clientNamespace, "addr", "add", OtherSubnetAddress + "/24", "dev", "tq5c0"}));
    QVERIFY(ip({"-n", clientNamespace, "link", "set", "tq5c0", "up"}));
}

// Qt Test runs this even when initTestCase() failed, possibly before the namespace was made, hence
// the flag.
void TestDiscovery::cleanupTestCase()
{
    // The veth pairs go with the namespaces.
    if (namespaceMade)
        ip({"netns", "del", clientNamespace});
}

ClientResult TestDiscovery::sendRequest(const QString &source, const QByteArray &payload, double waitSeconds,
                                        bool firstOnly, quint16 port)
{
    ClientResult result;
    QProcess client;
    // The payload travels as hex because a program argument can't carry zero bytes, which some
    // rows contain.
    client.start(QStringLiteral("ip"), {"netns", "exec", clientNamespace, "python3",
                                        QStringLiteral(TQ_SOURCE_DIR "/tests/supervisor/discoveryclient.py"),
                                        TerminalAddress, QString::number(port), source,
                                        QString::fromLatin1(payload.toHex()), QString::number(waitSeconds),
                                        firstOnly ? "first" : "all"});
    // The 30 seconds on top of the client's own wait leave time for starting the interpreter.
    if (!client.waitForFinished(int(waitSeconds * 1000) + 30000) || client.exitCode() != 0) {
        qWarning("client: %s", client.readAllStandardError().constData());
        return result;
    }
    result.ran = true;
    const QList<QByteArray> lines = client.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() == 2 && words.at(0) == "port")
            result.port = quint16(words.at(1).toUInt());
        if (words.size() == 4 && words.at(0) == "reply") {
            // A "-" is an empty datagram, which still counts as a reply, unlike no reply line at
            // all.
            result.replies.append(words.at(1) == "-" ? QByteArray() : QByteArray::fromHex(words.at(1)));
            result.senders.append(QString::fromLatin1(words.at(2) + ':' + words.at(3)));
        }
    }
    return result;
}

// Stops at the first step that fails. The port file has to be written before the start, and the
// ready line has to be seen before a request is sent.
bool TestDiscovery::startTerminal(SupervisorProcess &terminal)
{
    return terminal.isValid() && terminal.writeFile(PortFile, "portnum:5000\n") && terminal.start()
           && terminal.waitForLine(QLatin1String(ReadyLine));
}

// The lines for one request in printing order. Tests wait for the last one, the port line, because
// the other two are then in the output as well. The address is empty when no terminal interface is
// on the sender's subnet.
QStringList TestDiscovery::requestLines(const QString &address, quint16 port) const
{
    return {QStringLiteral("HostName = ") + hostName, QStringLiteral("Local IP Add   = ") + address,
            QStringLiteral("Port No = ") + QString::number(port)};
}

void TestDiscovery::portFile_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("port");  // 0: any port the system chose
    QTest::newRow("portnum:5000") << true << QByteArray("portnum:5000\n") << 5000;
    // 70000 - 65536 = 4464: the number is cut to 16 bits, not rejected.
    QTest::newRow("low 16 bits") << true << QByteArray("portnum:70000\n") << 4464;
    // The blank before the colon makes it another key, so no port is set and the system chooses
    // one.
    QTest::newRow("blanks around the key") << true << QByteArray("portnum : 5000\n") << 0;
    QTest::newRow("other key") << true << QByteArray("port:5000\n") << 0;
    QTest::newRow("no file") << false << QByteArray() << 0;
}

void TestDiscovery::portFile()
{
    QFETCH(bool, present);
    QFETCH(QByteArray, content);
    QFETCH(int, port);
    SimHome home;
    SupervisorProcess terminal(home);
    QVERIFY2(terminal.isValid(), qPrintable(terminal.error()));
    // The removal must succeed, so this also shows that a fresh install comes with a port file.
    if (present)
        QVERIFY(terminal.writeFile(PortFile, content));
    else
        QVERIFY(QFile::remove(terminal.prefix() + QLatin1Char('/') + QString::fromLatin1(PortFile)));
    QVERIFY(terminal.start());
    QVERIFY(terminal.waitForLine(QLatin1String(ReadyLine)));
    const QList<quint16> ports = terminal.boundUdpPorts();
    QCOMPARE(ports.size(), 1);
    if (port != 0) {
        QCOMPARE(int(ports.first()), port);
    } else {
        QVERIFY(ports.first() != 0);
        // An unusable file must not fall back to port 5000.
        QVERIFY(ports.first() != DiscoveryPort);
    }

    // The port bound is the one that answers.
    const ClientResult client = sendRequest(ClientAddress, "where", ReplyWaitSeconds, true, ports.first());
    QVERIFY(client.ran);
    QCOMPARE(client.replies.size(), 1);
}

// The three lines and the reply, byte for byte, broadcast from the discovery port to the
// request's source port.
void TestDiscovery::requestFromTerminalSubnet()
{
    SimHome home;
    SupervisorProcess terminal(home);
    QVERIFY2(startTerminal(terminal), qPrintable(terminal.error()));
    const ClientResult client = sendRequest(ClientAddress, "where is the terminal?", ReplyWaitSeconds, true);
    QVERIFY(client.ran);
    QVERIFY(client.port != 0);
    QCOMPARE(client.replies.size(), 1);
    QCOMPARE(client.replies.first(), QByteArray("ovtq-5ma,192.168.1.10,") + hostName.toUtf8());
    QCOMPARE(client.senders.first(), TerminalAddress + QStringLiteral(":5000"));
    // The reply and the printed lines reach the test by separate ways, so having the reply doesn't
    // mean that the lines are there yet.
    QVERIFY(terminal.waitForLine(requestLines(TerminalAddress, client.port).last()));
    const QStringList lines = terminal.lines();
    // The host name line is the same for every request; searching for the first one works because
    // a single request was sent.
    const int at = int(lines.indexOf(requestLines(TerminalAddress, client.port).first()));
    QVERIFY(at >= 0);
    QCOMPARE(lines.mid(at, 3), requestLines(TerminalAddress, client.port));
}

// A first request from a subnet without a terminal address is not answered; after one request
// was, such a request gets a reply with an empty address.
void TestDiscovery::otherSubnetAnsweredOnceEnabled()
{
    SimHome home;
    SupervisorProcess terminal(home);
    QVERIFY2(startTerminal(terminal), qPrintable(terminal.error()));

    const ClientResult first = sendRequest(OtherSubnetAddress, "hello", SilenceWaitSeconds, false);
    QVERIFY(first.ran);
    // The printed lines show that the request arrived and was handled, so the missing reply is a
    // decision and not a lost datagram.
    QVERIFY(terminal.waitForLine(requestLines(QString(), first.port).last()));
    QVERIFY(terminal.lines().contains(requestLines(QString(), first.port).at(1)));
    QVERIFY(first.replies.isEmpty());

    const ClientResult second = sendRequest(ClientAddress, "hello", ReplyWaitSeconds, true);
    QCOMPARE(second.replies, QList<QByteArray>{QByteArray("ovtq-5ma,192.168.1.10,") + hostName.toUtf8()});

    // Same request as the first one, now answered because the second was; the address between the
    // two commas stays empty.
    const ClientResult third = sendRequest(OtherSubnetAddress, "hello", ReplyWaitSeconds, true);
    QCOMPARE(third.replies, QList<QByteArray>{QByteArray("ovtq-5ma,,") + hostName.toUtf8()});
    QVERIFY(terminal.waitForLine(requestLines(QString(), third.port).last()));
}

void TestDiscovery::whichDatagramsAreAnswered_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("answered");
    QTest::newRow("another terminal's reply") << QByteArray("ovtq-5ma,192.168.1.99,other") << false;
    QTest::newRow("the tag alone") << QByteArray("ovtq-5ma") << false;
    QTest::newRow("tag later in the text") << QByteArray("find ovtq-5ma") << true;
    // Length 9 is the zero byte plus the 8 characters of the tag. The tag no longer starts the
    // datagram, so it's answered.
    QTest::newRow("zero byte before the tag") << QByteArray("\0ovtq-5ma", 9) << true;
    QTest::newRow("empty datagram") << QByteArray() << true;
}

void TestDiscovery::whichDatagramsAreAnswered()
{
    QFETCH(QByteArray, payload);
    QFETCH(bool, answered);
    SimHome home;
    SupervisorProcess terminal(home);
    QVERIFY2(startTerminal(terminal), qPrintable(terminal.error()));
    const ClientResult client = sendRequest(ClientAddress, payload, answered ? ReplyWaitSeconds : SilenceWaitSeconds, answered);
    QVERIFY(client.ran);
    if (answered) {
        QCOMPARE(client.replies, QList<QByteArray>{QByteArray("ovtq-5ma,192.168.1.10,") + hostName.toUtf8()});
        return;
    }
    QVERIFY(client.replies.isEmpty());
    // A request after it is handled: the tagged one was read and dropped without a line.
    const ClientResult next = sendRequest(ClientAddress, "hello", ReplyWaitSeconds, true);
    QCOMPARE(next.replies.size(), 1);
    QVERIFY(terminal.waitForLine(requestLines(TerminalAddress, next.port).last()));
    // Two datagrams were sent and just one host name line was printed, the one for the second.
    QCOMPARE(terminal.count(QStringLiteral("HostName = ") + hostName), 1);
    QVERIFY(!terminal.lines().contains(QStringLiteral("Port No = ") + QString::number(client.port)));
}

// Two interfaces with an address on the requester's subnet: the one the system lists later.
void TestDiscovery::laterInterfaceWins()
{
    QVERIFY(ip({"link", "add", "tq5t1", "type", "veth", "peer", "name", "tq5c1", "netns", clientNamespace}));
    QVERIFY(ip({"addr", "add", LaterInterfaceAddress + "/24", "dev", "tq5t1"}));
    QVERIFY(ip({"link", "set", "tq5t1", "up"}));
    SimHome home;
    SupervisorProcess terminal(home);
    // Kept in a variable and checked later: a failing check here would return and leave tq5t1 in
    // place for whatever runs next.
    const bool started = startTerminal(terminal);
    const ClientResult client = sendRequest(ClientAddress, "hello", ReplyWaitSeconds, true);
    // Removed before the first check that can end the test.
    ip({"link", "del", "tq5t1"});
    QVERIFY2(started, qPrintable(terminal.error()));
    QCOMPARE(client.replies, QList<QByteArray>{QByteArray("ovtq-5ma,192.168.1.30,") + hostName.toUtf8()});
    QVERIFY(terminal.waitForLine(requestLines(LaterInterfaceAddress, client.port).at(1)));
}

// Written out in place of a QTEST macro because the network has to be entered before
// QCoreApplication exists: a Linux namespace change applies to the calling thread and to threads
// created after it.
int main(int argc, char *argv[])
{
    QString error;
    if (!PrivateDatabase::enterPrivateNetwork(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    QCoreApplication app(argc, argv);
    TestDiscovery test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_discovery.moc"
