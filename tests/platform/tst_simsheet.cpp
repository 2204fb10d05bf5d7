// A sheet's road through the simulated instrument, its fault injections and bad arguments, through
// the C interface with a real event callback that drives the road as the agent does.
#include <QtTest>

#include "TQ5SDK.h"
#include "simevents.h"
#include "simhome.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

namespace {
// What the callback saw; written on the event thread, read after SimEvents::waitFor.
struct Road
{
    // Held by drive for the whole callback, including the SDK calls it makes. A test that looks at
    // the fields must let go of it before it waits for further events, or drive would block.
    std::mutex mutex;
    TQ5_eBarcodeResult barcodeResult = TQ5_BARCODE_PARAMETER_ERROR;
    tTQ5_BarcodeData barcode;
    uint32_ov imageSize = 0;
    // A start value other than 0, so that a fetched 0 can be told from a value never written.
    uint32_ov reliability = 0xdeadbeef;
    tTQ5_ChartCoordinate chart;
    // Set by a test before it feeds a sheet; drive then passes the definition and the colours
    // below to the recognition instead of null pointers.
    bool withChart = false;
    tTQ5_ChartCoordinate definition;
    // One entry for each of the example sheet's six patches. Neither the colours nor the
    // definition are cleared by reset, so a test that sets withChart has to fill both.
    tTQ5_PatchColor colors[6];

    // The initial values hold for the first test only; this brings them back for each further one,
    // before its connection exists.
    void reset()
    {
        std::lock_guard<std::mutex> lock(mutex);
        barcodeResult = TQ5_BARCODE_PARAMETER_ERROR;
        std::memset(&barcode, 0, sizeof barcode);
        std::memset(&chart, 0, sizeof chart);
        reliability = 0xdeadbeef;
        imageSize = 0;
        withChart = false;
    }
};
Road road;

// The agent's reactions: capture at 3, recognition at 5, measurement at 7.
void drive(int code, int)
{
    // The mutex is not recursive, so holding it across the SDK calls works only because the events
    // they cause are delivered after this callback has returned.
    std::lock_guard<std::mutex> lock(road.mutex);
    if (code == TQ5_STATUS_FEED_COMPLETE) {
        TQ5_StartCapture();
    } else if (code == TQ5_STATUS_CAPTURE_COMPLETE) {
        // A failed call ends the road: nothing further is started and no further progress events
        // follow. The fault tests rely on this and then stop and exit the sheet themselves. The
        // last argument, the image, may be null.
        if (TQ5_GetCaptureResult(&road.barcodeResult, &road.barcode, &road.imageSize, nullptr) != 0)
            return;
        const TQ5_eRecogMode mode = TQ5_RECOG_CAPTURED;
        const uint32_ov zero = 0;
        // Only this small header is local; the entries it points to belong to the global road and
        // outlast the callback.
        tTQ5_PatchColors colors = {1, 6, road.colors};
        TQ5_StartPatchRecognition(&mode, road.withChart ? &road.definition : nullptr,
                                  road.withChart ? &colors : nullptr, &zero, &zero);
    } else if (code == TQ5_STATUS_RECOGNITION_COMPLETE) {
        if (TQ5_GetPatchRecognitionResult2(&road.reliability, nullptr, &road.chart) != 0)
            return;
        const TQ5_eResolution resolution = TQ5_RESOLUTION_2;
        // A start with zero patches is refused as a bad argument, so when the recognition reports
        // none, the example's six are used. This lets the road with zeroPatchCount go on to its
        // end.
        const uint32_ov count = road.chart.allPatchCount ? road.chart.allPatchCount : 6;
        TQ5_StartMeasurement2(&resolution, &count);
    }
}

// Must match the serial that init gives the instrument. Its eight characters fill the field, so
// there is no terminator.
tTQ5_DeviceInfo usbDevice()
{
    tTQ5_DeviceInfo d;
    std::memset(&d, 0, sizeof d);
    d.connectionType = 1;
    std::memcpy(d.serialNumber, "SN000001", 8);
    return d;
}

// Reads one patch and by default all its values. The values array needs room for count floats.
int getData(uint32_ov area, uint32_ov row, uint32_ov column, float *values, tTQ5_PatchPosition *out = nullptr,
            int32_ov count = TQ5_RAW_VALUE_COUNT)
{
    tTQ5_PatchPosition in = {area, row, column};
    // Starts at 99, which is no valid position in these tests, so an output position left
    // unwritten is noticed.
    tTQ5_PatchPosition o = {99, 99, 99};
    const int status = TQ5_GetData(&o, values, &count, &in);
    // Copied on failure as well, since some tests check which position a refused read reports.
    if (out)
        *out = o;
    return status;
}

// The status is returned unchecked, because refusals are tested too.
int exitMeasurement(uint32_ov result, const char *line1 = "", const char *line2 = "")
{
    tTQ5_DisplayData d;
    std::memset(&d, 0, sizeof d);
    // At most 26 characters are copied; a line of that length fills the field and has no
    // terminator, while a shorter one is followed by zeros.
    std::memcpy(d.line1, line1, strnlen(line1, 26));
    std::memcpy(d.line2, line2, strnlen(line2, 26));
    return TQ5_ExitMeasurement(&result, &d);
}

// The flag must be 0; badArguments shows that 1 is refused.
int stopMeasurement()
{
    const unsigned char zero = 0;
    return TQ5_StopMeasurement(&zero);
}

// Gives 36 values, one for each 10 nm from 380 to 730. With base 0.1 and step 0.01 the last one is
// 0.1 + 35 * 0.01 = 0.45; a step of 0 gives a flat spectrum.
QJsonArray spectrum(double base, double step)
{
    QJsonArray a;
    for (int i = 0; i < 36; ++i)
        a.append(base + step * i);
    return a;
}
} // namespace

class TestSimSheet : public QObject
{
    Q_OBJECT

    SimHome *home = nullptr;
    QString usb;

    // A helper for the check alone: feeding that fails is reported here and not as a wait that
    // runs out later.
    void feed(const QJsonObject &sheet)
    {
        QVERIFY(home->feedSheet(usb, sheet));
    }
    // Adds the faults to a fresh copy of the example, so the sheet is otherwise the same as on the
    // road without faults.
    QJsonObject withFaults(const QJsonObject &faults)
    {
        QJsonObject sheet = SimHome::exampleSheet();
        sheet.insert(QStringLiteral("faults"), faults);
        return sheet;
    }

private slots:
    // Each test starts with a new home, a connected instrument and drive as its callback. The road
    // and the recorder are reset before the connect, while no event can arrive; tests that want
    // another callback replace drive before they feed a sheet.
    void init()
    {
        home = new SimHome;
        usb = home->addInstrument(1, QString(), QStringLiteral("SN000001"));
        road.reset();
        SimEvents::instance().reset(&drive);
        TQ5_RegisterDeviceEventHandler(&SimEvents::handler);
        const tTQ5_DeviceInfo d = usbDevice();
        QCOMPARE(TQ5_MAConnect(&d, "test"), 0);
    }
    // The connection goes first and the home after it, so the simulation does not lose its folder
    // while connected.
    void cleanup()
    {
        TQ5_Disconnect();
        delete home;
        home = nullptr;
    }

    void fullRoad()
    {
        feed(SimHome::exampleSheet());
        QVERIFY(SimEvents::instance().waitFor(TQ5_STATUS_MEASUREMENT_END));
        // Events 2 and 3 belong to the feeding, 4 and 5 to the capture, 6 and 7 to the
        // recognition, 8 to 10 to the measurement. Drive makes the calls that lead from one group
        // to the next.
        QCOMPARE(SimEvents::instance().codes(), (QList<int>{2, 3, 4, 5, 6, 7, 8, 9, 10}));
        {
            // The lock is confined to this block, because drive takes it again for the events that
            // follow the exit below.
            std::lock_guard<std::mutex> lock(road.mutex);
            QCOMPARE(int(road.barcodeResult), 0);
            QCOMPARE(QByteArray(road.barcode.vendorID, 4), QByteArray("V001"));
            QCOMPARE(QByteArray(road.barcode.jobName), QByteArray("JOB1"));
            QCOMPARE(QByteArray(road.barcode.model, 4), QByteArray("TQ-5"));
            QCOMPARE(road.barcode.allAreaCount, 1u);
            QCOMPARE(road.barcode.allPatchCount, 6u);
            // Two rows of three columns make the six patches; the next slot of the layout stays
            // zero.
            QCOMPARE(road.barcode.areaLayout[0].row, 2u);
            QCOMPARE(road.barcode.areaLayout[0].column, 3u);
            QCOMPARE(road.barcode.areaLayout[0].patchCount, 6u);
            QCOMPARE(road.barcode.areaLayout[1].row, 0u);
            QCOMPARE(road.barcode.observer, 1u);
            QCOMPARE(road.barcode.illuminant, 4u);
            QCOMPARE(QByteArray(road.barcode.uniqueData), QByteArray("example"));
            QCOMPARE(road.imageSize, 1200u * 500u);
            QCOMPARE(road.reliability, 0u);
            const tTQ5_ChartCoordinate &c = road.chart;
            QCOMPARE(c.sheetWidth, 400u);
            QCOMPARE(c.sheetHeight, 500u);
            QCOMPARE(c.allAreaCount, 1u);
            QCOMPARE(c.allPatchCount, 6u);
            QCOMPARE(c.valid, 1u);
            QCOMPARE(c.areaCoordinate[0].leftTopX, 100u);
            QCOMPARE(c.areaCoordinate[0].patchGapHeight, 5u);
            QCOMPARE(c.rectCount, 1u);
            // The corners are pairs of x and y, clockwise from the top left. Three patches of 60
            // and two gaps of 5 put the right edge at 100 + 190 = 290; two rows and one gap put
            // the lower edge at 200 + 125 = 325.
            const int32_ov corners[8] = {100, 200, 290, 200, 290, 325, 100, 325};
            QVERIFY(std::memcmp(c.rect[0].value, corners, sizeof corners) == 0);
        }

        // White, then black: flat reflectances; M0 = M1 = M2, M3 a little lower; auxiliaries.
        float white[TQ5_RAW_VALUE_COUNT], black[TQ5_RAW_VALUE_COUNT];
        tTQ5_PatchPosition out;
        QCOMPARE(getData(0, 0, 0, white, &out), 0);
        QCOMPARE(out.area, 0u);
        QCOMPARE(getData(0, 0, 1, black, &out), 0);
        QCOMPARE(out.column, 1u);
        // A patch has 152 values: four blocks of 36 starting at 0, 36, 72 and 108, then 8 more
        // from 144 on.
        for (int i = 0; i < 36; ++i) {
            QVERIFY(qAbs(white[i] - 0.95f) < 1e-4f);
            QVERIFY(qAbs(black[i] - 0.03f) < 1e-4f);
            QCOMPARE(white[36 + i], white[i]);
            QCOMPARE(white[72 + i], white[i]);
            QVERIFY(qAbs(white[108 + i] - (white[i] - 0.01f)) < 1e-6f);
        }
        QCOMPARE(white[144], 1.0f);
        QCOMPARE(white[148], 23.0f);
        // Cyan reflects blue-green, not red; magenta red and blue, not green.
        float cyan[TQ5_RAW_VALUE_COUNT], magenta[TQ5_RAW_VALUE_COUNT];
        QCOMPARE(getData(0, 0, 2, cyan), 0);
        QCOMPARE(getData(0, 1, 0, magenta), 0);
        // The index follows from the wavelength: 480 nm is value 10, 540 nm is value 16 and 650 nm
        // is value 27.
        QVERIFY(cyan[(480 - 380) / 10] > 0.5f && cyan[(650 - 380) / 10] < 0.1f);
        QVERIFY(magenta[(650 - 380) / 10] > 0.5f && magenta[(540 - 380) / 10] < 0.1f);
        // Patches may be read in any order and more than once; four of these six were read before.
        // The loop ends at row 1, column 2, which the log is checked for later.
        for (uint32_ov r = 0; r < 2; ++r)
            for (uint32_ov col = 0; col < 3; ++col)
                QCOMPARE(getData(0, r, col, white), 0);

        QCOMPARE(exitMeasurement(1, "Measurement failure", "line two"), 0);
        QVERIFY(SimEvents::instance().waitFor(TQ5_STATUS_IDLE));
        // The exit adds 0 and 1, which completes a sheet's eleven events.
        QCOMPARE(SimEvents::instance().codes(), (QList<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 1}));
        const QList<QJsonObject> display = home->readLog(usb, SimHome::Display);
        QCOMPARE(display.size(), 1);
        QCOMPARE(display[0].value("resultCode").toInt(), 1);
        QCOMPARE(display[0].value("line1").toString(), QStringLiteral("Measurement failure"));
        QCOMPARE(display[0].value("line2").toString(), QStringLiteral("line two"));
        // No image was passed, so the entry names no file.
        QCOMPARE(display[0].value("image").toString(), QString());

        const QList<QJsonObject> starts = home->calls(usb, QStringLiteral("TQ5_StartMeasurement2"));
        QCOMPARE(starts.size(), 1);
        QCOMPARE(starts[0].value("resolution").toInt(), 2);
        QCOMPARE(starts[0].value("patchCount").toInt(), 6);
        const QList<QJsonObject> reads = home->calls(usb, QStringLiteral("TQ5_GetData"));
        // Four single reads and the six of the loop.
        QCOMPARE(reads.size(), 10);
        QCOMPARE(reads.last().value("row").toInt(), 1);
        QCOMPARE(reads.last().value("column").toInt(), 2);
        QCOMPARE(reads.last().value("count").toInt(), 152);
        const QJsonObject recog = home->calls(usb, QStringLiteral("TQ5_StartPatchRecognition")).first();
        // Mode 0 is the recognition of the captured sheet. Null pointers are logged as JSON null,
        // which keeps them apart from an empty chart or colour list.
        QCOMPARE(recog.value("mode").toInt(), 0);
        QVERIFY(recog.value("chart").isNull());
        QVERIFY(recog.value("colors").isNull());

        // The instrument is idle: the next sheet is fed.
        feed(SimHome::exampleSheet());
        // The first sheet left eleven events with indexes 0 to 10, so the search starts at 11;
        // otherwise the first sheet's end would satisfy it at once.
        QVERIFY(SimEvents::instance().waitFor(TQ5_STATUS_MEASUREMENT_END, 11));
    }

    void sheetsInARow()
    {
        // Fed at once, measured one after another in the order of feeding, while another thread
        // keeps asking for the job list.
        for (int job = 1; job <= 5; ++job) {
            QJsonObject sheet = SimHome::exampleSheet();
            sheet.insert("jobNumber", job);
            feed(sheet);
        }
        // Both values are shared with the thread started below, so they are atomic. Failures are
        // only counted there and checked on the test's own thread at the end.
        std::atomic<bool> done{false};
        std::atomic<int> failures{0};
        std::thread asker([&] {
            tTQ5_JobList jobs;
            while (!done)
                if (TQ5_GetJobList(&jobs) != 0)
                    ++failures;
        });
        // Ends the thread however the function is left, including the early return of a failed
        // check. Destroying a std::thread that can still be joined terminates the program. This
        // object is declared after the thread, so it is destroyed before it.
        struct Stop
        {
            std::atomic<bool> &done;
            std::thread &thread;
            ~Stop()
            {
                done = true;
                thread.join();
            }
        } stop{done, asker};
        // The index of the current sheet's first event. It moves on by eleven per sheet, so the
        // third sheet starts at 22.
        int from = 0;
        for (int job = 1; job <= 5; ++job) {
            QVERIFY(SimEvents::instance().waitFor(TQ5_STATUS_MEASUREMENT_END, from));
            float v[TQ5_RAW_VALUE_COUNT];
            // Reads before the exit, since the sheet's data is only there while the sheet is under
            // way.
            QCOMPARE(getData(0, 1, 2, v), 0);
            QCOMPARE(exitMeasurement(0), 0);
            QVERIFY(SimEvents::instance().waitFor(TQ5_STATUS_IDLE, from));
            // All eleven events must stand together; an event of the next sheet in between would
            // show that two sheets overlap.
            const QList<SimEvents::Event> events = SimEvents::instance().events().mid(from, 11);
            QList<int> codes;
            for (const SimEvents::Event &e : events)
                codes.append(e.code);
            QCOMPARE(codes, (QList<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 1}));
            // The numbers 1 to 5 were given in the order of feeding, so this checks that order.
            QCOMPARE(events.first().jobNumber, job);
            from += 11;
        }
        QCOMPARE(failures.load(), 0);
    }

    void recognitionWithDefinitionIsLogged()
    {
        {
            // The definition is complete before the sheet is fed, so the callback cannot find it
            // half filled.
            std::lock_guard<std::mutex> lock(road.mutex);
            road.withChart = true;
            std::memset(&road.definition, 0, sizeof road.definition);
            road.definition.sheetWidth = 400;
            road.definition.allAreaCount = 1;
            road.definition.allPatchCount = 6;
            // Rows, columns and the number of patches; the next line holds the left and top edge,
            // the patch size and the gaps, the same geometry as the example sheet.
            road.definition.areaLayout[0] = {2, 3, 6};
            road.definition.areaCoordinate[0] = {100, 200, 60, 60, 5, 5};
            // Numbers the patches row by row: k = 4 gives row 1, column 1.
            for (uint32_ov k = 0; k < 6; ++k)
                road.colors[k] = {0, k / 3, k % 3, {float(k), 1.5f, 2.0f, 0.0f}};
        }
        feed(SimHome::exampleSheet());
        QVERIFY(SimEvents::instance().waitFor(TQ5_STATUS_MEASUREMENT_END));
        const QJsonObject recog = home->calls(usb, QStringLiteral("TQ5_StartPatchRecognition")).first();
        const QJsonObject chart = recog.value("chart").toObject();
        QCOMPARE(chart.value("allPatchCount").toInt(), 6);
        QCOMPARE(chart.value("areas").toArray().size(), 1);
        // An area is logged as a flat list: three layout numbers first, then the coordinates, so
        // index 3 is the left edge.
        QCOMPARE(chart.value("areas").toArray()[0].toArray()[3].toInt(), 100);
        const QJsonObject colors = recog.value("colors").toObject();
        QCOMPARE(colors.value("colorType").toInt(), 1);
        QCOMPARE(colors.value("patchCount").toInt(), 6);
        QCOMPARE(colors.value("entries").toArray().size(), 6);
        // Index 1 of an entry is the row, which is 1 for the fifth patch.
        QCOMPARE(colors.value("entries").toArray()[4].toArray()[1].toInt(), 1);
        // The first values add up to 0 + 1 + 2 + 3 + 4 + 5 = 15, and each of the six patches adds
        // 1.5 + 2.0, which makes 36 in all.
        QCOMPARE(colors.value("valueSum").toDouble(), 15.0 + 6 * 3.5);
    }

    void matchingAfterRecognitionHasNoEvents()
    {
        // Asks for a second recognition between the end of the first and the start of the
        // measurement. The event list below shows no second 6 and 7.
        SimEvents::instance().reset([](int code, int) {
            if (code == TQ5_STATUS_RECOGNITION_COMPLETE) {
                tTQ5_ChartCoordinate chart;
                std::memset(&chart, 0, sizeof chart);
                // A null pointer is accepted here because the count is 0; badArguments shows the
                // refusal of a null pointer with a count of 5.
                tTQ5_PatchColors colors = {-1, 0, nullptr};
                const TQ5_eRecogMode mode = TQ5_RECOG_MATCH;
                const uint32_ov zero = 0;
                TQ5_StartPatchRecognition(&mode, &chart, &colors, &zero, &zero);
            }
            // Called last, so that the match is made before drive starts the measurement. The lock
            // is taken inside drive, not around the match.
            drive(code, 0);
        });
        feed(SimHome::exampleSheet());
        QVERIFY(SimEvents::instance().waitFor(TQ5_STATUS_MEASUREMENT_END));
        QCOMPARE(SimEvents::instance().codes(), (QList<int>{2, 3, 4, 5, 6, 7, 8, 9, 10}));
        const QList<QJsonObject> recogs = home->calls(usb, QStringLiteral("TQ5_StartPatchRecognition"));
        QCOMPARE(recogs.size(), 2);
        QCOMPARE(recogs[1].value("status").toInt(), 0);
        QCOMPARE(recogs[1].value("mode").toInt(), 1);
        // Marks the call as a repetition on a sheet already recognised.
        QVERIFY(recogs[1].value("again").toBool());
    }

    void describedReflectances()
    {
        // QJsonObject and QJsonArray are values: each level taken out is a copy. The changed area
        // therefore has to be put back into the array, the array into the chart and the chart into
        // the sheet, or the change would be lost.
        QJsonObject sheet = SimHome::exampleSheet();
        QJsonObject chart = sheet.value("chart").toObject();
        QJsonArray areas = chart.value("areas").toArray();
        QJsonObject area = areas[0].toObject();
        // Describes the first two of six patches. The first gives one spectrum for the patch, the
        // second one spectrum for each of the four blocks; the remaining patches keep their
        // generated values.
        area.insert("patches",
                    QJsonArray{QJsonObject{{"reflectance", spectrum(0.1, 0.01)}},
                               QJsonObject{{"blocks", QJsonArray{spectrum(0.2, 0), spectrum(0.3, 0), spectrum(0.4, 0),
                                                                 spectrum(0.5, 0.001)}}}});
        areas[0] = area;
        chart.insert("areas", areas);
        sheet.insert("chart", chart);
        feed(sheet);
        QVERIFY(SimEvents::instance().waitFor(TQ5_STATUS_MEASUREMENT_END));
        float v[TQ5_RAW_VALUE_COUNT];
        QCOMPARE(getData(0, 0, 0, v), 0);
        QCOMPARE(v[0], 0.1f);
        QCOMPARE(v[35], float(0.1 + 0.35));
        // A single spectrum is repeated in the first three blocks, and the fourth is lower by
        // 0.01, as with generated patches.
        QCOMPARE(v[36 + 35], float(0.1 + 0.35));
        QCOMPARE(v[108], float(0.1) - 0.01f);
        QCOMPARE(getData(0, 0, 1, v), 0);
        QCOMPARE(v[0], 0.2f);
        QCOMPARE(v[36], 0.3f);
        QCOMPARE(v[72], 0.4f);
        // The last value of the fourth block, index 108 + 35, is 0.5 + 35 * 0.001 = 0.535. With
        // described blocks nothing is subtracted from the fourth.
        QCOMPARE(v[143], float(0.5 + 0.035));
        // Patches without a description differ from each other.
        float a[TQ5_RAW_VALUE_COUNT], b[TQ5_RAW_VALUE_COUNT];
        QCOMPARE(getData(0, 0, 2, a), 0);
        QCOMPARE(getData(0, 1, 0, b), 0);
        QVERIFY(std::memcmp(a, b, sizeof a) != 0);
        // A shorter read takes the first values only.
        float few[4] = {-1, -1, -1, -1};
        // Three values are asked for and the array has four, so the last one, still -1, shows that
        // the read stops at the count. The third value is 0.1 + 2 * 0.01 = 0.12.
        QCOMPARE(getData(0, 0, 0, few, nullptr, 3), 0);
        QCOMPARE(few[2], float(0.12));
        QCOMPARE(few[3], -1.0f);
    }

    void displayImageIsSaved()
    {
        feed(SimHome::exampleSheet());
        QVERIFY(SimEvents::instance().waitFor(TQ5_STATUS_MEASUREMENT_END));
        // As the wrapper hands it over: RGB888 with red and blue swapped.
        QImage image(5, 3, QImage::Format_RGB888);
        image.fill(QColor(200, 10, 30));
        // The single different pixel sits in the last corner. A row of five pixels takes 15 bytes
        // and is padded to 16, so a wrong row length would move this pixel.
        image.setPixelColor(4, 2, QColor(1, 2, 3));
        const QImage sent = image.rgbSwapped();
        tTQ5_DisplayData d;
        std::memset(&d, 0, sizeof d);
        std::memcpy(d.line1, "QR code Not Found", 17);
        std::memset(d.line2, 'x', 26); // full field, no zero
        d.image.width = sent.width();
        d.image.height = sent.height();
        d.image.depth = 24;
        // The pixels are lent for the call, so the swapped image has to stay alive until it
        // returns. The cast is needed because the field is not const.
        d.image.pixels = const_cast<uchar *>(sent.constBits());
        const uint32_ov valid = 1;
        QCOMPARE(TQ5_ExitMeasurement(&valid, &d), 0);
        const QJsonObject e = home->readLog(usb, SimHome::Display).first();
        QCOMPARE(e.value("line1").toString(), QStringLiteral("QR code Not Found"));
        QCOMPARE(e.value("line2").toString(), QString(26, 'x'));
        QCOMPARE(e.value("width").toInt(), 5);
        QCOMPARE(e.value("depth").toInt(), 24);
        // Tells that the exit ended a sheet; exitWithoutSheet expects false in the same place.
        QVERIFY(e.value("sheet").toBool());
        // The logged name is relative to the instrument's folder.
        const QImage saved(usb + "/" + e.value("image").toString());
        QCOMPARE(saved.size(), QSize(5, 3));
        // The colours are the original ones again, so red and blue were swapped back before the
        // image was saved.
        QCOMPARE(saved.pixelColor(0, 0), QColor(200, 10, 30));
        QCOMPARE(saved.pixelColor(4, 2), QColor(1, 2, 3));
    }

    // An exit is accepted and reaches the display log even when no sheet was fed.
    void exitWithoutSheet()
    {
        QCOMPARE(exitMeasurement(0), 0);
        const QJsonObject e = home->waitForCall(usb, QStringLiteral("TQ5_ExitMeasurement"));
        QCOMPARE(e.value("status").toInt(), 0);
        QCOMPARE(e.value("sheet").toBool(), false);
        QCOMPARE(home->readLog(usb, SimHome::Display).size(), 1);
        // No idle events: the hook's event is the first one delivered.
        QVERIFY(home->triggerEvent(usb, 42));
        QVERIFY(SimEvents::instance().waitFor(42));
        QCOMPARE(SimEvents::instance().codes(), QList<int>{42});
    }

    // Makes each call too early, at the right time and too late. The test's own thread drives the
    // sheet, so the calls happen at known points.
    void outOfPhase()
    {
        SimEvents::instance().reset(); // nobody drives the road
        TQ5_eBarcodeResult result;
        tTQ5_BarcodeData barcode;
        uint32_ov size = 0, reliability = 0;
        tTQ5_ChartCoordinate chart;
        const TQ5_eRecogMode mode = TQ5_RECOG_CAPTURED;
        const TQ5_eResolution resolution = TQ5_RESOLUTION_0;
        const uint32_ov zero = 0, count = 6;
        float v[TQ5_RAW_VALUE_COUNT];
        // Makes the six calls afresh each time. The elements of a braced list are evaluated from
        // left to right, so the statuses stand in the order of the calls.
        auto all = [&]() {
            return QList<int>{TQ5_StartCapture(),
                              TQ5_GetCaptureResult(&result, &barcode, &size, nullptr),
                              TQ5_StartPatchRecognition(&mode, nullptr, nullptr, &zero, &zero),
                              TQ5_GetPatchRecognitionResult2(&reliability, nullptr, &chart),
                              TQ5_StartMeasurement2(&resolution, &count),
                              getData(0, 0, 0, v)};
        };
        const int phase = TQ5_ERR_PHASE;
        QCOMPARE(all(), (QList<int>{phase, phase, phase, phase, phase, phase})); // idle
        QCOMPARE(stopMeasurement(), phase);

        feed(SimHome::exampleSheet());
        QVERIFY(SimEvents::instance().waitFor(TQ5_STATUS_FEED_COMPLETE));
        // The sheet has been fed but not captured: neither a capture result nor a measurement can
        // be had yet.
        QCOMPARE(TQ5_GetCaptureResult(&result, &barcode, &size, nullptr), phase);
        QCOMPARE(TQ5_StartMeasurement2(&resolution, &count), phase);
        QCOMPARE(TQ5_StartCapture(), 0);
        // A second start is refused although the first was just accepted, so the phase changes
        // with the call and not with its events.
        QCOMPARE(TQ5_StartCapture(), phase);
        const TQ5_eRecogMode match = TQ5_RECOG_MATCH;
        tTQ5_ChartCoordinate definition;
        std::memset(&definition, 0, sizeof definition);
        // A match needs a recognition of the captured sheet before it, so it is refused here
        // although its chart is given.
        QCOMPARE(TQ5_StartPatchRecognition(&match, &definition, nullptr, &zero, &zero), phase);
        QCOMPARE(TQ5_GetPatchRecognitionResult2(&reliability, nullptr, &chart), phase);
        // Accepted without waiting for the capture events, and the measurement start below
        // likewise. Their events still arrive in the full order, as the list at the end shows.
        QCOMPARE(TQ5_StartPatchRecognition(&mode, nullptr, nullptr, &zero, &zero), 0);
        QCOMPARE(getData(0, 0, 0, v), phase);
        QCOMPARE(TQ5_StartMeasurement2(&resolution, &count), 0);
        QCOMPARE(TQ5_StartMeasurement2(&resolution, &count), phase);
        // The start alone gives no data; a read just before it was refused, and the data-ready
        // event marks the point from which reads succeed.
        QVERIFY(SimEvents::instance().waitFor(TQ5_STATUS_DATA_READY));
        QCOMPARE(getData(0, 0, 0, v), 0);
        QCOMPARE(stopMeasurement(), 0);
        // The stop closes the data at once, without waiting for its event.
        QCOMPARE(getData(0, 0, 0, v), phase);
        // An exit drops the sheet's undelivered events, so the stop's event 10 is awaited first.
        QVERIFY(SimEvents::instance().waitFor(TQ5_STATUS_MEASUREMENT_END));
        QCOMPARE(exitMeasurement(0), 0);
        QVERIFY(SimEvents::instance().waitFor(TQ5_STATUS_IDLE));
        QCOMPARE(SimEvents::instance().codes(), (QList<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 1}));

        QCOMPARE(TQ5_Disconnect(), 0);
        const int none = TQ5_ERR_NOT_CONNECTED;
        // Without a connection these calls report that and no longer the phase.
        QCOMPARE(all(), (QList<int>{none, none, none, none, none, none}));
        QCOMPARE(exitMeasurement(0), none);
        tTQ5_JobList jobs;
        QCOMPARE(TQ5_GetJobList(&jobs), none);
    }

    void stopBeforeMeasurementEndsTheSheet()
    {
        // Starts the capture and then does nothing, so the sheet rests after event 5 until the
        // test stops it.
        SimEvents::instance().reset([](int code, int) {
            if (code == TQ5_STATUS_FEED_COMPLETE)
                TQ5_StartCapture();
        });
        feed(SimHome::exampleSheet());
        QVERIFY(SimEvents::instance().waitFor(TQ5_STATUS_CAPTURE_COMPLETE));
        QCOMPARE(stopMeasurement(), 0);
        QCOMPARE(stopMeasurement(), 0); // one event 10 only
        QVERIFY(SimEvents::instance().waitFor(TQ5_STATUS_MEASUREMENT_END));
        QCOMPARE(exitMeasurement(1), 0);
        QVERIFY(SimEvents::instance().waitFor(TQ5_STATUS_IDLE));
        // The stop leads straight from 5 to 10; the events of recognition and measurement are left
        // out.
        QCOMPARE(SimEvents::instance().codes(), (QList<int>{2, 3, 4, 5, 10, 0, 1}));
    }

    // The sheet is measured but not yet exited. A further measurement start would be out of phase
    // here, so the parameter status shows that arguments are checked before the phase.
    void badArguments()
    {
        feed(SimHome::exampleSheet());
        QVERIFY(SimEvents::instance().waitFor(TQ5_STATUS_MEASUREMENT_END));
        TQ5_eBarcodeResult result;
        tTQ5_BarcodeData barcode;
        uint32_ov size = 0, reliability = 0, zero = 0, count = 6;
        tTQ5_ChartCoordinate chart;
        std::memset(&chart, 0, sizeof chart);
        TQ5_eRecogMode mode = TQ5_RECOG_CAPTURED;
        TQ5_eResolution resolution = TQ5_RESOLUTION_0;
        float v[TQ5_RAW_VALUE_COUNT];
        tTQ5_PatchPosition pos = {0, 0, 0};
        int32_ov n = 152;
        const int bad = TQ5_ERR_PARAMETER;
        QCOMPARE(TQ5_GetCaptureResult(nullptr, &barcode, &size, nullptr), bad);
        QCOMPARE(TQ5_GetCaptureResult(&result, nullptr, &size, nullptr), bad);
        QCOMPARE(TQ5_GetCaptureResult(&result, &barcode, nullptr, nullptr), bad);
        QCOMPARE(TQ5_StartPatchRecognition(nullptr, nullptr, nullptr, &zero, &zero), bad);
        QCOMPARE(TQ5_StartPatchRecognition(&mode, nullptr, nullptr, nullptr, &zero), bad);
        QCOMPARE(TQ5_StartPatchRecognition(&mode, nullptr, nullptr, &zero, nullptr), bad);
        // The modes are 0 and 1, so 2 is the first value outside.
        mode = TQ5_eRecogMode(2);
        QCOMPARE(TQ5_StartPatchRecognition(&mode, nullptr, nullptr, &zero, &zero), bad);
        // A match compares with a chart, so the null chart accepted for the captured mode is
        // refused.
        mode = TQ5_RECOG_MATCH;
        QCOMPARE(TQ5_StartPatchRecognition(&mode, nullptr, nullptr, &zero, &zero), bad);
        // Announces five colours without giving any.
        tTQ5_PatchColors colors = {1, 5, nullptr};
        QCOMPARE(TQ5_StartPatchRecognition(&mode, &chart, &colors, &zero, &zero), bad);
        QCOMPARE(TQ5_GetPatchRecognitionResult2(nullptr, nullptr, &chart), bad);
        QCOMPARE(TQ5_GetPatchRecognitionResult2(&reliability, nullptr, nullptr), bad);
        QCOMPARE(TQ5_StartMeasurement2(nullptr, &count), bad);
        QCOMPARE(TQ5_StartMeasurement2(&resolution, nullptr), bad);
        // One above the highest resolution; the next call uses 4, so that only the patch count of
        // zero is at fault.
        resolution = TQ5_eResolution(5);
        QCOMPARE(TQ5_StartMeasurement2(&resolution, &count), bad);
        resolution = TQ5_RESOLUTION_4;
        QCOMPARE(TQ5_StartMeasurement2(&resolution, &zero), bad);
        QCOMPARE(TQ5_GetData(nullptr, v, &n, &pos), bad);
        QCOMPARE(TQ5_GetData(&pos, nullptr, &n, &pos), bad);
        QCOMPARE(TQ5_GetData(&pos, v, nullptr, &pos), bad);
        QCOMPARE(TQ5_GetData(&pos, v, &n, nullptr), bad);
        // The count may run from 1 to 152; these calls try just below, just above and a negative
        // number.
        QCOMPARE(getData(0, 0, 0, v, nullptr, 0), bad);
        QCOMPARE(getData(0, 0, 0, v, nullptr, 153), bad);
        QCOMPARE(getData(0, 0, 0, v, nullptr, -1), bad);
        // One step outside in each direction: the sheet has one area, two rows and three columns,
        // all counted from 0.
        QCOMPARE(getData(1, 0, 0, v), bad);
        QCOMPARE(getData(0, 2, 0, v), bad);
        QCOMPARE(getData(0, 0, 3, v), bad);
        tTQ5_PatchPosition out;
        QCOMPARE(getData(0, 0, 7, v, &out), bad);
        // Even a refused read reports the requested position; the helper had preset 99.
        QCOMPARE(out.column, 7u); // the position it tried
        const unsigned char one = 1;
        QCOMPARE(TQ5_StopMeasurement(nullptr), bad);
        QCOMPARE(TQ5_StopMeasurement(&one), bad);
        tTQ5_DisplayData d;
        std::memset(&d, 0, sizeof d);
        const uint32_ov two = 2, valid = 1;
        QCOMPARE(TQ5_ExitMeasurement(nullptr, &d), bad);
        QCOMPARE(TQ5_ExitMeasurement(&valid, nullptr), bad);
        QCOMPARE(TQ5_ExitMeasurement(&two, &d), bad);
        // Announces an image of 4 by 4 pixels without any pixels. The images below fail for their
        // depth of 32, a width of 20000 and a negative width, each with pixels present.
        d.image = {4, 4, 24, 0, nullptr};
        QCOMPARE(TQ5_ExitMeasurement(&valid, &d), bad);
        unsigned char pixels[64] = {};
        d.image = {4, 4, 32, 0, pixels};
        QCOMPARE(TQ5_ExitMeasurement(&valid, &d), bad);
        d.image = {20000, 1, 8, 0, pixels};
        QCOMPARE(TQ5_ExitMeasurement(&valid, &d), bad);
        d.image = {-1, 4, 8, 0, pixels};
        QCOMPARE(TQ5_ExitMeasurement(&valid, &d), bad);
        QCOMPARE(TQ5_GetJobList(nullptr), bad);
        // The sheet is still under way, and the road goes on.
        QCOMPARE(getData(0, 1, 2, v), 0);
        // An image of 8 bits per pixel is accepted; 4 by 4 pixels need 16 of the 64 bytes.
        d.image = {4, 4, 8, 0, pixels};
        QCOMPARE(TQ5_ExitMeasurement(&valid, &d), 0);
    }

    // A fault given as true makes the call return 1006, while a number is returned as the status
    // itself. Rows with a failing call end with 10, 0 and 1, which come from the test's stop and
    // exit.
    void faults_data()
    {
        QTest::addColumn<QJsonObject>("faults");
        QTest::addColumn<int>("until");   // the event after which the road stands still
        QTest::addColumn<QString>("call"); // the call whose status is checked
        QTest::addColumn<int>("status");
        QTest::addColumn<QList<int>>("events"); // every event, after the test's stop and exit

        QTest::newRow("capture start") << QJsonObject{{"captureStart", true}} << 3 << "TQ5_StartCapture" << 1006
                                       << QList<int>{2, 3, 10, 0, 1};
        // The capture itself succeeds and its events 4 and 5 arrive; only fetching the result
        // fails. In the row before, the start fails and both events are missing.
        QTest::newRow("capture result") << QJsonObject{{"captureResult", 1234}} << 5 << "TQ5_GetCaptureResult" << 1234
                                        << QList<int>{2, 3, 4, 5, 10, 0, 1};
        QTest::newRow("recognition start") << QJsonObject{{"recognitionStart", true}} << 5
                                           << "TQ5_StartPatchRecognition" << 1006 << QList<int>{2, 3, 4, 5, 10, 0, 1};
        QTest::newRow("recognition result") << QJsonObject{{"recognitionResult", -5}} << 7
                                            << "TQ5_GetPatchRecognitionResult2" << -5
                                            << QList<int>{2, 3, 4, 5, 6, 7, 10, 0, 1};
        QTest::newRow("measurement start") << QJsonObject{{"measurementStart", 77}} << 7 << "TQ5_StartMeasurement2"
                                           << 77 << QList<int>{2, 3, 4, 5, 6, 7, 10, 0, 1};
        // The error replaces the step after event 3: the capture start is accepted with status 0,
        // but 4 and 5 do not come. Rows with an error event also have no 10, since the sheet is
        // already halted when the test stops it.
        QTest::newRow("error after feed") << QJsonObject{{"errorEvent", QJsonObject{{"code", 101}, {"after", 3}}}} << 101
                                          << "TQ5_StartCapture" << 0 << QList<int>{2, 3, 101, 0, 1};
        QTest::newRow("error after capture")
            << QJsonObject{{"errorEvent", QJsonObject{{"code", 201}, {"after", 5}}}} << 201
            << "TQ5_StartPatchRecognition" << 0 << QList<int>{2, 3, 4, 5, 201, 0, 1};
        QTest::newRow("error while measuring")
            << QJsonObject{{"errorEvent", QJsonObject{{"code", 301}, {"after", 8}}}} << 301 << "TQ5_StartMeasurement2"
            << 0 << QList<int>{2, 3, 4, 5, 6, 7, 8, 301, 0, 1};
        QTest::newRow("error 103 after data") << QJsonObject{{"errorEvent", QJsonObject{{"code", 103}, {"after", 9}}}}
                                              << 103 << "TQ5_StartMeasurement2" << 0
                                              << QList<int>{2, 3, 4, 5, 6, 7, 8, 9, 103, 0, 1};
        // Code 103 comes here too, but unlike the error in the row before it takes the connection
        // with it, so no 0 and 1 follow.
        QTest::newRow("lost connection") << QJsonObject{{"lostConnection", QJsonObject{{"after", 5}}}} << 103
                                         << "TQ5_StartPatchRecognition" << 0 << QList<int>{2, 3, 4, 5, 103};
    }
    void faults()
    {
        QFETCH(QJsonObject, faults);
        QFETCH(int, until);
        QFETCH(QString, call);
        QFETCH(QList<int>, events);
        feed(withFaults(faults));
        QVERIFY(SimEvents::instance().waitFor(until));
        // The call is made on the event thread, so its log entry may come later than the event
        // that was waited for.
        const QJsonObject entry = home->waitForCall(usb, call);
        QVERIFY(!entry.isEmpty());
        QTEST(entry.value("status").toInt(), "status");
        const bool lost = faults.contains("lostConnection");
        // Halted by an event, as opposed to a call that failed; the two leave different statuses
        // and events behind.
        const bool halted = lost || faults.contains("errorEvent");
        if (halted) {
            TQ5_eBarcodeResult result;
            tTQ5_BarcodeData barcode;
            uint32_ov size;
            // An error event leaves the connection but ends the phases, while a lost connection is
            // reported before anything else.
            QCOMPARE(TQ5_GetCaptureResult(&result, &barcode, &size, nullptr),
                     int(lost ? TQ5_ERR_NOT_CONNECTED : TQ5_ERR_PHASE));
        }
        // Remembers the end of the log, so that the search further down finds this test's own exit
        // and no earlier entry.
        const int from = home->readLog(usb).size();
        QCOMPARE(stopMeasurement(), int(lost ? TQ5_ERR_NOT_CONNECTED : 0));
        // A halted sheet gets no event 10, so waiting for it would fail.
        if (!halted)
            QVERIFY(SimEvents::instance().waitFor(TQ5_STATUS_MEASUREMENT_END));
        QCOMPARE(exitMeasurement(1), int(lost ? TQ5_ERR_NOT_CONNECTED : 0));
        if (!lost)
            QVERIFY(SimEvents::instance().waitFor(TQ5_STATUS_IDLE));
        QCOMPARE(SimEvents::instance().codes(), events);
        QVERIFY(!home->waitForCall(usb, QStringLiteral("TQ5_ExitMeasurement"), from).isEmpty());
        if (lost) {
            const tTQ5_DeviceInfo d = usbDevice();
            // The lost connection still occupies the process: connecting is refused until a
            // disconnect has cleared it, and that disconnect succeeds.
            QCOMPARE(TQ5_MAConnect(&d, "again"), int(TQ5_ERR_NOT_CONNECTED));
            QCOMPARE(TQ5_Disconnect(), 0);
            QCOMPARE(TQ5_MAConnect(&d, "again"), 0);
        }
    }

    // These faults change what the results say while the calls still succeed, so the road goes to
    // its end in each row.
    void recognitionFaults_data()
    {
        QTest::addColumn<QJsonObject>("faults");
        QTest::addColumn<int>("barcodeResult");
        QTest::addColumn<uint>("reliability");
        QTest::addColumn<uint>("patchCount");
        QTest::newRow("none") << QJsonObject() << 0 << 0u << 6u;
        QTest::newRow("barcode result 2") << QJsonObject{{"barcodeResult", 2}} << 2 << 0u << 6u;
        QTest::newRow("barcode result -1") << QJsonObject{{"barcodeResult", -1}} << -1 << 0u << 6u;
        QTest::newRow("reliability") << QJsonObject{{"reliability", 0x1000}} << 0 << 0x1000u << 6u;
        // The chart reports no patches; drive then starts the measurement with six.
        QTest::newRow("zero patches") << QJsonObject{{"zeroPatchCount", true}} << 0 << 0u << 0u;
    }
    void recognitionFaults()
    {
        QFETCH(QJsonObject, faults);
        feed(withFaults(faults));
        QVERIFY(SimEvents::instance().waitFor(TQ5_STATUS_MEASUREMENT_END));
        // Drive has stored the results by now, but the lock is still needed, as the fields belong
        // to both threads.
        std::lock_guard<std::mutex> lock(road.mutex);
        QTEST(int(road.barcodeResult), "barcodeResult");
        QTEST(uint(road.reliability), "reliability");
        QTEST(uint(road.chart.allPatchCount), "patchCount");
        // The job data is delivered even when the barcode result tells of a problem.
        QCOMPARE(QByteArray(road.barcode.vendorID, 4), QByteArray("V001"));
    }

    // Without a code the capture still succeeds, with barcode result 1 and a zeroed record. The
    // sheet's job number is carried by every event.
    void noQrCode()
    {
        QJsonObject sheet = SimHome::exampleSheet();
        sheet.remove("qr");
        sheet.insert("jobNumber", 12);
        feed(sheet);
        QVERIFY(SimEvents::instance().waitFor(TQ5_STATUS_MEASUREMENT_END));
        std::lock_guard<std::mutex> lock(road.mutex);
        QCOMPARE(int(road.barcodeResult), 1);
        const tTQ5_BarcodeData zero = {};
        QVERIFY(std::memcmp(&road.barcode, &zero, sizeof zero) == 0);
        for (const SimEvents::Event &e : SimEvents::instance().events())
            QCOMPARE(e.jobNumber, 12);
    }

    void getDataFault()
    {
        // Names one patch of the sheet; the reads before and after it must not be affected. The
        // failing read still reports the position it was asked for.
        feed(withFaults({{"getData", QJsonObject{{"area", 0}, {"row", 1}, {"column", 1}, {"status", 55}}}}));
        QVERIFY(SimEvents::instance().waitFor(TQ5_STATUS_MEASUREMENT_END));
        float v[TQ5_RAW_VALUE_COUNT];
        tTQ5_PatchPosition out;
        QCOMPARE(getData(0, 1, 0, v), 0);
        QCOMPARE(getData(0, 1, 1, v, &out), 55);
        QCOMPARE(out.row, 1u);
        QCOMPARE(out.column, 1u);
        QCOMPARE(getData(0, 1, 2, v), 0);
    }

    // The fault hits the first exit only. The sheet stays in the instrument and can still be read,
    // so a caller may try again, and the second exit ejects it.
    void exitFault()
    {
        feed(withFaults({{"exitMeasurement", true}}));
        QVERIFY(SimEvents::instance().waitFor(TQ5_STATUS_MEASUREMENT_END));
        QCOMPARE(exitMeasurement(1, "first"), int(TQ5_ERR_INJECTED));
        float v[TQ5_RAW_VALUE_COUNT];
        QCOMPARE(getData(0, 0, 0, v), 0); // not ejected
        QCOMPARE(exitMeasurement(0, "second"), 0);
        QVERIFY(SimEvents::instance().waitFor(TQ5_STATUS_IDLE));
        const QList<QJsonObject> display = home->readLog(usb, SimHome::Display);
        // The refused exit is logged for the display as well, with its status, so the entries have
        // to be told apart by that status.
        QCOMPARE(display.size(), 2);
        QCOMPARE(display[0].value("status").toInt(), int(TQ5_ERR_INJECTED));
        QCOMPARE(display[0].value("line1").toString(), QStringLiteral("first"));
        QCOMPARE(display[1].value("status").toInt(), 0);
        QCOMPARE(display[1].value("resultCode").toInt(), 0);
    }

    void invalidDescriptions_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("not json") << QByteArray("{\"chart\":");
        QTest::newRow("unknown key") << QByteArray("{\"fault\": {}}");
        QTest::newRow("unknown fault") << QByteArray("{\"faults\": {\"captureStrat\": true}}");
        // Zero would mean success and so is no fault.
        QTest::newRow("zero status") << QByteArray("{\"faults\": {\"captureStart\": 0}}");
        // Event 10 is the last one an error could follow on a sheet's way, so 11 is outside.
        QTest::newRow("bad after") << QByteArray("{\"faults\": {\"errorEvent\": {\"code\": 201, \"after\": 11}}}");
        QTest::newRow("fraction") << QByteArray("{\"jobNumber\": 1.5}");
        QTest::newRow("area without grid") << QByteArray("{\"chart\": {\"areas\": [{\"row\": 0, \"column\": 3}]}}");
        QTest::newRow("area without patches")
            << QByteArray("{\"chart\": {\"areas\": [{\"row\": 1, \"column\": 1, \"patchCount\": 0}]}}");
        // Fifty areas with a comma and one without make 51, one more than a chart may have.
        QTest::newRow("51 areas") << QByteArray("{\"chart\": {\"areas\": [" + QByteArray("{\"row\": 1, \"column\": 1},").repeated(50) + "{\"row\": 1, \"column\": 1}]}}");
        // Two patches are described for a grid that has room for one.
        QTest::newRow("too many patches")
            << QByteArray("{\"chart\": {\"areas\": [{\"row\": 1, \"column\": 1, \"patches\": [{}, {}]}]}}");
        // A spectrum needs 36 values.
        QTest::newRow("short spectrum")
            << QByteArray("{\"chart\": {\"areas\": [{\"row\": 1, \"column\": 1, \"patches\": [{\"reflectance\": [1]}]}]}}");
        QTest::newRow("rgb out of range")
            << QByteArray("{\"chart\": {\"areas\": [{\"row\": 1, \"column\": 1, \"patches\": [{\"rgb\": [0, 0, 256]}]}]}}");
        QTest::newRow("qr and image") << QByteArray("{\"qr\": {}, \"qrImage\": \"a.tif\"}");
        QTest::newRow("negative count") << QByteArray("{\"qr\": {\"chartSheets\": -1}}");
        // A JSON object keeps just one value for a repeated key, so the repetition has to be
        // noticed while the text is read.
        QTest::newRow("key twice") << QByteArray("{\"chart\": {\"areas\": []}, \"chart\": {\"areas\": []}}");
    }
    // A refused description is logged with an error text and taken out of the feed folder, and the
    // instrument stays ready.
    void invalidDescriptions()
    {
        QFETCH(QByteArray, json);
        // Written by hand, because feedSheet takes a JSON object and could not carry broken text
        // or a repeated key. The file is finished under another name and then renamed into the
        // feed folder, so the simulation does not pick up half of it.
        QFile file(usb + "/.staging");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(json);
        file.close();
        QVERIFY(file.rename(usb + "/feed/bad.json"));
        const QJsonObject entry = home->waitForCall(usb, QStringLiteral("feed"));
        QCOMPARE(entry.value("status").toInt(), int(TQ5_ERR_PARAMETER));
        QVERIFY(!entry.value("error").toString().isEmpty());
        QVERIFY(!QFile::exists(usb + "/feed/bad.json"));
        // The instrument stays idle and takes the next sheet.
        feed(SimHome::exampleSheet());
        QVERIFY(SimEvents::instance().waitFor(TQ5_STATUS_FEED_COMPLETE));
        // The first event is that of the good sheet: the refused one caused none.
        QCOMPARE(SimEvents::instance().codes().first(), 2);
    }

    void jobList()
    {
        tTQ5_JobList jobs;
        // No list has been written yet, which counts as an empty list and not as an error.
        QCOMPARE(TQ5_GetJobList(&jobs), 0);
        QCOMPARE(jobs.count, 0u);
        QJsonArray list;
        // More jobs than the last record checked below, with names longer than their field. Status
        // and letter follow from the index: job 9 has status 9 and job 1 is named with the letter
        // b.
        for (int i = 0; i < 120; ++i)
            list.append(QJsonObject{{"status", i % 10}, {"name", QString(30, QChar('a' + i % 26))}, {"id", i},
                                    {"text", "t"}, {"value", 7}});
        QVERIFY(home->writeJobList(usb, list));
        QCOMPARE(TQ5_GetJobList(&jobs), 0);
        // The count tells how many jobs are listed, as in the device list.
        QCOMPARE(jobs.count, 120u);
        QCOMPARE(jobs.job[99].id, 99u);
        QCOMPARE(jobs.job[9].status, 9);
        // Thirty letters are cut to 20, which fills the field without a terminator; hence the
        // explicit length.
        QCOMPARE(QByteArray(jobs.job[1].name, 20), QByteArray(20, 'b'));
        QCOMPARE(jobs.job[1].value, 7u);
        // An id of -1 cannot be held in an unsigned field. The list is refused as a whole, and the
        // count is set back to 0 instead of keeping the 120 of the call before.
        QVERIFY(home->writeJobList(usb, QJsonArray{QJsonObject{{"status", 0}, {"id", -1}, {"value", 0}}}));
        QCOMPARE(TQ5_GetJobList(&jobs), int(TQ5_ERR_IO));
        QCOMPARE(jobs.count, 0u);
    }

    void furtherFunctions()
    {
        tTQ5_SystemInfo info;
        QCOMPARE(TQ5_GetSystemInfo(&info), 0);
        QCOMPARE(QByteArray(info.serialNumber), QByteArray("SN000001"));
        QCOMPARE(TQ5_GetSystemInfo(nullptr), int(TQ5_ERR_PARAMETER));
        tTQ5_PatchMeasurePoint point;
        // Patches are counted from 0, row by row, so 4 is row 1, column 1.
        uint32_ov index = 4;
        QCOMPARE(TQ5_GetMeasurePoint(&point, &index), int(TQ5_ERR_PHASE));
        feed(SimHome::exampleSheet());
        QVERIFY(SimEvents::instance().waitFor(TQ5_STATUS_MEASUREMENT_END));
        QCOMPARE(TQ5_GetMeasurePoint(&point, &index), 0);
        // Area, row and column, then the middle of the patch: x is 100 + 65 + 30 = 195 and y is
        // 200 + 65 + 30 = 295.
        const int32_ov expected[5] = {0, 1, 1, 100 + 65 + 30, 200 + 65 + 30};
        QVERIFY(std::memcmp(point.value, expected, sizeof expected) == 0);
        // Six patches have the indexes 0 to 5, so 6 is the first one outside.
        index = 6;
        QCOMPARE(TQ5_GetMeasurePoint(&point, &index), int(TQ5_ERR_PARAMETER));
        TQ5_eBarcodeResult result;
        tTQ5_BarcodeData barcode;
        tTQ5_ChartLayout layout;
        tTQ5_ChartCoordinate chart;
        QCOMPARE(TQ5_GetPatchRecogResult(&result, &barcode, &layout, &chart), 0);
        // The first value is the number of areas, the second the number of patches.
        QCOMPARE(layout.value1, 1u);
        QCOMPARE(layout.value2, 6u);
        QCOMPARE(layout.areaLayout[0].column, 3u);
        QCOMPARE(QByteArray(barcode.jobName), QByteArray("JOB1"));

        const uint32_ov zero = 0;
        tTQ5_NetworkSetting net;
        tTQ5_DisplayData d = {};
        const float illuminant[TQ5_USER_ILLUMINANT_COUNT] = {};
        uint32_ov id = 1;
        const int no = TQ5_ERR_NOT_SUPPORTED;
        // With complete arguments these functions report that they are not supported. The last
        // three calls show that a null pointer is still refused first, with the parameter status.
        QCOMPARE(TQ5_StartMeasurement(&zero, &zero, &zero), no);
        QCOMPARE(TQ5_SetNetworkSetting(&net), no);
        QCOMPARE(TQ5_GetNetworkSetting(&net), no);
        QCOMPARE(TQ5_RegisterJob(&id, "job", &zero, &d), no);
        QCOMPARE(TQ5_DeleteJob(&id), no);
        QCOMPARE(TQ5_RegisterDisplayImage(&d, &d, &d), no);
        QCOMPARE(TQ5_RegisterUserIlluminant(illuminant), no);
        QCOMPARE(TQ5_StartMeasurement(nullptr, &zero, &zero), int(TQ5_ERR_PARAMETER));
        QCOMPARE(TQ5_RegisterUserIlluminant(nullptr), int(TQ5_ERR_PARAMETER));
        QCOMPARE(TQ5_RegisterDisplayImage(&d, nullptr, &d), int(TQ5_ERR_PARAMETER));
    }
};

QTEST_GUILESS_MAIN(TestSimSheet)
#include "tst_simsheet.moc"
