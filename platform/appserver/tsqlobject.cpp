/*
 * Gives access to a record class's Qt properties by index and tracks whether the record is stored,
 * whether the last update or remove found no row, and the last error. Indexes start at 0 after the
 * properties of TSqlObject itself, so methods add or subtract that offset. Query rows enter
 * through setRecord(); create(), update() and remove() leave the SQL to TSqlStatement and turn its
 * outcome into this state.
 */
#include "tsqlobject.h"

#include "tsqlstatement.h"

#include <QMetaProperty>

#include <algorithm>

TSqlObject::TSqlObject() = default;

// A QObject cannot be copied, so the base is built afresh and parent, object name and signal
// connections do not carry over. Only the state kept here is copied; property values are up to the
// record class.
TSqlObject::TSqlObject(const TSqlObject &other)
    : QObject(), stored(other.stored), missing(other.missing), sqlError(other.sqlError)
{
}

TSqlObject &TSqlObject::operator=(const TSqlObject &other)
{
    stored = other.stored;
    missing = other.missing;
    sqlError = other.sqlError;
    return *this;
}

TSqlObject::~TSqlObject() = default;

namespace {

// The record's own property number `property` (counted after TSqlObject's own).
QMetaProperty ownProperty(const TSqlObject &record, int property)
{
    // metaObject() is virtual and yields the record class, whose list begins with the inherited
    // properties. With 1 inherited property, own property 2 is index 3.
    return record.metaObject()->property(TSqlObject::staticMetaObject.propertyCount() + property);
}

} // namespace

int TSqlObject::propertyCount() const
{
    return metaObject()->propertyCount() - staticMetaObject.propertyCount();
}

QString TSqlObject::propertyName(int property) const
{
    if (property < 0 || property >= propertyCount())
        return QString();
    return QString::fromLatin1(ownProperty(*this, property).name());
}

int TSqlObject::propertyType(int property) const
{
    if (property < 0 || property >= propertyCount())
        return QMetaType::UnknownType;
    return ownProperty(*this, property).userType();
}

QVariant TSqlObject::value(int property) const
{
    if (property < 0 || property >= propertyCount())
        return QVariant();
    return ownProperty(*this, property).read(this);
}

namespace {

// A database NULL reads as the property type's empty value.
bool writeProperty(TSqlObject *record, const QMetaProperty &meta, const QVariant &value)
{
    // A type id with a null pointer makes a default-constructed value, so NULL writes 0 to an int
    // property and an empty text to a QString.
    if (value.isNull())
        return meta.write(record, QVariant(meta.userType(), nullptr));
    return meta.write(record, value);
}

// The property types of a record class from offset on, looked up once per class and thread.
const QVector<int> &propertyTypes(const QMetaObject *meta, int offset)
{
    // Holds one class at a time: reading another class on this thread refills the list, so the
    // returned reference must not be kept across such a call.
    thread_local const QMetaObject *cachedClass = nullptr;
    thread_local QVector<int> types;
    if (cachedClass != meta) {
        types.clear();
        for (int i = offset; i < meta->propertyCount(); ++i)
            types.append(meta->property(i).userType());
        cachedClass = meta;
    }
    return types;
}

// A value of the property's own type goes straight to its setter, as QMetaProperty::write hands it.
void writeSameType(TSqlObject *record, int index, const QVariant &value)
{
    int status = -1;
    int flags = 0;
    // The argument layout that Qt's WriteProperty metacall expects. Nothing is converted, so the
    // value must already have the property's exact type, and index counts the inherited properties
    // too.
    void *argv[] = {const_cast<void *>(value.constData()), const_cast<QVariant *>(&value), &status, &flags};
    QMetaObject::metacall(record, QMetaObject::WriteProperty, index, argv);
}

} // namespace

bool TSqlObject::setValue(int property, const QVariant &value)
{
    if (property < 0 || property >= propertyCount())
        return false;
    return writeProperty(this, ownProperty(*this, property), value);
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
        // Properties without a key keep their value and keys without a property are ignored; a
        // null value that is present resets its property.
        if (it != values.constEnd())
            setValue(i, *it);
    }
}

void TSqlObject::setRecord(const QVector<QVariant> &row)
{
    const QMetaObject *meta = metaObject();
    const int offset = staticMetaObject.propertyCount();
    const QVector<int> &types = propertyTypes(meta, offset);
    // The shorter side decides: a row of 5 values for 7 properties sets the first 5 and leaves the
    // other 2 as they were.
    const int count = std::min(row.count(), types.count());
    for (int i = 0; i < count; ++i) {
        const QVariant &value = row.at(i);
        // Nulls and other types, such as a qlonglong for an int property, take the slower path,
        // which empties or converts.
        if (!value.isNull() && value.userType() == types.at(i))
            writeSameType(this, offset + i, value);
        else
            writeProperty(this, meta->property(offset + i), value);
    }
    stored = true;
    // Assigned from one shared empty error: a new QSqlError would allocate for every row.
    static const QSqlError noError;
    sqlError = noError;
}

void TSqlObject::clear()
{
    // An invalid QVariant counts as null, so each property receives its type's empty value.
    for (int i = 0; i < propertyCount(); ++i)
        setValue(i, QVariant());
    stored = false;
}

bool TSqlObject::create()
{
    // On failure the stored flag and the values stay as they were, and sqlError is there for the
    // caller.
    if (!TSqlStatement::insert(*this, &sqlError))
        return false;
    stored = true;
    return true;
}

namespace {

// True when the statement touched exactly one row; *missing: it ran and found none.
bool touchedOneRow(TSqlStatement::KeyOutcome outcome, bool *missing)
{
    *missing = outcome == TSqlStatement::KeyOutcome::NoRow;
    return outcome == TSqlStatement::KeyOutcome::OneRow;
}

} // namespace

bool TSqlObject::update()
{
    // A false result has two meanings: with missing set, the statement ran but matched no row;
    // otherwise it had another outcome than one row.
    return touchedOneRow(TSqlStatement::update(*this, &sqlError), &missing);
}

bool TSqlObject::remove()
{
    if (!touchedOneRow(TSqlStatement::remove(*this, &sqlError), &missing))
        return false;
    // Runs only after one row was removed; in the other cases the record keeps its values and its
    // stored flag.
    clear();
    return true;
}
