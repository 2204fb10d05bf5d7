#include "privatedatabase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <sched.h>

namespace {
const char *const port = "8882";
}

bool PrivateDatabase::enterPrivateNetwork(QString *error)
{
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

PrivateDatabase::PrivateDatabase() : dir_(QDir::tempPath() + QStringLiteral("/tq5privatedb-XXXXXX"))
{
    bin_ = qEnvironmentVariable("TQ5_PG_BIN", QStringLiteral("/usr/lib/postgresql/15/bin"));
    if (qEnvironmentVariable("TQ5_DB_PASSWORD").isEmpty())
        qputenv("TQ5_DB_PASSWORD", QUuid::createUuid().toString(QUuid::Id128).toLatin1());
}

PrivateDatabase::~PrivateDatabase()
{
    if (running_)
        run(bin_ + "/pg_ctl", {"-D", dir_.filePath("data"), "-m", "immediate", "-w", "stop"}, true);
}

bool PrivateDatabase::run(const QString &program, const QStringList &arguments, bool asPostgres,
                          const QByteArray &input, QByteArray *output) const
{
    QProcess process;
    if (asPostgres)
        process.start(QStringLiteral("runuser"), QStringList{"-u", "postgres", "--", program} + arguments);
    else
        process.start(program, arguments);
    if (!process.waitForStarted(30000)) {
        error_ = program + QStringLiteral(": not started");
        return false;
    }
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        error_ = program + QStringLiteral(": no end");
        return false;
    }
    const QByteArray out = process.readAllStandardOutput();
    if (output)
        *output = out;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        error_ = program + QStringLiteral(": ") + QString::fromLocal8Bit(out + process.readAllStandardError());
        return false;
    }
    return true;
}

bool PrivateDatabase::create()
{
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary directory");
        return false;
    }
    const QString data = dir_.filePath("data");
    if (!run(QStringLiteral("chown"), {"postgres:postgres", dir_.path()}, false)
        || !run(bin_ + "/initdb", {"-D", data, "-U", "postgres", "--auth-local=trust", "--auth-host=scram-sha-256",
                                   "-E", "UTF8", "--locale=C.UTF-8"},
                true)
        || !start())
        return false;
    const QString password = qEnvironmentVariable("TQ5_DB_PASSWORD");
    QString quoted = password;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    const QByteArray setup = QStringLiteral("CREATE ROLE tq5user LOGIN PASSWORD '%1';\n"
                                            "CREATE DATABASE tq5db OWNER tq5user ENCODING 'UTF8' TEMPLATE template0;\n")
                                 .arg(quoted)
                                 .toUtf8();
    QFile schema(QStringLiteral(TQ_SOURCE_DIR "/db/schema.sql"));
    if (!schema.open(QIODevice::ReadOnly)) {
        error_ = QStringLiteral("db/schema.sql not readable");
        return false;
    }
    return run(bin_ + "/psql", {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", dir_.path(), "-p", port, "-d", "postgres"},
               true, setup)
        && run(bin_ + "/psql",
               {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", dir_.path(), "-p", port, "-U", "tq5user", "-d", "tq5db"},
               true, schema.readAll());
}

bool PrivateDatabase::start()
{
    const QString options = QStringLiteral("-p %1 -c listen_addresses=127.0.0.1 -k %2 -c fsync=off").arg(port, dir_.path());
    running_ = run(bin_ + "/pg_ctl",
                   {"-D", dir_.filePath("data"), "-l", dir_.filePath("server.log"), "-w", "-t", "60", "-o", options,
                    "start"},
                   true);
    return running_;
}

bool PrivateDatabase::stop()
{
    if (!run(bin_ + "/pg_ctl", {"-D", dir_.filePath("data"), "-m", "fast", "-w", "stop"}, true))
        return false;
    running_ = false;
    return true;
}

QStringList PrivateDatabase::query(const QString &sql, bool *ok) const
{
    QByteArray output;
    const bool done = run(bin_ + "/psql",
                          {"-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-h", dir_.path(), "-p", port, "-U",
                           "tq5user", "-d", "tq5db"},
                          true, sql.toUtf8(), &output);
    if (ok)
        *ok = done;
    QStringList rows = QString::fromUtf8(output).split(QLatin1Char('\n'));
    if (!rows.isEmpty() && rows.last().isEmpty())
        rows.removeLast();
    return rows;
}
