// The table measure_result_file of the test database (127.0.0.1:8882, TQ5_DB_PASSWORD): rows put
// in place, read back and refused on purpose. Each object has a database session of its own.
//
//   ResultTable table;
//   ResultRow row; row.vendorid = "V001"; row.filepath = "x.csv"; row.filecreatedate = "2014/07/01 09:05:33.250";
//   QVERIFY2(table.insert(row), qPrintable(table.error()));
//   QList<ResultRow> rows = table.select("jobname = ?", {"JOB7"});   // in insertion order
//   table.addRefusal("my_refusal", "DELETE", "OLD.vendorid = 'WXX1'");  // such deletions fail
#ifndef RESULTTABLE_H
#define RESULTTABLE_H

#include <QList>
#include <QString>
#include <QVariantList>

struct ResultRow {
    QString vendorid;
    QString jobname;
    QString filecreatedate; // yyyy/MM/dd hh:mm:ss.zzz
    QString filepath;
    int chartsheets = 0;
    int chartcurrentsheet = 0;
    int measurecondition = 0;
    int illuminant = 0;
    int observer = 0;
    int densityvalue = 0;
    QString uniquedata;
    QString filepath2;
    int kind = 0;
    QString filepath3;
    bool nullText = false; // some text column was null
};

class ResultTable
{
public:
    ResultTable();
    ~ResultTable();
    ResultTable(const ResultTable &) = delete;
    ResultTable &operator=(const ResultTable &) = delete;

    // Inserts the row; null texts are stored as empty texts.
    bool insert(const ResultRow &row);
    // The rows that match an SQL condition with bound values, in the order of their insertion.
    QList<ResultRow> select(const QString &condition, const QVariantList &values, bool *ok = nullptr);
    // The row whose filepath is filepath; false when there is none.
    bool find(const QString &filepath, ResultRow &row);
    bool removeVendor(const QString &vendorid);
    // A trigger named name that makes every operation ("UPDATE", "DELETE") on a row matching the
    // condition fail; dropRefusal removes it.
    bool addRefusal(const QString &name, const QString &operation, const QString &condition);
    bool dropRefusal(const QString &name);
    // Runs one statement with bound values.
    bool execute(const QString &statement, const QVariantList &values = QVariantList());
    QString error() const { return error_; }

private:
    bool open();

    QString connection_;
    QString error_;
};

#endif // RESULTTABLE_H
