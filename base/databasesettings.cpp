#include "databasesettings.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>

namespace {
const int DatabasePort = 8882;

// The range of a timeout setting, in seconds.
const int ShortestTimeout = 1;
const int LongestTimeout = 3600;

// An idle session is probed after KeepaliveIdleSeconds, then every KeepaliveIntervalSeconds; after
// KeepaliveCount unanswered probes the session counts as lost.
const int KeepaliveIdleSeconds = 10;
const int KeepaliveIntervalSeconds = 3;
const int KeepaliveCount = 3;

int timeoutSetting(const char *variable, int fallback)
{
    bool ok = false;
    const int seconds = qEnvironmentVariable(variable).trimmed().toInt(&ok);
    return ok && seconds >= ShortestTimeout && seconds <= LongestTimeout ? seconds : fallback;
}

const int MillisecondsPerSecond = 1000;

} // namespace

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

int DatabaseSettings::connectTimeoutSeconds()
{
    return timeoutSetting("TQ5_DB_CONNECT_TIMEOUT", DefaultConnectTimeoutSeconds);
}

int DatabaseSettings::statementTimeoutSeconds()
{
    return timeoutSetting("TQ5_DB_STATEMENT_TIMEOUT", DefaultStatementTimeoutSeconds);
}

int DatabaseSettings::lockTimeoutSeconds()
{
    return timeoutSetting("TQ5_DB_LOCK_TIMEOUT", DefaultLockTimeoutSeconds);
}

QString DatabaseSettings::connectOptions()
{
    // The driver joins the options with spaces; the server options are one quoted value.
    return QStringLiteral("connect_timeout=%1;keepalives=1;keepalives_idle=%2;keepalives_interval=%3;"
                          "keepalives_count=%4;options='-c statement_timeout=%5 -c lock_timeout=%6'")
        .arg(connectTimeoutSeconds())
        .arg(KeepaliveIdleSeconds)
        .arg(KeepaliveIntervalSeconds)
        .arg(KeepaliveCount)
        .arg(statementTimeoutSeconds() * MillisecondsPerSecond)
        .arg(lockTimeoutSeconds() * MillisecondsPerSecond);
}

void DatabaseSettings::configure(QSqlDatabase &db)
{
    db.setHostName(hostName());
    db.setPort(port());
    db.setDatabaseName(databaseName());
    db.setUserName(userName());
    db.setPassword(password());
    db.setConnectOptions(connectOptions());
}
