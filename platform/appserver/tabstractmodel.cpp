/*
 * Forwards record operations to the object that the derived class supplies through modelData(), so
 * the wrapper holds no state of its own.
 */
#include "tabstractmodel.h"

#include "tsqlobject.h"
#include "tsqlstatement.h"

TAbstractModel::~TAbstractModel() = default;

bool TAbstractModel::create()
{
    return modelData()->create();
}

bool TAbstractModel::save()
{
    // Both calls are virtual, so a model that overrides create() or update() has its version run
    // by save() as well.
    return isNew() ? create() : update();
}

bool TAbstractModel::update()
{
    return modelData()->update();
}

bool TAbstractModel::remove()
{
    return modelData()->remove();
}

bool TAbstractModel::isNull() const
{
    return modelData()->isNull();
}

bool TAbstractModel::isNew() const
{
    return modelData()->isNew();
}

bool TAbstractModel::isSaved() const
{
    return !isNew();
}

bool TAbstractModel::rowMissing() const
{
    return modelData()->rowMissing();
}

bool TAbstractModel::queryFailed()
{
    return TSqlStatement::lastSelectFailed();
}

void TAbstractModel::setProperties(const QVariantMap &properties)
{
    modelData()->setProperties(properties);
}

QVariantMap TAbstractModel::toVariantMap() const
{
    return modelData()->toVariantMap();
}

QJsonObject TAbstractModel::toJsonObject() const
{
    // Built on the virtual toVariantMap(), so an override there changes the JSON too.
    return QJsonObject::fromVariantMap(toVariantMap());
}
