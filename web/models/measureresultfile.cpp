/*
 * Gives typed, traced access to one measure_result_file record and to the file on disk that its
 * filepath names. Accessors generated by two macros read and write the record held in d, and row
 * operations pass through TAbstractModel, which gets at the same record through modelData(). The
 * static functions either insert a new row or query the table, filtering in memory in get() and in
 * the database in getMeasureResultFileList(). The row and the file have separate lives: remove()
 * leaves the file alone and deleteFile() leaves the row alone.
 */
#include "measureresultfile.h"

#include "measureresultfileobject.h"
#include "traceswitch.h"

#include <tcriteria.h>
#include <tmodelutil.h>

#include <QFile>

namespace {
// One switch serves all entry traces here, including those written by the generated accessors.
TraceSwitch modelTrace;
}

#define MODEL_TRACE() TQ_TRACE_ENTRY(modelTrace)

MeasureResultFile::MeasureResultFile() : d(new MeasureResultFileObject())
{
    MODEL_TRACE();
}

// Allocates a second record, so a later setter on either model has nothing to detach from the
// other. Lists of models pass through here too, which adds a trace for each copy made.
MeasureResultFile::MeasureResultFile(const MeasureResultFile &other)
    : TAbstractModel(), d(new MeasureResultFileObject(*other.d))
{
    MODEL_TRACE();
}

MeasureResultFile::MeasureResultFile(const MeasureResultFileObject &object) : d(new MeasureResultFileObject(object))
{
    MODEL_TRACE();
}

MeasureResultFile::~MeasureResultFile()
{
    // The record is released by the shared pointer.
    MODEL_TRACE();
}

// The getter's name is also the record's field name, so the two must stay equal. The getter is
// const and reads without detaching; in the setter the non-const d-> first clones a record that is
// shared, then writes to the clone.
#define MODEL_ACCESSORS(TYPE, GETTER, SETTER)                                                       \
    TYPE MeasureResultFile::GETTER() const                                                         \
    {                                                                                              \
        MODEL_TRACE();                                                                             \
        return d->GETTER;                                                                          \
    }                                                                                              \
    void MeasureResultFile::SETTER(const TYPE &value)                                              \
    {                                                                                              \
        MODEL_TRACE();                                                                             \
        d->GETTER = value;                                                                         \
    }
// Separate from the macro above because the header declares these setters with a plain int, and a
// definition taking const int & would not match.
#define MODEL_INT_ACCESSORS(GETTER, SETTER)                                                         \
    int MeasureResultFile::GETTER() const                                                          \
    {                                                                                              \
        MODEL_TRACE();                                                                             \
        return d->GETTER;                                                                          \
    }                                                                                              \
    void MeasureResultFile::SETTER(int value)                                                      \
    {                                                                                              \
        MODEL_TRACE();                                                                             \
        d->GETTER = value;                                                                         \
    }

MODEL_ACCESSORS(QString, vendorid, setVendorid)
MODEL_ACCESSORS(QString, jobname, setJobname)
MODEL_ACCESSORS(QDateTime, filecreatedate, setFilecreatedate)
MODEL_ACCESSORS(QString, filepath, setFilepath)
MODEL_INT_ACCESSORS(chartsheets, setChartsheets)
MODEL_INT_ACCESSORS(chartcurrentsheet, setChartcurrentsheet)
MODEL_INT_ACCESSORS(measurecondition, setMeasurecondition)
MODEL_INT_ACCESSORS(illuminant, setIlluminant)
MODEL_INT_ACCESSORS(observer, setObserver)
MODEL_INT_ACCESSORS(densityvalue, setDensityvalue)
MODEL_ACCESSORS(QString, uniquedata, setUniquedata)
MODEL_ACCESSORS(QString, filepath2, setFilepath2)
MODEL_INT_ACCESSORS(kind, setKind)
MODEL_ACCESSORS(QString, filepath3, setFilepath3)

MeasureResultFile &MeasureResultFile::operator=(const MeasureResultFile &other)
{
    MODEL_TRACE();
    // Only the pointer is taken over; the old record is freed if no other model still holds it.
    d = other.d;
    return *this;
}

bool MeasureResultFile::create()
{
    // Qualified so that the base version runs and not this override again.
    return TAbstractModel::create();
}

bool MeasureResultFile::save()
{
    return TAbstractModel::save();
}

bool MeasureResultFile::update()
{
    return TAbstractModel::update();
}

bool MeasureResultFile::remove()
{
    return TAbstractModel::remove();
}

QString MeasureResultFile::directoryPath()
{
    MODEL_TRACE();
    return QStringLiteral("../../../data/measure_result_file");
}

QString MeasureResultFile::fileFullPath() const
{
    MODEL_TRACE();
    // Both values are filled in by one arg() call, so a "%1" inside filepath stays as it is. A
    // filepath of "a.txt" gives "../../../data/measure_result_file/a.txt".
    return QStringLiteral("%1/%2").arg(directoryPath(), d->filepath);
}

void MeasureResultFile::deleteFile() const
{
    MODEL_TRACE();
    // The result is dropped, so a caller doesn't learn whether a file was there. The files named
    // by filepath2 and filepath3 stay.
    QFile::remove(fileFullPath());
}

MeasureResultFile MeasureResultFile::create(const QString &vendorid, const QString &jobname,
                                            const QDateTime &filecreatedate, const QString &filepath, int chartsheets,
                                            int chartcurrentsheet, const QString &uniquedata)
{
    MODEL_TRACE();
    // Fields without a parameter, such as kind or filepath2, keep the defaults of a new record and
    // are inserted with those.
    MeasureResultFileObject obj;
    obj.vendorid = vendorid;
    obj.jobname = jobname;
    obj.filecreatedate = filecreatedate;
    obj.filepath = filepath;
    obj.chartsheets = chartsheets;
    obj.chartcurrentsheet = chartcurrentsheet;
    obj.uniquedata = uniquedata;
    // A failed insert shows only as a default model, so callers can test for an empty filepath.
    if (!obj.create())
        return MeasureResultFile();
    return MeasureResultFile(obj);
}

MeasureResultFile MeasureResultFile::create(const QVariantMap &values)
{
    MODEL_TRACE();
    MeasureResultFile model;
    model.setProperties(values);
    // Clearing keeps the values of a row that was never stored from reaching the caller.
    if (!model.d->create())
        model.d->clear();
    return model;
}

QList<MeasureResultFile> MeasureResultFile::get(const QString &vendorid)
{
    MODEL_TRACE();
    QList<MeasureResultFile> list;
    // Reads the whole table and compares here, so the cost grows with all rows and not just the
    // matches. The comparison is exact and case-sensitive.
    for (const MeasureResultFile &model : getAll()) {
        if (model.d->vendorid == vendorid)
            list << model;
    }
    return list;
}

QList<MeasureResultFile> MeasureResultFile::get(const QString &vendorid, const QString &jobname)
{
    MODEL_TRACE();
    // An empty job name means any job: get("A", "") gives all rows of "A", not those whose jobname
    // is empty.
    if (jobname.isEmpty())
        return get(vendorid);
    QList<MeasureResultFile> list;
    for (const MeasureResultFile &model : getAll()) {
        if (model.d->vendorid == vendorid && model.d->jobname == jobname)
            list << model;
    }
    return list;
}

int MeasureResultFile::count()
{
    MODEL_TRACE();
    return tfCountByCriteria<MeasureResultFileObject>();
}

QList<MeasureResultFile> MeasureResultFile::getAll()
{
    MODEL_TRACE();
    return tfGetModelListByCriteria<MeasureResultFile, MeasureResultFileObject>(TCriteria());
}

QJsonArray MeasureResultFile::getAllJson()
{
    MODEL_TRACE();
    return tfGetJsonArrayByCriteria<MeasureResultFileObject>();
}

QList<MeasureResultFile> MeasureResultFile::getMeasureResultFileList(const QString &vendorid, const QString &jobname,
                                                                     const QString &uniquedata)
{
    MODEL_TRACE();
    // The vendor condition always applies, even for an empty text; the optional ones below are
    // joined to it with AND.
    TCriteria criteria(MeasureResultFileObject::Vendorid, vendorid);
    if (!jobname.isEmpty())
        criteria.add(MeasureResultFileObject::Jobname, jobname);
    // For "ab" the pattern is "ab%%": arg() replaces %1 and leaves both percent signs, which
    // together match any ending just as one would.
    if (!uniquedata.isEmpty())
        criteria.add(MeasureResultFileObject::Uniquedata, TSql::ILike, QStringLiteral("%1%%").arg(uniquedata));
    return tfGetModelListByCriteria<MeasureResultFile, MeasureResultFileObject>(criteria);
}

TSqlObject *MeasureResultFile::modelData()
{
    MODEL_TRACE();
    // Detaches a shared record before handing it out, since the base class may write through this
    // pointer.
    return d.data();
}

const TSqlObject *MeasureResultFile::modelData() const
{
    MODEL_TRACE();
    return d.data();
}
