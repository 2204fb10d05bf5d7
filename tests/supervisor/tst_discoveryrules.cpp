// The discovery responder's rules that need no network: address comparison, the sender text,
// which datagrams are answered, the reply's bytes, the port file.
#include "getlocalhostinfo.h"
#include "readportno.h"

#include <QtTest>

// Calls the static functions of GetLocalHostInfo and ReadPortNo directly, with no socket and no
// supervisor. The rows follow a request through the responder: the sender's address is cleaned to
// plain IPv4 text, turned into bits and compared with a local address, the datagram is accepted or
// dropped, and the reply is built. The port file rows cover the parsing alone, before the number
// is cut to 16 bits.
class TestDiscoveryRules : public QObject
{
    Q_OBJECT

private slots:
    void compare_data();
    void compare();
    void bits_data();
    void bits();
    void senderText_data();
    void senderText();
    void answered_data();
    void answered();
    void reply_data();
    void reply();
    void portFile_data();
    void portFile();
};

void TestDiscoveryRules::compare_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("local");
    QTest::addColumn<int>("prefixLength");
    QTest::addColumn<bool>("match");
    QTest::newRow("same /24") << "192.168.1.7" << "192.168.1.20" << 24 << true;
    QTest::newRow("other /24") << "192.168.2.7" << "192.168.1.20" << 24 << false;
    QTest::newRow("/16") << "192.168.2.7" << "192.168.1.20" << 16 << true;
    // The third octets 1 and 0 differ only in bit 24 of the address, which a 23-bit prefix leaves
    // out.
    QTest::newRow("/23 inside") << "192.168.1.7" << "192.168.0.20" << 23 << true;
    // Here 2 and 0 differ in bit 23, the last one compared.
    QTest::newRow("/23 outside") << "192.168.2.7" << "192.168.0.20" << 23 << false;
    QTest::newRow("/32 same") << "10.0.0.5" << "10.0.0.5" << 32 << true;
    QTest::newRow("/32 other") << "10.0.0.5" << "10.0.0.6" << 32 << false;
    QTest::newRow("/0 matches all") << "8.8.8.8" << "192.168.1.20" << 0 << true;
    // Zero bits are compared, so even a sender without any bits matches.
    QTest::newRow("/0 matches an empty sender") << "" << "192.168.1.20" << 0 << true;
    // An empty sender has no bits to set against the 24 wanted, so it must not match.
    QTest::newRow("empty sender") << "" << "192.168.1.20" << 24 << false;
    // A length beyond 32 compares the whole address and doesn't fail.
    QTest::newRow("longer than the address") << "192.168.1.20" << "192.168.1.20" << 40 << true;
}

void TestDiscoveryRules::compare()
{
    QFETCH(QString, sender);
    QFETCH(QString, local);
    QFETCH(int, prefixLength);
    QFETCH(bool, match);
    QCOMPARE(GetLocalHostInfo::CompareIPAdd(sender, local, prefixLength), match);
    // Swapping the two addresses must not change the result.
    QCOMPARE(GetLocalHostInfo::CompareIPAdd(local, sender, prefixLength), match);
}

void TestDiscoveryRules::bits_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("bits");
    QTest::newRow("example") << "192.168.1.20" << "11000000101010000000000100010100";
    QTest::newRow("zero") << "0.0.0.0" << "00000000000000000000000000000000";
    // Each part keeps its low 8 bits: 256 gives 00000000 and 257 gives 00000001. Two parts make 16
    // bits, as the length isn't padded to 32.
    QTest::newRow("low 8 bits") << "256.257" << "0000000000000001";
    // A part that isn't a number counts as 0.
    QTest::newRow("not a number") << "x.255" << "0000000011111111";
    QTest::newRow("empty parts dropped") << "1..2" << "0000000100000010";
}

void TestDiscoveryRules::bits()
{
    QFETCH(QString, address);
    QFETCH(QString, bits);
    // Empty parts are dropped by this split and not by ConvertStrToBit(), so "1..2" arrives as two
    // parts.
    QCOMPARE(GetLocalHostInfo::ConvertStrToBit(address.split(QLatin1Char('.'), Qt::SkipEmptyParts)), bits);
}

void TestDiscoveryRules::senderText_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("text");
    QTest::newRow("IPv4") << "192.168.1.7" << "192.168.1.7";
    // Sockets that serve both IP versions report IPv4 senders in this form; the prefix has to go
    // before the text is split at its dots.
    QTest::newRow("IPv4-mapped") << "::ffff:192.168.1.7" << "192.168.1.7";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("colons only") << "::" << "";
}

void TestDiscoveryRules::senderText()
{
    QFETCH(QString, address);
    QFETCH(QString, text);
    QCOMPARE(GetLocalHostInfo::senderText(address), text);
    if (!text.isEmpty())
        QVERIFY(GetLocalHostInfo::CompareIPAdd(GetLocalHostInfo::senderText(address), "192.168.1.10", 24));
}

void TestDiscoveryRules::answered_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<bool>("answered");
    QTest::newRow("any text") << QByteArray("hello") << true;
    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("a reply") << QByteArray("ovtq-5ma,192.168.1.10,host") << false;
    QTest::newRow("the tag alone") << QByteArray("ovtq-5ma") << false;
    QTest::newRow("tag not at the start") << QByteArray("x ovtq-5ma") << true;
    QTest::newRow("tag in other case") << QByteArray("OVTQ-5MA,1") << true;
    QTest::newRow("zero before the tag") << QByteArray("\0ovtq-5ma", 9) << true;
    // The length 10 covers the tag, the zero byte and "x". What follows the tag doesn't matter.
    QTest::newRow("tag before a zero") << QByteArray("ovtq-5ma\0x", 10) << false;
    QTest::newRow("part of the tag") << QByteArray("ovtq-5m") << true;
}

void TestDiscoveryRules::answered()
{
    QFETCH(QByteArray, datagram);
    QFETCH(bool, answered);
    QCOMPARE(GetLocalHostInfo::isRequest(datagram), answered);
}

void TestDiscoveryRules::reply_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QByteArray>("datagram");
    QTest::newRow("address") << "192.168.1.10" << "terminal" << QByteArray("ovtq-5ma,192.168.1.10,terminal");
    QTest::newRow("no address") << "" << "terminal" << QByteArray("ovtq-5ma,,terminal");
    // The host name goes out as UTF-8, so this one letter takes two bytes.
    QTest::newRow("UTF-8 host name") << "10.0.0.1" << QString::fromUtf8("h\xc3\xb6st")
                                     << QByteArray("ovtq-5ma,10.0.0.1,h\xc3\xb6st");
}

void TestDiscoveryRules::reply()
{
    QFETCH(QString, address);
    QFETCH(QString, host);
    QFETCH(QByteArray, datagram);
    QCOMPARE(GetLocalHostInfo::replyDatagram(address, host), datagram);
}

void TestDiscoveryRules::portFile_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("port");
    QTest::newRow("portnum:5000") << "portnum:5000\n" << 5000;
    QTest::newRow("blanks around the key") << "portnum : 5000\n" << 0;
    QTest::newRow("other key") << "port:5000\n" << 0;
    QTest::newRow("blanks around the value") << "portnum: 5000 \n" << 5000;
    // The parser keeps the full number; the supervisor binds its low 16 bits, 4464.
    QTest::newRow("above 16 bits") << "portnum:70000" << 70000;
    QTest::newRow("not a number") << "portnum:abc\n" << 0;
    QTest::newRow("no value") << "portnum:\n" << 0;
    // Dropping the empty part between the colons leaves the key and 5000.
    QTest::newRow("empty parts dropped") << "portnum::5000\n" << 5000;
    QTest::newRow("upper case key") << "PORTNUM:5000\n" << 0;
    QTest::newRow("last wins") << "portnum:5000\nportnum:6000\n" << 6000;
    // Each portnum line replaces the value before it, so a bad last line gives 0 although 5000
    // came first.
    QTest::newRow("later bad value wins") << "portnum:5000\nportnum:x\n" << 0;
    QTest::newRow("other lines ignored") << "# port\nname:terminal\r\nportnum:5001\r\n" << 5001;
    QTest::newRow("empty") << "" << 0;
}

void TestDiscoveryRules::portFile()
{
    QFETCH(QString, content);
    QFETCH(int, port);
    QCOMPARE(ReadPortNo::parse(content), port);
}

QTEST_GUILESS_MAIN(TestDiscoveryRules)
#include "tst_discoveryrules.moc"
