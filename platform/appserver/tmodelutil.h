#ifndef TMODELUTIL_H
#define TMODELUTIL_H

#include "tcriteria.h"
#include "tglobal.h"
#include "tsqlormapper.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>

// The models (TModel, constructible from its record class TObject) of every row that matches
// the criteria; empty when the query fails (TSqlStatement::lastSelectFailed() then tells it).
// sortColumn -1: the database's order; limit 0: all.
template <class TModel, class TObject>
QList<TModel> tfGetModelListByCriteria(const TCriteria &criteria = TCriteria(), int sortColumn = -1,
                                       Tf::SortOrder order = Tf::AscendingOrder, int limit = 0,
                                       int offset = 0)
{
    TSqlORMapper<TObject> mapper;
    if (sortColumn >= 0)
        mapper.setSortOrder(sortColumn, order);
    mapper.setLimit(limit);
    mapper.setOffset(offset);
    QList<TModel> list;
    const int n = mapper.find(criteria);
    list.reserve(n);
    TObject record;
    for (int i = 0; i < n; ++i) {
        mapper.read(i, record);
        list << TModel(record);
    }
    return list;
}

// A JSON array of the records that match, one object per record made from its property map;
// empty when the query fails.
template <class TObject>
QJsonArray tfGetJsonArrayByCriteria(const TCriteria &criteria = TCriteria())
{
    TSqlORMapper<TObject> mapper;
    QJsonArray array;
    const int n = mapper.find(criteria);
    for (int i = 0; i < n; ++i)
        array.append(QJsonObject::fromVariantMap(mapper.value(i).toVariantMap()));
    return array;
}

// The number of records that match, or -1 when the query fails.
template <class TObject>
int tfCountByCriteria(const TCriteria &criteria = TCriteria())
{
    TSqlORMapper<TObject> mapper;
    return mapper.findCount(criteria);
}

// The model of the first record that matches; a model of an empty record when none does.
template <class TModel, class TObject>
TModel tfGetModelByCriteria(const TCriteria &criteria)
{
    TSqlORMapper<TObject> mapper;
    return TModel(mapper.findFirst(criteria));
}

#endif // TMODELUTIL_H
