/*
 * Reaches measure_result_file over a QtSql connection with a unique name for each object, opened
 * at the first statement that needs it. Changes go through execute() and reads through select();
 * both leave the database's message in error_ when they fail. A later success does not clear
 * error_, so it has a meaning only right after a failed call.
 */
#include "resulttable.h"

#include "testsession.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

ResultTable::ResultTable() : connection_(QStringLiteral("resulttable-") + QUuid::createUuid().toString())
{
    addTestSession(connection_);
}

// The handle in the first statement is a temporary and gone when the statement ends;
// removeDatabase() requires that no handle to the connection is left.
ResultTable::~ResultTable()
{
    QSqlDatabase::database(connection_, false).close();
    QSqlDatabase::removeDatabase(connection_);
}

bool ResultTable::open()
{
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (db.isOpen() || db.open())
        return true;
    error_ = db.lastError().text();
    return false;
}

bool ResultTable::execute(const QString &statement, const QVariantList &values)
{
    if (!open())
        return false;
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    bool done = false;
    // Statements without values skip prepare(), because PostgreSQL cannot prepare commands such as
    // CREATE TRIGGER, which addRefusal() sends.
    if (values.isEmpty()) {
        done = query.exec(statement);
    } else {
        query.prepare(statement);
        for (const QVariant &value : values)
            query.addBindValue(value);
        done = query.exec();
    }
    if (!done)
        error_ = query.lastError().text() + QStringLiteral(" [") + statement + QStringLiteral("]");
    return done;
}

bool ResultTable::insert(const ResultRow &row)
{
    // QtSql binds a null QString as SQL NULL, hence the replacement. filecreatedate goes in
    // unchanged, so a null one arrives as NULL.
    const auto text = [](const QString &value) { return value.isNull() ? QStringLiteral("") : value; };
    return execute(QStringLiteral("INSERT INTO measure_result_file (vendorid, jobname, filecreatedate, filepath, "
                                  "chartsheets, chartcurrentsheet, measurecondition, illuminant, observer, "
                                  "densityvalue, uniquedata, filepath2, kind, filepath3) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {text(row.vendorid), text(row.jobname), row.filecreatedate, text(row.filepath), row.chartsheets,
                    row.chartcurrentsheet, row.measurecondition, row.illuminant, row.observer, row.densityvalue,
                    text(row.uniquedata), text(row.filepath2), row.kind, text(row.filepath3)});
}

QList<ResultRow> ResultTable::select(const QString &condition, const QVariantList &values, bool *ok)
{
    QList<ResultRow> result;
    if (ok)
        *ok = false;
    if (!open())
        return result;
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    // xmin is the transaction that wrote the row version: rows inserted by separate transactions
    // come in that order, and an updated row moves to the place of its update. Its type has no
    // sort order, hence the casts. Within one transaction filecreatedate decides.
    query.prepare(QStringLiteral(
        "SELECT vendorid, jobname, to_char(filecreatedate, 'YYYY/MM/DD HH24:MI:SS.MS'), filepath, chartsheets, "
        "chartcurrentsheet, measurecondition, illuminant, observer, densityvalue, uniquedata, filepath2, kind, "
        "filepath3 FROM measure_result_file WHERE %1 ORDER BY xmin::text::bigint, filecreatedate")
                      .arg(condition));
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        error_ = query.lastError().text();
        return result;
    }
    while (query.next()) {
        ResultRow row;
        // toString() turns NULL into an empty text, so NULL in the columns read as text, the date
        // included, has to be noted here.
        for (int column : {0, 1, 2, 3, 10, 11, 13})
            row.nullText = row.nullText || query.value(column).isNull();
        row.vendorid = query.value(0).toString();
        row.jobname = query.value(1).toString();
        row.filecreatedate = query.value(2).toString();
        row.filepath = query.value(3).toString();
        row.chartsheets = query.value(4).toInt();
        row.chartcurrentsheet = query.value(5).toInt();
        row.measurecondition = query.value(6).toInt();
        row.illuminant = query.value(7).toInt();
        row.observer = query.value(8).toInt();
        row.densityvalue = query.value(9).toInt();
        row.uniquedata = query.value(10).toString();
        row.filepath2 = query.value(11).toString();
        row.kind = query.value(12).toInt();
        row.filepath3 = query.value(13).toString();
        result << row;
    }
    if (ok)
        *ok = true;
    return result;
}

// Of several matches the first in select()'s order is taken. With none, and also after a failed
// query, row keeps its content.
bool ResultTable::find(const QString &filepath, ResultRow &row)
{
    const QList<ResultRow> rows = select(QStringLiteral("filepath = ?"), {filepath});
    if (rows.isEmpty())
        return false;
    row = rows.first();
    return true;
}

bool ResultTable::removeVendor(const QString &vendorid)
{
    return execute(QStringLiteral("DELETE FROM measure_result_file WHERE vendorid = ?"), {vendorid});
}

// Dropping first lets a repeated call replace the trigger. The three texts become part of the SQL
// and are not bound; for DELETE the condition can refer to OLD only. The exception aborts the
// whole statement, so rows that do not match stay unchanged too.
bool ResultTable::addRefusal(const QString &name, const QString &operation, const QString &condition)
{
    return dropRefusal(name)
           && execute(QStringLiteral("CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS "
                                     "'BEGIN RAISE EXCEPTION ''refused by the test''; END'")
                          .arg(name))
           && execute(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON measure_result_file FOR EACH ROW WHEN (%3) "
                                     "EXECUTE FUNCTION %1()")
                          .arg(name, operation, condition));
}

// The trigger depends on the function, so it must go first. IF EXISTS lets the call succeed when
// there is nothing to drop.
bool ResultTable::dropRefusal(const QString &name)
{
    return execute(QStringLiteral("DROP TRIGGER IF EXISTS %1 ON measure_result_file").arg(name))
           && execute(QStringLiteral("DROP FUNCTION IF EXISTS %1()").arg(name));
}
