// One TQ-MA2 process connected to one simulated instrument, fed sheet by sheet, with the rows
// that it stored read back from the database (127.0.0.1:8882, TQ5_DB_PASSWORD).
//
//   AgentRig rig("SN000001");
//   QVERIFY2(rig.start(), qPrintable(rig.error()));
//   SheetOutcome out = rig.measure(AgentRig::sheet("JOB7", 0x1, 0x4, 0x1, 0x3, 3, {{2, 3}}));
//   QList<ResultRow> rows = rig.rows("JOB7");        // in insertion order
#ifndef AGENTRIG_H
#define AGENTRIG_H

#include "agentprocess.h"
#include "resulttable.h"
#include "simhome.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

struct SheetOutcome {
    bool ended = false;       // both ends of the measurement reached the instrument
    QString line1;            // first line of the display handed over at the first end
    QString line2;
    QString image;            // the display image file of the first end ("" without image)
    QStringList newFiles;     // files that appeared in the result directory, sorted
};

class AgentRig
{
public:
    // installRoot: the agent installed in that prefix (AgentProcess).
    explicit AgentRig(const QString &serial = QStringLiteral("SN000001"),
                      const QString &address = QString(), const QString &installRoot = QString());

    // Starts the agent and waits until it has connected.
    bool start();
    // Writes "STOP" and waits for the agent's end.
    bool stop();
    // Starts a new agent of the same instrument in the same layout, after the last one ended, and
    // waits until it has connected.
    bool restart();
    QString error() const { return error_; }

    // Feeds the sheet and waits until the agent has ended its measurement twice (the end of
    // event 10 and the end of the result loop), so the next sheet can follow.
    SheetOutcome measure(const QJsonObject &sheet, int timeoutMs = 120000);

    // The rows of a job name, in the order in which they were inserted.
    QList<ResultRow> rows(const QString &jobName, bool *ok = nullptr) const;
    // Polls until the job has at least count rows. The event loop runs in between: it reads the
    // agent's output, which would otherwise fill the pipe and hold the agent.
    bool waitForRows(const QString &jobName, int count, int timeoutMs);

    QString resultDirectory() const { return agent.resultDirectory(); }
    QByteArray readResult(const QString &name) const;

    // A sheet description: QR code with the four words and format kind, vendor "V001", sheet 1
    // of 1, unique data "u"; a chart of areas (rows, columns) with patches coloured by index.
    // A job name of its own for one sheet: the prefix and eight hexadecimal digits.
    static QString uniqueJob(const char *prefix);

    static QJsonObject sheet(const QString &jobName, uint conditions, uint illuminants, uint observers,
                             uint dataKind, uint formatKind, const QList<QPair<int, int>> &areas);

    SimHome home;
    AgentProcess agent;
    QString instrument;
    QString serial;
    QString address;

private:
    // Starts the agent and waits for its connect call, read from the log entry logFrom on. The
    // error: notStarted when the process did not start (nullptr: notConnected), notConnected with
    // the agent's standard error when it did not connect.
    bool launch(int logFrom, const char *notStarted, const char *notConnected);
    QStringList resultFiles() const;
    QList<QJsonObject> newCalls();
    bool waitForExits(QList<QJsonObject> &sheetCalls, int count, int timeoutMs);
    mutable QString error_;
    qint64 logOffset_ = 0;
};

#endif // AGENTRIG_H
