#include "agentrig.h"

#include "TQ5SDK.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTest>
#include <QEventLoop>
#include <QTimer>
#include <QUuid>

AgentRig::AgentRig(const QString &serial, const QString &address, const QString &installRoot)
    : agent(home, installRoot), serial(serial), address(address)
{
}

bool AgentRig::start()
{
    if (!home.isValid() || !agent.isValid()) {
        error_ = QStringLiteral("no simulation home or install layout");
        return false;
    }
    instrument = home.addInstrument(address.isEmpty() ? 1 : 0, address, serial);
    return launch(0, "TQ-MA2 did not start", "TQ-MA2 did not connect: ");
}

bool AgentRig::restart()
{
    return launch(home.readLog(instrument).size(), nullptr, "TQ-MA2 did not connect again: ");
}

bool AgentRig::launch(int logFrom, const char *notStarted, const char *notConnected)
{
    const bool ethernet = !address.isEmpty();
    agent.start({ethernet ? QStringLiteral("Ethernet") : QStringLiteral("USB"), address, serial});
    const bool started = agent.waitForStarted();
    if (!started && notStarted) {
        error_ = QString::fromLatin1(notStarted);
        return false;
    }
    const QJsonObject connect =
        started ? home.waitForCall(instrument, QStringLiteral("TQ5_MAConnect"), logFrom, -1, 60000) : QJsonObject();
    if (connect.isEmpty() || connect.value(QStringLiteral("status")).toInt(-1) != 0) {
        error_ = QString::fromLatin1(notConnected) + QString::fromUtf8(agent.standardError().right(2000));
        return false;
    }
    return true;
}

bool AgentRig::waitForRows(const QString &jobName, int count, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (rows(jobName).size() < count) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(100);
    }
    return true;
}

bool AgentRig::stop()
{
    agent.writeLine("STOP");
    return agent.waitForExit();
}

QStringList AgentRig::resultFiles() const
{
    QStringList files = QDir(agent.resultDirectory()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    return files;
}

QList<QJsonObject> AgentRig::newCalls()
{
    QList<QJsonObject> entries;
    QFile file(instrument + QStringLiteral("/calls.log"));
    if (!file.open(QIODevice::ReadOnly) || !file.seek(logOffset_))
        return entries;
    const QByteArray text = file.readAll();
    // Only whole lines; a line being appended is read the next time.
    const int end = text.lastIndexOf('\n') + 1;
    logOffset_ += end;
    for (const QByteArray &line : text.left(end).split('\n')) {
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        if (doc.isObject())
            entries.append(doc.object());
    }
    return entries;
}

// Reads the call log on until it holds `count` TQ5_ExitMeasurement entries of this sheet (or the
// one end that is left when the instrument dropped event 10, see below). The
// agent's output is read meanwhile, so it never blocks on a full pipe.
bool AgentRig::waitForExits(QList<QJsonObject> &sheetCalls, int count, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        sheetCalls += newCalls();
        int exits = 0;
        bool fed = false;          // the instrument took this sheet
        bool endReported = false;  // event 10 delivered
        bool idleAgain = false;    // the instrument went idle after taking the sheet
        for (const QJsonObject &entry : qAsConst(sheetCalls)) {
            const QString call = entry.value(QStringLiteral("call")).toString();
            if (call == QLatin1String("TQ5_ExitMeasurement")) {
                ++exits;
            } else if (call == QLatin1String("feed")) {
                fed = true;
            } else if (call == QLatin1String("event")) {
                const int code = entry.value(QStringLiteral("code")).toInt();
                endReported = endReported || code == TQ5_STATUS_MEASUREMENT_END;
                idleAgain = idleAgain || (fed && (code == TQ5_STATUS_IDLE0 || code == TQ5_STATUS_IDLE));
            }
        }
        // An end made before the instrument reported event 10 ejects the sheet, and with it the
        // undelivered event 10: then that end is the only one. The instrument goes idle only
        // after an end; the end's own log entry may come after the idle events, but an event 10
        // delivered at all is logged before them.
        const int expected = (count > 1 && !endReported && idleAgain) ? 1 : count;
        if (exits >= expected)
            return true;
        if (timer.elapsed() > timeoutMs || !agent.isRunning())
            return false;
        // The event loop reads the agent's output as it comes while the log is not looked at.
        QEventLoop pause;
        QTimer::singleShot(20, &pause, &QEventLoop::quit);
        pause.exec();
    }
}

SheetOutcome AgentRig::measure(const QJsonObject &sheet, int timeoutMs)
{
    SheetOutcome outcome;
    const QStringList existing = resultFiles();
    const QSet<QString> before(existing.begin(), existing.end());
    newCalls();
    if (!home.feedSheet(instrument, sheet)) {
        error_ = QStringLiteral("sheet not fed");
        return outcome;
    }
    // Two ends: that of event 10 and that of the result loop.
    QList<QJsonObject> calls;
    if (!waitForExits(calls, 2, timeoutMs)) {
        QStringList names;
        for (const QJsonObject &entry : qAsConst(calls))
            names << entry.value(QStringLiteral("call")).toString() + QLatin1Char(' ')
                         + QString::number(entry.value(QStringLiteral("status")).toInt());
        error_ = QStringLiteral("no end of the measurement (agent %1); calls: %2; output: ")
                     .arg(agent.isRunning() ? "running" : "ended", names.join(", "))
                 + QString::fromUtf8(agent.standardOutput().right(1000));
        return outcome;
    }
    for (const QJsonObject &entry : qAsConst(calls)) {
        if (entry.value(QStringLiteral("call")).toString() == QLatin1String("TQ5_ExitMeasurement")) {
            outcome.line1 = entry.value(QStringLiteral("line1")).toString();
            outcome.line2 = entry.value(QStringLiteral("line2")).toString();
            outcome.image = entry.value(QStringLiteral("image")).toString();
            break;
        }
    }
    outcome.ended = true;
    for (const QString &name : resultFiles()) {
        if (!before.contains(name))
            outcome.newFiles << name;
    }
    outcome.newFiles.sort();
    return outcome;
}

QList<ResultRow> AgentRig::rows(const QString &jobName, bool *ok) const
{
    // A fresh session each time: the server may have been restarted in between.
    ResultTable table;
    bool selected = false;
    const QList<ResultRow> result = table.select(QStringLiteral("jobname = ?"), {jobName}, &selected);
    if (!selected)
        error_ = table.error();
    if (ok)
        *ok = selected;
    return result;
}

QByteArray AgentRig::readResult(const QString &name) const
{
    QFile file(agent.resultDirectory() + QLatin1Char('/') + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QJsonObject AgentRig::sheet(const QString &jobName, uint conditions, uint illuminants, uint observers,
                            uint dataKind, uint formatKind, const QList<QPair<int, int>> &areas)
{
    QJsonArray chartAreas;
    int x = 10;
    for (const auto &area : areas) {
        chartAreas.append(QJsonObject{{"row", area.first},       {"column", area.second}, {"leftTopX", x},
                                      {"leftTopY", 20 + x / 10}, {"patchWidth", 10},      {"patchHeight", 10},
                                      {"patchGapWidth", 2},      {"patchGapHeight", 2}});
        x += area.second * 12 + 10;
    }
    const QJsonObject qr{{"model", "TQ-5"},
                         {"vendorID", "V001"},
                         {"jobName", jobName},
                         {"chartSheets", 1},
                         {"chartCurrentSheet", 1},
                         {"measureCondition", qint64(conditions)},
                         {"illuminant", qint64(illuminants)},
                         {"observer", qint64(observers)},
                         {"dataKind", qint64(dataKind)},
                         {"formatKind", qint64(formatKind)},
                         {"uniqueData", "u"}};
    return QJsonObject{{"qr", qr},
                       {"chart", QJsonObject{{"sheetWidth", x + 10}, {"sheetHeight", 2000}, {"areas", chartAreas}}}};
}

QString AgentRig::uniqueJob(const char *prefix)
{
    return QString::fromLatin1(prefix) + QUuid::createUuid().toString(QUuid::Id128).left(8);
}
