// The simulated instrument's devices, connection rules and events, through the C interface.
#include <QtTest>

#include "TQ5SDK.h"
#include "simevents.h"
#include "simhome.h"

#include <atomic>
#include <cstring>
#include <signal.h>

namespace {
// Zeroes the whole record first, so a short address or serial ends in zero bytes and nothing is
// left undefined. An address of 32 bytes or a serial of 8 fills its field without a terminator, so
// code that reads these fields back must stop at the field size.
tTQ5_DeviceInfo deviceInfo(int type, const QByteArray &address, const QByteArray &serial)
{
    tTQ5_DeviceInfo d;
    std::memset(&d, 0, sizeof d);
    d.connectionType = type;
    // Longer text is cut here; without the limit, 40 bytes of address would run into whatever
    // follows the field.
    std::memcpy(d.address, address.constData(), size_t(qMin(address.size(), 32)));
    std::memcpy(d.serialNumber, serial.constData(), size_t(qMin(serial.size(), 8)));
    return d;
}

// Returns the raw status instead of checking it, so that callers can expect a particular refusal
// as well as success. The record lives on the stack and is gone when the call returns.
int connectTo(int type, const QByteArray &address, const QByteArray &serial, const char *name = "test terminal")
{
    const tTQ5_DeviceInfo d = deviceInfo(type, address, serial);
    return TQ5_MAConnect(&d, name);
}

// A helper run as a second process. As used below, it takes type, address and serial as arguments,
// prints "connected" and the status, waits for a line on its input, then prints "disconnected" and
// that status.
const QString holderPath = QStringLiteral(TQ_BINARY_DIR "/tests/platform/tq5simholder");
} // namespace

class TestSimConnection : public QObject
{
    Q_OBJECT
private slots:
    // Runs before each test function and each data row. The recorder is one shared object, so
    // events of the previous row have to be cleared before anything connects; a test that needs
    // its own callback resets the recorder again.
    void init()
    {
        SimEvents::instance().reset();
        TQ5_RegisterDeviceEventHandler(&SimEvents::handler);
    }
    // Runs even when a failed check has left the test early, so no connection leaks into the next
    // row. The status is ignored because many tests have already disconnected, which makes this
    // call report TQ5_ERR_NOT_CONNECTED.
    void cleanup()
    {
        TQ5_Disconnect();
    }

    void deviceList_data()
    {
        QTest::addColumn<QByteArrayList>("lines");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("firstType");
        QTest::addColumn<QByteArray>("firstAddress");
        QTest::addColumn<QByteArray>("firstSerial");
        QTest::newRow("ethernet") << QByteArrayList{"0,192.168.0.10,"} << 1 << 0 << QByteArray("192.168.0.10")
                                  << QByteArray();
        QTest::newRow("usb 8-byte serial") << QByteArrayList{"1,,AB345678"} << 1 << 1 << QByteArray()
                                           << QByteArray("AB345678");
        QTest::newRow("other type") << QByteArrayList{"7,10.0.0.1,X1"} << 1 << 7 << QByteArray("10.0.0.1")
                                    << QByteArray("X1");
        // The address of 40 letters comes back as 32, and the serial 123456789 loses its last
        // digit.
        QTest::newRow("long fields cut") << QByteArrayList{"1," + QByteArray(40, 'a') + ",123456789"} << 1 << 1
                                         << QByteArray(32, 'a') << QByteArray("12345678");
        // Only the last of the five lines counts: the others are a comment, an empty line, a type
        // that is no number and a line with the wrong separator. Skipped lines must not raise the
        // count or take up a record.
        QTest::newRow("malformed lines skipped")
            << QByteArrayList{"# comment", "", "x,1.2.3.4,S", "0;1.2.3.4;S", "1,addr,SER"} << 1 << 1
            << QByteArray("addr") << QByteArray("SER");
        QTest::newRow("empty") << QByteArrayList{} << 0 << 0 << QByteArray() << QByteArray();
    }
    void deviceList()
    {
        QFETCH(QByteArrayList, lines);
        QFETCH(int, count);
        SimHome home;
        for (const QByteArray &l : lines)
            QVERIFY(home.addDeviceLine(l));
        tTQ5_DeviceInfo devices[100];
        // The filler is not zero, so a field the call forgets to write shows up as text instead of
        // passing for an empty string.
        std::memset(devices, 0x55, sizeof devices);
        // Starts at a value no row expects; the empty row would otherwise pass even if the count
        // were never written.
        uint32_ov n = 999;
        const uint32_ov capacity = 100;
        QCOMPARE(TQ5_GetDeviceList(devices, &n, &capacity), 0);
        QCOMPARE(int(n), count);
        // With nothing listed, the first record still holds the filler and there is nothing to
        // compare.
        if (count == 0)
            return;
        QTEST(devices[0].connectionType, "firstType");
        // The length is bounded by the field, because the row with 32 letters leaves no terminator
        // to find.
        QTEST(QByteArray(devices[0].address, int(strnlen(devices[0].address, 32))), "firstAddress");
        QTEST(QByteArray(devices[0].serialNumber, int(strnlen(devices[0].serialNumber, 8))), "firstSerial");
    }

    void deviceListBeyondCapacity()
    {
        SimHome home;
        for (int i = 0; i < 150; ++i)
            home.addInstrument(1, QString(), QStringLiteral("S%1").arg(i));
        // One record more than the capacity passed to the call; the extra one is a guard that must
        // keep its filler.
        tTQ5_DeviceInfo devices[101];
        std::memset(devices, 0x55, sizeof devices);
        uint32_ov n = 0;
        const uint32_ov capacity = 100;
        QCOMPARE(TQ5_GetDeviceList(devices, &n, &capacity), 0);
        QCOMPARE(n, 150u); // the listed count; only capacity records are written
        // The instruments are numbered from S0 in the order they were added, so index 99 holding
        // S99 also shows that the order is kept.
        QCOMPARE(QByteArray(devices[99].serialNumber), QByteArray("S99"));
        const QByteArray untouched(sizeof devices[100], 0x55);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(&devices[100]), sizeof devices[100]), untouched);
    }

    // One pointer is null at a time while the others are valid, so each refusal can be put down to
    // that pointer.
    void badArguments()
    {
        SimHome home;
        tTQ5_DeviceInfo devices[1];
        uint32_ov n = 0, capacity = 1;
        QVERIFY(TQ5_GetDeviceList(nullptr, &n, &capacity) != 0);
        QVERIFY(TQ5_GetDeviceList(devices, nullptr, &capacity) != 0);
        QVERIFY(TQ5_GetDeviceList(devices, &n, nullptr) != 0);
        const tTQ5_DeviceInfo d = deviceInfo(1, "", "S1");
        QCOMPARE(TQ5_RegisterDeviceEventHandler(nullptr), int(TQ5_ERR_PARAMETER));
        QVERIFY(TQ5_MAConnect(nullptr, "x") != 0);
        QVERIFY(TQ5_MAConnect(&d, nullptr) != 0);
        QCOMPARE(TQ5_Disconnect(), int(TQ5_ERR_NOT_CONNECTED));
    }

    // Walks through the refusals first and the successful connections after them, since a refused
    // attempt must leave the process free to connect.
    void connectRules()
    {
        SimHome home;
        const QString usb = home.addInstrument(1, QString(), QStringLiteral("SN000001"));
        const QString eth = home.addInstrument(0, QStringLiteral("192.168.0.10"), QString());
        QCOMPARE(connectTo(1, "", "SN000009"), int(TQ5_ERR_DEVICE_UNKNOWN));
        QCOMPARE(connectTo(0, "", "SN000001"), int(TQ5_ERR_DEVICE_UNKNOWN)); // wrong type
        // An empty serial is no wildcard: it finds nothing although a USB instrument is listed.
        QCOMPARE(connectTo(1, "", "", "n"), int(TQ5_ERR_DEVICE_UNKNOWN));
        QCOMPARE(connectTo(1, "", "SN000001", "TQ-5 Terminal(bench)"), 0);
        // A repeated connect has a status of its own and does not add a second connection: one
        // disconnect ends it, and the next one finds nothing to end.
        QCOMPARE(connectTo(1, "", "SN000001"), int(TQ5_ALREADY_CONNECTED));
        QVERIFY(connectTo(0, "192.168.0.10", "") != 0); // one instrument per process
        QCOMPARE(TQ5_Disconnect(), 0);
        QCOMPARE(TQ5_Disconnect(), int(TQ5_ERR_NOT_CONNECTED));
        QCOMPARE(connectTo(0, "192.168.0.10", ""), 0);
        QCOMPARE(TQ5_Disconnect(), 0);

        // The instrument's log holds the successful connect and the repeated one. The refused
        // attempt on the Ethernet instrument, made while this one was connected, is not counted
        // here.
        const QList<QJsonObject> connects = home.calls(usb, QStringLiteral("TQ5_MAConnect"));
        QCOMPARE(connects.size(), 2);
        QCOMPARE(connects[0].value("terminalName").toString(), QStringLiteral("TQ-5 Terminal(bench)"));
        QCOMPARE(connects[0].value("status").toInt(), 0);
        QCOMPARE(connects[1].value("status").toInt(), int(TQ5_ALREADY_CONNECTED));
        QCOMPARE(home.calls(eth, QStringLiteral("TQ5_Disconnect")).size(), 1);
        QCOMPARE(home.calls(QString(), QStringLiteral("TQ5_MAConnect")).size(), 3); // the unlisted ones
    }

    void heldByAnotherProcess()
    {
        SimHome home;
        home.addInstrument(1, QString(), QStringLiteral("SN000001"));
        QProcess holder;
        // The helper has to see the same simulated home; without this environment it would not
        // compete for the same instrument.
        holder.setProcessEnvironment(home.environment());
        holder.start(holderPath, {QStringLiteral("1"), QString(), QStringLiteral("SN000001")});
        // The helper's first output proves that its connect has returned. Trying earlier could win
        // the race and connect here instead.
        QVERIFY(holder.waitForReadyRead(15000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("connected 0"));
        QCOMPARE(connectTo(1, "", "SN000001"), int(TQ5_ERR_DEVICE_BUSY));
        // The line lets the helper disconnect and end; waiting for its exit makes the following
        // connect independent of timing.
        holder.write("\n");
        QVERIFY(holder.waitForFinished(15000));
        QCOMPARE(holder.readAll().trimmed(), QByteArray("disconnected 0"));
        QCOMPARE(connectTo(1, "", "SN000001"), 0);

        // This process holds it now; then a holder that dies holding it frees it.
        QProcess second;
        second.setProcessEnvironment(home.environment());
        second.start(holderPath, {QStringLiteral("1"), QString(), QStringLiteral("SN000001")});
        QVERIFY(second.waitForReadyRead(15000));
        // The helper prints the number it got, so the expected text is built from the constant.
        QCOMPARE(second.readLine().trimmed(), QByteArray("connected %1").replace("%1", QByteArray::number(TQ5_ERR_DEVICE_BUSY)));
        second.write("\n");
        QVERIFY(second.waitForFinished(15000));
        // The instrument must be given up here, or the third helper would be refused like the
        // second.
        QCOMPARE(TQ5_Disconnect(), 0);

        // SIGKILL cannot be caught, so the helper gets no chance to disconnect: the hold has to
        // vanish with the process itself.
        QProcess third;
        third.setProcessEnvironment(home.environment());
        third.start(holderPath, {QStringLiteral("1"), QString(), QStringLiteral("SN000001")});
        QVERIFY(third.waitForReadyRead(15000));
        QCOMPARE(third.readLine().trimmed(), QByteArray("connected 0"));
        ::kill(pid_t(third.processId()), SIGKILL);
        QVERIFY(third.waitForFinished(15000));
        QCOMPARE(connectTo(1, "", "SN000001"), 0);
    }

    // The negative and the unknown code show that an event is passed on as it is, not matched
    // against a list of known codes.
    void hookEvents_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("jobNumber");
        QTest::newRow("lost connection") << 103 << 0;
        QTest::newRow("idle") << 1 << 0;
        QTest::newRow("eject error") << 201 << 7;
        QTest::newRow("negative") << -1 << 0;
        QTest::newRow("unknown") << 12345 << 2;
    }
    void hookEvents()
    {
        QFETCH(int, code);
        QFETCH(int, jobNumber);
        SimHome home;
        const QString usb = home.addInstrument(1, QString(), QStringLiteral("SN000001"));
        QCOMPARE(connectTo(1, "", "SN000001"), 0);
        QVERIFY(home.triggerEvent(usb, code, jobNumber, 4, 5));
        QVERIFY(SimEvents::instance().waitFor(code));
        // Taking the first event needs a list that is not empty, which the wait has ensured. The
        // recorder was reset before the connect, so it is the triggered one.
        const SimEvents::Event e = SimEvents::instance().events().first();
        QCOMPARE(e.jobNumber, jobNumber);
        QCOMPARE(e.value1, 4);
        QCOMPARE(e.value2, 5);
        // Events arrive on a thread other than the one that made the SDK calls, so callbacks share
        // data with the test only through locks or atomics.
        QVERIFY(!e.onCallerThread);
        QVERIFY(!home.waitForCall(usb, QStringLiteral("event"), 0, code).isEmpty());
    }

    void eventsAreNeverDeliveredInsideACall()
    {
        SimHome home;
        const QString usb = home.addInstrument(1, QString(), QStringLiteral("SN000001"));
        // Written on the event thread and read on the test's thread, hence atomic; static, so the
        // callback reaches it without a capture. The start value -1 tells a callback that never
        // ran from a successful call.
        static std::atomic<int> status{-1};
        SimEvents::instance().reset([](int code, int) {
            if (code == TQ5_STATUS_FEED_COMPLETE)
                status = TQ5_StartCapture(); // its events follow after this callback returns
        });
        QCOMPARE(connectTo(1, "", "SN000001"), 0);
        QVERIFY(home.feedSheet(usb, SimHome::exampleSheet()));
        QVERIFY(SimEvents::instance().waitFor(TQ5_STATUS_CAPTURE_COMPLETE));
        QCOMPARE(status.load(), 0);
        QCOMPARE(SimEvents::instance().codes(), (QList<int>{2, 3, 4, 5}));
        // The trace shows the order: the capture is started inside event 3, yet "exit 3" comes
        // before "enter 4". Nested delivery would put "enter 4" first.
        QCOMPARE(SimEvents::instance().trace(), (QStringList{"enter 2", "exit 2", "enter 3", "exit 3", "enter 4",
                                                             "exit 4", "enter 5", "exit 5"}));
        for (const SimEvents::Event &e : SimEvents::instance().events())
            QCOMPARE(e.nestedDepth, 0);
    }

    // An event triggered while nobody is connected is kept and delivered once a connection exists.
    void hookEventsWaitForConnection()
    {
        SimHome home;
        const QString usb = home.addInstrument(1, QString(), QStringLiteral("SN000001"));
        QVERIFY(home.triggerEvent(usb, 102));
        QCOMPARE(connectTo(1, "", "SN000001"), 0);
        QVERIFY(SimEvents::instance().waitFor(102));
    }

    void disconnectInsideTheCallback()
    {
        SimHome home;
        const QString usb = home.addInstrument(1, QString(), QStringLiteral("SN000001"));
        static std::atomic<int> status{-1};
        SimEvents::instance().reset([](int code, int) {
            if (code == 101)
                status = TQ5_Disconnect();
        });
        // Both events are waiting before the connect, so 102 is already behind 101 when the
        // callback disconnects.
        QVERIFY(home.triggerEvent(usb, 101));
        QVERIFY(home.triggerEvent(usb, 102));
        QCOMPARE(connectTo(1, "", "SN000001"), 0);
        QVERIFY(SimEvents::instance().waitFor(101));
        // The logged disconnect is awaited before the status and the connection are looked at.
        QVERIFY(!home.waitForCall(usb, QStringLiteral("TQ5_Disconnect")).isEmpty());
        QCOMPARE(status.load(), 0);
        QCOMPARE(TQ5_Disconnect(), int(TQ5_ERR_NOT_CONNECTED));
        QCOMPARE(connectTo(1, "", "SN000001"), 0); // the old event thread has ended
        QVERIFY(home.triggerEvent(usb, 104));
        QVERIFY(SimEvents::instance().waitFor(104));
        QCOMPARE(SimEvents::instance().codes(), (QList<int>{101, 104})); // 102 went with the connection
    }

    // How many of the 20 events arrive before the disconnect depends on timing, so no number is
    // fixed. The test takes stock after TQ5_Disconnect has returned and then demands that nothing
    // is added.
    void noCallbackAfterDisconnect()
    {
        SimHome home;
        const QString usb = home.addInstrument(1, QString(), QStringLiteral("SN000001"));
        QCOMPARE(connectTo(1, "", "SN000001"), 0);
        for (int i = 0; i < 20; ++i)
            QVERIFY(home.triggerEvent(usb, 1000 + i));
        QVERIFY(SimEvents::instance().waitFor(1000));
        QCOMPARE(TQ5_Disconnect(), 0);
        const int delivered = SimEvents::instance().events().size();
        const QList<int> before = SimEvents::instance().codes();
        const int logged = home.calls(usb, QStringLiteral("event")).size();
        // A delivered event is also logged, but the log may be ahead of the callback.
        QVERIFY(logged >= delivered);

        // Another instrument's event is the next callback: nothing of the first came in between.
        const QString other = home.addInstrument(1, QString(), QStringLiteral("SN000002"));
        QCOMPARE(connectTo(1, "", "SN000002"), 0);
        QVERIFY(home.triggerEvent(other, 7));
        // The search starts behind the events already counted, so only a new event can satisfy it.
        QVERIFY(SimEvents::instance().waitFor(7, delivered));
        // A late event of the first instrument would sit between the old list and the 7 and break
        // the equality.
        QCOMPARE(SimEvents::instance().codes(), before + QList<int>{7});
    }
};

QTEST_GUILESS_MAIN(TestSimConnection)
#include "tst_simconnection.moc"
