// The discovery responder's judgement of a datagram and of the sender's address, on any bytes:
// a reply is never taken for a request (terminals would answer each other for ever), only the
// text before a zero byte counts, and the subnet rule agrees with Qt's for every IPv4 sender and
// local address in their usual text.
#include "fuzzinput.h"
#include "getlocalhostinfo.h"

#include <QHostAddress>

#include <fuzzer/FuzzedDataProvider.h>

namespace {

const int Ipv4Bits = 32;

QString text(FuzzedDataProvider &in)
{
    const std::string bytes = in.ConsumeRandomLengthString(64);
    return QString::fromUtf8(bytes.data(), int(bytes.size()));
}

// An IPv4 address text: mostly a well-formed one from the input's bytes, else any text.
QString address(FuzzedDataProvider &in)
{
    if (in.ConsumeIntegralInRange<int>(0, 3) == 0)
        return text(in);
    return QHostAddress(in.ConsumeIntegral<quint32>()).toString();
}

void checkDatagram(const QByteArray &datagram, const QString &address, const QString &host)
{
    const bool request = GetLocalHostInfo::isRequest(datagram);
    const int zero = datagram.indexOf('\0');
    if (zero >= 0 && GetLocalHostInfo::isRequest(datagram.left(zero)) != request)
        FuzzInput::fail("bytes after a zero change the judgement", datagram.toPercentEncoding());
    const QByteArray reply = GetLocalHostInfo::replyDatagram(address, host);
    if (GetLocalHostInfo::isRequest(reply))
        FuzzInput::fail("a reply is taken for a request", reply.toPercentEncoding());
}

void checkSubnet(const QString &sender, const QString &local, int prefix)
{
    const bool same = GetLocalHostInfo::CompareIPAdd(sender, local, prefix);
    if (prefix == 0 && !same)
        FuzzInput::fail("a prefix of 0 does not match", sender.toUtf8());
    if (GetLocalHostInfo::CompareIPAdd(local, sender, prefix) != same)
        FuzzInput::fail("the subnet rule is not symmetric", sender.toUtf8());
    if (!GetLocalHostInfo::CompareIPAdd(sender, sender, prefix))
        FuzzInput::fail("an address is outside its own subnet", sender.toUtf8());
    const QHostAddress senderAddress(sender);
    const QHostAddress localAddress(local);
    if (prefix > Ipv4Bits || senderAddress.protocol() != QAbstractSocket::IPv4Protocol
        || localAddress.protocol() != QAbstractSocket::IPv4Protocol || senderAddress.toString() != sender
        || localAddress.toString() != local)
        return;
    if (same != senderAddress.isInSubnet(localAddress, prefix))
        FuzzInput::fail("the subnet rule differs from Qt's", (sender + QLatin1Char(' ') + local).toUtf8());
    const QString mapped = QHostAddress(senderAddress.toIPv4Address()).toString();
    if (GetLocalHostInfo::senderText(QStringLiteral("::ffff:") + mapped) != sender)
        FuzzInput::fail("an IPv4-mapped sender loses its address", sender.toUtf8());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const std::string datagram = in.ConsumeRandomLengthString(512);
    const QString sender = address(in);
    const QString local = address(in);
    const int prefix = in.ConsumeIntegralInRange<int>(0, 40);
    checkDatagram(QByteArray(datagram.data(), int(datagram.size())), local, text(in));
    checkSubnet(GetLocalHostInfo::senderText(sender), local, prefix);
    return 0;
}
