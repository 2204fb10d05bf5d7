// Drives a real StationRoster window as an operator would: mouse clicks on its buttons and list
// rows, typing into its fields, the keyboard on its combo boxes. Widgets are found by their
// object names.
//
//   RosterLayout layout;
//   MessageBoxAnswerer boxes;
//   RosterWindow roster(layout);
//   roster.typeAddress("192.168.0.10");
//   roster.click("btnAdd");
//   QCOMPARE(roster.rows(), QList<QStringList>({{"0:Ethernet", "192.168.0.10", "0:valid"}}));
#ifndef ROSTERWINDOW_H
#define ROSTERWINDOW_H

#include "mainwindow.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class RosterLayout;

class RosterWindow
{
public:
    // Creates the window for the layout's application directory and shows it.
    explicit RosterWindow(const RosterLayout &layout);
    // The window of the installation whose executable directory is applicationDir.
    explicit RosterWindow(const QString &applicationDir);
    ~RosterWindow();

    MainWindow &window() { return *mainWindow; }
    bool isExposed() const { return exposed; }

    QPushButton *button(const char *name) const;
    QLineEdit *edit(const char *name) const;
    QComboBox *combo(const char *name) const;
    QTreeWidget *list() const;

    void click(const char *buttonName);
    void clickRow(int row);
    // Replaces the field's text by typing: select all, erase, type.
    void typeAddress(const QString &text);
    void typeSerial(const QString &text);
    // Moves the combo box to index with the keyboard (Home, then Down).
    void choose(const char *comboName, int index);

    // The list's rows, each with its three column texts.
    QList<QStringList> rows() const;
    // The current row's index, -1 when there is none.
    int currentRow() const;
    // The enabled state of Add, Change and Delete, in that order.
    QList<bool> editButtonsEnabled() const;

private:
    void type(QLineEdit *field, const QString &text);

    std::unique_ptr<MainWindow> mainWindow;
    bool exposed = false;
};

#endif // ROSTERWINDOW_H
