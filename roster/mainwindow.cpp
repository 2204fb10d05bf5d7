#include "mainwindow.h"

#include "languagesetting.h"
#include "ui_mainwindow.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QRegExp>
#include <QRegExpValidator>
#include <QStringList>
#include <QTreeWidgetItem>

namespace {

// Indexes of cmbConnectionState and cmbConnect, and the codes of the file.
const int ethernet = 0;
const int usb = 1;
const int valid = 0;
const int invalid = 1;

const int typeColumn = 0;
const int targetColumn = 1;
const int connectionColumn = 2;

const QString ethernetText = QStringLiteral("0:Ethernet");
const QString usbText = QStringLiteral("1:USB");
const QChar validCode = QLatin1Char('0');

const QString addressMask = QStringLiteral("000.000.000.000");
const QString addressPattern = QStringLiteral("[0-9 ]{3}\\.[0-9 ]{3}\\.[0-9 ]{3}\\.[0-9 ]{3}");
// The text of the masked address field when nothing is typed: the blanks drop out and the three
// separators stay.
const QString emptyMaskText = QStringLiteral("...");
const QChar addressSeparator = QLatin1Char('.');
const int decimal = 10;

// "0" for index 0, "1" for any other.
QString code(int index)
{
    return index == 0 ? QStringLiteral("0") : QStringLiteral("1");
}

} // namespace

// Settings and data are looked for relative to the executable; the other constructor takes the
// directory from its caller.
MainWindow::MainWindow(QWidget *parent) : MainWindow(QCoreApplication::applicationDirPath(), parent) {}

MainWindow::MainWindow(const QString &applicationDir, QWidget *parent)
    : QMainWindow(parent), ui(new Ui_MainWindow)
{
    ui->setupUi(this);
    ui->edtTargetIP->setInputMask(addressMask);
    ui->edtTargetIP->setValidator(new QRegExpValidator(QRegExp(addressPattern, Qt::CaseSensitive), this));

    languageIniPath = LanguageSetting::path(applicationDir);
    readLanguageIni();
    ui->cmbLanguageState->setCurrentIndex(languageIndex);

    terminalIniPath = applicationDir + QStringLiteral("/../data/Terminal.ini");
    // Must be set before the list is shown, because dispTerminalIniList() uses it to choose the
    // current row.
    selectedRow = -1;
    readTerminalIni();
    dispTerminalIniList();
}

MainWindow::~MainWindow()
{
    delete ui;
}

void MainWindow::on_lstTQ5Info_clicked(const QModelIndex &index)
{
    const QTreeWidgetItem *row = ui->lstTQ5Info->topLevelItem(index.row());
    if (!row)
        return;
    selectedConnectionType = isEthernetRow(row) ? ethernet : usb;
    // A changed index runs the slot of the box, which empties and disables the other field. With
    // an unchanged index no signal comes, so both fields are set again below.
    ui->cmbConnectionState->setCurrentIndex(selectedConnectionType);
    selectedTarget = row->text(targetColumn);
    if (ui->cmbConnectionState->currentIndex() == usb) {
        ui->edtTargetUSB->setEnabled(true);
        ui->edtTargetUSB->setText(selectedTarget);
        ui->edtTargetIP->setEnabled(false);
        ui->edtTargetIP->setText(QString());
    } else {
        ui->edtTargetIP->setEnabled(true);
        ui->edtTargetIP->setText(selectedTarget);
        ui->edtTargetUSB->setEnabled(false);
        ui->edtTargetUSB->setText(QString());
    }
    ui->cmbConnect->setCurrentIndex(isValidRow(row) ? valid : invalid);
    // Set after the texts: their slots still saw the former selection and may have left Change and
    // Delete disabled, so both are enabled explicitly here.
    selectedRow = index.row();
    ui->btnChange->setEnabled(true);
    ui->btnDelete->setEnabled(true);
}

void MainWindow::on_btnReload_clicked()
{
    clearInputs();
    // The old row number may not fit the list read from the file, so it is dropped before the rows
    // are rebuilt.
    selectedRow = -1;
    readTerminalIni();
    dispTerminalIniList();
}

// Type and target have to equal those of the clicked row, so in effect a change can only switch
// the connection between valid and invalid.
void MainWindow::on_btnChange_clicked()
{
    if (selectedRow == -1) {
        warn(tr("Select a list"));
        return;
    }
    const int type = ui->cmbConnectionState->currentIndex();
    const QString target = type == ethernet ? ui->edtTargetIP->text() : ui->edtTargetUSB->text();
    const int connection = ui->cmbConnect->currentIndex();
    if (type != selectedConnectionType) {
        warn(tr("Connection Type\nCan't be Changed "));
        return;
    }
    // The result is kept because the target is compared before a wrong address ends the call: an
    // address edited into a wrong one brings both warnings.
    const bool addressPassed = type != ethernet || CheckIPAddress(target);
    if (!addressPassed)
        warn(tr("The input IP address is wrong."));
    if (target != selectedTarget) {
        warn(tr("Target\nCan't be Changed "));
        return;
    }
    if (!addressPassed)
        return;
    // The row's own entry is skipped, so an unchanged target counts as a duplicate only if another
    // row holds it too.
    if (isTargetListed(target, selectedRow)) {
        warn(tr("Registered already."));
        return;
    }

    // Rebuilt from the displayed rows, which reduces the codes to "0" and "1": an entry whose type
    // is not "0" is shown as USB and is stored as "1".
    QList<tTerminalIni> rebuilt;
    for (int i = 0; i < ui->lstTQ5Info->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = ui->lstTQ5Info->topLevelItem(i);
        if (i == selectedRow)
            rebuilt.append({code(type), target, code(connection)});
        else
            rebuilt.append({code(isEthernetRow(row) ? ethernet : usb), row->text(targetColumn),
                            code(isValidRow(row) ? valid : invalid)});
    }
    terminalIniList = rebuilt;
    writeTerminalIni();
    dispTerminalIniList();
    // Comes after the rows are rebuilt, since selectedRow is what keeps the changed row current in
    // the view.
    resetInput();
}

void MainWindow::on_btnAdd_clicked()
{
    const int type = ui->cmbConnectionState->currentIndex();
    QString target;
    if (type == ethernet) {
        target = ui->edtTargetIP->text();
        if (!CheckIPAddress(target)) {
            warn(tr("The input IP address is wrong."));
            return;
        }
    } else {
        target = ui->edtTargetUSB->text();
    }
    // No row is exempt here, hence -1. A USB target has no format check, only this one for
    // duplicates.
    if (isTargetListed(target, -1)) {
        warn(tr("Registered already."));
        return;
    }
    // The size before the append is the index of the new entry: with 3 entries it becomes row 3,
    // which dispTerminalIniList() then makes current.
    selectedRow = terminalIniList.size();
    terminalIniList.append({code(type), target, code(ui->cmbConnect->currentIndex())});
    writeTerminalIni();
    dispTerminalIniList();
    resetInput();
}

void MainWindow::on_btnDelete_clicked()
{
    if (selectedRow == -1) {
        warn(tr("Select a list"));
        return;
    }
    // The state is judged on the row that is deleted, which the keyboard may have moved the
    // current row away from.
    const QTreeWidgetItem *row = ui->lstTQ5Info->topLevelItem(selectedRow);
    if (!row || selectedRow >= terminalIniList.size())
        return;
    // A valid entry cannot be deleted; it has to be changed to invalid first.
    if (isValidRow(row)) {
        warn(tr("Connection prohibited state."));
        return;
    }
    if (QMessageBox::question(this, QString(), tr("Delete?"), QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    terminalIniList.removeAt(selectedRow);
    // Cleared before the rows are rebuilt, or the entry that moved up into this place would become
    // the current row.
    selectedRow = -1;
    writeTerminalIni();
    dispTerminalIniList();
    resetInput();
}

// Only one target field is usable at a time. Emptying the other one runs its text slot, which
// disables Add until a target is typed for the new type.
void MainWindow::on_cmbConnectionState_currentIndexChanged(int index)
{
    if (index == ethernet) {
        ui->edtTargetIP->setEnabled(true);
        ui->edtTargetUSB->setText(QString());
        ui->edtTargetUSB->setEnabled(false);
    } else {
        ui->edtTargetIP->setText(QString());
        ui->edtTargetIP->setEnabled(false);
        ui->edtTargetUSB->setEnabled(true);
    }
}

void MainWindow::on_edtTargetIP_textChanged(const QString &text)
{
    applyTextRule(text.isEmpty() || text == emptyMaskText);
}

void MainWindow::on_btnEnd_clicked()
{
    if (QMessageBox::question(this, QString(), tr("Quit?"), QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // The language choice is saved here, once quitting is confirmed; until then a change in the
    // box only sets languageIndex.
    writeLanguageIni();
    QCoreApplication::quit();
}

void MainWindow::on_edtTargetUSB_textChanged(const QString &text)
{
    applyTextRule(text.isEmpty());
}

void MainWindow::on_cmbLanguageState_currentIndexChanged(const QString &)
{
    languageIndex = ui->cmbLanguageState->currentIndex();
}

void MainWindow::readLanguageIni()
{
    languageIndex = LanguageSetting::read(languageIniPath);
}

void MainWindow::writeLanguageIni()
{
    LanguageSetting::write(languageIniPath, languageIndex);
}

void MainWindow::readTerminalIni()
{
    terminalIniList = TerminalIniFile(terminalIniPath).read();
}

// Reports the outcome to the user and returns nothing, so the callers continue in the same way
// whether or not the file was written.
void MainWindow::writeTerminalIni()
{
    switch (TerminalIniFile(terminalIniPath).write(terminalIniList)) {
    case TerminalIniFile::WriteResult::Written:
        QMessageBox::information(this, QString(), tr("Succeeded."));
        break;
    case TerminalIniFile::WriteResult::LockFailed:
        warn(tr("Lock Error"));
        break;
    case TerminalIniFile::WriteResult::OpenFailed:
    case TerminalIniFile::WriteResult::WriteFailed:
        warn(tr("Open Error"));
        break;
    }
}

void MainWindow::dispTerminalIniList()
{
    QTreeWidget *view = ui->lstTQ5Info;
    view->clear();
    QList<QTreeWidgetItem *> rows;
    rows.reserve(terminalIniList.size());
    for (const tTerminalIni &entry : qAsConst(terminalIniList)) {
        auto *row = new QTreeWidgetItem;
        row->setText(typeColumn, entry.connectionType == code(ethernet) ? ethernetText : usbText);
        row->setText(targetColumn, entry.target);
        row->setText(connectionColumn, entry.connection == code(valid) ? tr("0:valid") : tr("1:invalid"));
        rows.append(row);
    }
    // The whole list goes in at once and the columns fit it; an empty list leaves their widths.
    view->addTopLevelItems(rows);
    if (!rows.isEmpty()) {
        for (int column = 0; column < view->columnCount(); ++column)
            view->resizeColumnToContents(column);
    }
    if (selectedRow != -1)
        view->setCurrentItem(view->topLevelItem(selectedRow));
}

// Each part between the dots must be a decimal integer. An empty part, as in "192.168..1", fails
// the whole address.
bool MainWindow::CheckIPAddress(QString address)
{
    const QStringList parts = address.split(addressSeparator);
    for (const QString &part : parts) {
        bool ok = false;
        part.toInt(&ok, decimal);
        if (!ok)
            return false;
    }
    return true;
}

// Leaves the view's current row alone: an added or changed row stays marked, but it must be
// clicked again before Change or Delete can be used.
void MainWindow::resetInput()
{
    selectedRow = -1;
    clearInputs();
}

// The input fields as at start; the text rules leave Add, Change and Delete disabled.
void MainWindow::clearInputs()
{
    ui->cmbConnectionState->setCurrentIndex(ethernet);
    ui->edtTargetIP->setText(QString());
    ui->edtTargetIP->setEnabled(true);
    ui->edtTargetUSB->setText(QString());
    ui->edtTargetUSB->setEnabled(false);
    ui->cmbConnect->setCurrentIndex(valid);
    // Set explicitly, because the text slots run only when a text really changes.
    ui->btnChange->setEnabled(false);
    ui->btnDelete->setEnabled(false);
}

// An empty field disables Add, Change and Delete; a filled one enables Add, and Change and Delete
// while a row is selected.
void MainWindow::applyTextRule(bool empty)
{
    if (empty) {
        ui->btnAdd->setEnabled(false);
        ui->btnChange->setEnabled(false);
        ui->btnDelete->setEnabled(false);
        return;
    }
    ui->btnAdd->setEnabled(true);
    if (selectedRow != -1) {
        ui->btnChange->setEnabled(true);
        ui->btnDelete->setEnabled(true);
    }
}

// Compares the target text exactly, without regard to the connection type. An exceptRow of -1
// exempts no row.
bool MainWindow::isTargetListed(const QString &target, int exceptRow) const
{
    for (int i = 0; i < terminalIniList.size(); ++i) {
        if (i != exceptRow && terminalIniList[i].target == target)
            return true;
    }
    return false;
}

void MainWindow::warn(const QString &text)
{
    QMessageBox::warning(this, QString(), text);
}

bool MainWindow::isEthernetRow(const QTreeWidgetItem *row)
{
    // Works because the type text is a constant that is not translated.
    return row->text(typeColumn) == ethernetText;
}

bool MainWindow::isValidRow(const QTreeWidgetItem *row)
{
    // Looks at the first character only, since the rest of the text is translated; a translation
    // of "0:valid" must keep its leading 0.
    return row->text(connectionColumn).startsWith(validCode);
}
