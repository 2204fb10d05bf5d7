/*
 * Adds the row before trimming, so a zero limit hands that row back.
 */
#include "pendingrows.h"

std::deque<PendingRows::Row> PendingRows::append(Row row)
{
    std::deque<Row> dropped;
    rows_.push_back(std::move(row));
    while (rows_.size() > limit_) {
        dropped.push_back(std::move(rows_.front()));
        rows_.pop_front();
    }
    return dropped;
}
