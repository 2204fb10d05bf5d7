#ifndef TSQLOBJECT_H
#define TSQLOBJECT_H

#include <QObject>
#include <QSqlError>
#include <QStringList>
#include <QVariantMap>
#include <QVector>

// A mapped record: one row of tableName(). Its columns are the Qt properties that the derived
// class declares (the column name is the property name), counted from 0 in declaration order; a
// class declares each with T_DEFINE_PROPERTY and a matching Q_PROPERTY:
//
//   class ChartInfoObject : public TSqlObject, public QSharedData {
//       Q_OBJECT
//   public:
//       int id {0};
//       enum PropertyIndex { Id = 0 };
//       int primaryKeyIndex() const override { return Id; }
//       int autoValueIndex() const override { return Id; }
//       QString tableName() const override { return QStringLiteral("chart_info"); }
//   private:
//       Q_PROPERTY(int id READ getid WRITE setid)
//       T_DEFINE_PROPERTY(int, id)
//   };
//
// Record state: a record is null until it was read from the table or inserted; remove() and
// clear() make it null again. create() inserts every column but autoValueIndex() (whose generated
// value it reads back); update() writes every column to the row whose primary key equals the
// record's; remove() deletes that row. update() and remove() succeed only when exactly one row
// was touched; rowMissing() then tells a statement that ran but found no row with the key (another
// session deleted it first) from one that failed. Every value is bound to the statement. The
// connection is the calling thread's (TSqlDatabasePool); databaseId() is 0.
class TSqlObject : public QObject
{
    Q_OBJECT
public:
    TSqlObject();
    TSqlObject(const TSqlObject &other);
    TSqlObject &operator=(const TSqlObject &other);
    ~TSqlObject() override;

    virtual QString tableName() const = 0;
    virtual int primaryKeyIndex() const { return -1; }
    virtual int autoValueIndex() const { return -1; }
    virtual int databaseId() const { return 0; }

    virtual bool isNull() const { return !stored; }
    virtual bool isNew() const { return !stored; }
    virtual bool create();
    virtual bool update();
    virtual bool remove();
    virtual void clear();
    virtual QVariantMap toVariantMap() const;
    virtual void setProperties(const QVariantMap &values);
    virtual QStringList propertyNames() const;

    // The values of the record's own properties, in property order.
    QVariantList values() const;
    QVariant value(int property) const;
    bool setValue(int property, const QVariant &value);
    int propertyCount() const;
    QString propertyName(int property) const;
    // The property's QMetaType id; QMetaType::UnknownType when there is no such property.
    int propertyType(int property) const;

    // Fills the record from a row read by the mapper (values in property order); the record is
    // then stored.
    void setRecord(const QVector<QVariant> &row);
    QSqlError error() const { return sqlError; }
    // After update() or remove() returned false: true when no row had the record's primary key,
    // false when the connection or the statement failed.
    bool rowMissing() const { return missing; }

private:
    bool stored = false;
    bool missing = false;
    QSqlError sqlError;
};

#define T_DEFINE_PROPERTY(TYPE, PROP)                                                              \
    inline TYPE get##PROP() const { return PROP; }                                                 \
    inline void set##PROP(const TYPE &v) { PROP = v; }

#endif // TSQLOBJECT_H
