/*
 * Sends each row to the database at once or puts it into the queue in memory, with a copy in the
 * journal. store(), the queued slice, the timer and finish() all drain that queue through
 * storeWaiting(), so order and failures are handled alike. Stored rows leave the queue one by one,
 * but the journal is emptied as a whole when the queue runs out. start() has to come before the
 * first store(), so that the journal's rows are in front.
 */
#include "rowstore.h"

#include "dbaccess.h"
#include "printline.h"

#include <QFileInfo>
#include <QTimer>

// Stays above ReplayStatement, which is built from it during the same file's initialisation.
// start() counts its question marks, 14, to check the length of a journal record.
const QString RowStore::InsertStatement = QStringLiteral(
    "INSERT INTO measure_result_file (filepath, vendorid, jobname, filecreatedate, chartsheets, "
    "chartcurrentsheet, measurecondition, illuminant, observer, densityvalue, uniquedata, filepath2, kind, "
    "filepath3) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");

namespace {

// A replayed row may have been stored already, just before the earlier agent ended.
const QString ReplayStatement = RowStore::InsertStatement + QStringLiteral(" ON CONFLICT (filepath) DO NOTHING");

void reportRefused(const PendingRows::Row &row)
{
    printLine("Error: the database refused the row of %s", qPrintable(row.fileName));
}

} // namespace

RowStore::RowStore(DbAccess &db, const QString &journalPath, const QString &resultDirectory,
                   std::function<bool()> sheetUnderWay, QObject *parent)
    : QObject(parent),
      db_(db),
      journal_(journalPath),
      resultDirectory_(resultDirectory),
      sheetUnderWay_(std::move(sheetUnderWay)),
      retryTimer_(new QTimer(this))
{
    retryTimer_->setInterval(retryIntervalMs);
    connect(retryTimer_, &QTimer::timeout, this, &RowStore::retry);
}

void RowStore::start()
{
    const RowJournal::Contents kept = journal_.open();
    const int valueCount = InsertStatement.count(QLatin1Char('?'));
    int damaged = kept.damaged;
    for (const RowJournal::Record &record : kept.records) {
        if (record.values.size() != valueCount) {
            ++damaged;
            continue;
        }
        // keep is false because the journal holds these records already; appending them again
        // would double them.
        wait(PendingRows::Row{ReplayStatement, record.values, record.fileName, true}, false);
    }
    if (damaged > 0)
        printLine("Error: %d damaged records of waiting rows in %s are skipped", damaged,
                  qPrintable(journal_.path()));
    if (!pending_.isEmpty())
        queueSlice();
}

void RowStore::store(PendingRows::Row row)
{
    // The rows that wait go first: a slice of them, unless they drain already or the last try met a
    // server that hangs.
    if (!pending_.isEmpty()) {
        // No try is made while a slice is queued or the server rests. Only a Slice result queues
        // another run; after Failed the retry timer takes over.
        const Drained drained = sliceQueued_ ? Drained::Slice : resting() ? Drained::Failed : storeWaiting(sliceMs);
        if (drained != Drained::All) {
            wait(std::move(row), true);
            if (drained == Drained::Slice)
                queueSlice();
            return;
        }
    }
    QElapsedTimer took;
    took.start();
    switch (storeOne(row)) {
    case Stored::Unreachable:
        failedTry(took.elapsed());
        wait(std::move(row), true);
        break;
    case Stored::Refused:
        reportRefused(row);
        break;
    case Stored::Stored:
    case Stored::Dropped:
        break;
    }
}

void RowStore::finish()
{
    retryTimer_->stop();
    if (!pending_.isEmpty() && storeWaiting(lastTryMs) != Drained::All)
        printLine("Error: %zu result rows could not be stored: the database cannot be reached", pending_.size());
}

void RowStore::storeSlice()
{
    // Cleared first, since queueSlice() returns early while it is set.
    sliceQueued_ = false;
    if (!pending_.isEmpty() && storeWaiting(sliceMs) == Drained::Slice)
        queueSlice();
}

void RowStore::retry()
{
    if (sheetUnderWay_())
        return; // a sheet is under way: its rows try them
    if (!sliceQueued_)
        storeSlice();
}

RowStore::Drained RowStore::storeWaiting(int budgetMs)
{
    QElapsedTimer spent;
    spent.start();
    while (!pending_.isEmpty()) {
        // Each try is timed alone, so the rows stored before a failure do not count towards
        // slowTryMs.
        const qint64 before = spent.elapsed();
        const Stored stored = storeOne(pending_.oldest());
        if (stored == Stored::Unreachable) {
            failedTry(spent.elapsed() - before);
            return Drained::Failed;
        }
        if (stored == Stored::Refused)
            reportRefused(pending_.oldest());
        pending_.dropOldest();
        // Checked after a row is done, so each run gets through at least one. With rows of 60 ms
        // and a budget of 100, the run goes on at 60 and stops at 120 if a third row waits. An
        // emptied queue gives All, however long it took.
        if (!pending_.isEmpty() && spent.hasExpired(budgetMs))
            return Drained::Slice;
    }
    lastFailure_.invalidate();
    retryTimer_->stop();
    // Until here the journal also holds rows that are already stored; if the agent ends earlier,
    // the conflict clause of ReplayStatement skips them at the next start.
    if (!journal_.clear())
        printLine("Error: the stored rows could not be removed from %s", qPrintable(journal_.path()));
    return Drained::All;
}

RowStore::Stored RowStore::storeOne(const PendingRows::Row &row)
{
    if (row.replayed && !fileExists(row)) {
        printLine("Error: the result file %s of a waiting row no longer exists; the row is given up",
                  qPrintable(row.fileName));
        return Stored::Dropped;
    }
    // One row in a transaction of its own.
    if (!db_.runTransaction())
        return Stored::Unreachable;
    // A row counts as stored only once its commit is confirmed.
    if (db_.executeDb(row.statement, row.values) && db_.dbCommit() == DbAccess::Committed)
        return Stored::Stored;
    // A timeout or a lock leaves a server that answers a probe: the error decides first.
    return db_.lastFailurePasses() || !db_.isReachable() ? Stored::Unreachable : Stored::Refused;
}

bool RowStore::fileExists(const PendingRows::Row &row) const
{
    return QFileInfo(resultDirectory_ + QLatin1Char('/') + row.fileName).isFile();
}

void RowStore::wait(PendingRows::Row row, bool keep)
{
    // Comes before the queue because the row is moved away below. When the journal fails, the row
    // still waits in memory.
    if (keep && !journal_.append(RowJournal::Record{row.fileName, row.values}))
        printLine("Error: the waiting row of %s could not be kept in %s", qPrintable(row.fileName),
                  qPrintable(journal_.path()));
    for (const PendingRows::Row &dropped : pending_.append(std::move(row)))
        printLine("Error: %zu result rows wait for the database; the row of %s is given up", PendingRows::maxRows,
                  qPrintable(dropped.fileName));
    // Restarting a running timer would put off its next tick with every row that comes.
    if (!retryTimer_->isActive())
        retryTimer_->start();
}

void RowStore::failedTry(qint64 tookMs)
{
    lastFailure_.start();
    slowFailure_ = tookMs >= slowTryMs;
}

bool RowStore::resting() const
{
    // After a failed try of 1200 ms, new rows queue untried until 3000 ms have passed since it;
    // after one of 5 ms slowFailure_ is false and the next row tries at once.
    return slowFailure_ && lastFailure_.isValid() && !lastFailure_.hasExpired(retryIntervalMs);
}

void RowStore::queueSlice()
{
    if (sliceQueued_)
        return;
    sliceQueued_ = true;
    QMetaObject::invokeMethod(this, "storeSlice", Qt::QueuedConnection);
}
