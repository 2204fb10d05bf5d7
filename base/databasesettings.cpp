#include "databasesettings.h"

#include <QCoreApplication>
#include <QFile>

namespace {
const int DatabasePort = 8882;
}

QString DatabaseSettings::hostName()
{
    return QStringLiteral("127.0.0.1");
}

int DatabaseSettings::port()
{
    return DatabasePort;
}

QString DatabaseSettings::databaseName()
{
    return QStringLiteral("tq5db");
}

QString DatabaseSettings::userName()
{
    return QStringLiteral("tq5user");
}

QString DatabaseSettings::password()
{
    if (qEnvironmentVariableIsSet("TQ5_DB_PASSWORD"))
        return qEnvironmentVariable("TQ5_DB_PASSWORD");
    if (!QCoreApplication::instance())
        return QString();
    QFile file(QCoreApplication::applicationDirPath() + QStringLiteral("/settings/db_password"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QByteArray line = file.readLine();
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}
