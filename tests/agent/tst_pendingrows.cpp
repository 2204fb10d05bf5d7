// The bounded queue of rows that wait for the database: oldest first, the oldest given up past
// the bound.
#include "pendingrows.h"

#include <QtTest>

class TestPendingRows : public QObject
{
    Q_OBJECT

private slots:
    void oldestFirstAndBounded();
};

void TestPendingRows::oldestFirstAndBounded()
{
    PendingRows rows(3);
    QStringList dropped;
    for (int n = 1; n <= 5; ++n) {
        for (const PendingRows::Row &row : rows.append({QStringLiteral("INSERT"), {n}, QString::number(n)}))
            dropped << row.fileName;
    }
    QCOMPARE(dropped, (QStringList{"1", "2"}));
    QCOMPARE(rows.size(), std::size_t(3));
    QStringList kept;
    while (!rows.isEmpty()) {
        kept << rows.oldest().fileName;
        rows.dropOldest();
    }
    QCOMPARE(kept, (QStringList{"3", "4", "5"}));
    QCOMPARE(PendingRows().append({}).size(), std::size_t(0));
}

QTEST_GUILESS_MAIN(TestPendingRows)
#include "tst_pendingrows.moc"
