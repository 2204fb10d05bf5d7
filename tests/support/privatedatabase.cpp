/*
 * Runs a PostgreSQL cluster through child processes: scripts/testdb creates, starts and stops it,
 * psql executes the statements, and signals freeze and thaw it. Both testdb() and query() go
 * through run(), which puts the reason of a failure in error_. The constructor settles the
 * password in the environment, so it has to be built before any child process that needs the
 * database. create() comes before the other operations, because it makes the cluster directory
 * they work on.
 */
#include "privatedatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUuid>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sched.h>

namespace {
const char *const port = "8882";
}

bool PrivateDatabase::enterPrivateNetwork(QString *error)
{
    // unshare() moves only the calling thread; a thread started earlier would stay in the old
    // namespace.
    if (::unshare(CLONE_NEWNET) != 0) {
        *error = QStringLiteral("unshare(CLONE_NEWNET): %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    QProcess ip;
    ip.start(QStringLiteral("ip"), {"link", "set", "lo", "up"});
    if (!ip.waitForFinished(30000) || ip.exitStatus() != QProcess::NormalExit || ip.exitCode() != 0) {
        *error = QStringLiteral("ip link set lo up: %1").arg(QString::fromLocal8Bit(ip.readAllStandardError()));
        return false;
    }
    return true;
}

bool PrivateDatabase::enterPrivateNetwork()
{
    QString error;
    if (enterPrivateNetwork(&error))
        return true;
    fprintf(stderr, "%s\n", qPrintable(error));
    return false;
}

PrivateDatabase::PrivateDatabase() : dir_(QDir::tempPath() + QStringLiteral("/tq5privatedb-XXXXXX"))
{
    bin_ = qEnvironmentVariable("TQ5_PG_BIN", QStringLiteral("/usr/lib/postgresql/15/bin"));
    // An empty value counts as unset. The generated password goes into this process's own
    // environment, so later children inherit it and a second PrivateDatabase here reuses it.
    if (qEnvironmentVariable("TQ5_DB_PASSWORD").isEmpty())
        qputenv("TQ5_DB_PASSWORD", QUuid::createUuid().toString(QUuid::Id128).toLatin1());
    // The server runs as the user postgres, which must reach the cluster below this directory.
    QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup
                                           | QFile::ExeOther);
}

PrivateDatabase::~PrivateDatabase()
{
    // The directory exists only once a cluster was begun. This body runs before dir_ is destroyed,
    // so the server is told to stop before its files are removed.
    if (QFileInfo::exists(clusterDir()))
        testdb("stop");
}

bool PrivateDatabase::run(const QString &program, const QStringList &arguments, const QByteArray &input,
                          QByteArray *output) const
{
    QProcess process;
    // The password of this process's database travels in the environment only, for the cluster
    // that scripts/testdb creates and for psql.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TQ5_TESTDB_PASSWORD"), qEnvironmentVariable("TQ5_DB_PASSWORD"));
    environment.insert(QStringLiteral("PGPASSWORD"), qEnvironmentVariable("TQ5_DB_PASSWORD"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForStarted(30000)) {
        error_ = program + QStringLiteral(": not started");
        return false;
    }
    process.write(input);
    // End of input is what makes psql finish after the last statement.
    process.closeWriteChannel();
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        error_ = program + QStringLiteral(": no end");
        return false;
    }
    // Handed over before the exit code is checked, so a caller also gets what a failing program
    // printed.
    const QByteArray out = process.readAllStandardOutput();
    if (output)
        *output = out;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        error_ = program + QStringLiteral(": ") + QString::fromLocal8Bit(out + process.readAllStandardError());
        return false;
    }
    return true;
}

bool PrivateDatabase::testdb(const char *command) const
{
    return run(QStringLiteral(TQ_SOURCE_DIR "/scripts/testdb"), {QString::fromLatin1(command), clusterDir()});
}

bool PrivateDatabase::create()
{
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary directory");
        return false;
    }
    // The cluster takes this process's password, which the agents it starts already hold.
    running_ = testdb("start");
    return running_;
}

bool PrivateDatabase::start()
{
    running_ = testdb("up");
    return running_;
}

bool PrivateDatabase::stop()
{
    // When "down" fails, running_ keeps its value.
    if (!testdb("down"))
        return false;
    running_ = false;
    return true;
}

bool PrivateDatabase::signalServer(int signal)
{
    QFile pidFile(clusterDir() + QStringLiteral("/data/postmaster.pid"));
    bool ok = false;
    const qint64 postmaster = pidFile.open(QIODevice::ReadOnly) ? pidFile.readLine().trimmed().toLongLong(&ok) : 0;
    // A pid of 0 or below would make kill() address a whole process group. The postmaster gets the
    // signal first: once stopped, it forks no new child while /proc is being read.
    if (!ok || postmaster <= 0 || ::kill(pid_t(postmaster), signal) != 0) {
        error_ = QStringLiteral("no server process to signal");
        return false;
    }
    // The children: field 4 of /proc/PID/stat, after the parenthesised name.
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        // A process may have ended since the listing; its entry is skipped.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // The name may itself contain spaces or parentheses, hence the last ')'. From "4711
        // (postgres) S 4700 ..." remains "S 4700 ...", so element 1 is the parent's pid.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toLongLong() == postmaster)
            ::kill(pid_t(entry.toLongLong()), signal);
    }
    return true;
}

bool PrivateDatabase::pause()
{
    return signalServer(SIGSTOP);
}

bool PrivateDatabase::resume()
{
    return signalServer(SIGCONT);
}

QStringList PrivateDatabase::query(const QString &sql, bool *ok) const
{
    QByteArray output;
    // ON_ERROR_STOP makes psql exit with an error at the first failing statement, which run()
    // reports as false; -X keeps a personal psqlrc from changing the output.
    const bool done = run(bin_ + "/psql",
                          {"-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-h", "127.0.0.1", "-p", port, "-U",
                           "tq5user", "-d", "tq5db"},
                          sql.toUtf8(), &output);
    if (ok)
        *ok = done;
    // "1\n2\n" splits into "1", "2" and "", and the last is dropped. Empty output gives an empty
    // list, so only ok tells a failure from no rows.
    QStringList rows = QString::fromUtf8(output).split(QLatin1Char('\n'));
    if (!rows.isEmpty() && rows.last().isEmpty())
        rows.removeLast();
    return rows;
}
