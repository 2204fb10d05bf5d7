/*
 * Collects conditions in call order; the constructors and the shorter add() all end in the
 * three-argument add(), with Equal as the operator when none is given.
 */
#include "tcriteria.h"

TCriteria::TCriteria(int property, const QVariant &value)
{
    add(property, TSql::Equal, value);
}

TCriteria::TCriteria(int property, TSql::ComparisonOperator op, const QVariant &value)
{
    add(property, op, value);
}

TCriteria &TCriteria::add(int property, const QVariant &value)
{
    return add(property, TSql::Equal, value);
}

TCriteria &TCriteria::add(int property, TSql::ComparisonOperator op, const QVariant &value)
{
    items.append(Condition{property, op, value});
    return *this;
}
