// Editing the instrument list in a real window: Add, Change, Delete, Reload and the rules that
// enable the buttons, with every message box answered and Terminal.ini checked byte for byte.
#include "messageboxanswerer.h"
#include "rosterlayout.h"
#include "rosterwindow.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

using Rows = QList<QStringList>;

namespace {

// These are compared with the whole text of a box, so the line breaks and the trailing spaces in
// some of them are part of the match.
const QString succeeded = QStringLiteral("Succeeded.");
const QString addressWrong = QStringLiteral("The input IP address is wrong.");
const QString registered = QStringLiteral("Registered already.");
const QString typeFixed = QStringLiteral("Connection Type\nCan't be Changed ");
const QString targetFixed = QStringLiteral("Target\nCan't be Changed ");
const QString prohibitedOnly = QStringLiteral("Connection prohibited state.");
const QString selectList = QStringLiteral("Select a list");

// The numbers serve both as combo box indexes and as the codes written to the file: an invalid USB
// entry is written as "1,SN000009,1".
const int ethernet = 0;
const int usb = 1;
const int invalid = 1;

// An operator's input before pressing Change: the connection type chosen, the target typed
// (none: left as the row's click put it) and the connection state chosen.
struct Input {
    int type = -1;          // -1: as the click set it
    QString target;         // null: as the click set it
    int connection = -1;    // -1: as the click set it
};

// Each column's width.
QList<int> columnWidths(const QTreeWidget *view)
{
    QList<int> widths;
    for (int column = 0; column < view->columnCount(); ++column)
        widths.append(view->columnWidth(column));
    return widths;
}

// True when every column already has the width that fits its contents: sizing it again changes
// nothing.
bool columnsFit(QTreeWidget *view)
{
    // The widths are taken first because the check itself resizes the view. A caller that needs
    // the old widths has to read them before calling.
    const QList<int> widths = columnWidths(view);
    for (int column = 0; column < view->columnCount(); ++column)
        view->resizeColumnToContents(column);
    return columnWidths(view) == widths;
}

// Applies the input in a fixed order. The type comes first, since it decides which target field is
// enabled and switching it empties the address; a target typed earlier would be lost.
void enter(RosterWindow &roster, const Input &input)
{
    if (input.type != -1)
        roster.choose("cmbConnectionState", input.type);
    // Null and empty differ here: a null target leaves the field alone, while an empty one would
    // erase its text.
    if (!input.target.isNull()) {
        // The field is picked by the type now shown, so with type -1 the target goes to the field
        // that the clicked row enabled.
        if (roster.combo("cmbConnectionState")->currentIndex() == ethernet)
            roster.typeAddress(input.target);
        else
            roster.typeSerial(input.target);
    }
    if (input.connection != -1)
        roster.choose("cmbConnect", input.connection);
}

} // namespace

// QtTest stores column values as metatypes, so Input must be declared as one before a data
// function uses it, and the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Input)

class TestEditing : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls the function ending in _data first and then runs the test of the same name once
    // for each row it added.
    void addToEmptyList_data();
    void addToEmptyList();
    void addWritesEveryLineBack();
    void addRefused_data();
    void addRefused();
    void change_data();
    void change();
    void changeRewritesUnusualCodes();
    void deleteEntry_data();
    void deleteEntry();
    void deleteJudgesTheSelectedRow();
    void noSelection_data();
    void noSelection();
    void reloadShowsTheFile();
    void buttonsFollowTheFields();
    void rowClickFillsTheInputs_data();
    void rowClickFillsTheInputs();
    void columnsFitTheList_data();
    void columnsFitTheList();
};

void TestEditing::addToEmptyList_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("address") << "192.168.0.10";
    // Add checks the form of an address, four groups of digits, and not the size of its numbers,
    // so this one is accepted and saved.
    QTest::newRow("numbers beyond an address's range") << "999.999.999.999";
}

void TestEditing::addToEmptyList()
{
    QFETCH(QString, address);
    RosterLayout layout;
    QVERIFY(layout.isValid());
    // The file exists but is empty, so the window starts without rows.
    QVERIFY(layout.writeTerminalIni(""));
    MessageBoxAnswerer boxes;
    RosterWindow roster(layout);
    QVERIFY(roster.isExposed());
    QCOMPARE(roster.rows(), Rows());

    roster.typeAddress(address);
    // Typing enables Add alone, because Change and Delete also need a selected row.
    QCOMPARE(roster.editButtonsEnabled(), QList<bool>({true, false, false}));
    roster.click("btnAdd");

    QCOMPARE(boxes.texts(), QStringList({succeeded}));
    QVERIFY(boxes.shown().first().isNotice(QMessageBox::Information));
    QCOMPARE(layout.terminalIni(), "0," + address.toLatin1() + ",0\n");
    QCOMPARE(roster.rows(), Rows({{"0:Ethernet", address, "0:valid"}}));
    // The new entry becomes the current row, yet the buttons checked below are all disabled
    // because the inputs were emptied.
    QCOMPARE(roster.currentRow(), 0);
    // The inputs are reset.
    QCOMPARE(roster.edit("edtTargetIP")->text(), QStringLiteral("..."));
    QVERIFY(roster.edit("edtTargetIP")->isEnabled());
    QVERIFY(!roster.edit("edtTargetUSB")->isEnabled());
    QCOMPARE(roster.editButtonsEnabled(), QList<bool>({false, false, false}));
}

void TestEditing::addWritesEveryLineBack()
{
    // Lines that the editor keeps as read (a duplicate, unusual codes) go back unchanged; the new
    // entry is appended; lines that no reader accepts are gone.
    RosterLayout layout;
    QVERIFY(layout.writeTerminalIni("2,ABC12345,0\r\n0,10.0.0.1,7\n0,10.0.0.1\n1,ABC12345,1\n0,10.0.0.2,0"));
    MessageBoxAnswerer boxes;
    RosterWindow roster(layout);
    QCOMPARE(roster.rows(), Rows({{"1:USB", "ABC12345", "0:valid"},
                                  {"0:Ethernet", "10.0.0.1", "1:invalid"},
                                  {"1:USB", "ABC12345", "1:invalid"},
                                  {"0:Ethernet", "10.0.0.2", "0:valid"}}));

    // The type has to be chosen before the serial number is typed, since the serial field is
    // disabled while Ethernet is selected.
    roster.choose("cmbConnectionState", usb);
    roster.typeSerial(QStringLiteral("SN000009"));
    roster.choose("cmbConnect", invalid);
    roster.click("btnAdd");

    QCOMPARE(boxes.texts(), QStringList({succeeded}));
    // Codes 2 and 7 survive, unlike after Change. The line end "\r\n" becomes "\n", and the last
    // old line gets the line end it lacked.
    QCOMPARE(layout.terminalIni(),
             QByteArray("2,ABC12345,0\n0,10.0.0.1,7\n1,ABC12345,1\n0,10.0.0.2,0\n1,SN000009,1\n"));
    // Four rows were shown before, so the appended entry has index 4.
    QCOMPARE(roster.currentRow(), 4);
    QCOMPARE(roster.rows().last(), QStringList({"1:USB", "SN000009", "1:invalid"}));
}

void TestEditing::addRefused_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("message");
    const QByteArray listed("0,1.2.3.4,0\n1,ABC12345,1\n");
    QTest::newRow("address listed") << listed << ethernet << "1.2.3.4" << registered;
    QTest::newRow("serial listed") << listed << usb << "ABC12345" << registered;
    // A target counts as registered whatever its type: the address in the list also blocks the
    // same text entered as a serial number.
    QTest::newRow("address listed as a serial") << listed << usb << "1.2.3.4" << registered;
    QTest::newRow("serial listed as an address")
        << QByteArray("1,10.0.0.1,0\n") << ethernet << "10.0.0.1" << registered;
    // The last group is empty here, and in the next row it is missing altogether; both fail the
    // form check.
    QTest::newRow("address without its last part") << listed << ethernet << "192.168.1." << addressWrong;
    QTest::newRow("address of three parts") << listed << ethernet << "10.0.0" << addressWrong;
}

void TestEditing::addRefused()
{
    QFETCH(QByteArray, file);
    QFETCH(int, type);
    QFETCH(QString, target);
    QFETCH(QString, message);
    RosterLayout layout;
    QVERIFY(layout.writeTerminalIni(file));
    MessageBoxAnswerer boxes;
    RosterWindow roster(layout);
    const Rows before = roster.rows();

    roster.choose("cmbConnectionState", type);
    if (type == ethernet)
        roster.typeAddress(target);
    else
        roster.typeSerial(target);
    // Add is enabled by any text, so a malformed or listed target is refused only when the button
    // is pressed.
    QVERIFY(roster.button("btnAdd")->isEnabled());
    roster.click("btnAdd");

    QCOMPARE(boxes.texts(), QStringList({message}));
    QVERIFY(boxes.shown().first().isNotice(QMessageBox::Warning));
    // A refusal leaves the file exactly as it was, and the rows as well.
    QCOMPARE(layout.terminalIni(), file);
    QCOMPARE(roster.rows(), before);
}

void TestEditing::change_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<Input>("input");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QByteArray>("written");  // null: the file stays as it was
    // Row 0 Ethernet valid, row 1 USB invalid, row 2 Ethernet invalid with a malformed address.
    QTest::newRow("Ethernet to invalid") << 0 << Input{-1, QString(), invalid} << QStringList({succeeded})
                                         << QByteArray("0,192.168.0.10,1\n1,ABC12345,1\n0,192.168.1.,1\n");
    QTest::newRow("USB to valid") << 1 << Input{-1, QString(), 0} << QStringList({succeeded})
                                  << QByteArray("0,192.168.0.10,0\n1,ABC12345,0\n0,192.168.1.,1\n");
    // Pressing Change without altering anything still writes the file and reports success.
    QTest::newRow("unchanged state") << 0 << Input() << QStringList({succeeded})
                                     << QByteArray("0,192.168.0.10,0\n1,ABC12345,1\n0,192.168.1.,1\n");
    // The row was loaded with this malformed address, but Change checks it again, so even its
    // state can't be changed.
    QTest::newRow("malformed address of the row") << 2 << Input{-1, QString(), 0} << QStringList({addressWrong})
                                                  << QByteArray();
    QTest::newRow("another address") << 0 << Input{-1, "192.168.0.11", invalid} << QStringList({targetFixed})
                                     << QByteArray();
    // Two checks fail and both report: the form of the address first, then the difference from the
    // row's target.
    QTest::newRow("another, malformed address")
        << 0 << Input{-1, "192.168.1.", invalid} << QStringList({addressWrong, targetFixed}) << QByteArray();
    QTest::newRow("another serial") << 1 << Input{-1, "ABC12346", 0} << QStringList({targetFixed}) << QByteArray();
    // The target differs from the row's as well, but a changed type is the only thing reported.
    QTest::newRow("USB row as Ethernet") << 1 << Input{ethernet, "10.0.0.1", 0} << QStringList({typeFixed})
                                         << QByteArray();
    // The target is the row's own text, typed as a serial number, so the refusal comes from the
    // type alone.
    QTest::newRow("Ethernet row as USB") << 0 << Input{usb, "192.168.0.10", 0} << QStringList({typeFixed})
                                         << QByteArray();
}

void TestEditing::change()
{
    QFETCH(int, row);
    QFETCH(Input, input);
    QFETCH(QStringList, messages);
    QFETCH(QByteArray, written);
    const QByteArray file("0,192.168.0.10,0\n1,ABC12345,1\n0,192.168.1.,1\n");
    RosterLayout layout;
    QVERIFY(layout.writeTerminalIni(file));
    MessageBoxAnswerer boxes;
    RosterWindow roster(layout);
    // The click selects the row and fills the inputs from it; the next step then replaces just the
    // parts that the data row gives.
    roster.clickRow(row);
    enter(roster, input);
    QVERIFY(roster.button("btnChange")->isEnabled());
    roster.click("btnChange");

    QCOMPARE(boxes.texts(), messages);
    // Success is an information box and a refusal a warning. The loop matters for the case that
    // shows two refusals.
    for (const ShownMessageBox &box : boxes.shown()) {
        const bool written = box.text == succeeded;
        QVERIFY(box.isNotice(written ? QMessageBox::Information : QMessageBox::Warning));
    }
    // A null array stands for "no write expected", so the file must then still equal the starting
    // content.
    QCOMPARE(layout.terminalIni(), written.isNull() ? file : written);
    if (!written.isNull()) {
        // After a success the row stays current, but the inputs go back to their defaults:
        // Ethernet is selected even when a USB row was changed.
        QCOMPARE(roster.currentRow(), row);
        QCOMPARE(roster.editButtonsEnabled(), QList<bool>({false, false, false}));
        QCOMPARE(roster.combo("cmbConnectionState")->currentIndex(), ethernet);
    }
}

void TestEditing::changeRewritesUnusualCodes()
{
    // Change rebuilds the list from the rows: codes other than "0" read back as "1"; a duplicated
    // target refuses the change of either of its rows.
    RosterLayout layout;
    const QByteArray file("2,ABC12345,0\n0,192.168.0.10,0\n0,10.0.0.1,7\n1,SN000001,1\n1,SN000001,0\n");
    QVERIFY(layout.writeTerminalIni(file));
    MessageBoxAnswerer boxes;
    RosterWindow roster(layout);

    // Row 3 is the first of the two SN000001 entries. Nothing is altered, yet the change is
    // refused because row 4 has the same target.
    roster.clickRow(3);
    roster.click("btnChange");
    QCOMPARE(boxes.texts(), QStringList({registered}));
    QCOMPARE(layout.terminalIni(), file);

    // Drops the record of the refusal, so the next comparison sees only the box of the second
    // change.
    boxes.clear();
    roster.clickRow(1);
    roster.choose("cmbConnect", invalid);
    roster.click("btnChange");
    QCOMPARE(boxes.texts(), QStringList({succeeded}));
    // Only row 1 was changed, from 0 to 1, but the whole list is rewritten: type 2 becomes 1 and
    // state 7 becomes 1. The two SN000001 lines stay and don't block a change of another row.
    QCOMPARE(layout.terminalIni(),
             QByteArray("1,ABC12345,0\n0,192.168.0.10,1\n0,10.0.0.1,1\n1,SN000001,1\n1,SN000001,0\n"));
}

void TestEditing::deleteEntry_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QByteArray>("written");  // null: the file stays as it was
    // The refusal comes before the question, so the queued Yes is never used: that box offers only
    // OK.
    QTest::newRow("valid row") << 0 << int(QMessageBox::Yes) << QStringList({prohibitedOnly}) << QByteArray();
    // Delete writes the remaining lines as they were read: type 2 and state x are kept, where
    // Change would turn both into 1.
    QTest::newRow("invalid row, Yes") << 1 << int(QMessageBox::Yes) << QStringList({"Delete?", succeeded})
                                      << QByteArray("0,10.0.0.1,0\n2,ABC12345,0\n1,SN000001,x\n");
    QTest::newRow("invalid row, No") << 1 << int(QMessageBox::No) << QStringList({"Delete?"}) << QByteArray();
    // The state "x" isn't "0", so the row counts as invalid and may be deleted.
    QTest::newRow("unusual code is invalid") << 3 << int(QMessageBox::Yes) << QStringList({"Delete?", succeeded})
                                             << QByteArray("0,10.0.0.1,0\n0,10.0.0.2,1\n2,ABC12345,0\n");
}

void TestEditing::deleteEntry()
{
    QFETCH(int, row);
    QFETCH(int, answer);
    QFETCH(QStringList, messages);
    QFETCH(QByteArray, written);
    const QByteArray file("0,10.0.0.1,0\n0,10.0.0.2,1\n2,ABC12345,0\n1,SN000001,x\n");
    RosterLayout layout;
    QVERIFY(layout.writeTerminalIni(file));
    MessageBoxAnswerer boxes;
    // Queued before the click, because the click returns only after its boxes have been closed.
    boxes.queue(QMessageBox::StandardButton(answer));
    RosterWindow roster(layout);
    const Rows before = roster.rows();
    roster.clickRow(row);
    QVERIFY(roster.button("btnDelete")->isEnabled());
    roster.click("btnDelete");

    QCOMPARE(boxes.texts(), messages);
    // The first box tells the cases apart: a deletable row brings up the question, a valid row a
    // warning.
    if (messages.first() == QLatin1String("Delete?"))
        QVERIFY(boxes.shown().first().isQuestion());
    else
        QVERIFY(boxes.shown().first().isNotice(QMessageBox::Warning));
    QCOMPARE(layout.terminalIni(), written.isNull() ? file : written);
    if (written.isNull()) {
        QCOMPARE(roster.rows(), before);
    } else {
        // The expected rows are the old ones without the deleted index, so the others must keep
        // their order and texts.
        Rows after = before;
        after.removeAt(row);
        QCOMPARE(roster.rows(), after);
        // No row takes the place of the deleted one as current, which also leaves Change and
        // Delete without a target.
        QCOMPARE(roster.currentRow(), -1);
        QCOMPARE(roster.editButtonsEnabled(), QList<bool>({false, false, false}));
    }
}

void TestEditing::deleteJudgesTheSelectedRow()
{
    // The keyboard moves the current row away from the clicked one: Delete still concerns the
    // clicked (valid) row and refuses.
    const QByteArray file("0,10.0.0.1,0\n0,10.0.0.2,1\n");
    RosterLayout layout;
    QVERIFY(layout.writeTerminalIni(file));
    MessageBoxAnswerer boxes;
    // With Yes ready, a Delete that judged row 1, which is invalid, would go through and show up
    // in the file.
    boxes.queue(QMessageBox::Yes);
    RosterWindow roster(layout);
    roster.clickRow(0);
    QTest::keyClick(roster.list(), Qt::Key_Down);
    // Confirms that the key really moved the current row; otherwise the refusal below would prove
    // nothing.
    QCOMPARE(roster.currentRow(), 1);
    roster.click("btnDelete");
    QCOMPARE(boxes.texts(), QStringList({prohibitedOnly}));
    QCOMPARE(layout.terminalIni(), file);
}

void TestEditing::noSelection_data()
{
    QTest::addColumn<QByteArray>("slot");
    QTest::newRow("Change") << QByteArray("on_btnChange_clicked");
    QTest::newRow("Delete") << QByteArray("on_btnDelete_clicked");
}

void TestEditing::noSelection()
{
    // The buttons are disabled without a selected row; their slots still refuse on their own.
    QFETCH(QByteArray, slot);
    // The only row is invalid and could be deleted if selected, so the refusal can come only from
    // the missing selection.
    const QByteArray file("0,10.0.0.1,1\n");
    RosterLayout layout;
    QVERIFY(layout.writeTerminalIni(file));
    MessageBoxAnswerer boxes;
    RosterWindow roster(layout);
    QVERIFY(!roster.button("btnChange")->isEnabled());
    QVERIFY(!roster.button("btnDelete")->isEnabled());
    // Calls the slot by name, since a click on a disabled button does nothing. The call fails if
    // no such slot exists, and it returns after the box was answered.
    QVERIFY(QMetaObject::invokeMethod(&roster.window(), slot.constData()));
    QCOMPARE(boxes.texts(), QStringList({selectList}));
    QCOMPARE(layout.terminalIni(), file);
}

void TestEditing::reloadShowsTheFile()
{
    RosterLayout layout;
    QVERIFY(layout.writeTerminalIni("0,10.0.0.1,0\n"));
    MessageBoxAnswerer boxes;
    RosterWindow roster(layout);
    roster.clickRow(0);
    // An input that is never saved; Reload has to discard it.
    roster.choose("cmbConnect", invalid);

    // Changes the file behind the open window, which keeps its old rows until Reload is pressed.
    QVERIFY(layout.writeTerminalIni("1,SN000001,1\n0,10.0.0.1,0\n"));
    roster.click("btnReload");
    QCOMPARE(roster.rows(), Rows({{"1:USB", "SN000001", "1:invalid"}, {"0:Ethernet", "10.0.0.1", "0:valid"}}));
    QCOMPARE(roster.currentRow(), -1);
    QCOMPARE(roster.edit("edtTargetIP")->text(), QStringLiteral("..."));
    // Back at "0:valid", so the unsaved choice is gone, and the former selection with it.
    QCOMPARE(roster.combo("cmbConnect")->currentIndex(), 0);
    QCOMPARE(roster.editButtonsEnabled(), QList<bool>({false, false, false}));

    // A missing file is no error for Reload: the list becomes empty and no message box appears.
    QFile::remove(layout.terminalIniPath());
    roster.click("btnReload");
    QCOMPARE(roster.rows(), Rows());
    QCOMPARE(boxes.texts(), QStringList());
}

void TestEditing::buttonsFollowTheFields()
{
    RosterLayout layout;
    QVERIFY(layout.writeTerminalIni("0,10.0.0.1,1\n1,SN000001,1\n"));
    MessageBoxAnswerer boxes;
    RosterWindow roster(layout);
    using Enabled = QList<bool>;
    QCOMPARE(roster.editButtonsEnabled(), Enabled({false, false, false}));

    // Without a selected row only Add follows the text.
    roster.typeAddress(QStringLiteral("1"));
    // One digit is enough, as the form of the address plays no part in enabling the button.
    QCOMPARE(roster.editButtonsEnabled(), Enabled({true, false, false}));
    roster.typeAddress(QString());
    // The field keeps its three dots when erased, so "..." has to count as an empty address.
    QCOMPARE(roster.edit("edtTargetIP")->text(), QStringLiteral("..."));
    QCOMPARE(roster.editButtonsEnabled(), Enabled({false, false, false}));

    // With a selected row the text rule enables all three.
    roster.clickRow(0);
    QCOMPARE(roster.editButtonsEnabled(), Enabled({true, true, true}));
    roster.typeAddress(QString());
    // Row 0 is still selected, but an empty address disables Change and Delete along with Add.
    QCOMPARE(roster.editButtonsEnabled(), Enabled({false, false, false}));
    roster.typeAddress(QStringLiteral("10.0.0.1"));
    QCOMPARE(roster.editButtonsEnabled(), Enabled({true, true, true}));

    // Switching to USB empties the address: only the serial number's text counts now.
    roster.choose("cmbConnectionState", usb);
    QVERIFY(!roster.edit("edtTargetIP")->isEnabled());
    QVERIFY(roster.edit("edtTargetUSB")->isEnabled());
    QCOMPARE(roster.editButtonsEnabled(), Enabled({false, false, false}));
    roster.typeSerial(QStringLiteral("S"));
    // The selection outlasts the switch of type, so a single character in the serial field enables
    // all three again.
    QCOMPARE(roster.editButtonsEnabled(), Enabled({true, true, true}));
    QCOMPARE(boxes.texts(), QStringList());
}

void TestEditing::rowClickFillsTheInputs_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<int>("connection");
    QTest::newRow("Ethernet, valid") << 0 << ethernet << "192.168.0.10" << "" << 0;
    QTest::newRow("USB, invalid") << 1 << usb << "..." << "ABC12345" << invalid;
    // Neither 7 nor 9 is a regular code. A type other than 0 is shown as USB and a state other
    // than 0 as invalid.
    QTest::newRow("unusual codes") << 2 << usb << "..." << "X1" << invalid;
}

void TestEditing::rowClickFillsTheInputs()
{
    QFETCH(int, row);
    QFETCH(int, type);
    QFETCH(QString, address);
    QFETCH(QString, serial);
    QFETCH(int, connection);
    RosterLayout layout;
    QVERIFY(layout.writeTerminalIni("0,192.168.0.10,0\n1,ABC12345,1\n7,X1,9\n"));
    MessageBoxAnswerer boxes;
    RosterWindow roster(layout);
    // Another row first, so that every field really changes.
    roster.clickRow(row == 0 ? 1 : 0);
    roster.clickRow(row);
    QCOMPARE(roster.combo("cmbConnectionState")->currentIndex(), type);
    // For a USB row the address must be back at "...", even though the row clicked before had
    // filled it.
    QCOMPARE(roster.edit("edtTargetIP")->text(), address);
    QCOMPARE(roster.edit("edtTargetIP")->isEnabled(), type == ethernet);
    QCOMPARE(roster.edit("edtTargetUSB")->text(), serial);
    QCOMPARE(roster.edit("edtTargetUSB")->isEnabled(), type == usb);
    QCOMPARE(roster.combo("cmbConnect")->currentIndex(), connection);
    QCOMPARE(roster.editButtonsEnabled(), QList<bool>({true, true, true}));
    QCOMPARE(boxes.texts(), QStringList());
}

void TestEditing::columnsFitTheList_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("button");    // empty: the window as opened
    QTest::addColumn<int>("row");              // the row clicked before, -1: none
    QTest::addColumn<QByteArray>("reloaded");  // null: the file stays
    QTest::addColumn<bool>("widthsKept");      // the widths before the click, not fitted widths
    // The long serial number sits in the middle row, so fitting to the first or last row alone
    // would give a column that is too narrow.
    const QByteArray longTarget("0,10.0.0.1,1\n1,A-SERIAL-NUMBER-FAR-WIDER-THAN-ITS-HEADER,1\n0,10.0.0.2,0\n");
    QTest::newRow("opened") << longTarget << QByteArray() << -1 << QByteArray() << false;
    QTest::newRow("Add") << longTarget << QByteArray("btnAdd") << -1 << QByteArray() << false;
    QTest::newRow("Change") << longTarget << QByteArray("btnChange") << 0 << QByteArray() << false;
    // The row is invalid, so Delete accepts it. Without it the target column has to shrink, not
    // only grow.
    QTest::newRow("Delete of the widest row") << longTarget << QByteArray("btnDelete") << 1 << QByteArray() << false;
    QTest::newRow("Reload of a wider list") << QByteArray("0,10.0.0.1,1\n") << QByteArray("btnReload") << -1
                                            << longTarget << false;
    QTest::newRow("Delete of the last row") << QByteArray("1,A-SERIAL-NUMBER-FAR-WIDER-THAN-ITS-HEADER,1\n")
                                            << QByteArray("btnDelete") << 0 << QByteArray() << true;
    // The array is empty but not null: the file is rewritten with no content instead of being left
    // alone.
    QTest::newRow("Reload of an empty list") << longTarget << QByteArray("btnReload") << -1 << QByteArray("") << true;
}

// After every redraw the columns fit the whole list; an empty list keeps the widths it had.
void TestEditing::columnsFitTheList()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, button);
    QFETCH(int, row);
    QFETCH(QByteArray, reloaded);
    QFETCH(bool, widthsKept);
    RosterLayout layout;
    QVERIFY(layout.writeTerminalIni(file));
    MessageBoxAnswerer boxes;
    // Needed for the question that Delete asks. Boxes with OK alone leave the answer in the queue.
    boxes.queue(QMessageBox::Yes);
    RosterWindow roster(layout);
    // Add stays disabled until a target is typed, and this address is in none of the lists.
    if (button == "btnAdd")
        roster.typeAddress(QStringLiteral("10.0.0.9"));
    if (row != -1)
        roster.clickRow(row);
    // Written after the window was opened, so the new content reaches the list only through
    // Reload.
    if (!reloaded.isNull())
        QVERIFY(layout.writeTerminalIni(reloaded));
    // Measured just before the click, so any difference found later comes from the redraw that the
    // click causes.
    const QList<int> before = columnWidths(roster.list());
    if (!button.isEmpty())
        roster.click(button.constData());
    // Add, Change and Delete must have succeeded, or the widths would be checked on a list that
    // was never redrawn. Reload and the freshly opened window report nothing.
    QCOMPARE(boxes.texts().contains(succeeded), button != "btnReload" && !button.isEmpty());
    if (widthsKept) {
        QCOMPARE(roster.list()->topLevelItemCount(), 0);
        QCOMPARE(columnWidths(roster.list()), before);
    } else {
        // Makes sure there are contents to fit; the case of an empty list is covered by the other
        // branch.
        QVERIFY(roster.list()->topLevelItemCount() > 0);
        QVERIFY(columnsFit(roster.list()));
    }
}

QTEST_MAIN(TestEditing)
#include "tst_editing.moc"
