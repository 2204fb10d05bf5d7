// An agent killed at random points of 50 sheets, as the supervisor ends one, and started again in
// the same result directory each time: every file under a result name is whole, every row names
// an existing file, and the temporary files of the killed writers are gone after a start.
#include "agentrig.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

namespace {

const QList<QPair<int, int>> areas{{20, 25}, {5, 10}};

void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Every output kind in turn, each with several passes and the raw measurement file.
QJsonObject sheetOfKind(const QString &job, int n)
{
    return AgentRig::sheet(job, 0x1, 0x4, 0x1, 0x80f, uint(n % 5), areas);
}

// Why a file under a result name is not whole, or an empty text.
QString wholeFileError(const QString &path, const QString &xmllint)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot be read");
    const QByteArray content = file.readAll();
    if (path.endsWith(QLatin1String(".xml"))) {
        QProcess lint;
        lint.start(xmllint, {"--noout", path});
        if (!lint.waitForFinished(30000) || lint.exitCode() != 0)
            return QStringLiteral("is no well-formed XML: ") + QString::fromUtf8(lint.readAllStandardError().left(300));
        return QString();
    }
    QList<QByteArray> lines = content.split('\n');
    if (!content.endsWith('\n'))
        return QStringLiteral("does not end with a line end");
    lines.removeLast();
    if (content.startsWith("#DATA_IDENTIFIER"))
        return lines.last() == "#END_MEASUREMENT_DATA" ? QString() : QStringLiteral("tagged text cut short");
    if (content.startsWith("CGATS.17"))
        return lines.last() == "END_DATA" ? QString() : QStringLiteral("CGATS text cut short");
    // The raw measurement file: 8 header lines, then per area 5 lines and its patch lines.
    int expected = 8;
    for (const auto &area : areas)
        expected += 5 + area.first * area.second;
    return lines.size() == expected ? QString() : QStringLiteral("raw file of %1 lines, not %2").arg(lines.size()).arg(expected);
}

} // namespace

class TestResultKill : public QObject
{
    Q_OBJECT

private slots:
    void killedWritersLeaveNoPartialFile();
};

void TestResultKill::killedWritersLeaveNoPartialFile()
{
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    QVERIFY2(!xmllint.isEmpty(), "xmllint (libxml2-utils) is needed");
    AgentRig rig;
    QVERIFY2(rig.start(), qPrintable(rig.error()));

    QElapsedTimer timer;
    timer.start();
    QStringList jobs{AgentRig::uniqueJob("KILL")};
    QVERIFY2(rig.measure(sheetOfKind(jobs.last(), 0)).ended, qPrintable(rig.error()));
    const qint64 sheetMs = timer.elapsed();
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    qInfo("one sheet takes %lld ms; seed %u", sheetMs, seed);

    for (int n = 0; n < 50; ++n) {
        jobs << AgentRig::uniqueJob("KILL");
        QVERIFY(rig.home.feedSheet(rig.instrument, sheetOfKind(jobs.last(), n)));
        pause(int(random.bounded(quint32(sheetMs + sheetMs / 5 + 1))));
        rig.agent.kill();
        QVERIFY2(rig.restart(), qPrintable(QStringLiteral("start after kill %1: %2").arg(n).arg(rig.error())));
    }
    // The last agent killed too, then a start once every killed writer's files are old enough to
    // be told from a new writer's. (The last agent may be measuring the last sheet, left in the
    // feed folder by its killed predecessor: killed later, its files would still be young.)
    rig.agent.kill();
    pause(2500);
    QVERIFY2(rig.restart(), qPrintable(rig.error()));
    QVERIFY(rig.stop());

    const QDir results(rig.resultDirectory());
    const QStringList names = results.entryList(QDir::Files | QDir::Hidden);
    static const QRegularExpression resultName(QStringLiteral("^[0-9a-f-]{36}\\.(xml|tsv|csv)$"));
    int whole = 0;
    for (const QString &name : names) {
        QVERIFY2(resultName.match(name).hasMatch(), qPrintable(name + QStringLiteral(" is left in the result directory")));
        const QString error = wholeFileError(results.filePath(name), xmllint);
        QVERIFY2(error.isEmpty(), qPrintable(name + QLatin1Char(' ') + error));
        ++whole;
    }
    int rows = 0;
    for (const QString &job : jobs) {
        bool ok = false;
        for (const ResultRow &row : rig.rows(job, &ok)) {
            for (const QString &name : {row.filepath, row.filepath2}) {
                if (!name.isEmpty())
                    QVERIFY2(results.exists(name), qPrintable(job + QStringLiteral(" names the missing ") + name));
            }
            ++rows;
        }
        QVERIFY(ok);
    }
    qInfo("%d whole files, %d rows after 50 kills", whole, rows);
    QVERIFY(rows > 0);
}

QTEST_GUILESS_MAIN(TestResultKill)
#include "tst_resultkill.moc"
