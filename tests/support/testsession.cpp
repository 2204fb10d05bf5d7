/*
 * Hands out a named PostgreSQL connection configured from DatabaseSettings; the false passed for a
 * known name keeps Qt from opening it, so callers open it themselves.
 */
#include "testsession.h"

#include "databasesettings.h"

QSqlDatabase addTestSession(const QString &name)
{
    if (QSqlDatabase::contains(name))
        return QSqlDatabase::database(name, false);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setHostName(DatabaseSettings::hostName());
    db.setPort(DatabaseSettings::port());
    db.setDatabaseName(DatabaseSettings::databaseName());
    db.setUserName(DatabaseSettings::userName());
    db.setPassword(DatabaseSettings::password());
    return db;
}
