// The window's form as an operator meets it: widgets, their order, geometry, initial states,
// lengths, texts and items, the fixed size, and the address field's mask.
#include "messageboxanswerer.h"
#include "rosterlayout.h"
#include "rosterwindow.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegExpValidator>
#include <QTreeWidget>
#include <QtTest>

namespace {

// What widgets() expects of one direct child of the central widget. The text stays empty for the
// other classes, where it is not compared.
struct FormWidget {
    const char *name;
    const char *className;
    QRect geometry;
    bool enabled;
    QString text;  // a button's or label's text
};

// In creation order, which is the focus order.
const QList<FormWidget> formWidgets = {
    {"lstTQ5Info", "QTreeWidget", {10, 140, 601, 200}, true, {}},
    {"btnChange", "QPushButton", {510, 10, 100, 50}, false, "Change"},
    {"btnReload", "QPushButton", {400, 70, 100, 50}, true, "Reload"},
    {"btnDelete", "QPushButton", {510, 70, 100, 50}, false, "Delete"},
    {"edtTargetIP", "QLineEdit", {120, 40, 240, 22}, true, {}},
    {"edtTargetUSB", "QLineEdit", {120, 70, 240, 22}, false, {}},
    {"cmbConnectionState", "QComboBox", {120, 10, 240, 22}, true, {}},
    {"cmbConnect", "QComboBox", {120, 100, 240, 22}, true, {}},
    {"btnAdd", "QPushButton", {400, 10, 100, 50}, false, "Add"},
    {"label1", "QLabel", {10, 10, 110, 21}, true, "ConnectionType"},
    {"label2", "QLabel", {10, 40, 110, 21}, true, "IP address"},
    {"label3", "QLabel", {10, 70, 110, 21}, true, "Serial number"},
    {"label4", "QLabel", {10, 100, 110, 21}, true, "Connection"},
    {"btnEnd", "QPushButton", {510, 350, 100, 50}, true, "Close"},
    {"cmbLanguageState", "QComboBox", {20, 360, 240, 22}, true, {}},
};

QStringList items(const QComboBox *box)
{
    QStringList result;
    for (int i = 0; i < box->count(); ++i)
        result.append(box->itemText(i));
    return result;
}

} // namespace

// Each test gets a layout, a box answerer and a window of its own from init(), and cleanup()
// checks that no message box appeared.
class TestWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void widgets();
    void focusOrder();
    void listView();
    void fields();
    void comboItems();
    void fixedSize_data();
    void fixedSize();
    void emptyAddressMask();
    void addressValidator_data();
    void addressValidator();

private:
    // The window is built on the layout and so is declared after it: members are destroyed in
    // reverse order, the window first.
    std::unique_ptr<RosterLayout> layout;
    std::unique_ptr<MessageBoxAnswerer> boxes;
    std::unique_ptr<RosterWindow> roster;
};

// QtTest calls this before every test function and every data row, so what one row types or
// resizes does not reach the next.
void TestWindow::init()
{
    layout.reset(new RosterLayout);
    QVERIFY(layout->isValid());
    // Comes before the window, so that a message shown while the window is built is recorded too.
    boxes.reset(new MessageBoxAnswerer);
    roster.reset(new RosterWindow(*layout));
    QVERIFY(roster->isExposed());
}

void TestWindow::cleanup()
{
    // The pointer is null when init() stopped at the layout check. A test here that is meant to
    // raise a message has to clear the record itself, or it fails at this point.
    if (boxes)
        QCOMPARE(boxes->texts(), QStringList());
    // The reverse of the order in init(): the window goes while its layout still exists.
    roster.reset();
    boxes.reset();
    layout.reset();
}

void TestWindow::widgets()
{
    MainWindow &window = roster->window();
    QCOMPARE(window.objectName(), QStringLiteral("MainWindow"));
    QCOMPARE(window.windowTitle(), QStringLiteral("TQ5 Station Roster"));
    QWidget *central = window.centralWidget();
    QVERIFY(central);
    QCOMPARE(central->objectName(), QStringLiteral("centralWidget"));

    QStringList names;
    // children() lists direct children in the order they were created, without the inner widgets
    // of the list or the boxes. Children that are no widgets are left out by the check below.
    for (QObject *child : central->children()) {
        if (child->isWidgetType())
            names.append(child->objectName());
    }
    QStringList expected;
    for (const FormWidget &form : formWidgets)
        expected.append(QLatin1String(form.name));
    // Comparing the whole list also finds an additional widget or a changed order, which looking
    // up each name would miss.
    QCOMPARE(names, expected);

    for (const FormWidget &form : formWidgets) {
        auto *widget = central->findChild<QWidget *>(QLatin1String(form.name));
        QVERIFY2(widget, form.name);
        // The name of the actual class is compared, so a subclass of QPushButton would fail here
        // although the cast further down accepts it.
        QCOMPARE(widget->metaObject()->className(), form.className);
        QCOMPARE(widget->geometry(), form.geometry);
        QCOMPARE(widget->isEnabled(), form.enabled);
        if (auto *button = qobject_cast<QPushButton *>(widget))
            QCOMPARE(button->text(), form.text);
        if (auto *label = qobject_cast<QLabel *>(widget))
            QCOMPARE(label->text(), form.text);
    }
}

void TestWindow::focusOrder()
{
    QStringList chain;
    QWidget *first = roster->list();
    // The focus chain is a ring of all widgets in the window, whatever their focus policy, which
    // is why the labels are expected in it too.
    for (QWidget *widget = first; widget; widget = widget->nextInFocusChain()) {
        // Leaves out the inner parts of the list and the boxes, which are also in the ring but
        // have another parent.
        if (widget->parentWidget() == roster->window().centralWidget())
            chain.append(widget->objectName());
        // Ends the walk after one round; in a ring the next widget does not become null.
        if (widget->nextInFocusChain() == first)
            break;
    }
    QStringList expected;
    for (const FormWidget &form : formWidgets)
        expected.append(QLatin1String(form.name));
    QCOMPARE(chain, expected);
}

void TestWindow::listView()
{
    QTreeWidget *view = roster->list();
    QCOMPARE(view->columnCount(), 3);
    const QTreeWidgetItem *header = view->headerItem();
    QCOMPARE(header->text(0), QStringLiteral("ConnectionType"));
    QCOMPARE(header->text(1), QStringLiteral("Target"));
    QCOMPARE(header->text(2), QStringLiteral("Connection"));
    // textAlignment() returns a plain int, which has to become an alignment before it can be
    // compared with the flags.
    QCOMPARE(Qt::Alignment(header->textAlignment(2)), Qt::AlignLeading | Qt::AlignVCenter);
    QCOMPARE(view->header()->defaultSectionSize(), 160);
    QCOMPARE(view->header()->minimumSectionSize(), 35);
    // A new layout has no Terminal.ini, so the list starts empty.
    QCOMPARE(view->topLevelItemCount(), 0);
}

void TestWindow::fields()
{
    QLineEdit *address = roster->edit("edtTargetIP");
    // The length of the mask: four groups of three digits and three dots.
    QCOMPARE(address->maxLength(), 15);
    QCOMPARE(address->inputMask(), QStringLiteral("000.000.000.000"));
    QLineEdit *serial = roster->edit("edtTargetUSB");
    QCOMPARE(serial->maxLength(), 8);
    QCOMPARE(serial->text(), QString());
    // edtTargetUSB starts disabled; choosing 1:USB makes it accept typing. Of the ten letters the
    // first eight remain.
    roster->choose("cmbConnectionState", 1);
    roster->typeSerial(QStringLiteral("ABCDEFGHIJ"));
    QCOMPARE(serial->text(), QStringLiteral("ABCDEFGH"));
}

void TestWindow::comboItems()
{
    QCOMPARE(items(roster->combo("cmbConnectionState")), QStringList({"0:Ethernet", "1:USB"}));
    QCOMPARE(items(roster->combo("cmbConnect")), QStringList({"0:valid", "1:invalid"}));
    // The order matters beyond the display: the index of this box is the value kept in
    // Language.ini.
    QCOMPARE(items(roster->combo("cmbLanguageState")), QStringList({"English", "Japan"}));
    QCOMPARE(roster->combo("cmbConnectionState")->currentIndex(), 0);
    QCOMPARE(roster->combo("cmbConnect")->currentIndex(), 0);
    QCOMPARE(roster->combo("cmbLanguageState")->currentIndex(), 0);
}

void TestWindow::fixedSize_data()
{
    QTest::addColumn<QSize>("requested");
    QTest::addColumn<QSize>("shown");
    QTest::newRow("larger") << QSize(800, 600) << QSize(620, 410);
    QTest::newRow("wider") << QSize(1000, 410) << QSize(620, 410);
    QTest::newRow("higher") << QSize(620, 411) << QSize(620, 410);
    // Just the upper limit is fixed: 600 by 400 is taken as requested, while a height of 411 is
    // cut to 410.
    QTest::newRow("smaller") << QSize(600, 400) << QSize(600, 400);
}

void TestWindow::fixedSize()
{
    QFETCH(QSize, requested);
    QFETCH(QSize, shown);
    MainWindow &window = roster->window();
    QCOMPARE(window.size(), QSize(620, 410));
    QCOMPARE(window.maximumSize(), QSize(620, 410));
    window.resize(requested);
    QCOMPARE(window.size(), shown);
}

void TestWindow::emptyAddressMask()
{
    QLineEdit *address = roster->edit("edtTargetIP");
    // The mask shows an unfilled position as a blank and text() leaves the blanks out. An
    // untouched field therefore gives its three dots and not an empty string, so a check for
    // emptiness would not recognise it.
    QCOMPARE(address->text(), QStringLiteral("..."));
    QCOMPARE(address->displayText(), QStringLiteral("   .   .   .   "));
    QVERIFY(!roster->button("btnAdd")->isEnabled());
}

void TestWindow::addressValidator_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");
    QTest::newRow("address") << "192.168.0.10" << "192.168.0.10";
    // The mask limits the kind and number of characters and not the value of a group, so 999 is
    // accepted.
    QTest::newRow("largest digits") << "999.999.999.999" << "999.999.999.999";
    // Letters are dropped while the dots still lead on to the next group: "1a." fills the first
    // group with 1 alone.
    QTest::newRow("letters refused") << "1a.b2.c3.4" << "1.2.3.4";
    QTest::newRow("blank groups") << "..." << "...";
    // Sixteen digits meet twelve positions. The dots are filled in by the mask, and the last four
    // digits, 3456, are lost.
    QTest::newRow("too long") << "1234567890123456" << "123.456.789.012";
}

void TestWindow::addressValidator()
{
    QFETCH(QString, typed);
    QFETCH(QString, text);
    roster->typeAddress(typed);
    QLineEdit *address = roster->edit("edtTargetIP");
    QCOMPARE(address->text(), text);
    const auto *validator = qobject_cast<const QRegExpValidator *>(address->validator());
    QVERIFY(validator);
    // Blanks are allowed because each group has to be three characters wide, as in the padded form
    // "192.168.0  .10 " that the mask displays.
    QCOMPARE(validator->regExp().pattern(), QStringLiteral("[0-9 ]{3}\\.[0-9 ]{3}\\.[0-9 ]{3}\\.[0-9 ]{3}"));
    QCOMPARE(validator->regExp().caseSensitivity(), Qt::CaseSensitive);
}

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
