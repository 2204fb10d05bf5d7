// SDKWrapper against the simulated instrument: devices, connection, events, jobs, the display at the
// end of a measurement, QR-code images and the operations that no road calls.

#include "simevents.h"
#include "sdkwrapper.h"
#include "simhome.h"

#include <QFileInfo>
#include <QHostInfo>
#include <QImage>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Type, address and serial go in exactly as given, with no check, so a test can hand the wrapper a
// type such as 7 or -1 and watch it refuse.
DeviceData device(int type, const QString &address, const QString &serial)
{
    DeviceData d;
    d.connectionType = type;
    d.ipAddress = address;
    d.serialNumber = serial;
    return d;
}

// The ARGB32 start format matters to exitMeasurementLines: a refused call must leave it in place,
// while an accepted one turns the image into RGB888.
QImage solidImage(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_ARGB32);
    // A QImage made from a size has uninitialised pixels, so without the fill the colour checks
    // would compare random data.
    image.fill(color);
    return image;
}

} // namespace

// Qt Test runs each private slot as a test and repeats it for each row of the slot with the same
// name plus _data. The tests share one wrapper and the SimEvents recorder, while most build their
// own SimHome to describe the instruments and read back the library's call log. Instruments are
// added before connecting. A failed QVERIFY or QCOMPARE returns from the slot at once, so tidying
// that must happen belongs in cleanup().
class TestSdkWrapper : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test. The same wrapper then serves all tests, so state it holds
    // can pass from one test to the next.
    void initTestCase()
    {
        w = SDKWrapper::getInstance();
    }
    // Runs before each test and each data row. The recorder is emptied so that events of an
    // earlier test cannot satisfy a later waitFor(), and a failed registration keeps the test
    // itself from running.
    void init()
    {
        SimEvents::instance().reset();
        QVERIFY(w->registerDeviceEventHandler(&SimEvents::handler));
    }
    // Runs after each test, even a failed one, when the test's local SimHome is already destroyed.
    // It matters because a process can hold only one instrument: a connection left behind would
    // make the next test's connect fail. The result is ignored, since disconnect() returns false
    // when nothing is connected.
    void cleanup()
    {
        w->disconnect();
    }

    // ---- devices ---------------------------------------------------------------------------------
    void deviceList_data()
    {
        // Each input line is "type,address,serial", with an empty field where a value does not
        // apply.
        QTest::addColumn<QByteArrayList>("lines");
        QTest::addColumn<QStringList>("devices");  // "type|address|serial"

        QTest::newRow("ethernet") << QByteArrayList{"0,192.168.0.10,"} << QStringList{"0|192.168.0.10|"};
        QTest::newRow("usb with 8-byte serial") << QByteArrayList{"1,,AB345678"} << QStringList{"1||AB345678"};
        // Types 0 and 1 come through unchanged and 7 is stored as 2. The result keeps the order of
        // the lines and is not sorted by type.
        QTest::newRow("types 0, 1, 7 in order")
            << QByteArrayList{"7,10.0.0.7,S7", "1,,S1", "0,10.0.0.1,S0"}
            << QStringList{"2|10.0.0.7|S7", "1||S1", "0|10.0.0.1|S0"};
        // A negative type is also stored as 2, so a check for values above 1 alone would not be
        // enough.
        QTest::newRow("negative type") << QByteArrayList{"-1,10.0.0.9,N"} << QStringList{"2|10.0.0.9|N"};
        // All 32 characters must come back and the serial must stay "S", so neither a cut at 31
        // nor reading on past the address field would pass.
        QTest::newRow("32-byte address read whole")
            << QByteArrayList{"0," + QByteArray(32, 'a') + ",S"} << QStringList{"0|" + QString(32, 'a') + "|S"};
        QTest::newRow("none") << QByteArrayList{} << QStringList{};
    }
    void deviceList()
    {
        QFETCH(QByteArrayList, lines);
        QFETCH(QStringList, devices);
        SimHome home;
        for (const QByteArray &line : lines)
            QVERIFY(home.addDeviceLine(line));
        // Each device is flattened to one string so that a single comparison covers number, order
        // and fields of the whole list.
        QStringList got;
        for (const DeviceData &d : w->getDeviceList())
            got << QStringLiteral("%1|%2|%3").arg(d.connectionType).arg(d.ipAddress, d.serialNumber);
        QCOMPARE(got, devices);
    }

    // The library reports more instruments than the 100 records it may fill.
    void deviceListOverHundred()
    {
        SimHome home;
        // Serials run from 10000000 to 10000129, all 8 digits long, so each fits its field uncut
        // and shows which records were kept.
        for (int i = 0; i < 130; ++i)
            QVERIFY(home.addDeviceLine("1,," + QByteArray::number(10000000 + i)));
        const QList<DeviceData> devices = w->getDeviceList();
        // Calls made without an instrument are looked up with an empty directory; those of a
        // connection use the directory that addInstrument() returned.
        const QList<QJsonObject> calls = home.calls(QString(), "TQ5_GetDeviceList");
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().value("count").toInt(), 130);
        QCOMPARE(calls.first().value("capacity").toInt(), 100);
        QCOMPARE(devices.size(), 100);
        QCOMPARE(devices.first().serialNumber, QString("10000000"));
        // The count of 130 is only what the library found. The wrapper must stop at the capacity
        // of 100, so the last device is index 99, serial 10000000 + 99.
        QCOMPARE(devices.last().serialNumber, QString("10000099"));
    }

    // ---- connection ------------------------------------------------------------------------------
    void connectRefused_data()
    {
        // Only types 0 and 1 may connect, and the application name must have 1 to 20 characters.
        // Each row breaks one of these rules and keeps the other.
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("appName");
        QTest::newRow("type 2") << 2 << "APP-NAME";
        QTest::newRow("type 7") << 7 << "APP-NAME";
        QTest::newRow("type -1") << -1 << "APP-NAME";
        QTest::newRow("empty name") << 1 << "";
        QTest::newRow("21 characters") << 1 << QString(21, 'n');
    }
    void connectRefused()
    {
        QFETCH(int, type);
        QFETCH(QString, appName);
        SimHome home;
        // The instrument is listed with the same type, address and serial that connect() gets, so
        // the refusal cannot come from a device that was not found.
        const QString dir = home.addInstrument(type, "10.0.0.5", "REFUSE01");
        QVERIFY(!w->connect(device(type, "10.0.0.5", "REFUSE01"), appName));
        // No call reached the library.
        QVERIFY(home.calls(QString(), "TQ5_MAConnect").isEmpty());
        QVERIFY(home.calls(dir, "TQ5_MAConnect").isEmpty());
    }

    void connectAccepted_data()
    {
        // The names of 1 and 20 characters are the two ends of the accepted length; connectRefused
        // tries the lengths just outside, 0 and 21.
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("appName");
        QTest::newRow("usb, APP-NAME") << 1 << "" << "AB345678" << "APP-NAME";
        QTest::newRow("ethernet, 1 character") << 0 << "192.168.7.20" << "" << "x";
        QTest::newRow("20 characters") << 1 << "" << "U20" << QString(20, 'n');
    }
    void connectAccepted()
    {
        QFETCH(int, type);
        QFETCH(QString, address);
        QFETCH(QString, serial);
        QFETCH(QString, appName);
        SimHome home;
        const QString dir = home.addInstrument(type, address, serial);
        // Success alone would not show what was sent, so the fields are checked in the
        // instrument's own log, where exactly one connect call must appear.
        QVERIFY(w->connect(device(type, address, serial), appName));
        const QList<QJsonObject> calls = home.calls(dir, "TQ5_MAConnect");
        QCOMPARE(calls.size(), 1);
        const QJsonObject call = calls.first();
        QCOMPARE(call.value("status").toInt(), 0);
        QCOMPARE(call.value("connectionType").toInt(), type);
        QCOMPARE(call.value("address").toString(), address);
        QCOMPARE(call.value("serialNumber").toString(), serial);
        // The application name is never sent; the terminal name carries the host name.
        QCOMPARE(call.value("terminalName").toString(), "TQ-5 Terminal(" + QHostInfo::localHostName() + ")");
        QVERIFY(w->disconnect());
    }

    // Fields longer than the record's are cut at its size: the 8-byte serial still finds the line.
    void connectCutsFields()
    {
        // Only the 8-byte serial is listed. The 12 characters "CUT123456789" are cut to
        // "CUT12345", which is the listed one, so the connection succeeds.
        SimHome home;
        const QString dir = home.addInstrument(1, "", "CUT12345");
        QVERIFY(w->connect(device(1, "", "CUT123456789"), "APP-NAME"));
        QCOMPARE(home.calls(dir, "TQ5_MAConnect").first().value("serialNumber").toString(), QString("CUT12345"));
    }

    // Connecting again to the same instrument counts as success although the library answers with
    // TQ5_ALREADY_CONNECTED. Two logged calls show that the wrapper asks the library again and
    // does not answer from a remembered state.
    void alreadyConnectedCounts()
    {
        SimHome home;
        const QString dir = home.addInstrument(1, "", "TWICE001");
        QVERIFY(w->connect(device(1, "", "TWICE001"), "APP-NAME"));
        QVERIFY(w->connect(device(1, "", "TWICE001"), "APP-NAME"));
        const QList<QJsonObject> calls = home.calls(dir, "TQ5_MAConnect");
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls.at(1).value("status").toInt(), int(TQ5_ALREADY_CONNECTED));
    }

    void connectFails()
    {
        SimHome home;
        home.addInstrument(1, "", "FIRST001");
        home.addInstrument(1, "", "OTHER001");
        // A failed attempt must leave nothing behind: the connect to FIRST001 right after it has
        // to succeed.
        QVERIFY(!w->connect(device(1, "", "NOTLISTD"), "APP-NAME"));
        QVERIFY(w->connect(device(1, "", "FIRST001"), "APP-NAME"));
        // One instrument per process.
        QVERIFY(!w->connect(device(1, "", "OTHER001"), "APP-NAME"));
    }

    // Success means that a connection was really closed, so the call fails both before the first
    // connect and when repeated. Inside this class the slot's name hides QObject::disconnect; the
    // calls through w reach the wrapper's own method.
    void disconnect()
    {
        SimHome home;
        home.addInstrument(1, "", "DISC0001");
        QVERIFY(!w->disconnect());
        QVERIFY(w->connect(device(1, "", "DISC0001"), "APP-NAME"));
        QVERIFY(w->disconnect());
        QVERIFY(!w->disconnect());
    }

    void eventsReachTheHandler()
    {
        SimHome home;
        const QString dir = home.addInstrument(1, "", "EVENT001");
        QVERIFY(w->connect(device(1, "", "EVENT001"), "APP-NAME"));
        // The event is sent after connecting, with code 103, job number 7 and the values 1 and 2,
        // all different so that swapped arguments would show.
        QVERIFY(home.triggerEvent(dir, 103, 7, 1, 2));
        // The handler runs on another thread, so the event may not be there yet when
        // triggerEvent() returns. Without this wait, last() could be called on an empty list.
        QVERIFY(SimEvents::instance().waitFor(103));
        const SimEvents::Event e = SimEvents::instance().events().last();
        QCOMPARE(e.jobNumber, 7);
        QCOMPARE(e.value1, 1);
        QCOMPARE(e.value2, 2);
        // Delivery happens off the thread that made the calls, so whatever a handler shares with
        // that thread needs synchronising.
        QVERIFY(!e.onCallerThread);
    }

    // ---- jobs ------------------------------------------------------------------------------------
    void jobList()
    {
        SimHome home;
        const QString dir = home.addInstrument(1, "", "JOBS0001");
        QVERIFY(w->connect(device(1, "", "JOBS0001"), "APP-NAME"));
        // Makes one entry of the simulated job list, keeping the test data below readable.
        auto job = [](int status, const QString &name, qint64 id, const QString &text, qint64 value) {
            return QJsonObject{{"status", status}, {"name", name}, {"id", id}, {"text", text}, {"value", value}};
        };
        // Three entries carry only two ids: the third repeats id 5 under another name and must be
        // dropped in favour of the first. Status 9 is out of range and is stored as 6, and the
        // 20-character name must come back whole.
        QVERIFY(home.writeJobList(dir, QJsonArray{job(1, "first", 5, "t1", 10), job(9, QString(20, 'N'), 9, "t2", 20),
                                                  job(2, "again", 5, "t3", 30)}));
        JobList list;
        QVERIFY(w->getJobList(list));
        // The count is what the library reported in the latest call, duplicates included, while
        // jobs collects distinct ids over all calls. Here that gives 3 against 2, so the count
        // must not be used to index jobs.
        QCOMPARE(list.count, 3u);
        QCOMPARE(list.jobs.size(), 2);
        QCOMPARE(list.jobs.at(0).id, 5u);
        QCOMPARE(list.jobs.at(0).status, 1);
        QCOMPARE(list.jobs.at(0).name, QString("first"));
        QCOMPARE(list.jobs.at(0).text, QString("t1"));
        QCOMPARE(list.jobs.at(0).value, 10u);
        QCOMPARE(list.jobs.at(1).id, 9u);
        QCOMPARE(list.jobs.at(1).status, 6);
        QCOMPARE(list.jobs.at(1).name, QString(20, 'N'));

        // The same jobs again add nothing; a new id is appended behind the known ones.
        QVERIFY(w->getJobList(list));
        QCOMPARE(list.jobs.size(), 2);
        // Id 5 is already known, so its new name and status are ignored and the entry still reads
        // "first". Id 11 is new and lands at index 2, giving three jobs although this call
        // reported two.
        QVERIFY(home.writeJobList(dir, QJsonArray{job(0, "new", 11, "", 0), job(5, "changed", 5, "", 0)}));
        QVERIFY(w->getJobList(list));
        QCOMPARE(list.count, 2u);
        QCOMPARE(list.jobs.size(), 3);
        QCOMPARE(list.jobs.at(0).name, QString("first"));
        QCOMPARE(list.jobs.at(2).id, 11u);
        QCOMPARE(list.jobs.at(2).status, 0);

        // An empty list leaves the known jobs.
        QVERIFY(home.writeJobList(dir, QJsonArray{}));
        QVERIFY(w->getJobList(list));
        QCOMPARE(list.count, 0u);
        QCOMPARE(list.jobs.size(), 3);
    }

    void jobStatuses_data()
    {
        // Statuses 0 to 5 are kept and a value outside 0 to 6 becomes 6. A stored 6 therefore does
        // not tell whether the instrument sent 6, 9 or -1.
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("stored");
        QTest::newRow("0") << 0 << 0;
        QTest::newRow("5") << 5 << 5;
        QTest::newRow("6") << 6 << 6;
        QTest::newRow("9") << 9 << 6;
        QTest::newRow("-1") << -1 << 6;
    }
    void jobStatuses()
    {
        QFETCH(int, status);
        QFETCH(int, stored);
        SimHome home;
        const QString dir = home.addInstrument(1, "", "JOBS0002");
        QVERIFY(w->connect(device(1, "", "JOBS0002"), "APP-NAME"));
        QVERIFY(home.writeJobList(
            dir, QJsonArray{QJsonObject{{"status", status}, {"name", "n"}, {"id", 1}, {"text", ""}, {"value", 0}}}));
        // A fresh list is needed for each row: the id is 1 in all of them, and a job already known
        // would keep its old status.
        JobList list;
        QVERIFY(w->getJobList(list));
        QCOMPARE(list.jobs.size(), 1);
        QCOMPARE(list.jobs.first().status, stored);
    }

    void jobListOverHundred()
    {
        SimHome home;
        const QString dir = home.addInstrument(1, "", "JOBS0003");
        QVERIFY(w->connect(device(1, "", "JOBS0003"), "APP-NAME"));
        QJsonArray jobs;
        // Ids 0 to 119 are all different, so the limit of 100 records is what shortens the list,
        // not the dropping of duplicates. The count still says 120 and the last stored id is 99.
        for (int i = 0; i < 120; ++i)
            jobs.append(QJsonObject{{"status", 0}, {"name", "j"}, {"id", i}, {"text", ""}, {"value", 0}});
        QVERIFY(home.writeJobList(dir, jobs));
        JobList list;
        QVERIFY(w->getJobList(list));
        QCOMPARE(list.count, 120u);
        QCOMPARE(list.jobs.size(), 100);
        QCOMPARE(list.jobs.last().id, 99u);
    }

    // A failed read sets the count to 0 but keeps the jobs collected earlier. Both ways to fail
    // are tried: no connection, and a list that cannot be parsed.
    void jobListFailure()
    {
        SimHome home;
        const QString dir = home.addInstrument(1, "", "JOBS0004");
        JobList list;
        JobData known;
        known.id = 42;
        list.jobs.append(known);
        // The 7 is a marker: a count of 0 afterwards can only have been written by the failing
        // call.
        list.count = 7;
        QVERIFY(!w->getJobList(list));  // not connected
        QCOMPARE(list.count, 0u);
        QCOMPARE(list.jobs.size(), 1);

        QVERIFY(w->connect(device(1, "", "JOBS0004"), "APP-NAME"));
        QFile file(dir + "/jobs.json");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{not a list");
        file.close();
        // The first failure already cleared the count, so it is set again to show that this second
        // failure clears it too.
        list.count = 7;
        QVERIFY(!w->getJobList(list));
        QCOMPARE(list.count, 0u);
        QCOMPARE(list.jobs.size(), 1);
        QCOMPARE(list.jobs.first().id, 42u);
    }

    // ---- options and calculations -------------------------------------------------------------------
    void options_data()
    {
        // The rows probe the upper limits: option 0 takes 15 but not 16, and option 3 takes 12 but
        // not 13. No connection is needed to set options.
        QTest::addColumn<uint>("option");
        QTest::addColumn<uint>("value");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("condition 15") << 0u << 15u << true;
        QTest::newRow("condition 16") << 0u << 16u << false;
        QTest::newRow("illuminant 14") << 1u << 14u << true;
        QTest::newRow("observer 1") << 2u << 1u << true;
        QTest::newRow("raw data") << 3u << 12u << true;
        QTest::newRow("data kind 13") << 3u << 13u << false;
    }
    void options()
    {
        QFETCH(uint, option);
        QFETCH(uint, value);
        QFETCH(bool, accepted);
        // Starting from 0 gives a refused value something to be measured against. If 16 is refused
        // for option 0, reading back must give 0; if 15 is accepted, it must give 15.
        QVERIFY(w->setOption(option, 0));
        QCOMPARE(w->setOption(option, value), accepted);
        bool ok = false;
        QCOMPARE(w->getOption(option, &ok), accepted ? value : 0u);
        QVERIFY(ok);
    }

    void unknownOption()
    {
        QVERIFY(!w->setOption(4, 0));
        // The flag starts as true, so false can only come from the call. Option 4 is the first
        // number past the known options 0 to 3.
        bool ok = true;
        w->getOption(4, &ok);
        QVERIFY(!ok);
    }

    // One value is not a patch's readings: the library refuses, and the flag says so. Counts that
    // name more values than the one each way never reach the library.
    void calculationFailureSetsTheFlag_data()
    {
        QTest::addColumn<uint>("dataKind");
        QTest::addColumn<int>("outputCount");
        QTest::addColumn<int>("inputCount");
        QTest::newRow("one value") << 0u << 1 << 1;
        QTest::newRow("L*a*b* of a patch's readings") << 0u << 3 << 152;
        QTest::newRow("raw readings") << 12u << 152 << 152;
        QTest::newRow("negative output count") << 0u << -1 << 1;
        QTest::newRow("negative input count") << 0u << 1 << -152;
    }
    void calculationFailureSetsTheFlag()
    {
        QFETCH(uint, dataKind);
        QFETCH(int, outputCount);
        QFETCH(int, inputCount);
        QVERIFY(w->setOption(TQ5_OPTION_DATA_KIND, dataKind));
        bool error = false;
        // One number, 0.5, goes in and one comes back, both by value, so a count of 152 or 3 would
        // name values that do not exist. The returned 0.0 could also be a real result, which is
        // why callers must look at the flag.
        QCOMPARE(w->caluculateData(outputCount, 0.5, inputCount, &error), 0.0);
        QVERIFY(error);
        // The data kind outlives this row, so it is put back to 0 for the tests that follow.
        QVERIFY(w->setOption(TQ5_OPTION_DATA_KIND, 0));
    }

    // ---- the display at the end of a measurement ----------------------------------------------------
    void exitMeasurementLines_data()
    {
        // Each line may take 26 bytes, counted after encoding and not in characters: 13 two-byte
        // characters make 26 and pass, 14 make 28 and are refused. Both lines are checked, and
        // both may be empty.
        QTest::addColumn<QString>("line1");
        QTest::addColumn<QString>("line2");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("26 characters") << QString(26, 'a') << "second" << true;
        QTest::newRow("27 characters") << QString(27, 'a') << "second" << false;
        QTest::newRow("second line 27") << "first" << QString(27, 'b') << false;
        QTest::newRow("13 two-byte characters") << QString(13, QChar(0xC4)) << "" << true;
        QTest::newRow("14 two-byte characters") << QString(14, QChar(0xC4)) << "" << false;
        QTest::newRow("empty lines") << "" << "" << true;
    }
    void exitMeasurementLines()
    {
        QFETCH(QString, line1);
        QFETCH(QString, line2);
        QFETCH(bool, accepted);
        SimHome home;
        const QString dir = home.addInstrument(1, "", "EXIT0001");
        QVERIFY(w->connect(device(1, "", "EXIT0001"), "APP-NAME"));

        DisplayImage display;
        display.line1 = line1;
        display.line2 = line2;
        // Pure red shows a swap of red and blue at once, which grey or green would hide.
        display.image = solidImage(5, 3, QColor(255, 0, 0));
        // The display is passed by pointer because an accepted call converts its image in place. A
        // caller who still needs the original must keep a copy.
        QCOMPARE(w->exitMeasurement(1, &display), accepted);
        if (!accepted) {
            // Refused before the library and before the image is touched.
            QVERIFY(home.calls(dir, "TQ5_ExitMeasurement").isEmpty());
            QCOMPARE(display.image.format(), QImage::Format_ARGB32);
            QCOMPARE(display.image.pixel(0, 0), qRgb(255, 0, 0));
            return;
        }
        const QList<QJsonObject> log = home.readLog(dir, SimHome::Display);
        QCOMPARE(log.size(), 1);
        const QJsonObject entry = log.first();
        QCOMPARE(entry.value("resultCode").toInt(), 1);
        QCOMPARE(entry.value("line1").toString(), line1);
        QCOMPARE(entry.value("line2").toString(), line2);
        QCOMPARE(entry.value("width").toInt(), 5);
        QCOMPARE(entry.value("height").toInt(), 3);
        // The 32-bit image arrives as 24 bits per pixel, three bytes each, which matches the
        // RGB888 form checked below.
        QCOMPARE(entry.value("depth").toInt(), 24);
        QCOMPARE(entry.value("sheet").toBool(), false);
        QCOMPARE(entry.value("status").toInt(), 0);

        // The caller's image is now the instrument's form: RGB888 with red and blue swapped...
        QCOMPARE(display.image.format(), QImage::Format_RGB888);
        QCOMPARE(display.image.pixel(0, 0), qRgb(0, 0, 255));
        // ...which the instrument reads as B G R: it shows red.
        const QImage shown(dir + "/" + entry.value("image").toString());
        QVERIFY(!shown.isNull());
        QCOMPARE(shown.size(), QSize(5, 3));
        // The far corner is checked because QImage pads each row to a multiple of 4 bytes: 5
        // pixels take 15 bytes but a row occupies 16. Code that ignored the padding would be 2
        // bytes off by the third row and show another colour here.
        QCOMPARE(QColor(shown.pixel(4, 2)).rgb(), qRgb(255, 0, 0));
    }

    // A display with no text and no image is valid: the measurement ends and the log shows a size
    // and depth of 0 with no image file. A null pointer is refused instead, so callers with
    // nothing to show pass an empty DisplayImage.
    void exitMeasurementEmptyDisplay()
    {
        SimHome home;
        const QString dir = home.addInstrument(1, "", "EXIT0002");
        QVERIFY(w->connect(device(1, "", "EXIT0002"), "APP-NAME"));
        DisplayImage display;
        QVERIFY(w->exitMeasurement(0, &display));
        const QList<QJsonObject> log = home.readLog(dir, SimHome::Display);
        QCOMPARE(log.size(), 1);
        QCOMPARE(log.first().value("resultCode").toInt(), 0);
        QCOMPARE(log.first().value("width").toInt(), 0);
        QCOMPARE(log.first().value("height").toInt(), 0);
        QCOMPARE(log.first().value("depth").toInt(), 0);
        QCOMPARE(log.first().value("image").toString(), QString());
        QVERIFY(!w->exitMeasurement(0, nullptr));
    }

    // Even a valid display cannot be sent without a connection; the call returns false.
    void exitMeasurementNotConnected()
    {
        SimHome home;
        DisplayImage display;
        QVERIFY(!w->exitMeasurement(1, &display));
    }

    // Outside a measurement the read-out fails, and the library's position still comes back.
    void getDataFailureKeepsPosition()
    {
        SimHome home;
        home.addInstrument(1, "", "DATA0001");
        QVERIFY(w->connect(device(1, "", "DATA0001"), "APP-NAME"));
        PatchPosition in;
        in.area = 1;
        in.row = 2;
        in.column = 3;
        PatchPosition out;
        // The 99s differ from the requested 1, 2 and 3, so the values checked below must have been
        // written by the call although it returned false.
        out.area = out.row = out.column = 99;
        float values[TQ5_RAW_VALUE_COUNT];
        QVERIFY(!w->getData(out, values, TQ5_RAW_VALUE_COUNT, in));
        QCOMPARE(out.area, 1u);
        QCOMPARE(out.row, 2u);
        QCOMPARE(out.column, 3u);
    }

    // ---- QR-code images ----------------------------------------------------------------------------
    void createBarcodeImage_data()
    {
        // The error level may be 0 to 3 and the magnification 1 to 32; the two accepted rows sit
        // on the ends of these ranges. The missing directory gives TQ5_ERR_IO and not
        // TQ5_ERR_PARAMETER, because there the arguments themselves are valid.
        QTest::addColumn<QString>("name");  // in a temporary directory; "" an empty path
        QTest::addColumn<int>("errorLevel");
        QTest::addColumn<int>("magnification");
        QTest::addColumn<int>("status");
        QTest::newRow("level 0") << "a.tif" << 0 << 1 << 0;
        QTest::newRow("level 3, magnification 32") << "b" << 3 << 32 << 0;
        QTest::newRow("level 4") << "c.tif" << 4 << 4 << int(TQ5_ERR_PARAMETER);
        QTest::newRow("level -1") << "c.tif" << -1 << 4 << int(TQ5_ERR_PARAMETER);
        QTest::newRow("magnification 0") << "d.tif" << 1 << 0 << int(TQ5_ERR_PARAMETER);
        QTest::newRow("magnification 33") << "d.tif" << 1 << 33 << int(TQ5_ERR_PARAMETER);
        QTest::newRow("missing directory") << "no/such/dir/e.tif" << 1 << 4 << int(TQ5_ERR_IO);
        QTest::newRow("empty path") << "" << 1 << 4 << int(TQ5_ERR_PARAMETER);
    }
    void createBarcodeImage()
    {
        QFETCH(QString, name);
        QFETCH(int, errorLevel);
        QFETCH(int, magnification);
        QFETCH(int, status);
        SimHome home;
        QTemporaryDir dir;
        // filePath("") would give the directory's own path, so the empty path has to be made
        // separately.
        const QString path = name.isEmpty() ? QString() : dir.filePath(name);
        BarcodeData data;
        data.model = "TQ-5";
        data.vendorID = "V001";
        data.jobName = "JOB1";
        data.allAreaCount = 1;
        // One layout is appended to match the allAreaCount of 1.
        data.areaLayout.append(AreaLayout{2, 3, 6});
        // This operation returns the library's status code, so 0 is success here, unlike the
        // methods that return true.
        QCOMPARE(w->createBarcodeImage(path, data, errorLevel, magnification), status);
        if (status == 0) {
            // The format is named because the file "b" has no suffix to tell it. Reading it also
            // shows that the wrapper adds no suffix to the path. Qt needs its TIFF image plugin
            // for this.
            const QImage image(path, "TIFF");
            QVERIFY(!image.isNull());
            const QList<QJsonObject> calls = home.calls(QString(), "TQ5_CreateBarcodeImage");
            QCOMPARE(calls.size(), 1);
            QCOMPARE(calls.first().value("path").toString(), path);
            QCOMPARE(calls.first().value("errorLevel").toInt(), errorLevel);
            QCOMPARE(calls.first().value("magnification").toInt(), magnification);
        } else if (!path.isEmpty()) {
            // A failed call must not leave an empty or partial file behind.
            QVERIFY(!QFileInfo::exists(path));
        }
    }

    // ---- operations that no road calls -------------------------------------------------------------
    // Refused arguments never reach the library; accepted ones do, and it does not simulate these.
    void neverCalledOperations_data()
    {
        // An operation is written as "name:argument" and taken apart by runNeverCalled(). The
        // limits are tried from both sides: names of 16 and 17 bytes, counts of 100 and 101, modes
        // 4 and 5, and 97 illuminant values against 96 and 98. Nine two-byte characters make 18
        // bytes, so names too are measured in bytes.
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("call");
        QTest::addColumn<bool>("reaches");
        QTest::newRow("registerJob empty name") << "registerJob:" << "TQ5_RegisterJob" << false;
        QTest::newRow("registerJob 17-byte name") << "registerJob:" + QString(17, 'j') << "TQ5_RegisterJob" << false;
        QTest::newRow("registerJob 9 two-byte characters")
            << "registerJob:" + QString(9, QChar(0xE9)) << "TQ5_RegisterJob" << false;
        QTest::newRow("registerJob 16-byte name") << "registerJob:" + QString(16, 'j') << "TQ5_RegisterJob" << true;
        QTest::newRow("registerJob count 101") << "registerJobCount:101" << "TQ5_RegisterJob" << false;
        QTest::newRow("registerJob count 100") << "registerJobCount:100" << "TQ5_RegisterJob" << true;
        QTest::newRow("registerJob long line") << "registerJobLine:" << "TQ5_RegisterJob" << false;
        QTest::newRow("registerDisplayImage long line")
            << "registerDisplayImage:" << "TQ5_RegisterDisplayImage" << false;
        QTest::newRow("registerDisplayImage") << "registerDisplayImageShort:" << "TQ5_RegisterDisplayImage" << true;
        QTest::newRow("registerUserIlluminant 96")
            << "registerUserIlluminant:96" << "TQ5_RegisterUserIlluminant" << false;
        QTest::newRow("registerUserIlluminant 98")
            << "registerUserIlluminant:98" << "TQ5_RegisterUserIlluminant" << false;
        QTest::newRow("registerUserIlluminant 97")
            << "registerUserIlluminant:97" << "TQ5_RegisterUserIlluminant" << true;
        QTest::newRow("setNetworkSetting empty name") << "setNetworkSetting:" << "TQ5_SetNetworkSetting" << false;
        QTest::newRow("setNetworkSetting 17 bytes")
            << "setNetworkSetting:" + QString(17, 's') << "TQ5_SetNetworkSetting" << false;
        QTest::newRow("setNetworkSetting 16 bytes")
            << "setNetworkSetting:" + QString(16, 's') << "TQ5_SetNetworkSetting" << true;
        QTest::newRow("startMeasurement mode 5") << "startMeasurement:5" << "TQ5_StartMeasurement" << false;
        QTest::newRow("startMeasurement mode 4") << "startMeasurement:4" << "TQ5_StartMeasurement" << true;
        QTest::newRow("deleteJob") << "deleteJob:" << "TQ5_DeleteJob" << true;
    }
    void neverCalledOperations()
    {
        QFETCH(QString, operation);
        QFETCH(QString, call);
        QFETCH(bool, reaches);
        SimHome home;
        const QString dir = home.addInstrument(1, "", "NEVER001");
        QVERIFY(w->connect(device(1, "", "NEVER001"), "APP-NAME"));
        // The result is false for refused and accepted arguments alike, since the simulated
        // library does not support these operations. Only the call log tells the two cases apart.
        QVERIFY(!runNeverCalled(operation));
        const QList<QJsonObject> calls = home.calls(dir, call);
        if (!reaches) {
            QVERIFY(calls.isEmpty());
            return;
        }
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().value("status").toInt(), int(TQ5_ERR_NOT_SUPPORTED));
    }

    // The method has no flag for failure, so a caller sees only empty texts and a flag of 0.
    void networkSettingNotSimulated()
    {
        SimHome home;
        home.addInstrument(1, "", "NEVER003");
        QVERIFY(w->connect(device(1, "", "NEVER003"), "APP-NAME"));
        const NetworkData data = w->getNetworkSetting();
        QVERIFY(data.name.isEmpty());
        QCOMPARE(data.flag, 0);
        QVERIFY(data.text1.isEmpty());
    }

    void systemInfo()
    {
        SimHome home;
        home.addInstrument(1, "", "SYSINFO1");
        // The flag is true before the call that must fail, and false from that failure before the
        // call that must succeed, so each check sees a value that the call itself wrote.
        bool ok = true;
        SystemInfo info = w->getSystemInfo(&ok);
        QVERIFY(!ok);
        QVERIFY(info.model.isEmpty());

        QVERIFY(w->connect(device(1, "", "SYSINFO1"), "APP-NAME"));
        info = w->getSystemInfo(&ok);
        QVERIFY(ok);
        QCOMPARE(info.model, QString("TQ-5"));
        QCOMPARE(info.serialNumber, QString("SYSINFO1"));
        QCOMPARE(info.firmwareVersion, QString("SIM-1.0"));
    }

private:
    // Runs "operation:argument" of the never-called operations; returns its result.
    bool runNeverCalled(const QString &spec)
    {
        const QString op = spec.section(':', 0, 0);
        // Takes everything behind the first colon; for "deleteJob:" or "registerJob:" that is an
        // empty string.
        const QString arg = spec.section(':', 1);
        DisplayImage display;
        display.line1 = "line";
        if (op == "registerJob") {
            uint32_ov id = 1;
            return w->registerJob(&id, arg, 1, &display);
        }
        if (op == "registerJobCount") {
            uint32_ov id = 1;
            return w->registerJob(&id, "job", arg.toUInt(), &display);
        }
        if (op == "registerJobLine") {
            uint32_ov id = 1;
            // 27 bytes is one over the limit that exitMeasurementLines shows for display lines.
            // The name and count are valid, so the line alone causes the refusal.
            display.line2 = QString(27, 'x');
            return w->registerJob(&id, "job", 1, &display);
        }
        // Both variants pass the same three displays, the second of them empty. Only the third
        // gets the overlong line, so checking just the first display would let the bad one
        // through.
        if (op == "registerDisplayImage" || op == "registerDisplayImageShort") {
            DisplayImage second;
            DisplayImage third;
            third.image = solidImage(2, 2, Qt::green);
            if (op == "registerDisplayImage")
                third.line1 = QString(27, 'x');
            return w->registerDisplayImage(&display, &second, &third);
        }
        if (op == "registerUserIlluminant")
            return w->registerUserIlluminant(UserIlluminant(arg.toInt(), 1.0f));
        if (op == "setNetworkSetting") {
            NetworkData data;
            data.name = arg;
            data.flag = 5;
            data.text1 = "192";
            return w->setNetworkSetting(&data);
        }
        if (op == "startMeasurement")
            return w->startMeasurement(arg.toUInt(), 0);
        if (op == "deleteJob")
            return w->deleteJob(3);
        // An operation name that matches no branch returns true, which fails the caller's check.
        // Returning false would let a mistyped row pass as a refusal.
        return true;
    }

    // Set once in initTestCase() and not owned: the tests never delete it.
    SDKWrapper *w = nullptr;
};

// Runs the tests under a QCoreApplication, so they need no display. That is enough here because
// QImage works without a GUI application, unlike QPixmap.
QTEST_GUILESS_MAIN(TestSdkWrapper)
#include "tst_sdkwrapper.moc"
