#ifndef TSQLSTATEMENT_H
#define TSQLSTATEMENT_H

#include "tcriteria.h"
#include "tglobal.h"

#include <QSqlError>
#include <QVariant>
#include <QVector>

class TSqlObject;

// The statements of the mapping layer, on the calling thread's connection. Table and column
// names come from the record class (tableName(), its property names) and are quoted as
// identifiers; every value is bound. Each returns false or Failed (and the error) when the
// connection or the statement fails.
class TSqlStatement
{
public:
    struct Select
    {
        TCriteria criteria;
        int sortColumn = -1; // a property index, or -1 for the database's order
        Tf::SortOrder order = Tf::AscendingOrder;
        int limit = 0;       // 0: no limit
        int offset = 0;
    };
    // What an update or a removal on the record's primary key did: it touched the one row, it ran
    // but no row had the key (another session deleted it first), or it failed.
    enum class KeyOutcome { OneRow, NoRow, Failed };

    // One row's values in property order.
    using Row = QVector<QVariant>;

    // Rows of prototype's table, appended to rows.
    static bool select(const TSqlObject &prototype, const Select &select, QVector<Row> *rows, QSqlError *error);
    // Whether the last select() on the calling thread failed, as against one that found no rows;
    // false before the thread's first select().
    static bool lastSelectFailed();
    static bool count(const TSqlObject &prototype, const TCriteria &criteria, int *count, QSqlError *error);
    // Inserts the record; the generated value of autoValueIndex() is written back into it.
    static bool insert(TSqlObject &record, QSqlError *error);
    // Writes every column to the row with the record's primary key.
    static KeyOutcome update(const TSqlObject &record, QSqlError *error);
    // Deletes the row with the record's primary key.
    static KeyOutcome remove(const TSqlObject &record, QSqlError *error);
};

#endif // TSQLSTATEMENT_H
