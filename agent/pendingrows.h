#ifndef PENDINGROWS_H
#define PENDINGROWS_H

#include <QString>
#include <QVariantList>

#include <deque>

// The result rows that could not be stored because the database server could not be reached, in
// the order they were made; they are stored oldest first once it answers again. The queue is
// bounded: past maxRows the oldest rows are given up.
class PendingRows
{
public:
    struct Row {
        QString statement;
        QVariantList values;
        QString fileName; // what the row names, for messages
        bool replayed = false; // left in the journal by an earlier agent
    };

    static constexpr std::size_t maxRows = 100000;

    explicit PendingRows(std::size_t limit = maxRows) : limit_(limit) {}

    bool isEmpty() const { return rows_.empty(); }
    std::size_t size() const { return rows_.size(); }
    const Row &oldest() const { return rows_.front(); }
    void dropOldest() { rows_.pop_front(); }
    // Appends a row; gives the rows given up to keep within the bound (oldest first).
    std::deque<Row> append(Row row);

private:
    std::size_t limit_;
    std::deque<Row> rows_;
};

#endif // PENDINGROWS_H
