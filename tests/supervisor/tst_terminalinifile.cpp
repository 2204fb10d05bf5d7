// The instrument list file: the reader's rules, the writer's format, real files.
#include "terminalinicases.h"
#include "terminalinifile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Compares parsed tables with literal lists, first from byte strings in memory and then from files
// in temporary directories. The table is keyed by target, so sortedEntries() flattens it into a
// sorted list that can be written out as an expected value. QTest calls parse() once for each row
// that parse_data() adds. The other slots depend on no earlier one, since each builds its own
// table or directory.
typedef QList<QStringList> Entries;
// QTest keeps column values by meta-type, which addColumn<Entries> and QFETCH rely on.
Q_DECLARE_METATYPE(Entries)

namespace {

// Drops the table's keys and orders by the joined fields, since QCOMPARE on lists is sensitive to
// order. Expected lists with several entries must be written in this order.
Entries sortedEntries(const TerminalIniTable &table)
{
    Entries entries;
    for (const TerminalIniEntry &entry : table)
        entries.append({entry.connectionType, entry.target, entry.connection});
    std::sort(entries.begin(), entries.end(),
              [](const QStringList &a, const QStringList &b) { return a.join('|') < b.join('|'); });
    return entries;
}

} // namespace

class TestTerminalIniFile : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void entriesAreKeyedByTarget();
    void rewriteKeepsExactlyTheTable();
    void readMissingFileKeepsTable();
    void writeWithoutDirectoryFails();
    void lockIsTheFilePathPlusLock();
    void format_data();
    void format();
};

void TestTerminalIniFile::parse_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<Entries>("entries");
    QTest::newRow("line end") << QByteArray("0,192.168.0.10,0\n") << Entries{{"0", "192.168.0.10", "0"}};
    QTest::newRow("CR LF") << QByteArray("0,192.168.0.10,0\r\n") << Entries{{"0", "192.168.0.10", "0"}};
    QTest::newRow("no last line end") << QByteArray("1,ABC12345,1") << Entries{{"1", "ABC12345", "1"}};
    QTest::newRow("blank kept") << QByteArray("0, 192.168.0.10,0\n") << Entries{{"0", " 192.168.0.10", "0"}};
    QTest::newRow("blanks everywhere kept") << QByteArray(" 1 ,A B, 0 \n") << Entries{{" 1 ", "A B", " 0 "}};
    QTest::newRow("two fields skipped") << QByteArray("0,192.168.0.10\n") << Entries{};
    QTest::newRow("four fields skipped") << QByteArray("0,192.168.0.10,0,x\n") << Entries{};
    QTest::newRow("empty fields kept") << QByteArray(",,\n") << Entries{{"", "", ""}};
    QTest::newRow("empty file") << QByteArray() << Entries{};
    QTest::newRow("empty lines") << QByteArray("\n\r\n\n") << Entries{};
    QTest::newRow("later duplicate wins") << QByteArray("1,ABC12345,1\n1,ABC12345,0\n") << Entries{{"1", "ABC12345", "0"}};
    QTest::newRow("any connection value") << QByteArray("1,ABC12345,yes\n") << Entries{{"1", "ABC12345", "yes"}};
    QTest::newRow("CR at the end of the file") << QByteArray("1,ABC12345,1\r") << Entries{{"1", "ABC12345", "1"}};
    QTest::newRow("zero byte kept") << QByteArray("1,A\0B,1\n", 8) << Entries{{"1", QString::fromUtf8("A\0B", 3), "1"}};
    QTest::newRow("lone CR is part of the field") << QByteArray("1,A,0\r1,B,0\n") << Entries{};
    QTest::newRow("UTF-8") << QByteArray("1,\xc3\xa9t\xc3\xa9,0\n") << Entries{{"1", QString::fromUtf8("\xc3\xa9t\xc3\xa9"), "0"}};
    QTest::newRow("mixed")
        << QByteArray("0,192.168.0.10,0\r\ngarbage\n1,ABC12345,1\n\n0,10.0.0.5,0")
        << Entries{{"0", "10.0.0.5", "0"}, {"0", "192.168.0.10", "0"}, {"1", "ABC12345", "1"}};
}

void TestTerminalIniFile::parse()
{
    QFETCH(QByteArray, content);
    QFETCH(Entries, entries);
    QCOMPARE(sortedEntries(TerminalIniFile::parse(content)), entries);
}

void TestTerminalIniFile::entriesAreKeyedByTarget()
{
    const TerminalIniTable table = TerminalIniFile::parse("0,192.168.0.10,0\n1,ABC12345,1\n");
    QCOMPARE(table.value(QStringLiteral("ABC12345")).connection, QStringLiteral("1"));
    QCOMPARE(table.value(QStringLiteral("192.168.0.10")).connectionType, QStringLiteral("0"));
    QCOMPARE(table.size(), 2);
}

// Skipped lines and earlier duplicates are gone after a rewrite; the format is "A,B,C\n" per line.
void TestTerminalIniFile::rewriteKeepsExactlyTheTable()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Terminal.ini"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("0,192.168.0.10\n0,192.168.0.10,0,x\n1,ABC12345,1\r\n1,ABC12345,0\n");
    file.close();

    TerminalIniFile ini(path);
    TerminalIniTable table;
    QVERIFY(ini.lock());
    QVERIFY(ini.read(&table));
    QVERIFY(ini.write(table));
    ini.unlock();
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("1,ABC12345,0\n"));
    file.close();

    table.insert(QStringLiteral("192.168.0.20"), {"0", "192.168.0.20", "0"});
    QVERIFY(ini.write(table));
    TerminalIniTable again;
    QVERIFY(ini.read(&again));
    QCOMPARE(sortedEntries(again), (Entries{{"0", "192.168.0.20", "0"}, {"1", "ABC12345", "0"}}));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    QVERIFY(written.endsWith('\n'));
    QCOMPARE(written.count('\n'), 2);
    QVERIFY(!written.contains('\r'));
}

void TestTerminalIniFile::readMissingFileKeepsTable()
{
    QTemporaryDir dir;
    TerminalIniFile ini(dir.filePath(QStringLiteral("Terminal.ini")));
    TerminalIniTable table = TerminalIniFile::parse("1,ABC12345,0\n");
    QVERIFY(!ini.read(&table));
    QCOMPARE(sortedEntries(table), (Entries{{"1", "ABC12345", "0"}}));
}

void TestTerminalIniFile::writeWithoutDirectoryFails()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("missing/Terminal.ini"));
    TerminalIniFile ini(path);
    QVERIFY(!ini.write(TerminalIniFile::parse("1,ABC12345,0\n")));
    QVERIFY(!QFile::exists(path));
    QVERIFY(!ini.lock());
}

void TestTerminalIniFile::lockIsTheFilePathPlusLock()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Terminal.ini"));
    TerminalIniFile ini(path);
    QCOMPARE(ini.lockPath(), path + QStringLiteral(".lock"));
    QVERIFY(ini.lock());
    QVERIFY(QFile::exists(path + QStringLiteral(".lock")));
    QLockFile other(path + QStringLiteral(".lock"));
    QVERIFY(!other.tryLock(0));
    ini.unlock();
    QVERIFY(!QFile::exists(path + QStringLiteral(".lock")));
    QVERIFY(other.tryLock(0));
}

void TestTerminalIniFile::format_data()
{
    TerminalIniCases::addRows();
}

// The supervisor's reader on the format cases that the editor's reader runs too: the last line
// of each target.
void TestTerminalIniFile::format()
{
    QFETCH(QByteArray, content);
    QFETCH(TerminalIniCases::Entries, entries);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("Terminal.ini")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), qint64(content.size()));
    file.close();
    TerminalIniTable table;
    QVERIFY(TerminalIniFile(file.fileName()).read(&table));
    QMap<QString, QStringList> read;
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        read.insert(it.key(), {it->connectionType, it->target, it->connection});
    QCOMPARE(read, TerminalIniCases::byTarget(entries));
}

QTEST_GUILESS_MAIN(TestTerminalIniFile)
#include "tst_terminalinifile.moc"
