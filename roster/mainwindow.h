#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include "terminalinifile.h"

#include <QList>
#include <QMainWindow>
#include <QModelIndex>
#include <QString>

class Ui_MainWindow;
class QTreeWidgetItem;

// The editor's one window: the entries of Terminal.ini in file order, with Add, Change (of an
// entry's connection state), Delete (of a prohibited entry), Reload, the language choice and Close.
//
// Paths hang on the executable's directory: settings/Language.ini and ../data/Terminal.ini. The
// language is read once at construction; a new choice is saved only by a confirmed Close.
// Closing from the title bar asks nothing and saves nothing.
//
// Every rewrite of Terminal.ini writes the whole window list; a failed rewrite keeps the change in
// the window until the next successful rewrite or Reload. The list rows carry the codes back: a row
// is Ethernet when its first column is exactly "0:Ethernet" and valid when its third column starts
// with "0" (so the translated connection texts start with "0" and "1").
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    using tTerminalIni = TerminalIniEntry;

    explicit MainWindow(QWidget *parent = nullptr);
    // The window of the installation whose executable directory is applicationDir.
    MainWindow(const QString &applicationDir, QWidget *parent);
    ~MainWindow() override;

private slots:
    void on_lstTQ5Info_clicked(const QModelIndex &index);
    void on_btnReload_clicked();
    void on_btnChange_clicked();
    void on_btnAdd_clicked();
    void on_btnDelete_clicked();
    void on_cmbConnectionState_currentIndexChanged(int index);
    void on_edtTargetIP_textChanged(const QString &text);
    void on_btnEnd_clicked();
    void on_edtTargetUSB_textChanged(const QString &text);
    void on_cmbLanguageState_currentIndexChanged(const QString &text);

private:
    void readLanguageIni();
    void writeLanguageIni();
    void readTerminalIni();
    void writeTerminalIni();
    void dispTerminalIniList();
    bool CheckIPAddress(QString address);
    void resetInput();
    void clearInputs();
    void applyTextRule(bool empty);
    bool isTargetListed(const QString &target, int exceptRow) const;
    void warn(const QString &text);

    static bool isEthernetRow(const QTreeWidgetItem *row);
    static bool isValidRow(const QTreeWidgetItem *row);

    Ui_MainWindow *ui;
    QString languageIniPath;
    QString terminalIniPath;
    int selectedConnectionType = 0;
    QString selectedTarget;
    QList<tTerminalIni> terminalIniList;
    int selectedRow = -1;
    int languageIndex = 0;
};

#endif // MAINWINDOW_H
