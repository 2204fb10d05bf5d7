#ifndef TABSTRACTMODEL_H
#define TABSTRACTMODEL_H

#include <QJsonObject>
#include <QVariantMap>

class TSqlObject;

// The base of every model: a value wrapper around one mapped record (modelData()).
// create(), update() and remove() are the record's; save() inserts a new record and updates a
// stored one; isNull() and isNew() are the record's state, isSaved() its opposite; rowMissing(),
// after a failed update() or remove(), is the record's: no row had its key, as against a failure.
// queryFailed(), after a list query of models on this thread (a model's getAll(), a criteria
// list), tells a failed query, whose list is empty, from a query that found no rows.
// toVariantMap() is the record's property map (property name to value); setProperties takes the
// values of a map whose keys are property names and leaves the others.
class TAbstractModel
{
public:
    virtual ~TAbstractModel();
    virtual bool create();
    virtual bool save();
    virtual bool update();
    virtual bool remove();
    virtual bool isNull() const;
    virtual bool isNew() const;
    virtual bool isSaved() const;
    bool rowMissing() const;
    static bool queryFailed();
    virtual void setProperties(const QVariantMap &properties);
    virtual QVariantMap toVariantMap() const;
    QJsonObject toJsonObject() const;

protected:
    virtual TSqlObject *modelData() = 0;
    virtual const TSqlObject *modelData() const = 0;
};

#endif // TABSTRACTMODEL_H
