/*
 * Builds and runs the SELECT, count, INSERT, UPDATE and DELETE statements for mapped records. Each
 * public method takes the calling thread's connection, assembles the SQL text together with a list
 * of values in placeholder order, and hands both to execute(), which prepares, binds and runs
 * them. Column lists follow property order, so a row read back can be matched to the record by
 * position alone. UPDATE and DELETE share executeOnKey(), which judges the outcome by the number
 * of rows touched. The only state kept between calls is a per-thread flag telling whether the last
 * select failed.
 */
#include "tsqlstatement.h"

#include "tlogger.h"
#include "tsqldatabasepool.h"
#include "tsqlobject.h"

#include <QDateTime>
#include <QLocale>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// A property's value as bound. An empty text stays a text, never NULL. A date and time goes as
// its local wall-clock text, as it reads back from a column without time zone, so that the
// session's time zone setting cannot shift it, with ASCII digits whatever the locale.
QVariant boundValue(const QVariant &value)
{
    if (value.userType() == QMetaType::QString && value.isNull())
        return QVariant(QStringLiteral(""));
    if (value.userType() == QMetaType::QDateTime) {
        const QDateTime time = value.toDateTime();
        // An invalid date and time has no text form, so it is bound as a null string variant,
        // which reaches the database as NULL.
        if (!time.isValid())
            return QVariant(QVariant::String);
        return QLocale::c().toString(time.toLocalTime(), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    }
    return value;
}

// A date and time column is read as this fixed text and made a local date and time here: the
// driver's own conversion parses an ISO text through the locale and converts the result again.
const char *const DateTimeText = "YYYY-MM-DD HH24:MI:SS.MS";
// Ten characters of date, one space and twelve of time with milliseconds.
const int DateTimeTextLength = 23;

// The digits of text[from, from + count) as a number, or -1.
int number(const QChar *text, int from, int count)
{
    // Callers ask for at most four digits, so the int cannot overflow: "2024" builds up as 2, 20,
    // 202, 2024.
    int value = 0;
    for (int i = from; i < from + count; ++i) {
        const int digit = text[i].unicode() - '0';
        if (digit < 0 || digit > 9)
            return -1;
        value = value * 10 + digit;
    }
    return value;
}

// "yyyy-MM-dd HH:mm:ss.zzz" as local date and time; any other text as an ISO 8601 text.
QVariant localDateTime(const QVariant &value)
{
    // A NULL column stays a null variant instead of being parsed as text.
    if (value.isNull())
        return value;
    const QString text = value.toString();
    const QChar *c = text.constData();
    // The length test must come first: it guarantees that the indexes up to 19 here, and up to 22
    // below, lie inside the text.
    if (text.size() == DateTimeTextLength && c[4] == '-' && c[7] == '-' && c[10] == ' ' && c[13] == ':'
        && c[16] == ':' && c[19] == '.') {
        // For "2024-03-09 07:05:02.040" this gives the date 2024, 3, 9 and the time 7, 5, 2 with
        // 40 milliseconds. A well-formed text with an impossible day, such as February 30, fails
        // isValid() and goes on to the ISO parser.
        const QDate date(number(c, 0, 4), number(c, 5, 2), number(c, 8, 2));
        const QTime time(number(c, 11, 2), number(c, 14, 2), number(c, 17, 2), number(c, 20, 3));
        if (date.isValid() && time.isValid())
            return QDateTime(date, time, Qt::LocalTime);
    }
    return QDateTime::fromString(text, Qt::ISODate);
}

bool isDateTime(const TSqlObject &prototype, int property)
{
    return prototype.propertyType(property) == QMetaType::QDateTime;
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
    // Term and value are added in the same pass, so the nth placeholder belongs to the nth value.
    // The SQL text is extended only after every condition has resolved to a column; empty criteria
    // add no WHERE and so match the whole table.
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

// Binding is positional, so bound must hold exactly one value per placeholder, in the order of the
// SQL text. A successful run resets the error, so one left from an earlier statement does not
// linger.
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
        // The error has to be copied out before this call, because finish() can reset the query's
        // last error.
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
    // The default index of -1 relies on propertyName() giving an empty name for it, which is how a
    // record without a primary key is recognised.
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

// Runs an UPDATE or DELETE on the row with the record's primary key.
TSqlStatement::KeyOutcome executeOnKey(const QSqlDatabase &db, const TSqlObject &record, QString sql,
                                       QVariantList bound, QSqlError *error)
{
    // The key is appended after the values already in bound, because WHERE follows SET in the
    // text: with three assignments the key is the fourth value. Both sql and bound are copies, so
    // the caller's are not changed.
    if (!keyCondition(db, record, &sql, &bound)) {
        *error = usageError("the record has no primary key");
        return TSqlStatement::KeyOutcome::Failed;
    }
    QSqlQuery query(db);
    if (!execute(query, sql, bound, error))
        return TSqlStatement::KeyOutcome::Failed;
    // The count decides the outcome: 1 is OneRow, 0 is NoRow, and anything else is Failed, be it 2
    // for a key that is not unique or -1 when the driver cannot tell.
    const int touched = query.numRowsAffected();
    if (touched == 1)
        return TSqlStatement::KeyOutcome::OneRow;
    *error = usageError("no row with the record's primary key");
    return touched == 0 ? TSqlStatement::KeyOutcome::NoRow : TSqlStatement::KeyOutcome::Failed;
}

// Whether the calling thread's last select failed.
thread_local bool selectFailed = false;

// Appends to rows without clearing them, so a caller that reuses its vector must empty it first.
bool selectRows(const TSqlObject &prototype, const TSqlStatement::Select &select, QVector<TSqlStatement::Row> *rows,
                QSqlError *error)
{
    QSqlDatabase db;
    if (!connection(&db, error))
        return false;
    QStringList columns;
    QVector<bool> dateTimes;
    for (const QString &name : prototype.propertyNames()) {
        // The size of columns before the append is the index of the property being handled, which
        // keeps dateTimes parallel to the select list.
        dateTimes.append(isDateTime(prototype, columns.size()));
        // Both arguments are passed to one arg() call, so a column name that itself contains "%2"
        // is not substituted again.
        columns << (dateTimes.last() ? QStringLiteral("to_char(%1, '%2')").arg(identifier(db, name), QLatin1String(DateTimeText))
                                     : identifier(db, name));
    }
    QString sql = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
        + tableOf(db, prototype);
    QVariantList bound;
    if (!whereClause(db, prototype, select.criteria, &sql, &bound)) {
        *error = usageError("criteria name no property of the record");
        return false;
    }
    // An index that names no property, such as the default -1, simply leaves out ORDER BY, whereas
    // a bad index in the criteria fails the select.
    const QString sortColumn = prototype.propertyName(select.sortColumn);
    if (!sortColumn.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + identifier(db, sortColumn)
            + (select.order == Tf::DescendingOrder ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
    if (select.limit > 0)
        sql += QStringLiteral(" LIMIT %1").arg(select.limit);
    if (select.offset > 0)
        sql += QStringLiteral(" OFFSET %1").arg(select.offset);
    // Not forward only: the driver then takes the whole result at once, rather than row by row.
    QSqlQuery query(db);
    if (!execute(query, sql, bound, error))
        return false;
    const int count = columns.count();
    // The size is -1 when the driver cannot report it, so space is reserved only for a positive
    // count.
    if (query.size() > 0)
        rows->reserve(rows->size() + query.size());
    while (query.next()) {
        TSqlStatement::Row row;
        row.reserve(count);
        for (int i = 0; i < count; ++i)
            row.append(dateTimes.at(i) ? localDateTime(query.value(i)) : query.value(i));
        rows->append(std::move(row));
    }
    return true;
}

} // namespace

bool TSqlStatement::select(const TSqlObject &prototype, const Select &select, QVector<Row> *rows, QSqlError *error)
{
    // The flag is set here, around the whole of selectRows(), so that each of its early returns is
    // recorded. count() does not touch it.
    selectFailed = !selectRows(prototype, select, rows, error);
    return !selectFailed;
}

bool TSqlStatement::lastSelectFailed()
{
    return selectFailed;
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
    // An aggregate without GROUP BY yields one row even when nothing matches, so no matches gives
    // a count of 0 and not a failure.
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
    // With the default of -1 no index is skipped and every property is inserted.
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
    // Reached when the generated column is the record's only property, or it has none; an empty
    // column list would not be valid SQL.
    if (columns.isEmpty())
        sql += QStringLiteral(" DEFAULT VALUES");
    else
        sql += QStringLiteral(" (") + columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (")
            + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    const QString generated = record.propertyName(autoValue);
    // RETURNING delivers the generated value with the INSERT itself, so no second query is needed
    // to learn the new key.
    if (!generated.isEmpty())
        sql += QStringLiteral(" RETURNING ") + identifier(db, generated);
    QSqlQuery query(db);
    if (!execute(query, sql, bound, error))
        return false;
    if (!generated.isEmpty() && query.next())
        record.setValue(autoValue, query.value(0));
    return true;
}

TSqlStatement::KeyOutcome TSqlStatement::update(const TSqlObject &record, QSqlError *error)
{
    QSqlDatabase db;
    if (!connection(&db, error))
        return KeyOutcome::Failed;
    QStringList assignments;
    QVariantList bound;
    // The key column is among the assignments, but it is set to the same value that WHERE
    // compares, so the row keeps its key. Changing the key in the record therefore addresses
    // another row and does not rename this one.
    for (int i = 0; i < record.propertyCount(); ++i) {
        assignments << identifier(db, record.propertyName(i)) + QStringLiteral(" = ?");
        bound << record.value(i);
    }
    QString sql = QStringLiteral("UPDATE ") + tableOf(db, record) + QStringLiteral(" SET ")
        + assignments.join(QStringLiteral(", "));
    return executeOnKey(db, record, sql, bound, error);
}

TSqlStatement::KeyOutcome TSqlStatement::remove(const TSqlObject &record, QSqlError *error)
{
    QSqlDatabase db;
    if (!connection(&db, error))
        return KeyOutcome::Failed;
    QString sql = QStringLiteral("DELETE FROM ") + tableOf(db, record);
    // Starts empty, so the key that executeOnKey() appends is the statement's only value.
    QVariantList bound;
    return executeOnKey(db, record, sql, bound, error);
}
