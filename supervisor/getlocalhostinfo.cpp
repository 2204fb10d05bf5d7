/*
 * Answers discovery datagrams on one UDP socket. readyRead leads to GetNetworkInfo, which takes
 * one datagram and keeps the host name, the matching local address and the sender's port in
 * members; SendFlag then has SendDatagram build the reply from them. Sender and receiver of
 * SendFlag are the same object, so the reply goes out inside the emit, before another datagram can
 * replace those members.
 */
#include "getlocalhostinfo.h"

#include "consoleline.h"
#include "readportno.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkAddressEntry>
#include <QNetworkInterface>
#include <QUdpSocket>

namespace {

const char Tag[] = "ovtq-5ma";
const char Separator = ',';
const int BitsPerPart = 8;
const int PartMask = 0xFF;
const int PortMask = 0xFFFF;
const int UnknownPrefixLength = -1;

} // namespace

GetLocalHostInfo::GetLocalHostInfo(QObject *parent) : QObject(parent), udpSocket(new QUdpSocket(this))
{
    auto *portReader = new ReadPortNo();
    portReader->StartRead();
    // The mask turns 65537 into port 1. Port 0, the result of a missing port file, lets the system
    // choose a port.
    udpSocket->bind(QHostAddress::Any, quint16(portReader->portNo & PortMask), QAbstractSocket::ShareAddress);
    delete portReader;
    connect(udpSocket, &QUdpSocket::readyRead, this, &GetLocalHostInfo::GetNetworkInfo);
    connect(this, &GetLocalHostInfo::SendFlag, this, &GetLocalHostInfo::SendDatagram);
}

void GetLocalHostInfo::ShowStartMessage()
{
    ConsoleLine::print(QStringLiteral("Ready to Get Local IPAddress and Host Name."));
}

void GetLocalHostInfo::GetNetworkInfo()
{
    const QString name = QHostInfo::localHostName();
    // The size is -1 when nothing is waiting. An empty datagram has size 0, goes on and counts as
    // a request.
    const qint64 size = udpSocket->pendingDatagramSize();
    if (size < 0)
        return;
    QByteArray datagram(int(size), '\0');
    QHostAddress sender;
    quint16 senderPort = 0;
    udpSocket->readDatagram(datagram.data(), datagram.size(), &sender, &senderPort);
    // Replies are broadcast and can arrive at this socket too; answering them would make
    // responders answer each other without end.
    if (!isRequest(datagram))
        return;

    hostName = name;
    localIpAddress = localAddressFor(senderText(sender.toString()));
    peerPort = senderPort;
    ConsoleLine::print(QStringLiteral("HostName = ") + hostName);
    ConsoleLine::print(QStringLiteral("Local IP Add   = ") + localIpAddress);
    ConsoleLine::print(QStringLiteral("Port No = ") + QString::number(peerPort));
    if (!hostName.isEmpty() && !localIpAddress.isEmpty())
        replyEnabled = 1;
    if (replyEnabled == 1)
        emit SendFlag();
}

void GetLocalHostInfo::SendDatagram()
{
    replyPort = peerPort;
    udpSocket->writeDatagram(replyDatagram(localIpAddress, hostName), QHostAddress(QHostAddress::Broadcast), replyPort);
}

QString GetLocalHostInfo::localAddressFor(const QString &sender) const
{
    QString candidate;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : interfaces) {
        const QList<QNetworkAddressEntry> entries = interface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries) {
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol || entry.prefixLength() == UnknownPrefixLength)
                continue;
            const QString address = entry.ip().toString();
            if (CompareIPAdd(sender, address, entry.prefixLength())) {
                // This leaves only the entry loop, so a match on a later interface replaces the
                // candidate.
                candidate = address;
                break;
            }
        }
    }
    return candidate;
}

bool GetLocalHostInfo::CompareIPAdd(const QString &address1, const QString &address2, int prefixLength)
{
    const QString bits1 = ConvertStrToBit(address1.split(QLatin1Char('.'), Qt::SkipEmptyParts));
    const QString bits2 = ConvertStrToBit(address2.split(QLatin1Char('.'), Qt::SkipEmptyParts));
    return bits1.left(prefixLength) == bits2.left(prefixLength);
}

QString GetLocalHostInfo::ConvertStrToBit(const QStringList &parts)
{
    QString bits;
    for (const QString &part : parts)
        bits += ConvertStrToBitCore(part);
    return bits;
}

QString GetLocalHostInfo::ConvertStrToBitCore(const QString &part)
{
    const int value = part.toInt(nullptr, 10);
    // Padding keeps each part eight characters wide, so that a prefix length counts the same bits
    // in both addresses: "5" gives "101", then "00000101". Text that is no number counts as 0.
    return QString::number(value & PartMask, 2).rightJustified(BitsPerPart, QLatin1Char('0'));
}

QString GetLocalHostInfo::senderText(const QString &address)
{
    const QStringList parts = address.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return parts.isEmpty() ? QString() : parts.last();
}

bool GetLocalHostInfo::isRequest(const QByteArray &datagram)
{
    // A datagram that starts with a zero byte has empty text and is therefore a request.
    const int zero = datagram.indexOf('\0');
    const QByteArray text = zero < 0 ? datagram : datagram.left(zero);
    return !text.startsWith(Tag);
}

QByteArray GetLocalHostInfo::replyDatagram(const QString &localIpAddress, const QString &hostName)
{
    return QByteArray(Tag) + Separator + localIpAddress.toLatin1() + Separator + hostName.toUtf8();
}
