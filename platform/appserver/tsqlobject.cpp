#include "tsqlobject.h"

#include "tsqlstatement.h"

#include <QMetaProperty>

#include <algorithm>

TSqlObject::TSqlObject() = default;

TSqlObject::TSqlObject(const TSqlObject &other) : QObject(), stored(other.stored), sqlError(other.sqlError)
{
}

TSqlObject &TSqlObject::operator=(const TSqlObject &other)
{
    stored = other.stored;
    sqlError = other.sqlError;
    return *this;
}

TSqlObject::~TSqlObject() = default;

int TSqlObject::propertyCount() const
{
    return metaObject()->propertyCount() - staticMetaObject.propertyCount();
}

QString TSqlObject::propertyName(int property) const
{
    if (property < 0 || property >= propertyCount())
        return QString();
    return QString::fromLatin1(metaObject()->property(staticMetaObject.propertyCount() + property).name());
}

QVariant TSqlObject::value(int property) const
{
    if (property < 0 || property >= propertyCount())
        return QVariant();
    return metaObject()->property(staticMetaObject.propertyCount() + property).read(this);
}

namespace {

// A database NULL reads as the property type's empty value.
bool writeProperty(TSqlObject *record, const QMetaProperty &meta, const QVariant &value)
{
    if (value.isNull())
        return meta.write(record, QVariant(meta.userType(), nullptr));
    return meta.write(record, value);
}

} // namespace

bool TSqlObject::setValue(int property, const QVariant &value)
{
    if (property < 0 || property >= propertyCount())
        return false;
    return writeProperty(this, metaObject()->property(staticMetaObject.propertyCount() + property), value);
}

QVariantList TSqlObject::values() const
{
    QVariantList list;
    for (int i = 0; i < propertyCount(); ++i)
        list << value(i);
    return list;
}

QStringList TSqlObject::propertyNames() const
{
    QStringList names;
    for (int i = 0; i < propertyCount(); ++i)
        names << propertyName(i);
    return names;
}

QVariantMap TSqlObject::toVariantMap() const
{
    QVariantMap map;
    for (int i = 0; i < propertyCount(); ++i)
        map.insert(propertyName(i), value(i));
    return map;
}

void TSqlObject::setProperties(const QVariantMap &values)
{
    for (int i = 0; i < propertyCount(); ++i) {
        const auto it = values.constFind(propertyName(i));
        if (it != values.constEnd())
            setValue(i, *it);
    }
}

void TSqlObject::setRecord(const QVector<QVariant> &row)
{
    const QMetaObject *meta = metaObject();
    const int offset = staticMetaObject.propertyCount();
    const int count = std::min(row.count(), meta->propertyCount() - offset);
    for (int i = 0; i < count; ++i)
        writeProperty(this, meta->property(offset + i), row.at(i));
    stored = true;
    sqlError = QSqlError();
}

void TSqlObject::clear()
{
    for (int i = 0; i < propertyCount(); ++i)
        setValue(i, QVariant());
    stored = false;
}

bool TSqlObject::create()
{
    if (!TSqlStatement::insert(*this, &sqlError))
        return false;
    stored = true;
    return true;
}

bool TSqlObject::update()
{
    return TSqlStatement::update(*this, &sqlError);
}

bool TSqlObject::remove()
{
    if (!TSqlStatement::remove(*this, &sqlError))
        return false;
    clear();
    return true;
}
