/*
 * Wraps a shown MainWindow and turns test steps into simulated mouse and key events on its
 * widgets. The constructor shows the window and waits for its exposure; the actions then look
 * widgets up by object name on each call and send the events, which are handled before the action
 * returns. A name that matches no widget gives a null pointer, which the actions use unchecked, so
 * names must match the form.
 */
#include "rosterwindow.h"

#include "rosterlayout.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

RosterWindow::RosterWindow(const RosterLayout &layout) : RosterWindow(layout.applicationDir()) {}

RosterWindow::RosterWindow(const QString &applicationDir) : mainWindow(new MainWindow(applicationDir, nullptr))
{
    mainWindow->show();
    // A timeout is only recorded here; a test learns of it through isExposed().
    exposed = QTest::qWaitForWindowExposed(mainWindow.get());
}

RosterWindow::~RosterWindow() = default;

QPushButton *RosterWindow::button(const char *name) const
{
    return mainWindow->findChild<QPushButton *>(QLatin1String(name));
}

QLineEdit *RosterWindow::edit(const char *name) const
{
    return mainWindow->findChild<QLineEdit *>(QLatin1String(name));
}

QComboBox *RosterWindow::combo(const char *name) const
{
    return mainWindow->findChild<QComboBox *>(QLatin1String(name));
}

QTreeWidget *RosterWindow::list() const
{
    return mainWindow->findChild<QTreeWidget *>(QStringLiteral("lstTQ5Info"));
}

void RosterWindow::click(const char *buttonName)
{
    QTest::mouseClick(button(buttonName), Qt::LeftButton);
}

void RosterWindow::clickRow(int row)
{
    QTreeWidget *view = list();
    // The item's rectangle is in viewport coordinates, so the click goes to the viewport and not
    // to the tree widget itself. The row must exist.
    const QRect rect = view->visualItemRect(view->topLevelItem(row));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

void RosterWindow::typeAddress(const QString &text)
{
    type(edit("edtTargetIP"), text);
}

void RosterWindow::typeSerial(const QString &text)
{
    type(edit("edtTargetUSB"), text);
}

void RosterWindow::type(QLineEdit *field, const QString &text)
{
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace);
    // An erased address field still holds its fixed dots, so Home puts the cursor before the first
    // of them.
    QTest::keyClick(field, Qt::Key_Home);
    QTest::keyClicks(field, text);
}

void RosterWindow::choose(const char *comboName, int index)
{
    QComboBox *box = combo(comboName);
    // Home gives a known start whatever was chosen before: index 2 is Home, Down, Down.
    QTest::keyClick(box, Qt::Key_Home);
    for (int i = 0; i < index; ++i)
        QTest::keyClick(box, Qt::Key_Down);
}

QList<QStringList> RosterWindow::rows() const
{
    QList<QStringList> result;
    const QTreeWidget *view = list();
    for (int i = 0; i < view->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = view->topLevelItem(i);
        result.append({item->text(0), item->text(1), item->text(2)});
    }
    return result;
}

int RosterWindow::currentRow() const
{
    const QTreeWidget *view = list();
    return view->currentItem() ? view->indexOfTopLevelItem(view->currentItem()) : -1;
}

QList<bool> RosterWindow::editButtonsEnabled() const
{
    return {button("btnAdd")->isEnabled(), button("btnChange")->isEnabled(), button("btnDelete")->isEnabled()};
}
