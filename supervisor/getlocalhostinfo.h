// GetLocalHostInfo: the discovery responder. A UDP socket bound, in shared mode, to every local
// address at the port of ReadPortNo (its low 16 bits). Every datagram whose text (up to its first
// zero byte) does not begin with the tag "ovtq-5ma" is a request: the responder picks the local
// IPv4 address on the sender's subnet (the last interface with a matching entry, its first such
// entry; a prefix length of 0 matches every sender), prints the host name, that address and the
// sender's port, and broadcasts "ovtq-5ma,ADDRESS,HOSTNAME" (UTF-8, no terminator) to
// 255.255.255.255 at the sender's port. Replies begin once some request found an address (and a
// host name); after that every request is answered, with an empty address when none matched.
#ifndef GETLOCALHOSTINFO_H
#define GETLOCALHOSTINFO_H

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

class QUdpSocket;

class GetLocalHostInfo : public QObject
{
    Q_OBJECT

public:
    explicit GetLocalHostInfo(QObject *parent = nullptr);

    void ShowStartMessage();

    // True when the first prefixLength bits of the two dotted addresses agree.
    static bool CompareIPAdd(const QString &address1, const QString &address2, int prefixLength);
    // Eight "0"/"1" characters per dot-separated part (its lowest 8 bits), joined.
    static QString ConvertStrToBit(const QStringList &parts);
    static QString ConvertStrToBitCore(const QString &part);

    // The sender's address as compared: the last ":"-separated part of its text, so
    // "::ffff:192.168.1.7" gives "192.168.1.7".
    static QString senderText(const QString &address);
    // Whether a datagram is a request (not a reply of some terminal).
    static bool isRequest(const QByteArray &datagram);
    // The reply datagram.
    static QByteArray replyDatagram(const QString &localIpAddress, const QString &hostName);

signals:
    void SendFlag();

private slots:
    void GetNetworkInfo();
    void SendDatagram();

private:
    QString localAddressFor(const QString &sender) const;

    QString hostName;
    QString localIpAddress;
    quint16 peerPort = 0;
    QUdpSocket *udpSocket;
    quint16 replyPort = 0;
    int replyEnabled = 0;
};

#endif // GETLOCALHOSTINFO_H
