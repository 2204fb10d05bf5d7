/*
 * Holds one qr_code_info record and offers it as a model. Inserts, updates and deletes run in
 * TAbstractModel on the record that modelData() returns. Lookups are static and build new models
 * from the rows found, while getAllJson() goes from records to JSON without models.
 */
#include "qrcodeinfo.h"

#include "qrcodeinfoobject.h"

#include <tcriteria.h>
#include <tmodelutil.h>

QrCodeInfo::QrCodeInfo() : d(new QrCodeInfoObject())
{
}

QrCodeInfo::QrCodeInfo(const QrCodeInfo &other) : TAbstractModel(), d(new QrCodeInfoObject(*other.d))
{
}

QrCodeInfo::QrCodeInfo(const QrCodeInfoObject &object) : d(new QrCodeInfoObject(object))
{
}

QrCodeInfo::~QrCodeInfo() = default;

int QrCodeInfo::id() const
{
    return d->id;
}

QrCodeInfo &QrCodeInfo::operator=(const QrCodeInfo &other)
{
    d = other.d;
    return *this;
}

bool QrCodeInfo::create()
{
    // Naming the base class avoids endless recursion into this override.
    return TAbstractModel::create();
}

bool QrCodeInfo::save()
{
    return TAbstractModel::save();
}

bool QrCodeInfo::update()
{
    return TAbstractModel::update();
}

bool QrCodeInfo::remove()
{
    return TAbstractModel::remove();
}

QrCodeInfo QrCodeInfo::create(const QVariantMap &values)
{
    QrCodeInfo model;
    model.setProperties(values);
    // The insert runs on the record itself, and its result decides whether the filled values
    // survive in the returned model.
    if (!model.d->create())
        model.d->clear();
    return model;
}

QrCodeInfo QrCodeInfo::get(int id)
{
    return tfGetModelByCriteria<QrCodeInfo, QrCodeInfoObject>(TCriteria(QrCodeInfoObject::Id, id));
}

int QrCodeInfo::count()
{
    return tfCountByCriteria<QrCodeInfoObject>();
}

QList<QrCodeInfo> QrCodeInfo::getAll()
{
    return tfGetModelListByCriteria<QrCodeInfo, QrCodeInfoObject>(TCriteria());
}

QJsonArray QrCodeInfo::getAllJson()
{
    return tfGetJsonArrayByCriteria<QrCodeInfoObject>();
}

TSqlObject *QrCodeInfo::modelData()
{
    return d.data();
}

const TSqlObject *QrCodeInfo::modelData() const
{
    // The const data() does not detach, so this may point to a record that other models share.
    return d.data();
}
