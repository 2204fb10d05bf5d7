#ifndef TSQLORMAPPER_H
#define TSQLORMAPPER_H

#include "tcriteria.h"
#include "tglobal.h"
#include "tsqlobject.h"
#include "tsqlstatement.h"

#include <QList>
#include <QSqlError>
#include <QVariantList>

// Reads records of the class T (a TSqlObject with a default and a copy constructor) from its
// table. find() reads every matching row at once; value(i) is the record of row i.
//
//   TSqlORMapper<MeasureResultFileObject> mapper;
//   if (mapper.find(TCriteria(MeasureResultFileObject::Vendorid, id)) > 0)
//       for (int i = 0; i < mapper.rowCount(); ++i) use(mapper.value(i));
template <class T>
class TSqlORMapper
{
public:
    void setSortOrder(int column, Tf::SortOrder order = Tf::AscendingOrder)
    {
        query.sortColumn = column;
        query.order = order;
    }
    void setLimit(int limit) { query.limit = limit; }   // 0: no limit
    void setOffset(int offset) { query.offset = offset; }

    // The number of rows read, or -1 when the query failed (no rows then).
    int find(const TCriteria &criteria = TCriteria())
    {
        rows.clear();
        query.criteria = criteria;
        if (!TSqlStatement::select(T(), query, &rows, &sqlError))
            return -1;
        return rows.count();
    }
    // The first matching record, or a null record.
    T findFirst(const TCriteria &criteria = TCriteria())
    {
        const int saved = query.limit;
        query.limit = 1;
        find(criteria);
        query.limit = saved;
        return rowCount() > 0 ? value(0) : T();
    }
    T findByPrimaryKey(const QVariant &key)
    {
        const T prototype;
        return findFirst(TCriteria(prototype.primaryKeyIndex(), key));
    }
    // The number of matching rows, or -1 when the query failed.
    int findCount(const TCriteria &criteria = TCriteria())
    {
        int n = -1;
        if (!TSqlStatement::count(T(), criteria, &n, &sqlError))
            return -1;
        return n;
    }

    int rowCount() const { return rows.count(); }
    T value(int row) const
    {
        T record;
        read(row, record);
        return record;
    }
    // Fills record with row i (0 to rowCount() - 1) as value(i) makes it, so that one record can
    // serve many rows; a row out of range leaves it as it is.
    void read(int row, T &record) const
    {
        if (row >= 0 && row < rows.count())
            record.setRecord(rows.at(row));
    }
    QSqlError lastError() const { return sqlError; }

private:
    TSqlStatement::Select query;
    QVector<TSqlStatement::Row> rows;
    QSqlError sqlError;
};

#endif // TSQLORMAPPER_H
