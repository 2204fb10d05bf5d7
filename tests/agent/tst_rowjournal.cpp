// The journal of the rows that wait for the database, on real files: what an earlier agent left,
// a record cut off by a kill in the middle of its append, a damaged line, and names that must not
// reach outside the data directory.
#include "rowjournal.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestRowJournal : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip();
    void damagedContents_data();
    void damagedContents();
    void pathOfInstrument_data();
    void pathOfInstrument();
    void clearedOnceStored();
};

namespace {

RowJournal::Record record(int n)
{
    // An empty text stays empty, never null (a null would be bound as NULL).
    return {QStringLiteral("file-%1.csv").arg(n), {QStringLiteral("V001"), qint64(n), n, QStringLiteral("")}};
}

QStringList namesOf(const QVector<RowJournal::Record> &records)
{
    QStringList names;
    for (const RowJournal::Record &kept : records)
        names << kept.fileName;
    return names;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// Appended rows come back to the next reader in order, with their values' types; an agent whose
// rows never waited leaves no file.
void TestRowJournal::roundTrip()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("rows.journal");
    {
        RowJournal journal(path);
        QVERIFY(journal.open().records.isEmpty());
        QVERIFY(journal.clear());
        QVERIFY(!QFile::exists(path));
        for (int n = 1; n <= 3; ++n)
            QVERIFY(journal.append(record(n)));
    }
    RowJournal next(path);
    const RowJournal::Contents contents = next.open();
    QCOMPARE(contents.damaged, 0);
    QCOMPARE(namesOf(contents.records), (QStringList{"file-1.csv", "file-2.csv", "file-3.csv"}));
    const QVariantList values = contents.records.at(1).values;
    QCOMPARE(values, record(2).values);
    QCOMPARE(values.at(1).userType(), int(QMetaType::LongLong));
    QCOMPARE(values.at(2).userType(), int(QMetaType::Int));
    QVERIFY(!values.at(3).isNull());
}

void TestRowJournal::damagedContents_data()
{
    QTest::addColumn<QByteArray>("damage");
    QTest::addColumn<bool>("atEnd");

    const QByteArray whole = RowJournal::encode(record(9));
    QTest::newRow("last record cut off in its append") << whole.left(whole.size() / 2) << true;
    QTest::newRow("checksum of another record") << QByteArray(RowJournal::encode(record(1)).left(8) + whole.mid(8)) << false;
    QTest::newRow("not base64") << QByteArray("0123abcd ###\n") << false;
    QTest::newRow("name with a directory")
        << RowJournal::encode({QStringLiteral("../other.csv"), {QStringLiteral("V001")}}) << false;
    QTest::newRow("value of another type") << RowJournal::encode({QStringLiteral("a.csv"), {QVariant(1.5)}}) << false;
}

// A damaged line is left out and the others stay; a cut-off last record is removed, so the next
// append starts a line of its own.
void TestRowJournal::damagedContents()
{
    QFETCH(QByteArray, damage);
    QFETCH(bool, atEnd);
    QTemporaryDir dir;
    const QString path = dir.filePath("rows.journal");
    const QByteArray before = RowJournal::encode(record(1));
    const QByteArray after = atEnd ? QByteArray() : RowJournal::encode(record(2));
    QVERIFY(writeFile(path, before + damage + after));
    QStringList expected{"file-1.csv"};
    if (!atEnd)
        expected << "file-2.csv";
    {
        RowJournal journal(path);
        const RowJournal::Contents contents = journal.open();
        QCOMPARE(namesOf(contents.records), expected);
        QCOMPARE(contents.damaged, 1);
        QVERIFY(journal.append(record(3)));
    }
    expected << "file-3.csv";
    RowJournal next(path);
    const RowJournal::Contents contents = next.open();
    QCOMPARE(namesOf(contents.records), expected);
    // The cut-off record is gone from the file; a damaged line in the middle stays, skipped.
    QCOMPARE(contents.damaged, atEnd ? 0 : 1);
}

void TestRowJournal::pathOfInstrument_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("name");
    QTest::newRow("letters and digits") << "" << "SN000001" << "waiting_rows_SN000001.journal";
    QTest::newRow("serial before address") << "192.168.0.5" << "SN000001" << "waiting_rows_SN000001.journal";
    QTest::newRow("directory parts") << "" << "../../etc/x" << "waiting_rows_%2E%2E%2F%2E%2E%2Fetc%2Fx.journal";
    QTest::newRow("not ASCII") << "" << QString::fromUtf8("sé") << "waiting_rows_s%C3%A9.journal";
    QTest::newRow("no serial: the address") << "192.168.0.5" << "" << "waiting_rows_@192%2E168%2E0%2E5.journal";
    QTest::newRow("serial that looks like an address") << "" << "@1" << "waiting_rows_%401.journal";
    QTest::newRow("neither") << "" << "" << "waiting_rows_@.journal";
}

// Every instrument names a file of its own in the data directory itself.
void TestRowJournal::pathOfInstrument()
{
    QFETCH(QString, address);
    QFETCH(QString, serial);
    QFETCH(QString, name);
    QCOMPARE(RowJournal::pathOf(QStringLiteral("../data"), address, serial), QStringLiteral("../data/") + name);
}

// Emptied once no row waits: the next agent finds nothing to store.
void TestRowJournal::clearedOnceStored()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("rows.journal");
    QVERIFY(writeFile(path, RowJournal::encode(record(1))));
    RowJournal journal(path);
    QCOMPARE(journal.open().records.size(), 1);
    QVERIFY(journal.clear());
    QCOMPARE(QFileInfo(path).size(), 0);
    QVERIFY(journal.append(record(2)));
    RowJournal next(path);
    QCOMPARE(namesOf(next.open().records), QStringList{"file-2.csv"});
}

QTEST_GUILESS_MAIN(TestRowJournal)
#include "tst_rowjournal.moc"
