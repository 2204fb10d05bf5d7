#ifndef CHARTINFO_H
#define CHARTINFO_H

#include <tabstractmodel.h>

#include <QJsonArray>
#include <QList>
#include <QSharedDataPointer>
#include <QVariantMap>

class ChartInfoObject;

// The model of one row of chart_info. Copies as MeasureResultFile does: the copy constructor copies,
// operator= shares until modelData() detaches. The identifier is the database's (no setter).
class ChartInfo : public TAbstractModel
{
public:
    ChartInfo();
    ChartInfo(const ChartInfo &other);
    ChartInfo(const ChartInfoObject &object);
    ~ChartInfo() override;

    int id() const;
    ChartInfo &operator=(const ChartInfo &other);

    bool create() override;
    bool save() override;
    bool update() override;
    bool remove() override;

    // Inserts a record with the map's values; the record is cleared when the insert fails.
    static ChartInfo create(const QVariantMap &values);
    // The row with that identifier; a model of an empty record when there is none.
    static ChartInfo get(int id);
    static int count();
    static QList<ChartInfo> getAll();
    static QJsonArray getAllJson();

private:
    QSharedDataPointer<ChartInfoObject> d;

    TSqlObject *modelData() override;
    const TSqlObject *modelData() const override;
};

#endif // CHARTINFO_H
