// scripts/demo as a user runs it, in a network namespace of its own (so its database, web server
// and discovery ports are private), installing the test build into a temporary prefix: the whole
// road from an empty prefix to a measured, listed, downloaded and regenerated sheet, a later run
// on the same prefix, the stop, and a failure that must be loud.
#include "privatedatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Eight minutes for one run of the script, not for a whole test: mainJob runs it five times, and
// cleanup may run it once more.
const int RunTimeoutMs = 480000;

// The defaults describe a run that failed. An exit code of -1 also stands for a script that
// crashed or was killed, so a check for a nonzero code has to look at finished as well.
struct Run {
    int exitCode = -1;
    bool finished = false;
    QString out;
    QString err;
    QString describe() const
    {
        // Both texts go into one arg call, so a %3 within the script's own output is not taken for
        // a place marker. Only the last 4000 characters of each are kept, where a failure shows.
        return QStringLiteral("exit %1\n--- stdout:\n%2\n--- stderr:\n%3").arg(exitCode).arg(out.right(4000), err.right(4000));
    }
};

// Index 0 is L*, 1 is a* and 2 is b* in both arrays.
struct LabRow {
    QString sample;
    double measured[3];
    double regenerated[3];
};

} // namespace

// Each test gets a fresh prefix from init and loses it, with its processes, in cleanup. The check
// helpers use QVERIFY, which on failure returns from the helper alone, so a caller that goes on
// must ask QTest::currentTestFailed.
class TestMainJob : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void portInUseFailsLoudly();
    void mainJob();

private:
    Run demo(const QStringList &arguments) const;
    QStringList prefixProcesses() const;
    void checkSummary(const Run &run);
    void checkStopped(const Run &stop);

    // Owned here; deleting it removes the directory with the prefix inside.
    QTemporaryDir *dir_ = nullptr;
    QString prefix_;
};

void TestMainJob::init()
{
    dir_ = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/tq5demo.XXXXXX"));
    QVERIFY(dir_->isValid());
    // The database server runs as the user postgres, which must reach the cluster in the prefix.
    QCOMPARE(::chmod(QFile::encodeName(dir_->path()).constData(), 0755), 0);
    // Only the path is set. The directory is left for the script to create, so the first run
    // starts from nothing and cleanup can tell whether there is anything to stop.
    prefix_ = dir_->path() + QStringLiteral("/prefix");
}

void TestMainJob::cleanup()
{
    // The order matters: an orderly stop first, then a kill for what survived it, and the
    // directory last, because prefixProcesses finds nothing once the prefix is gone.
    if (QDir(prefix_).exists())
        demo({QStringLiteral("--stop")});
    for (const QString &pid : prefixProcesses())
        QProcess::execute(QStringLiteral("kill"), {QStringLiteral("-KILL"), pid});
    delete dir_;
    dir_ = nullptr;
}

Run TestMainJob::demo(const QStringList &arguments) const
{
    QProcess process;
    process.setProgram(QStringLiteral(TQ_SOURCE_DIR "/scripts/demo"));
    process.setArguments(QStringList{QStringLiteral("--prefix"), prefix_} + arguments);
    process.start();
    Run run;
    run.finished = process.waitForFinished(RunTimeoutMs);
    if (!run.finished)
        process.kill(), process.waitForFinished();
    // After a timeout the kill makes this a crash exit, hence -1.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Processes whose executable lies in the prefix, and the database server of its cluster.
QStringList TestMainJob::prefixProcesses() const
{
    QStringList pids;
    // The links in /proc show resolved paths, so the prefix must be resolved too before the two
    // are compared.
    const QString root = QFileInfo(prefix_).canonicalFilePath();
    // A prefix that does not exist resolves to an empty text. Without this return the comparison
    // below would be with "/" alone, which matches every readable executable, and cleanup would
    // kill those processes.
    if (root.isEmpty())
        return pids;
    const QString dataDir = root + QStringLiteral("/db/data");
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs)) {
        const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        const QByteArray command = cmdline.open(QIODevice::ReadOnly) ? cmdline.readAll() : QByteArray();
        // The added slash keeps a neighbour such as /prefix2/bin/x from matching /prefix. The
        // second test finds a server whose executable lies outside the prefix but whose command
        // line names the data directory.
        if (exe.startsWith(root + QLatin1Char('/')) || command.contains(dataDir.toUtf8()))
            pids << pid;
    }
    return pids;
}

void TestMainJob::portInUseFailsLoudly()
{
    // Holds the port until the test returns, so it is taken during the whole run of the script.
    QTcpServer database;
    QVERIFY(database.listen(QHostAddress::LocalHost, 8882));
    const Run run = demo({QStringLiteral("--build-dir"), QStringLiteral(TQ_BINARY_DIR), QStringLiteral("--no-build")});
    QVERIFY2(run.finished, qPrintable(run.describe()));
    QVERIFY2(run.exitCode != 0, qPrintable(run.describe()));
    QVERIFY2(run.err.contains(QStringLiteral("FAILED: port 8882")), qPrintable(run.describe()));
    QVERIFY2(prefixProcesses().isEmpty(), qPrintable(prefixProcesses().join(' ')));
}

void TestMainJob::checkSummary(const Run &run)
{
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.describe()));
    // The line break ties the text to the start of a line, and the space after the 3 keeps 30 or
    // more from passing.
    QVERIFY2(run.out.contains(QStringLiteral("\nResults listed: 3 ")), qPrintable(run.describe()));

    // Every file the summary names exists; the regenerated one is under D65 and 10 degree.
    const QRegularExpression fileLine(QStringLiteral("^  (data kind \\d+|regenerated|QR code|chart definition): (/\\S+)$"),
                                      QRegularExpression::MultilineOption);
    QStringList kinds;
    QString regenerated;
    for (auto it = fileLine.globalMatch(run.out); it.hasNext();) {
        const auto m = it.next();
        // The size of a missing file is 0, so this catches missing and empty files alike.
        QVERIFY2(QFileInfo(m.captured(2)).size() > 0, qPrintable(m.captured(2)));
        kinds << m.captured(1);
        if (m.captured(1) == QLatin1String("regenerated"))
            regenerated = m.captured(2);
    }
    // Compares order and number too: a line that is missing, repeated or moved fails here.
    QCOMPARE(kinds, QStringList({"data kind 3", "data kind 4", "data kind 12", "regenerated", "QR code", "chart definition"}));
    QFile file(regenerated);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    QVERIFY2(content.contains("ILLUMINANT,D65") && content.contains("OBSERVER,10 degree"), content.left(800).constData());

    // The L*a*b* table: the 16 samples in chart order, plausible under both settings.
    const QRegularExpression labLine(QStringLiteral("^  (\\S+) +(-?\\d+\\.\\d+) +(-?\\d+\\.\\d+) +(-?\\d+\\.\\d+) \\| +"
                                                    "(-?\\d+\\.\\d+) +(-?\\d+\\.\\d+) +(-?\\d+\\.\\d+)$"),
                                     QRegularExpression::MultilineOption);
    QList<LabRow> rows;
    for (auto it = labLine.globalMatch(run.out); it.hasNext();) {
        const auto m = it.next();
        LabRow row{m.captured(1), {}, {}};
        // Groups 2 to 4 are the measured values and 5 to 7 the regenerated ones; for i = 2 these
        // are groups 4 and 7.
        for (int i = 0; i < 3; ++i) {
            row.measured[i] = m.captured(2 + i).toDouble();
            row.regenerated[i] = m.captured(5 + i).toDouble();
        }
        rows << row;
    }
    // Must come before the fixed indexes below, which would otherwise run past the end of a short
    // list.
    QCOMPARE(rows.size(), 16);
    // Two digits padded with zeros: i = 0 gives TCS01 and i = 13 gives TCS14.
    for (int i = 0; i < 14; ++i)
        QCOMPARE(rows[i].sample, QStringLiteral("TCS%1").arg(i + 1, 2, 10, QLatin1Char('0')));
    QCOMPARE(rows[14].sample, QStringLiteral("white"));
    QCOMPARE(rows[15].sample, QStringLiteral("black"));
    for (const LabRow &neutral : {rows[14], rows[15]}) {
        for (const double *lab : {neutral.measured, neutral.regenerated}) {
            QVERIFY2(qAbs(lab[1]) < 1.0 && qAbs(lab[2]) < 1.0, qPrintable(neutral.sample));
        }
    }
    QVERIFY(rows[14].measured[0] > 90.0 && rows[15].measured[0] < 25.0);
    QVERIFY2(rows[8].measured[1] > 30.0, "TCS09 (strong red) has a large positive a*");
    QVERIFY2(rows[11].measured[2] < -20.0, "TCS12 (strong blue) has a large negative b*");
    // The largest of 48 differences, 16 samples by 3 values. A regenerated table that merely
    // repeated the measured one would leave it at 0.
    double largest = 0;
    for (const LabRow &row : rows) {
        for (int i = 0; i < 3; ++i)
            largest = qMax(largest, qAbs(row.measured[i] - row.regenerated[i]));
    }
    QVERIFY2(largest > 1.0, "the regenerated values differ from the measured ones");
}

void TestMainJob::checkStopped(const Run &stop)
{
    QVERIFY2(stop.finished && stop.exitCode == 0, qPrintable(stop.describe()));
    QVERIFY2(stop.out.contains(QStringLiteral("Stopped.")), qPrintable(stop.describe()));
    QVERIFY2(prefixProcesses().isEmpty(), qPrintable(prefixProcesses().join(' ')));
}

void TestMainJob::mainJob()
{
    const QStringList install{QStringLiteral("--build-dir"), QStringLiteral(TQ_BINARY_DIR), QStringLiteral("--no-build")};
    const Run first = demo(install);
    QVERIFY2(first.out.contains(QStringLiteral("Creating the terminal's database")), qPrintable(first.describe()));
    checkSummary(first);
    if (QTest::currentTestFailed())
        return;
    // The terminal keeps running: TQ-MA1, an agent per instrument, the web server, the database.
    QVERIFY2(prefixProcesses().size() >= 5, qPrintable(prefixProcesses().join(' ')));
    // A second start on a running prefix must be refused; the stop that follows then ends the
    // first one.
    const Run again = demo(install);
    QVERIFY2(again.exitCode != 0 && again.err.contains(QStringLiteral("running already")), qPrintable(again.describe()));
    checkStopped(demo({QStringLiteral("--stop")}));
    if (QTest::currentTestFailed())
        return;

    // A later run reuses the cluster and lists only its own sheet.
    const Run later = demo(install);
    QVERIFY2(!later.out.contains(QStringLiteral("Creating the terminal's database"))
                 && later.out.contains(QStringLiteral("Starting the terminal's database")),
             qPrintable(later.describe()));
    checkSummary(later);
    checkStopped(demo({QStringLiteral("--stop")}));
}

int main(int argc, char **argv)
{
    QString error;
    // Comes before the tests because child processes inherit the network namespace: the script and
    // the servers it starts then share it with the QTcpServer of portInUseFailsLoudly.
    if (!PrivateDatabase::enterPrivateNetwork(&error)) {
        fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    QCoreApplication app(argc, argv);
    TestMainJob test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainjob.moc"
