#ifndef TESTSESSION_H
#define TESTSESSION_H

#include <QSqlDatabase>
#include <QString>

// A database session of the tests' own, beside the programs' sessions, on the terminal's
// database (DatabaseSettings: host, port, database, user, password). The connection is added
// under NAME and not opened; a connection already added under NAME is returned as it is.
QSqlDatabase addTestSession(const QString &name);

#endif // TESTSESSION_H
