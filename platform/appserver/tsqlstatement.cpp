#include "tsqlstatement.h"

#include "tlogger.h"
#include "tsqldatabasepool.h"
#include "tsqlobject.h"

#include <QDateTime>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// A property's value as bound. An empty text stays a text, never NULL. A date and time goes as
// its local wall-clock text, as it reads back from a column without time zone, so that the
// session's time zone setting cannot shift it.
QVariant boundValue(const QVariant &value)
{
    if (value.userType() == QMetaType::QString && value.isNull())
        return QVariant(QStringLiteral(""));
    if (value.userType() == QMetaType::QDateTime) {
        const QDateTime time = value.toDateTime();
        if (!time.isValid())
            return QVariant(QVariant::String);
        return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    }
    return value;
}

QString identifier(const QSqlDatabase &db, const QString &name)
{
    return db.driver()->escapeIdentifier(name, QSqlDriver::FieldName);
}

QString tableOf(const QSqlDatabase &db, const TSqlObject &record)
{
    return db.driver()->escapeIdentifier(record.tableName(), QSqlDriver::TableName);
}

// " WHERE a = ? AND b ILIKE ? ESCAPE ''" with the values appended to bound; false for a bad property index.
bool whereClause(const QSqlDatabase &db, const TSqlObject &prototype, const TCriteria &criteria, QString *sql,
                 QVariantList *bound)
{
    QStringList terms;
    for (const TCriteria::Condition &condition : criteria.conditions()) {
        const QString column = prototype.propertyName(condition.property);
        if (column.isEmpty())
            return false;
        const char *op = condition.op == TSql::ILike ? " ILIKE ? ESCAPE ''" : " = ?";
        terms << identifier(db, column) + QLatin1String(op);
        *bound << condition.value;
    }
    if (!terms.isEmpty())
        *sql += QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND "));
    return true;
}

bool execute(QSqlQuery &query, const QString &sql, const QVariantList &bound, QSqlError *error)
{
    if (!query.prepare(sql)) {
        *error = query.lastError();
        tError("SQL prepare failed: %s", qPrintable(error->text()));
        TSqlDatabasePool::verifyAfterFailure();
        return false;
    }
    for (const QVariant &value : bound)
        query.addBindValue(boundValue(value));
    if (!query.exec()) {
        *error = query.lastError();
        tError("SQL failed: %s", qPrintable(error->text()));
        query.finish();
        TSqlDatabasePool::verifyAfterFailure();
        return false;
    }
    *error = QSqlError();
    return true;
}

bool connection(QSqlDatabase *db, QSqlError *error)
{
    *db = TSqlDatabasePool::database();
    if (db->isOpen())
        return true;
    *error = db->lastError();
    return false;
}

// The primary key's column condition, or false when the record has no primary key.
bool keyCondition(const QSqlDatabase &db, const TSqlObject &record, QString *sql, QVariantList *bound)
{
    const int key = record.primaryKeyIndex();
    const QString column = record.propertyName(key);
    if (column.isEmpty())
        return false;
    *sql += QStringLiteral(" WHERE ") + identifier(db, column) + QStringLiteral(" = ?");
    *bound << record.value(key);
    return true;
}

QSqlError usageError(const char *text)
{
    return QSqlError(QString(), QString::fromLatin1(text), QSqlError::StatementError);
}

// Runs an UPDATE or DELETE on the row with the record's primary key; true when it touched one row.
bool executeOnKey(const QSqlDatabase &db, const TSqlObject &record, QString sql, QVariantList bound, QSqlError *error)
{
    if (!keyCondition(db, record, &sql, &bound)) {
        *error = usageError("the record has no primary key");
        return false;
    }
    QSqlQuery query(db);
    if (!execute(query, sql, bound, error))
        return false;
    if (query.numRowsAffected() != 1) {
        *error = usageError("no row with the record's primary key");
        return false;
    }
    return true;
}

} // namespace

bool TSqlStatement::select(const TSqlObject &prototype, const Select &select, QList<QVariantList> *rows,
                           QSqlError *error)
{
    QSqlDatabase db;
    if (!connection(&db, error))
        return false;
    QStringList columns;
    for (const QString &name : prototype.propertyNames())
        columns << identifier(db, name);
    QString sql = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
        + tableOf(db, prototype);
    QVariantList bound;
    if (!whereClause(db, prototype, select.criteria, &sql, &bound)) {
        *error = usageError("criteria name no property of the record");
        return false;
    }
    const QString sortColumn = prototype.propertyName(select.sortColumn);
    if (!sortColumn.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + identifier(db, sortColumn)
            + (select.order == Tf::DescendingOrder ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
    if (select.limit > 0)
        sql += QStringLiteral(" LIMIT %1").arg(select.limit);
    if (select.offset > 0)
        sql += QStringLiteral(" OFFSET %1").arg(select.offset);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!execute(query, sql, bound, error))
        return false;
    const int count = columns.count();
    while (query.next()) {
        QVariantList row;
        for (int i = 0; i < count; ++i)
            row << query.value(i);
        rows->append(row);
    }
    return true;
}

bool TSqlStatement::count(const TSqlObject &prototype, const TCriteria &criteria, int *count, QSqlError *error)
{
    QSqlDatabase db;
    if (!connection(&db, error))
        return false;
    QString sql = QStringLiteral("SELECT count(*) FROM ") + tableOf(db, prototype);
    QVariantList bound;
    if (!whereClause(db, prototype, criteria, &sql, &bound)) {
        *error = usageError("criteria name no property of the record");
        return false;
    }
    QSqlQuery query(db);
    if (!execute(query, sql, bound, error) || !query.next())
        return false;
    *count = query.value(0).toInt();
    return true;
}

bool TSqlStatement::insert(TSqlObject &record, QSqlError *error)
{
    QSqlDatabase db;
    if (!connection(&db, error))
        return false;
    const int autoValue = record.autoValueIndex();
    QStringList columns;
    QStringList marks;
    QVariantList bound;
    for (int i = 0; i < record.propertyCount(); ++i) {
        if (i == autoValue)
            continue;
        columns << identifier(db, record.propertyName(i));
        marks << QStringLiteral("?");
        bound << record.value(i);
    }
    QString sql = QStringLiteral("INSERT INTO ") + tableOf(db, record);
    if (columns.isEmpty())
        sql += QStringLiteral(" DEFAULT VALUES");
    else
        sql += QStringLiteral(" (") + columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (")
            + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    const QString generated = record.propertyName(autoValue);
    if (!generated.isEmpty())
        sql += QStringLiteral(" RETURNING ") + identifier(db, generated);
    QSqlQuery query(db);
    if (!execute(query, sql, bound, error))
        return false;
    if (!generated.isEmpty() && query.next())
        record.setValue(autoValue, query.value(0));
    return true;
}

bool TSqlStatement::update(const TSqlObject &record, QSqlError *error)
{
    QSqlDatabase db;
    if (!connection(&db, error))
        return false;
    QStringList assignments;
    QVariantList bound;
    for (int i = 0; i < record.propertyCount(); ++i) {
        assignments << identifier(db, record.propertyName(i)) + QStringLiteral(" = ?");
        bound << record.value(i);
    }
    QString sql = QStringLiteral("UPDATE ") + tableOf(db, record) + QStringLiteral(" SET ")
        + assignments.join(QStringLiteral(", "));
    return executeOnKey(db, record, sql, bound, error);
}

bool TSqlStatement::remove(const TSqlObject &record, QSqlError *error)
{
    QSqlDatabase db;
    if (!connection(&db, error))
        return false;
    QString sql = QStringLiteral("DELETE FROM ") + tableOf(db, record);
    QVariantList bound;
    return executeOnKey(db, record, sql, bound, error);
}
