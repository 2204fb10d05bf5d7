/*
 * Keeps one chart_info record behind a shared pointer. Row operations go to TAbstractModel, which
 * reaches the record through modelData(). The static functions need no existing model: they insert
 * a row or query the table and hand back models, a count or JSON.
 */
#include "chartinfo.h"

#include "chartinfoobject.h"

#include <tcriteria.h>
#include <tmodelutil.h>

ChartInfo::ChartInfo() : d(new ChartInfoObject())
{
}

ChartInfo::ChartInfo(const ChartInfo &other) : TAbstractModel(), d(new ChartInfoObject(*other.d))
{
}

ChartInfo::ChartInfo(const ChartInfoObject &object) : d(new ChartInfoObject(object))
{
}

ChartInfo::~ChartInfo() = default;

int ChartInfo::id() const
{
    return d->id;
}

ChartInfo &ChartInfo::operator=(const ChartInfo &other)
{
    d = other.d;
    return *this;
}

bool ChartInfo::create()
{
    // The class name is needed, as a plain create() here would call this override again without
    // end.
    return TAbstractModel::create();
}

bool ChartInfo::save()
{
    return TAbstractModel::save();
}

bool ChartInfo::update()
{
    return TAbstractModel::update();
}

bool ChartInfo::remove()
{
    return TAbstractModel::remove();
}

ChartInfo ChartInfo::create(const QVariantMap &values)
{
    ChartInfo model;
    model.setProperties(values);
    if (!model.d->create())
        model.d->clear();
    return model;
}

ChartInfo ChartInfo::get(int id)
{
    return tfGetModelByCriteria<ChartInfo, ChartInfoObject>(TCriteria(ChartInfoObject::Id, id));
}

int ChartInfo::count()
{
    return tfCountByCriteria<ChartInfoObject>();
}

QList<ChartInfo> ChartInfo::getAll()
{
    return tfGetModelListByCriteria<ChartInfo, ChartInfoObject>(TCriteria());
}

QJsonArray ChartInfo::getAllJson()
{
    return tfGetJsonArrayByCriteria<ChartInfoObject>();
}

TSqlObject *ChartInfo::modelData()
{
    // data() on a non-const pointer detaches first, so writes through the result don't reach a
    // model sharing the record.
    return d.data();
}

const TSqlObject *ChartInfo::modelData() const
{
    return d.data();
}
