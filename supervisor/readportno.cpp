/*
 * Gets a port number from a text file: StartRead builds the path, readFile loads the content and
 * parse scans it line by line, with the result kept in portNo.
 */
#include "readportno.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTextStream>

namespace {

const char PortKey[] = "portnum";

} // namespace

ReadPortNo::ReadPortNo(QObject *parent) : QObject(parent)
{
}

void ReadPortNo::StartRead()
{
    portNo = readFile(QCoreApplication::applicationDirPath() + QStringLiteral("/settings/ovtq-5ma_r_port_no.ini"));
}

int ReadPortNo::readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    return parse(QTextStream(&file).readAll());
}

int ReadPortNo::parse(const QString &content)
{
    int port = 0;
    QTextStream stream(const_cast<QString *>(&content), QIODevice::ReadOnly);
    QString line;
    while (stream.readLineInto(&line)) {
        // Empty parts are dropped: "portnum:" has one part and is ignored, "portnum::5000" gives
        // 5000. "portnum:abc" sets 0, even after a good line.
        const QStringList parts = line.split(QLatin1Char(':'), Qt::SkipEmptyParts);
        if (parts.size() >= 2 && parts.at(0) == QLatin1String(PortKey))
            port = parts.at(1).toInt(nullptr, 10);
    }
    return port;
}
