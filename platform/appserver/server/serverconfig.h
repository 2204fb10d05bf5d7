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
//   IdleTimeout=30            seconds before an idle connection is closed
//   LogSizeLimit=67108864     bytes that log/app.log grows to before it is rotated; 0: never
//   LogFilesKept=4            rotated logs kept (app.log.1 the newest); 0: none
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
    int idleTimeout = 30;
    qint64 logSizeLimit = 64 * 1024 * 1024;
    int logFilesKept = 4;
    QStringList warnings;

    static ServerConfig read(const QString &path);
};

#endif // SERVERCONFIG_H
