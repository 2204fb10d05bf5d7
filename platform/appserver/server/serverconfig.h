#ifndef SERVERCONFIG_H
#define SERVERCONFIG_H

#include <QString>
#include <QStringList>

// The application server's settings, from config/application.ini in the web working directory
// (keys without a section):
//
//   ListenAddress=            an IPv4 or IPv6 address; empty: every IPv4 address
//   Port=8800
//   WorkerThreads=8           request threads, each with its own database connection
//   RequestBodyLimit=67108864 bytes; a larger body answers 413
//   ConnectionLimit=256       simultaneous connections
//   PerAddressConnectionLimit=32  simultaneous connections from one client address; more are
//                             closed at once
//   IdleTimeout=30            seconds before an idle connection is closed
//   LogSizeLimit=67108864     bytes that log/app.log grows to before it is rotated; 0: never
//   LogFilesKept=4            rotated logs kept (app.log.1 the newest); 0: none
//   HeaderTimeout=10          seconds for a request header to arrive whole, counted from the
//                             connection's start or the end of its previous request, however
//                             slowly its bytes come; then the connection is closed
//   LargeBodySize=8388608     bytes; a request with a larger body is a large one
//   LargeBodiesAtOnce=2       large requests handled at once; the others wait their turn
//
// A missing file or key takes the default; a value out of range takes the default and is
// reported in warnings().
struct ServerConfig
{
    QString listenAddress;
    int port = 8800;
    int workerThreads = 8;
    qint64 requestBodyLimit = 64 * 1024 * 1024;
    int connectionLimit = 256;
    int perAddressConnectionLimit = 32;
    int idleTimeout = 30;
    qint64 logSizeLimit = 64 * 1024 * 1024;
    int logFilesKept = 4;
    int headerTimeout = 10;
    qint64 largeBodySize = 8 * 1024 * 1024;
    int largeBodiesAtOnce = 2;
    QStringList warnings;

    static ServerConfig read(const QString &path);
};

#endif // SERVERCONFIG_H
