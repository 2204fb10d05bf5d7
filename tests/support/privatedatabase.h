// A PostgreSQL 15 cluster of one test process, for tests that stop and start the database.
//
// The test process first moves into a network namespace of its own (enterPrivateNetwork, before
// any thread exists), where 127.0.0.1:8882 is free; the cluster listens there, so the programs
// reach it with their fixed settings while the shared server of the other tests stays untouched.
// Child processes started afterwards (TQ-MA2) share the namespace.
//
//   int main(...) { QString error; if (!PrivateDatabase::enterPrivateNetwork(&error)) ...; }
//   PrivateDatabase db;              // tq5user with TQ5_DB_PASSWORD (generated when unset)
//   QVERIFY2(db.create(), qPrintable(db.error()));   // scripts/testdb start: the tests' one recipe
//   db.stop(); ... db.start();
//   db.pause(); ... db.resume();     // SIGSTOP and SIGCONT to every server process
//   db.query("SELECT count(*) FROM measure_result_file")   // psql's unaligned rows
#ifndef PRIVATEDATABASE_H
#define PRIVATEDATABASE_H

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class PrivateDatabase
{
public:
    // unshare(CLONE_NEWNET) and the loopback interface up. Call from the main thread before
    // any other thread is started.
    static bool enterPrivateNetwork(QString *error);
    // The same, with the failure written to standard error.
    static bool enterPrivateNetwork();

    PrivateDatabase();
    ~PrivateDatabase();
    PrivateDatabase(const PrivateDatabase &) = delete;
    PrivateDatabase &operator=(const PrivateDatabase &) = delete;

    // Creates the cluster, starts it, creates tq5user and tq5db and loads db/schema.sql, as
    // scripts/testdb does for every test.
    bool create();
    bool start();
    bool stop();
    bool isRunning() const { return running_; }
    // Stops every process of the running server (SIGSTOP, the postmaster first), so that it
    // accepts connections and bytes but answers nothing; resume() lets them go on (SIGCONT).
    bool pause();
    bool resume();

    // Runs statements as tq5user; the rows as psql prints them unaligned, one per element.
    QStringList query(const QString &sql, bool *ok = nullptr) const;

    QString error() const { return error_; }

private:
    // scripts/testdb with a command and the cluster's directory.
    bool testdb(const char *command) const;
    bool run(const QString &program, const QStringList &arguments, const QByteArray &input = QByteArray(),
             QByteArray *output = nullptr) const;
    QString clusterDir() const { return dir_.filePath(QStringLiteral("cluster")); }
    // Sends the signal to the postmaster and then to each of its children.
    bool signalServer(int signal);

    QTemporaryDir dir_;
    QString bin_;
    bool running_ = false;
    mutable QString error_;
};

// main() of a Qt Test class that runs in a network namespace of its own.
#define TQ_PRIVATE_NETWORK_TEST_MAIN(TestClass)                                                    \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        if (!PrivateDatabase::enterPrivateNetwork())                                               \
            return 1;                                                                              \
        QCoreApplication app(argc, argv);                                                          \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }

#endif // PRIVATEDATABASE_H
