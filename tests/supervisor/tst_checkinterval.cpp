// The supervision interval from "./settings/checkInterval" in the working directory.
#include "terminalappcontroller.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// Each row writes its bytes to settings/checkInterval in a temporary directory, makes that the
// working directory, starts the controller and inspects the QTimer among its children. A whole
// number with optional blanks or sign is used as milliseconds, and any other text or a missing
// file gives 10000. A negative number reaches the timer, which refuses it and stays inactive.
class TestCheckInterval : public QObject
{
    Q_OBJECT

private slots:
    void interval_data();
    void interval();
    void notStartedBeforeStart();
};

void TestCheckInterval::interval_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("active");
    QTest::addColumn<int>("interval");
    QTest::newRow("line end") << true << QByteArray("5000\n") << true << 5000;
    QTest::newRow("CR LF") << true << QByteArray("5000\r\n") << true << 5000;
    QTest::newRow("blanks around") << true << QByteArray("  7000 \n") << true << 7000;
    QTest::newRow("plus sign") << true << QByteArray("+300") << true << 300;
    // The explicit length 7 keeps the zero byte and "abc" in the array; without it the row would
    // hold just "250".
    QTest::newRow("up to a zero byte") << true << QByteArray("250\0abc", 7) << true << 250;
    QTest::newRow("not a number") << true << QByteArray("abc") << true << 10000;
    QTest::newRow("number and text") << true << QByteArray("500ms") << true << 10000;
    QTest::newRow("two numbers") << true << QByteArray("500\n600\n") << true << 10000;
    QTest::newRow("empty") << true << QByteArray() << true << 10000;
    QTest::newRow("missing") << false << QByteArray() << true << 10000;
    // Zero is a valid number here and isn't replaced by 10000.
    QTest::newRow("zero") << true << QByteArray("0") << true << 0;
    QTest::newRow("negative: no cycle") << true << QByteArray("-5") << false << -1;
}

void TestCheckInterval::interval()
{
    QFETCH(bool, present);
    QFETCH(QByteArray, content);
    QFETCH(bool, active);
    QFETCH(int, interval);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("settings")));
    if (present) {
        QFile file(dir.filePath(QStringLiteral("settings/checkInterval")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // The path is relative to the process-wide current directory, so it's changed before the
    // controller exists and restored before the temporary directory goes.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    TerminalAppController controller;
    auto *timer = controller.findChild<QTimer *>();
    QVERIFY(timer);
    // Must be registered before the start, and the text must match Qt's warning exactly: an
    // expected message that never comes fails the test.
    if (!active)
        QTest::ignoreMessage(QtWarningMsg, "QObject::startTimer: Timers cannot have negative intervals");
    controller.startTQ5Check();
    QDir::setCurrent(previous);
    QVERIFY(!timer->isSingleShot());
    if (active) {
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), interval);
        return;
    }
    // Refused by the timer: no tick ever comes.
    QSignalSpy ticks(timer, &QTimer::timeout);
    QTest::qWait(300);
    QCOMPARE(ticks.count(), 0);
}

void TestCheckInterval::notStartedBeforeStart()
{
    TerminalAppController controller;
    auto *timer = controller.findChild<QTimer *>();
    QVERIFY(timer);
    QVERIFY(!timer->isActive());
    controller.stop();
    QVERIFY(!timer->isActive());
}

QTEST_GUILESS_MAIN(TestCheckInterval)
#include "tst_checkinterval.moc"
