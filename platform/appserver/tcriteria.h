#ifndef TCRITERIA_H
#define TCRITERIA_H

#include <QList>
#include <QVariant>

namespace TSql {
enum ComparisonOperator {
    Equal = 0,
    ILike, // case-insensitive LIKE: % and _ in the value keep their pattern meaning; no escape
           // character, so a backslash matches itself
};
}

// Conditions of a mapped query: comparisons of a record property (by its index, counted from 0 in
// the record class's own properties) with a value, joined by AND. The values are always bound to
// the statement, never written into its text. An empty criteria matches every row.
//
//   TCriteria crt(MeasureResultFileObject::Vendorid, vendorId);
//   crt.add(MeasureResultFileObject::Uniquedata, TSql::ILike, prefix + "%");
class TCriteria
{
public:
    struct Condition
    {
        int property;
        TSql::ComparisonOperator op;
        QVariant value;
    };

    TCriteria() = default;
    TCriteria(int property, const QVariant &value);
    TCriteria(int property, TSql::ComparisonOperator op, const QVariant &value);

    // Adds a condition with AND.
    TCriteria &add(int property, const QVariant &value);
    TCriteria &add(int property, TSql::ComparisonOperator op, const QVariant &value);

    bool isEmpty() const { return items.isEmpty(); }
    const QList<Condition> &conditions() const { return items; }

private:
    QList<Condition> items;
};

#endif // TCRITERIA_H
