#ifndef DATABASESETTINGS_H
#define DATABASESETTINGS_H

#include <QString>

// Where every program of the terminal finds its database: PostgreSQL on the local machine,
// port 8882, database tq5db, user tq5user.
//
// The password is never built in: it is the environment variable TQ5_DB_PASSWORD, or, when that
// is unset, the first line of settings/db_password under the application directory (empty when
// neither exists or there is no application object). Callers never write it to any channel.
class DatabaseSettings
{
public:
    static QString hostName();
    static int port();
    static QString databaseName();
    static QString userName();
    static QString password();
};

#endif // DATABASESETTINGS_H
