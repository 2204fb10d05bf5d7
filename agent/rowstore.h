// RowStore: the result rows of one agent on their way into the database, in the order they come.
//
// A row is stored at once, in a transaction of its own, when no row waits. A row that cannot be
// stored because the server cannot be reached or does not answer in time waits: in memory
// (PendingRows) and in the instrument's journal (RowJournal), appended and synced before store()
// returns; so does every row that comes while others wait. A row that the server refuses is
// reported and given up.
//
// Waiting rows are stored oldest first in slices of bounded time: one before each new row, then
// one per turn of the worker's event loop, so that a sheet's own work and end run between them;
// a new row that finds rows still waiting queues behind them. After a failed try the timer tries
// again every retryIntervalMs while no sheet is under way, and each new row tries first, unless
// the failed try took the time of a server that hangs: then no row tries for retryIntervalMs.
// finish() makes one last try of bounded time and reports the rows that are left; they stay in
// the journal, and the next agent of the instrument stores them first (start()), each only when
// its result file still exists and no row names it yet.
//
// Lives on the worker thread; every member runs there.
#ifndef ROWSTORE_H
#define ROWSTORE_H

#include "pendingrows.h"
#include "rowjournal.h"

#include <QElapsedTimer>
#include <QObject>

#include <functional>

class DbAccess;
class QTimer;

class RowStore : public QObject
{
    Q_OBJECT

public:
    // The statement of every result row.
    static const QString InsertStatement;
    static constexpr int retryIntervalMs = 3000;
    // The most time one slice of waiting rows, or the last try, goes on storing rows.
    static constexpr int sliceMs = 100;
    static constexpr int lastTryMs = 2000;
    // A failed try that took this long met a server that hangs rather than one that is down.
    static constexpr int slowTryMs = 1000;

    // sheetUnderWay: true while a sheet is measured (the timer then leaves the rows to it).
    RowStore(DbAccess &db, const QString &journalPath, const QString &resultDirectory,
             std::function<bool()> sheetUnderWay, QObject *parent = nullptr);

    // Takes the rows that an earlier agent left in the journal; they are stored first.
    void start();
    void store(PendingRows::Row row);
    // The last try at the stop, and the report of the rows left.
    void finish();

    std::size_t waiting() const { return pending_.size(); }

private slots:
    void storeSlice();
    void retry();

private:
    enum class Stored { Stored, Unreachable, Refused, Dropped };
    // How a run over the waiting rows ended: none left, its time used up, or a try failed.
    enum class Drained { All, Slice, Failed };

    // Stores the waiting rows oldest first for at most budgetMs (and the row under way).
    Drained storeWaiting(int budgetMs);
    Stored storeOne(const PendingRows::Row &row);
    // A replayed row whose file is gone is given up.
    bool fileExists(const PendingRows::Row &row) const;
    void wait(PendingRows::Row row, bool keep);
    void failedTry(qint64 tookMs);
    bool resting() const;
    void queueSlice();

    DbAccess &db_;
    RowJournal journal_;
    QString resultDirectory_;
    std::function<bool()> sheetUnderWay_;
    PendingRows pending_;
    QTimer *retryTimer_ = nullptr;
    QElapsedTimer lastFailure_;
    bool slowFailure_ = false;
    bool sliceQueued_ = false;
};

#endif // ROWSTORE_H
