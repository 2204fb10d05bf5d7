// Terminal.ini as the window reads and rewrites it: the line format, the lock file shared with the
// terminal supervisor, and the failures of a rewrite.
#include "messageboxanswerer.h"
#include "rosterlayout.h"
#include "rosterwindow.h"
#include "terminalinicases.h"
#include "terminalinifile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTreeWidget>
#include <QtTest>

using Rows = QList<QStringList>;

namespace {

// The three notices a rewrite can end with. No translator is installed in this program, so the
// English texts can be compared as they stand.
const QString succeeded = QStringLiteral("Succeeded.");
const QString lockError = QStringLiteral("Lock Error");
const QString openError = QStringLiteral("Open Error");

// Another program holding Terminal.ini's lock until it is released or destroyed.
class LockHolder
{
public:
    // Holds the lock until release(), or for holdMs when that is given.
    explicit LockHolder(const QString &lockPath, int holdMs = -1)
    {
        QStringList arguments{lockPath};
        // With 300 the holder gets the path and "300"; with the default -1 it gets the path alone
        // and holds until its input ends.
        if (holdMs >= 0)
            arguments.append(QString::number(holdMs));
        // start() does not wait for the lock to be taken. Call waitUntilLocked() before relying on
        // it, or the window may get the lock first.
        process.start(QStringLiteral(ROSTER_LOCKHOLDER), arguments);
    }
    // Also covers a check that fails and leaves the test early: the holder does not outlive it.
    ~LockHolder() { release(); }
    bool waitUntilLocked()
    {
        if (!process.waitForStarted(30000))
            return false;
        // The answer may arrive in pieces, so reading waits for a full line. The 30 seconds apply
        // to each wait and not to the whole loop.
        while (!process.canReadLine()) {
            if (!process.waitForReadyRead(30000))
                return false;
        }
        // readLine() keeps the line end. Any other line counts as a lock that was not obtained.
        return process.readLine() == "locked\n";
    }
    bool release()
    {
        // Makes a second call harmless, as when the destructor follows an explicit release() or
        // kill(), or when the holder's time has run out.
        if (process.state() == QProcess::NotRunning)
            return true;
        // Closing its standard input is the signal for the holder to let go and end; the exit code
        // 0 then confirms an orderly end.
        process.closeWriteChannel();
        return process.waitForFinished(30000) && process.exitCode() == 0;
    }
    // Ends the holder at once, leaving its lock file behind.
    bool kill()
    {
        process.kill();
        // Waiting also collects the ended child, so the process is really gone when the test goes
        // on.
        return process.waitForFinished(30000);
    }

private:
    QProcess process;
};

// Adds the Ethernet entry 10.0.0.9 through the window.
void addAddress(RosterWindow &roster)
{
    roster.typeAddress(QStringLiteral("10.0.0.9"));
    roster.click("btnAdd");
}

} // namespace

class TestTerminalIni : public QObject
{
    Q_OBJECT

private slots:
    void read_data();
    void read();
    void writtenAsUtf8();
    void lockReleasedAfterRewrite();
    void lockHeldByAnotherProgram();
    void rewriteWaitsForAShortHolder();
    void lockOfAnEndedHolderTakenOver();
    void readWhileLockHeld();
    void lockFileCannotBeCreated();
    void fileDoesNotOpenForWriting();
    void fileNotCompletelyWritten();
    void format_data();
    void format();
};

void TestTerminalIni::read_data()
{
    // A null array means that no file is written; the "empty file" row is empty but not null, so
    // there the file exists.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<Rows>("rows");
    const QStringList eth10{"0:Ethernet", "192.168.0.10", "0:valid"};
    QTest::newRow("line end") << QByteArray("0,192.168.0.10,0\n") << Rows{eth10};
    QTest::newRow("CR LF") << QByteArray("0,192.168.0.10,0\r\n") << Rows{eth10};
    QTest::newRow("no last line end") << QByteArray("0,192.168.0.10,0") << Rows{eth10};
    QTest::newRow("leading blank kept") << QByteArray("0, 192.168.0.10,0\n")
                                        << Rows{{"0:Ethernet", " 192.168.0.10", "0:valid"}};
    // A line needs exactly three fields. The first has two and the second four, so the third line
    // alone gives a row.
    QTest::newRow("two and four fields skipped") << QByteArray("0,192.168.0.10\n0,192.168.0.10,0,x\n0,192.168.0.10,0\n")
                                                 << Rows{eth10};
    QTest::newRow("duplicates kept") << QByteArray("1,ABC12345,1\n1,ABC12345,0\n")
                                     << Rows{{"1:USB", "ABC12345", "1:invalid"}, {"1:USB", "ABC12345", "0:valid"}};
    // Only 0 is read as Ethernet and only 0 as valid; any other code, even an empty one, becomes
    // USB or invalid. So ",," is no empty line but three empty fields: a USB row without a target
    // that is invalid.
    QTest::newRow("unusual codes") << QByteArray("2,ABC12345,0\n0,10.0.0.1,\n,,\n")
                                   << Rows{{"1:USB", "ABC12345", "0:valid"},
                                           {"0:Ethernet", "10.0.0.1", "1:invalid"},
                                           {"1:USB", "", "1:invalid"}};
    QTest::newRow("empty file") << QByteArray("") << Rows();
    QTest::newRow("empty lines") << QByteArray("\n\r\n\n") << Rows();
    // A CR is dropped only at the end of a line or of the file, as the next row shows; between
    // other characters it belongs to the target.
    QTest::newRow("CR inside a line kept") << QByteArray("1,AB\rC,0\n") << Rows{{"1:USB", "AB\rC", "0:valid"}};
    QTest::newRow("CR at the end of the file") << QByteArray("0,192.168.0.10,0\r") << Rows{eth10};
    // The length 8 is given because the constructor would otherwise stop at the zero byte; the
    // same holds for the 3 in the expected target.
    QTest::newRow("zero byte kept") << QByteArray("1,A\0B,1\n", 8) << Rows{{"1:USB", QString::fromUtf8("A\0B", 3), "1:invalid"}};
    QTest::newRow("UTF-8") << QByteArray("1,\xe6\xa9\x9f\xe5\x99\xa8,0\n") << Rows{{"1:USB", "機器", "0:valid"}};
    QTest::newRow("missing file") << QByteArray() << Rows();
}

// Reading must leave no trace: no row selected, no message, the file unchanged and the lock file
// gone.
void TestTerminalIni::read()
{
    QFETCH(QByteArray, file);
    QFETCH(Rows, rows);
    RosterLayout layout;
    if (!file.isNull())
        QVERIFY(layout.writeTerminalIni(file));
    // Stands before the window, so that a message shown while the list is first read would be
    // caught as well.
    MessageBoxAnswerer boxes;
    RosterWindow roster(layout);
    QCOMPARE(roster.rows(), rows);
    QCOMPARE(roster.list()->selectedItems(), QList<QTreeWidgetItem *>());
    QCOMPARE(boxes.texts(), QStringList());
    QCOMPARE(layout.terminalIni(), file);
    QVERIFY(!QFile::exists(layout.lockPath()));
}

// A rewrite puts out the whole list and not just the new entry, so the target read earlier has to
// come back as the same six bytes.
void TestTerminalIni::writtenAsUtf8()
{
    RosterLayout layout;
    QVERIFY(layout.writeTerminalIni("1,\xe6\xa9\x9f\xe5\x99\xa8,1\n"));
    MessageBoxAnswerer boxes;
    RosterWindow roster(layout);
    addAddress(roster);
    QCOMPARE(boxes.texts(), QStringList({succeeded}));
    QCOMPARE(layout.terminalIni(), QByteArray("1,\xe6\xa9\x9f\xe5\x99\xa8,1\n0,10.0.0.9,0\n"));
}

void TestTerminalIni::lockReleasedAfterRewrite()
{
    RosterLayout layout;
    MessageBoxAnswerer boxes;
    RosterWindow roster(layout);
    addAddress(roster);
    QCOMPARE(boxes.texts(), QStringList({succeeded}));
    // The layout starts without Terminal.ini, so this rewrite also creates the file.
    QCOMPARE(layout.terminalIni(), QByteArray("0,10.0.0.9,0\n"));
    QVERIFY(!QFile::exists(layout.lockPath()));
    // Another program takes the lock at once.
    LockHolder holder(layout.lockPath());
    QVERIFY(holder.waitUntilLocked());
}

void TestTerminalIni::lockHeldByAnotherProgram()
{
    const QByteArray file("0,10.0.0.1,1\n");
    RosterLayout layout;
    QVERIFY(layout.writeTerminalIni(file));
    MessageBoxAnswerer boxes;
    // The window reads its list before the holder starts, so the add below is the first to meet
    // the held lock.
    RosterWindow roster(layout);
    LockHolder holder(layout.lockPath());
    QVERIFY(holder.waitUntilLocked());

    addAddress(roster);
    QCOMPARE(boxes.texts(), QStringList({lockError}));
    QVERIFY(boxes.shown().first().isNotice(QMessageBox::Warning));
    QCOMPARE(layout.terminalIni(), file);
    // The window keeps the change that the file does not have, until Reload.
    const Rows changed{{"0:Ethernet", "10.0.0.1", "1:invalid"}, {"0:Ethernet", "10.0.0.9", "0:valid"}};
    QCOMPARE(roster.rows(), changed);

    // Empties the record of boxes, so the next comparison sees just those of the deletion.
    boxes.clear();
    boxes.queue(QMessageBox::Yes);
    // btnDelete is disabled until a row is selected.
    roster.clickRow(0);
    roster.click("btnDelete");
    QCOMPARE(boxes.texts(), QStringList({"Delete?", lockError}));
    QCOMPARE(layout.terminalIni(), file);
    QCOMPARE(roster.rows(), changed.mid(1));

    QVERIFY(holder.release());
    roster.click("btnReload");
    QCOMPARE(roster.rows(), Rows({{"0:Ethernet", "10.0.0.1", "1:invalid"}}));
}

void TestTerminalIni::rewriteWaitsForAShortHolder()
{
    // The supervisor holds the lock for one short read or rewrite: the editor's rewrite waits.
    RosterLayout layout;
    QVERIFY(layout.writeTerminalIni("0,10.0.0.1,1\n"));
    MessageBoxAnswerer boxes;
    RosterWindow roster(layout);
    // Typed before the holder starts, so that little of its 300 ms has passed when the click
    // comes. The time must stay below the editor's own wait, or the add would end in a lock error.
    roster.typeAddress(QStringLiteral("10.0.0.9"));
    LockHolder holder(layout.lockPath(), 300);
    QVERIFY(holder.waitUntilLocked());
    roster.click("btnAdd");
    QCOMPARE(boxes.texts(), QStringList({succeeded}));
    QCOMPARE(layout.terminalIni(), QByteArray("0,10.0.0.1,1\n0,10.0.0.9,0\n"));
}

void TestTerminalIni::lockOfAnEndedHolderTakenOver()
{
    RosterLayout layout;
    QVERIFY(layout.writeTerminalIni("0,10.0.0.1,1\n"));
    MessageBoxAnswerer boxes;
    RosterWindow roster(layout);
    LockHolder holder(layout.lockPath());
    QVERIFY(holder.waitUntilLocked());
    QVERIFY(holder.kill());
    // Makes sure that a lock file was left behind; without one the add would succeed with nothing
    // to take over.
    QVERIFY(QFile::exists(layout.lockPath()));
    addAddress(roster);
    QCOMPARE(boxes.texts(), QStringList({succeeded}));
    QCOMPARE(layout.terminalIni(), QByteArray("0,10.0.0.1,1\n0,10.0.0.9,0\n"));
    QVERIFY(!QFile::exists(layout.lockPath()));
}

void TestTerminalIni::readWhileLockHeld()
{
    // A holder that keeps the lock longer than the editor waits: the list is read without it.
    RosterLayout layout;
    QVERIFY(layout.writeTerminalIni("0,10.0.0.1,0\n"));
    // Starts before the window, so that the very first read meets the held lock.
    LockHolder holder(layout.lockPath());
    QVERIFY(holder.waitUntilLocked());
    MessageBoxAnswerer boxes;
    RosterWindow roster(layout);
    QCOMPARE(roster.rows(), Rows({{"0:Ethernet", "10.0.0.1", "0:valid"}}));
    QCOMPARE(boxes.texts(), QStringList());
    // The editor must not remove the lock file of a holder that is still running.
    QVERIFY(QFile::exists(layout.lockPath()));
}

void TestTerminalIni::lockFileCannotBeCreated()
{
    // A directory where the lock file belongs: the lock can never be taken. The list is still
    // read and shown; every rewrite is refused.
    const QByteArray file("0,10.0.0.1,1\n");
    RosterLayout layout;
    QVERIFY(layout.writeTerminalIni(file));
    QVERIFY(QDir().mkdir(layout.lockPath()));
    MessageBoxAnswerer boxes;
    boxes.queue(QMessageBox::Yes);
    RosterWindow roster(layout);
    QCOMPARE(roster.rows(), Rows({{"0:Ethernet", "10.0.0.1", "1:invalid"}}));

    addAddress(roster);
    QCOMPARE(boxes.texts(), QStringList({lockError}));
    QCOMPARE(layout.terminalIni(), file);
    // The refused rewrite has not cleared away what stands in the lock's place.
    QVERIFY(QFileInfo(layout.lockPath()).isDir());
}

void TestTerminalIni::fileDoesNotOpenForWriting()
{
    // Terminal.ini is a directory: it opens for nothing. The list is empty, a rewrite reports
    // the failure and the lock is released.
    RosterLayout layout;
    QVERIFY(QDir().mkdir(layout.terminalIniPath()));
    MessageBoxAnswerer boxes;
    RosterWindow roster(layout);
    QCOMPARE(roster.rows(), Rows());
    addAddress(roster);
    // An open error and not a lock error: the lock was obtained and the file itself was refused.
    QCOMPARE(boxes.texts(), QStringList({openError}));
    QVERIFY(boxes.shown().first().isNotice(QMessageBox::Warning));
    // As with a lock error, the new row stays in the list although nothing was saved.
    QCOMPARE(roster.rows(), Rows({{"0:Ethernet", "10.0.0.9", "0:valid"}}));
    QVERIFY(!QFile::exists(layout.lockPath()));
}

void TestTerminalIni::fileNotCompletelyWritten()
{
    // The file opens but the device takes nothing: the rewrite is not reported as a success.
    RosterLayout layout;
    QVERIFY(layout.writeTerminalIni("0,10.0.0.1,1\n"));
    MessageBoxAnswerer boxes;
    RosterWindow roster(layout);
    // Swapped after the window has read the real file. The old file has to go first, because
    // QFile::link() does not replace an existing name.
    QVERIFY(QFile::remove(layout.terminalIniPath()));
    // /dev/full opens for writing and refuses every write as if the disk were full. Buffered
    // output may notice that only when it is flushed, so a successful open proves nothing yet.
    QVERIFY(QFile::link(QStringLiteral("/dev/full"), layout.terminalIniPath()));
    addAddress(roster);
    // An incomplete write is reported with the same text as a failed open.
    QCOMPARE(boxes.texts(), QStringList({openError}));
    QVERIFY(!QFile::exists(layout.lockPath()));
}

void TestTerminalIni::format_data()
{
    // Supplies the columns too: content and entries, which format() fetches by name.
    TerminalIniCases::addRows();
}

// The editor's reader on the format cases that the supervisor's reader runs too.
void TestTerminalIni::format()
{
    QFETCH(QByteArray, content);
    QFETCH(TerminalIniCases::Entries, entries);
    RosterLayout layout;
    QVERIFY(layout.writeTerminalIni(content));
    TerminalIniCases::Entries read;
    // Calls the reader without a window and copies its three fields into the type of the shared
    // cases, so the codes are compared as read and not as the list shows them.
    for (const TerminalIniEntry &entry : TerminalIniFile(layout.terminalIniPath()).read())
        read.append({entry.connectionType, entry.target, entry.connection});
    QCOMPARE(read, entries);
    QVERIFY(!QFile::exists(layout.lockPath()));
}

QTEST_MAIN(TestTerminalIni)
#include "tst_terminalini.moc"
