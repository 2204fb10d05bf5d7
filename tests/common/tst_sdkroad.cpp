// A sheet's road through the simulated instrument, driven through SDKWrapper with a registered event
// callback: feed, capture, recognition, measurement, read-out and end; every injected fault; the QR
// code drawn by the wrapper and read back by the capture.

#include "simevents.h"
#include "sdkwrapper.h"
#include "simhome.h"

#include <QJsonArray>
#include <QtTest>

#include <cstring>

namespace {

// The numbers follow the order of the road, because faults() counts from Capture to Exit and casts
// each number back to a Step. A new step has to be inserted at its place in that order, not
// appended.
enum Step { Capture = 1, CaptureResult, Recognition, RecognitionResult, Measurement, Data, Exit };

// init() registers the simulated instrument under this serial and roadDevice() asks for the same
// one, so both have to go on using this constant.
const char *const kSerial = "ROAD0001";

DeviceData roadDevice()
{
    DeviceData d;
    d.connectionType = 1;
    d.serialNumber = QString::fromLatin1(kSerial);
    return d;
}

// The chart definition that matches SimHome::exampleSheet(): one 2 x 3 area.
ChartCoordinate exampleChart()
{
    ChartCoordinate chart;
    chart.sheetWidth = 400;
    chart.sheetHeight = 500;
    chart.allAreaCount = 1;
    chart.allPatchCount = 6;
    // Two rows of three columns give the 6 patches that allPatchCount also states. The three
    // numbers have to agree when the layout is changed.
    chart.areaLayout.append(AreaLayout{2, 3, 6});
    // The area starts at (100, 200) with 60 x 60 patches and gaps of 5, so it spans 3 * 60 + 2 * 5
    // = 190 across and 2 * 60 + 5 = 125 down. The pixel and corner positions expected further down
    // are derived from these numbers.
    chart.areaCoordinate.append(AreaCoordinate{100, 200, 60, 60, 5, 5});
    return chart;
}

// Expected colours of the example's one area, owned by the object.
struct ExampleColors {
    // Builds the six patches in reading order and one area that points at them. Values are filled
    // in for colour type 1 alone; with another type they stay 0 from the memset, which
    // toneColorsReachTheLibrary() relies on.
    explicit ExampleColors(int colorType)
    {
        std::memset(patches, 0, sizeof(patches));
        for (uint32_ov k = 0; k < 6; ++k) {
            patches[k].index = k;
            // The index runs along the rows: k = 4 gives row 1, column 1 and, for colour type 1,
            // the values 40, 41 and 42.
            patches[k].row = k / 3;
            patches[k].column = k % 3;
            if (colorType == 1)
                for (int v = 0; v < 3; ++v)
                    patches[k].value[v] = float(10 * k + v);
        }
        tCOM_PatchColors area;
        area.colorType = colorType;
        area.patchCount = 6;
        // The area holds a plain pointer into this object, so the object must outlive each call
        // that gets the list. A copy of the object would still point at the patches of the
        // original.
        area.patch = patches;
        list.append(area);
    }
    tCOM_PatchColor patches[6];
    PatchColors list;
};

// Takes a position in the event log, usually the number of events noted before a step, and returns
// the codes logged since then. Comparing that list shows both the order and that nothing else came
// in between.
QList<int> codesFrom(int from)
{
    return SimEvents::instance().codes().mid(from);
}

} // namespace

// Each test feeds a sheet description to a simulated instrument, calls the wrapper step by step
// and waits for the event that completes a step before it starts the next. The outcome is checked
// from two sides: what the wrapper returns, and what the simulation logged about the calls and
// displays that reached it.
class TestSdkRoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The same wrapper serves all tests in this class, so a connection left open by one test
        // would carry over into the next. cleanup() closes it for that reason.
        w = SDKWrapper::getInstance();
    }
    void init()
    {
        // Runs before each test and each data row. With the log emptied, positions count from 0
        // again, and a wait without a start position cannot be met by an event of an earlier test.
        SimEvents::instance().reset();
        // A new home for each run also means new call and display logs, so checks on the last
        // entry or on the number of entries see this run alone.
        home.reset(new SimHome);
        dir = home->addInstrument(1, QString(), QString::fromLatin1(kSerial));
        QVERIFY(w->registerDeviceEventHandler(&SimEvents::handler));
    }
    void cleanup()
    {
        // The wrapper disconnects before the home is destroyed, so that it does not stay connected
        // to an instrument whose home is gone. Qt Test calls cleanup() after a failed test too.
        w->disconnect();
        home.reset();
    }

    // ---- the whole road -----------------------------------------------------------------------------
    void wholeRoad()
    {
        QVERIFY(w->connect(roadDevice(), "APP-NAME"));
        QJsonObject sheet = SimHome::exampleSheet();
        sheet["jobNumber"] = 12;
        QVERIFY(feed(sheet));
        // feed() returns once event 3 is logged, so the exact list shows that 2 came first and
        // that connecting added no event of its own.
        QCOMPARE(codesFrom(0), (QList<int>{2, 3}));
        QCOMPARE(SimEvents::instance().events().last().jobNumber, 12);

        // Capture.
        QCOMPARE(w->startCapCapture(), 0);
        // No start position is needed: the log held just 2 and 3 before the capture, so a 5 can
        // only come from this call.
        QVERIFY(SimEvents::instance().waitFor(5));
        TQ5_eBarcodeResult barcodeResult = TQ5_BARCODE_NOT_FOUND;
        tTQ5_BarcodeData barcode;
        uint32_ov imageSize = 0;
        QCOMPARE(readCapture(barcodeResult, barcode, &imageSize), 0);
        QCOMPARE(int(barcodeResult), 0);
        // A row of 400 pixels takes 1200 bytes, already a multiple of 4, so no padding shows here.
        // capturedImage() covers a width that needs it.
        QCOMPARE(imageSize, 400u * 3u * 500u);
        PatchRecogResult recog;
        w->setPatchRecogResult(recog, barcode);
        QVERIFY(recog.barcodeFound);
        const BarcodeData &qr = recog.barcodeData;
        QCOMPARE(qr.model, QString("TQ-5"));
        QCOMPARE(qr.vendorID, QString("V001"));
        QCOMPARE(qr.jobName, QString("JOB1"));
        QCOMPARE(qr.chartSheets, 1u);
        QCOMPARE(qr.chartCurrentSheet, 1u);
        QCOMPARE(qr.allAreaCount, 1u);
        QCOMPARE(qr.allPatchCount, 6u);
        QCOMPARE(qr.measureCondition, 1u);
        QCOMPARE(qr.illuminant, 4u);
        QCOMPARE(qr.observer, 1u);
        QCOMPARE(qr.dataKind, 1u);
        QCOMPARE(qr.formatKind, 0u);
        QCOMPARE(qr.uniqueData, QString("example"));
        // The converted list has 50 entries even for a chart with one area. Readers have to go by
        // allAreaCount, not by the size of the list.
        QCOMPARE(qr.areaLayout.size(), 50);
        QCOMPARE(qr.areaLayout.first().column, 3u);

        // Recognition with the chart definition and its colours.
        ChartCoordinate chart = exampleChart();
        ExampleColors colors(1);
        // The position is noted before the call because the event arrives on another thread. Noted
        // afterwards, it could already lie past the 7, and the wait would miss it.
        int from = SimEvents::instance().events().size();
        QCOMPARE(w->startPatchRecognition(TQ5_RECOG_CAPTURED, &chart, &colors.list, 0, 0), 0);
        QVERIFY(SimEvents::instance().waitFor(7, from));
        const QJsonObject call = home->calls(dir, "TQ5_StartPatchRecognition").last();
        QCOMPARE(call.value("mode").toInt(), 0);
        const QJsonObject sentChart = call.value("chart").toObject();
        QCOMPARE(sentChart.value("sheetWidth").toInt(), 400);
        QCOMPARE(sentChart.value("allPatchCount").toInt(), 6);
        // Layout and coordinates, two separate lists in the chart definition, are logged as one
        // row per area: first 2, 3 and 6 from the layout, then the six coordinate values.
        QCOMPARE(sentChart.value("areas").toArray(), (QJsonArray{QJsonArray{2, 3, 6, 100, 200, 60, 60, 5, 5}}));
        const QJsonObject sentColors = call.value("colors").toObject();
        QCOMPARE(sentColors.value("colorType").toInt(), 1);
        QCOMPARE(sentColors.value("patchCount").toInt(), 6);
        const QJsonArray entries = sentColors.value("entries").toArray();
        QCOMPARE(entries.size(), 6);
        // Entry 4 is area 0, row 1, column 1 with the values 40, 41 and 42 that ExampleColors
        // computes for k = 4.
        QCOMPARE(entries.at(4).toArray(), (QJsonArray{0, 1, 1, 40, 41, 42, 0}));

        // Starts at 99 so that the 0 expected below proves the call wrote it.
        uint32_ov reliability = 99;
        tTQ5_ChartCoordinate recognised;
        QCOMPARE(w->getPatchRecognitionResult2(&reliability, nullptr, &recognised), 0);
        QCOMPARE(reliability, 0u);
        ChartCoordinate result;
        w->convertTQ5_ChartCoordinateToChartCoordinate(recognised, result);
        QVERIFY(result.valid);
        QCOMPARE(result.allPatchCount, 6u);
        QCOMPARE(result.areaLayout.first().row, 2u);
        QCOMPARE(result.areaCoordinate.first().leftTopY, 200u);

        // Matching against the definition once more: within the call, no events.
        QCOMPARE(w->startPatchRecognition(TQ5_RECOG_MATCH, &chart, &colors.list, 0, 0), 0);
        // Since a match completes within the call, there is no event to wait for. The logged call
        // shows that this second request on the same sheet did reach the instrument.
        QCOMPARE(home->calls(dir, "TQ5_StartPatchRecognition").last().value("again").toBool(), true);

        // Measurement and read-out of every patch.
        from = SimEvents::instance().events().size();
        QCOMPARE(w->startMeasurement2(TQ5_RESOLUTION_0, 6), 0);
        QVERIFY(SimEvents::instance().waitFor(9, from));
        for (uint32_ov k = 0; k < 6; ++k) {
            const PatchPosition in{0, k / 3, k % 3};
            // 9 is outside the 2 x 3 area and -1 is outside the value ranges checked below, so
            // output that the call leaves untouched fails the comparisons.
            PatchPosition out{9, 9, 9};
            float values[TQ5_RAW_VALUE_COUNT];
            std::fill(values, values + TQ5_RAW_VALUE_COUNT, -1.0f);
            QVERIFY(w->getData(out, values, TQ5_RAW_VALUE_COUNT, in));
            QCOMPARE(out.area, in.area);
            QCOMPARE(out.row, in.row);
            QCOMPARE(out.column, in.column);
            // The buffer is checked in three parts: 0 to 143 must lie between 0 and 1, 144 to 147
            // must be exactly 1, and 148 must be 23.
            for (int i = 144; i < 148; ++i)
                QCOMPARE(values[i], 1.0f);
            QCOMPARE(values[148], 23.0f);
            for (int i = 0; i < 144; ++i)
                QVERIFY(values[i] >= 0.0f && values[i] <= 1.0f);
            // One value from the first part is enough to tell the patches apart: above 0.9 for the
            // white patch and below 0.1 for the black one. This would expose read-outs that return
            // the same data for each position.
            if (k == 0)  // white
                QVERIFY2(values[20] > 0.9f, qPrintable(QString::number(double(values[20]))));
            if (k == 1)  // black
                QVERIFY2(values[20] < 0.1f, qPrintable(QString::number(double(values[20]))));
        }
        // The wait comes after the loop because reading the patches does not depend on event 10.
        QVERIFY(SimEvents::instance().waitFor(10, from));

        // The end, with a display: the sheet is ejected and the instrument idle again.
        from = SimEvents::instance().events().size();
        DisplayImage display;
        display.line1 = "Measured";
        display.line2 = "JOB1";
        QVERIFY(w->exitMeasurement(1, &display));
        QVERIFY(SimEvents::instance().waitFor(1, from));
        // Waiting for 1 alone would not show that 0 came before it; the exact list does.
        QCOMPARE(codesFrom(from), (QList<int>{0, 1}));
        const QJsonObject shown = home->readLog(dir, SimHome::Display).last();
        QCOMPARE(shown.value("resultCode").toInt(), 1);
        QCOMPARE(shown.value("line1").toString(), QString("Measured"));
        QCOMPARE(shown.value("sheet").toBool(), true);

        // Every event came on the library's own thread, never nested.
        for (const SimEvents::Event &e : SimEvents::instance().events()) {
            QVERIFY(!e.onCallerThread);
            QCOMPARE(e.nestedDepth, 0);
        }
    }

    // The captured sheet wraps into a QImage with the library's row layout (rows padded to 4 bytes).
    void capturedImage()
    {
        QVERIFY(w->connect(roadDevice(), "APP-NAME"));
        QJsonObject sheet = SimHome::exampleSheet();
        // Qt's JSON objects are values, so the nested chart is copied out, changed and stored
        // back. Changing the copy alone would leave the sheet at its old width.
        QJsonObject chart = sheet["chart"].toObject();
        // 401 pixels take 1203 bytes, which is padded to 1204. An odd width is needed to tell
        // padded rows from packed ones.
        chart["sheetWidth"] = 401;
        sheet["chart"] = chart;
        QVERIFY(feed(sheet));
        QVERIFY(capture());
        TQ5_eBarcodeResult result = TQ5_BARCODE_NOT_FOUND;
        tTQ5_BarcodeData barcode;
        std::memset(&barcode, 0, sizeof(barcode));
        uint32_ov size = 0;
        tTQ5_Image record;
        std::memset(&record, 0, sizeof(record));
        // readCapture() passes no image record, so the call is made directly here, with the
        // records zeroed first.
        QCOMPARE(w->getCaptureResult(&result, &barcode, &size, &record), 0);
        QCOMPARE(size, 1204u * 500u);
        const QImage image = w->convertTQ5_ImageToQImage(record);
        QCOMPARE(image.format(), QImage::Format_RGB888);
        QCOMPARE(image.size(), QSize(401, 500));
        QCOMPARE(image.bytesPerLine(), 1204);
        QCOMPARE(image.pixel(0, 0), qRgb(255, 255, 255));
        QCOMPARE(image.pixel(400, 499), qRgb(255, 255, 255));
        // Patch centres, colours that read the same in either byte order: black, then grey.
        QCOMPARE(image.pixel(195, 230), qRgb(0, 0, 0));
        // The centre of row 1, column 2: 100 + 130 + 30 = 260 and 200 + 65 + 30 = 295.
        QCOMPARE(image.pixel(260, 295), qRgb(128, 128, 128));
    }

    // Automatic recognition: neither chart nor colours reach the library.
    void autoRecognition()
    {
        QVERIFY(w->connect(roadDevice(), "APP-NAME"));
        QVERIFY(feed(SimHome::exampleSheet()));
        QVERIFY(capture());
        ExampleColors colors(1);
        const int from = SimEvents::instance().events().size();
        // The colours are passed without a chart on purpose: the wrapper has to hold them back
        // instead of handing them on.
        QCOMPARE(w->startPatchRecognition(TQ5_RECOG_CAPTURED, nullptr, &colors.list, 0, 0), 0);
        QVERIFY(SimEvents::instance().waitFor(7, from));
        const QJsonObject call = home->calls(dir, "TQ5_StartPatchRecognition").last();
        // isNull() is false for a key that does not exist, so these checks also require that the
        // call was logged with both entries present and null.
        QVERIFY(call.value("chart").isNull());
        QVERIFY(call.value("colors").isNull());
    }

    // Tone values reach the instrument as their expected sRGB.
    void toneColorsReachTheLibrary()
    {
        QVERIFY(w->connect(roadDevice(), "APP-NAME"));
        QVERIFY(feed(SimHome::exampleSheet()));
        QVERIFY(capture());
        ChartCoordinate chart = exampleChart();
        ExampleColors colors(3);  // all tones 0
        const int from = SimEvents::instance().events().size();
        QCOMPARE(w->startPatchRecognition(TQ5_RECOG_CAPTURED, &chart, &colors.list, 0, 0), 0);
        QVERIFY(SimEvents::instance().waitFor(7, from));
        const QJsonObject sent = home->calls(dir, "TQ5_StartPatchRecognition").last().value("colors").toObject();
        // The list goes in with colour type 3 and arrives as type 1, so the wrapper converts it
        // before the call. Tone 0 becomes 255, 255, 255, the white of unprinted paper.
        QCOMPARE(sent.value("colorType").toInt(), 1);
        QCOMPARE(sent.value("entries").toArray().at(5).toArray(), (QJsonArray{0, 1, 2, 255, 255, 255, 0}));
    }

    // Steps are refused by phase, first with no sheet fed and then with a sheet that is fed but
    // not captured. Operations with a status return TQ5_ERR_PHASE, while the bool operation
    // stopMeasurement() returns false.
    void outOfPhase()
    {
        QVERIFY(w->connect(roadDevice(), "APP-NAME"));
        QCOMPARE(w->startCapCapture(), int(TQ5_ERR_PHASE));
        QCOMPARE(w->startMeasurement2(TQ5_RESOLUTION_0, 6), int(TQ5_ERR_PHASE));
        QVERIFY(!w->stopMeasurement());
        QVERIFY(feed(SimHome::exampleSheet()));
        ChartCoordinate chart = exampleChart();
        QCOMPARE(w->startPatchRecognition(TQ5_RECOG_CAPTURED, &chart, nullptr, 0, 0), int(TQ5_ERR_PHASE));
        QCOMPARE(w->startMeasurement2(TQ5_RESOLUTION_0, 6), int(TQ5_ERR_PHASE));
    }

    // Stopping right after the capture still yields event 10 although no measurement was started,
    // and the sheet can then be ended as usual. One start position covers both waits, because
    // neither code occurs before the stop.
    void stopMeasurement()
    {
        QVERIFY(w->connect(roadDevice(), "APP-NAME"));
        QVERIFY(feed(SimHome::exampleSheet()));
        QVERIFY(capture());
        const int from = SimEvents::instance().events().size();
        QVERIFY(w->stopMeasurement());
        QVERIFY(SimEvents::instance().waitFor(10, from));
        DisplayImage display;
        QVERIFY(w->exitMeasurement(0, &display));
        QVERIFY(SimEvents::instance().waitFor(1, from));
    }

    // ---- injected faults ------------------------------------------------------------------------------
    void faults_data()
    {
        // Each row injects one fault into the sheet. A fault given as true fails with
        // TQ5_ERR_INJECTED, and one given as a number fails with that number as its status, as in
        // the row with 4321.
        QTest::addColumn<QJsonObject>("faults");
        QTest::addColumn<int>("step");    // the step that fails
        QTest::addColumn<int>("status");  // its status (-1 for a bool operation's false)

        QTest::newRow("capture start") << QJsonObject{{"captureStart", true}} << int(Capture) << int(TQ5_ERR_INJECTED);
        QTest::newRow("capture start 4321") << QJsonObject{{"captureStart", 4321}} << int(Capture) << 4321;
        QTest::newRow("capture result") << QJsonObject{{"captureResult", 77}} << int(CaptureResult) << 77;
        QTest::newRow("recognition start") << QJsonObject{{"recognitionStart", true}} << int(Recognition)
                                           << int(TQ5_ERR_INJECTED);
        QTest::newRow("recognition result") << QJsonObject{{"recognitionResult", 55}} << int(RecognitionResult) << 55;
        QTest::newRow("measurement start") << QJsonObject{{"measurementStart", true}} << int(Measurement)
                                           << int(TQ5_ERR_INJECTED);
        // Only the patch at row 1, column 2 fails. It is the last one read, k = 1 * 3 + 2 = 5, so
        // the five before it must still succeed.
        QTest::newRow("read-out of one patch")
            << QJsonObject{{"getData", QJsonObject{{"area", 0}, {"row", 1}, {"column", 2}}}} << int(Data) << -1;
        QTest::newRow("measurement end") << QJsonObject{{"exitMeasurement", true}} << int(Exit) << -1;
    }
    // Walks the whole road for each row. The steps before the faulty one must succeed and deliver
    // their events; the faulty one must return the expected status, and the walk ends there.
    void faults()
    {
        QFETCH(QJsonObject, faults);
        QFETCH(int, step);
        QFETCH(int, status);
        QVERIFY(w->connect(roadDevice(), "APP-NAME"));
        QJsonObject sheet = SimHome::exampleSheet();
        sheet["faults"] = faults;
        QVERIFY(feed(sheet));

        ChartCoordinate chart = exampleChart();
        ExampleColors colors(1);
        int measurementFrom = 0;  // event 10 may come before the read-out starts
        for (int s = Capture; s <= Exit; ++s) {
            const int from = SimEvents::instance().events().size();
            int awaitFrom = from;
            int got = 0;
            // Stays at -1 for steps that complete within the call, so that no event is awaited
            // after them.
            int awaited = -1;
            switch (Step(s)) {
            case Capture:
                got = w->startCapCapture();
                awaited = 5;
                break;
            case CaptureResult: {
                TQ5_eBarcodeResult result = TQ5_BARCODE_NOT_FOUND;
                tTQ5_BarcodeData barcode;
                got = readCapture(result, barcode);
                break;
            }
            case Recognition:
                got = w->startPatchRecognition(TQ5_RECOG_CAPTURED, &chart, &colors.list, 0, 0);
                awaited = 7;
                break;
            case RecognitionResult: {
                uint32_ov reliability = 0;
                tTQ5_ChartCoordinate recognised;
                got = w->getPatchRecognitionResult2(&reliability, nullptr, &recognised);
                break;
            }
            case Measurement:
                got = w->startMeasurement2(TQ5_RESOLUTION_0, 6);
                awaited = 9;
                measurementFrom = from;
                break;
            case Data:
                for (uint32_ov k = 0; k < 6; ++k) {
                    PatchPosition out;
                    float values[TQ5_RAW_VALUE_COUNT];
                    const bool ok = w->getData(out, values, TQ5_RAW_VALUE_COUNT, PatchPosition{0, k / 3, k % 3});
                    // Patch 5 may fail in the read-out row alone; in the other rows that get this
                    // far all six patches must be read.
                    const bool failing = step == Data && k == 5;
                    QVERIFY2(ok != failing, qPrintable(QString::number(k)));
                    if (!ok) {
                        // A failed read still reports which patch it was for, so the caller can
                        // name it.
                        QCOMPARE(out.row, 1u);
                        QCOMPARE(out.column, 2u);
                    }
                }
                // The six reads were already judged one by one. The status is set by hand so that
                // the common check below also works for this step.
                got = step == Data ? -1 : 0;
                awaited = 10;
                // Goes back to the position noted before the measurement, since event 10 may have
                // been logged before this step began.
                awaitFrom = measurementFrom;
                break;
            case Exit: {
                DisplayImage display;
                got = w->exitMeasurement(1, &display) ? 0 : -1;
                // This row finishes inside its case because it has to go on after the failure: a
                // second end must succeed and lead to event 1.
                if (step == Exit) {
                    QCOMPARE(got, status);
                    // Not ejected: the next end succeeds and ejects the sheet.
                    QVERIFY(w->exitMeasurement(1, &display));
                    QVERIFY(SimEvents::instance().waitFor(1, from));
                    // Both calls leave an entry, so the display is shown even by the end that
                    // fails.
                    QCOMPARE(home->readLog(dir, SimHome::Display).size(), 2);
                    return;
                }
                awaited = 1;
                break;
            }
            }
            // The step under test is judged before the wait, because a step that failed to start
            // has no completing event and the wait would run out.
            if (s == step) {
                QCOMPARE(got, status);
                return;
            }
            QVERIFY2(got == 0, qPrintable(QStringLiteral("step %1: %2").arg(s).arg(got)));
            if (awaited >= 0)
                QVERIFY(SimEvents::instance().waitFor(awaited, awaitFrom));
        }
        QFAIL("the failing step was never reached");
    }

    // Faults that change what the instrument reports, not a status.
    void reportedValues()
    {
        QVERIFY(w->connect(roadDevice(), "APP-NAME"));
        QJsonObject sheet = SimHome::exampleSheet();
        // These three faults leave each status at 0. A caller notices them only by looking at the
        // reported values.
        sheet["faults"] = QJsonObject{{"barcodeResult", 2}, {"reliability", 0x12}, {"zeroPatchCount", true}};
        QVERIFY(feed(sheet));
        QVERIFY(capture());
        // Starts as read, so the 2 below must have been written by the call.
        TQ5_eBarcodeResult result = TQ5_BARCODE_READ;
        tTQ5_BarcodeData barcode;
        QCOMPARE(readCapture(result, barcode), 0);
        QCOMPARE(int(result), 2);
        const int from = SimEvents::instance().events().size();
        QCOMPARE(w->startPatchRecognition(TQ5_RECOG_CAPTURED, nullptr, nullptr, 0, 0), 0);
        QVERIFY(SimEvents::instance().waitFor(7, from));
        uint32_ov reliability = 0;
        tTQ5_ChartCoordinate recognised;
        QCOMPARE(w->getPatchRecognitionResult2(&reliability, nullptr, &recognised), 0);
        QCOMPARE(reliability, 0x12u);
        // The recognition succeeds and yet reports 0 patches for a sheet that has 6, so a status
        // of 0 does not promise a usable chart.
        QCOMPARE(recognised.allPatchCount, 0u);
    }

    void noQrCode()
    {
        QVERIFY(w->connect(roadDevice(), "APP-NAME"));
        QJsonObject sheet = SimHome::exampleSheet();
        sheet.remove("qr");
        QVERIFY(feed(sheet));
        QVERIFY(capture());
        TQ5_eBarcodeResult result = TQ5_BARCODE_READ;
        tTQ5_BarcodeData barcode;
        readCapture(result, barcode);
        // Result 1 stands for a sheet without a code. The status of the call is not checked in
        // this test.
        QCOMPARE(int(result), 1);
    }

    void errorEvents_data()
    {
        // The column after names the regular event that the error follows, and with it how far
        // errorEvents() has to go: 3 feed, 5 capture, 7 recognition, 9 measurement.
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("after");
        QTest::newRow("101 after the feed") << 101 << 3;
        QTest::newRow("206 after the capture") << 206 << 5;
        QTest::newRow("301 after the recognition") << 301 << 7;
        QTest::newRow("202 with the data") << 202 << 9;
    }
    void errorEvents()
    {
        QFETCH(int, code);
        QFETCH(int, after);
        QVERIFY(w->connect(roadDevice(), "APP-NAME"));
        QJsonObject sheet = SimHome::exampleSheet();
        sheet["faults"] = QJsonObject{{"errorEvent", QJsonObject{{"code", code}, {"after", after}}}};
        // The sheet is fed directly, not through feed(), because the event to wait for depends on
        // the row.
        QVERIFY(home->feedSheet(dir, sheet));
        // At the stage where the error is due, the wait is for the error code itself; at earlier
        // stages it is for the regular event. For 206 after 5 that means waiting for 3, starting
        // the capture and then waiting for 206.
        QVERIFY(SimEvents::instance().waitFor(after == 3 ? code : 3));
        ChartCoordinate chart = exampleChart();
        if (after >= 5) {
            QCOMPARE(w->startCapCapture(), 0);
            QVERIFY(SimEvents::instance().waitFor(after == 5 ? code : 5));
        }
        if (after >= 7) {
            QCOMPARE(w->startPatchRecognition(TQ5_RECOG_CAPTURED, &chart, nullptr, 0, 0), 0);
            QVERIFY(SimEvents::instance().waitFor(after == 7 ? code : 7));
        }
        if (after >= 9) {
            QCOMPARE(w->startMeasurement2(TQ5_RESOLUTION_0, 6), 0);
            QVERIFY(SimEvents::instance().waitFor(code));
        }
        // The sheet is halted: the next step of the road is refused.
        switch (after) {
        case 3: QCOMPARE(w->startCapCapture(), int(TQ5_ERR_PHASE)); break;
        case 5: QCOMPARE(w->startPatchRecognition(TQ5_RECOG_CAPTURED, &chart, nullptr, 0, 0), int(TQ5_ERR_PHASE)); break;
        case 7: QCOMPARE(w->startMeasurement2(TQ5_RESOLUTION_0, 6), int(TQ5_ERR_PHASE)); break;
        // Stands for after = 9, where the next step is the read-out. It reports a refusal as
        // false, not as a status.
        default: {
            PatchPosition out;
            float values[TQ5_RAW_VALUE_COUNT];
            QVERIFY(!w->getData(out, values, TQ5_RAW_VALUE_COUNT, PatchPosition{0, 0, 0}));
        }
        }
        const QList<SimEvents::Event> events = SimEvents::instance().events();
        // The error is the last event even after the refused step, so neither the halt nor the
        // refusal adds another one.
        QCOMPARE(events.last().code, code);
        // Ending the measurement ejects the sheet.
        const int from = events.size();
        DisplayImage display;
        display.line1 = "Error";
        QVERIFY(w->exitMeasurement(0, &display));
        QVERIFY(SimEvents::instance().waitFor(1, from));
    }

    void lostConnection()
    {
        QVERIFY(w->connect(roadDevice(), "APP-NAME"));
        QJsonObject sheet = SimHome::exampleSheet();
        sheet["faults"] = QJsonObject{{"lostConnection", QJsonObject{{"after", 3}}}};
        QVERIFY(home->feedSheet(dir, sheet));
        // After the loss the wrapper still answers calls: those with a status return
        // TQ5_ERR_NOT_CONNECTED and the bool ones return false.
        QVERIFY(SimEvents::instance().waitFor(103));
        QCOMPARE(w->startCapCapture(), int(TQ5_ERR_NOT_CONNECTED));
        DisplayImage display;
        QVERIFY(!w->exitMeasurement(0, &display));
        JobList jobs;
        QVERIFY(!w->getJobList(jobs));
        QVERIFY(!w->connect(roadDevice(), "APP-NAME")); // a lost connection does not count as connected
        // The lost connection has to be closed explicitly. Connecting fails before this call and
        // succeeds after it.
        QVERIFY(w->disconnect());
        QVERIFY(w->connect(roadDevice(), "APP-NAME"));
    }

    // ---- the QR code drawn and read back ----------------------------------------------------------------
    void qrRoundTrip_data()
    {
        QTest::addColumn<int>("errorLevel");
        QTest::addColumn<int>("magnification");
        QTest::addColumn<QString>("jobName");
        QTest::addColumn<QString>("uniqueData");
        // The stated count and the number of listed layouts are separate columns because they can
        // disagree; the last two rows cover both directions.
        QTest::addColumn<int>("areas");   // the area count
        QTest::addColumn<int>("listed");  // the layouts in the list

        QTest::newRow("level 0, 3 areas") << 0 << 4 << "JOB1" << "unique" << 3 << 3;
        // The texts contain | and %, which must come back as plain characters and not be taken for
        // the end of a field.
        QTest::newRow("level 3, separators in the texts") << 3 << 3 << "a|b%c" << "x|y%z|" << 1 << 1;
        // The literals are split after \xb6 because a hex escape takes in all hex digits that
        // follow, and the next letters, b and d, are hex digits.
        QTest::newRow("level 1, UTF-8 texts, 50 areas")
            << 1 << 2 << QString::fromUtf8("J\xc3\xb6""b") << QString::fromUtf8("\xc3\x9cnic\xc3\xb6" "de \xe2\x9c\x93")
            << 50 << 50;
        QTest::newRow("level 2, 511 bytes of unique data") << 2 << 2 << "LONGJOBNAME12345" << QString(511, 'u') << 2 << 2;
        QTest::newRow("empty texts") << 0 << 4 << "" << "" << 0 << 0;
        QTest::newRow("area count 60, 3 layouts") << 1 << 3 << "JOB60" << "" << 60 << 3;
        QTest::newRow("area count 2, 5 layouts") << 1 << 3 << "JOB2" << "" << 2 << 5;
    }
    void qrRoundTrip()
    {
        QFETCH(int, errorLevel);
        QFETCH(int, magnification);
        QFETCH(QString, jobName);
        QFETCH(QString, uniqueData);
        QFETCH(int, areas);
        QFETCH(int, listed);

        BarcodeData drawn;
        drawn.model = "TQ-5";
        drawn.vendorID = "V042";
        drawn.jobName = jobName;
        drawn.chartSheets = 4;
        drawn.chartCurrentSheet = 3;
        drawn.allPatchCount = 1234;
        drawn.allAreaCount = uint32_ov(areas);
        // Each layout is different, 1 x 2, then 2 x 3, then 3 x 4, so entries that are swapped or
        // repeated on the way show up.
        for (int a = 0; a < listed; ++a)
            drawn.areaLayout.append(AreaLayout{uint32_ov(a + 1), uint32_ov(a + 2), uint32_ov((a + 1) * (a + 2))});
        drawn.measureCondition = 0x8005;
        // This value needs 18 bits and the observer 19, so a field cut to 16 bits would not
        // survive the comparison.
        drawn.illuminant = 0x3ffff;
        drawn.observer = 0x40003;
        drawn.dataKind = 0x8ff;
        drawn.formatKind = 2;
        drawn.uniqueData = uniqueData;

        // Drawn before any connection, as the web application does.
        const QString image = home->path() + "/qr.tif";
        QCOMPARE(w->createBarcodeImage(image, drawn, errorLevel, magnification), 0);

        QVERIFY(w->connect(roadDevice(), "APP-NAME"));
        QJsonObject sheet = SimHome::exampleSheet();
        // The example sheet's own code is removed, so the data read back can only come from the
        // drawn image.
        sheet.remove("qr");
        sheet["qrImage"] = image;
        QVERIFY(feed(sheet));
        QVERIFY(capture());
        TQ5_eBarcodeResult result = TQ5_BARCODE_NOT_FOUND;
        tTQ5_BarcodeData barcode;
        QCOMPARE(readCapture(result, barcode), 0);
        QCOMPARE(int(result), 0);

        PatchRecogResult recog;
        w->setPatchRecogResult(recog, barcode);
        const BarcodeData &read = recog.barcodeData;
        QCOMPARE(read.model, drawn.model);
        QCOMPARE(read.vendorID, drawn.vendorID);
        QCOMPARE(read.jobName, drawn.jobName);
        QCOMPARE(read.chartSheets, drawn.chartSheets);
        QCOMPARE(read.chartCurrentSheet, drawn.chartCurrentSheet);
        QCOMPARE(read.allPatchCount, drawn.allPatchCount);
        // The count is compared with the drawn one even where it exceeds the 50 entries of the
        // list: 60 must come back as 60.
        QCOMPARE(read.allAreaCount, drawn.allAreaCount);
        QCOMPARE(read.measureCondition, drawn.measureCondition);
        QCOMPARE(read.illuminant, drawn.illuminant);
        QCOMPARE(read.observer, drawn.observer);
        QCOMPARE(read.dataKind, drawn.dataKind);
        QCOMPARE(read.formatKind, drawn.formatKind);
        QCOMPARE(read.uniqueData, drawn.uniqueData);
        QCOMPARE(read.areaLayout.size(), 50);
        // A layout comes back only if it is both counted and listed: 60 counted with 3 listed
        // gives 3, and 2 counted with 5 listed gives 2. The remaining entries must be zero.
        const int filled = qMin(qMin(areas, listed), 50);
        for (int a = 0; a < 50; ++a) {
            const AreaLayout want = a < filled ? drawn.areaLayout.at(a) : AreaLayout{};
            const AreaLayout &got = read.areaLayout.at(a);
            QVERIFY2(got.row == want.row && got.column == want.column && got.patchCount == want.patchCount,
                     qPrintable(QString::number(a)));
        }
    }

    // ---- the operations that no road calls, on a recognised sheet -------------------------------------
    void patchRecogResultAndMeasurePoint()
    {
        QVERIFY(w->connect(roadDevice(), "APP-NAME"));
        QVERIFY(feed(SimHome::exampleSheet()));
        QVERIFY(capture());
        const int from = SimEvents::instance().events().size();
        QCOMPARE(w->startPatchRecognition(TQ5_RECOG_CAPTURED, nullptr, nullptr, 0, 0), 0);
        QVERIFY(SimEvents::instance().waitFor(7, from));

        PatchRecogResult result;
        QVERIFY(w->getPatchRecogResult(result));
        QCOMPARE(result.barcodeFound, false);  // the code was read: barcode result 0
        QCOMPARE(result.barcodeData.vendorID, QString("V001"));
        QCOMPARE(result.layoutValue1, 1u);
        QCOMPARE(result.layoutValue2, 6u);
        QCOMPARE(result.layout.size(), 50);
        QCOMPARE(result.layout.first().patchCount, 6u);
        QVERIFY(result.chartCoordinate.valid);
        QCOMPARE(result.chartCoordinate.areaLayout.size(), 50);
        QCOMPARE(result.chartCoordinate.areaCoordinate.first().patchWidth, 60u);
        QCOMPARE(result.rectCount, 1u);
        QCOMPARE(result.rects.size(), 1);
        // The corners run clockwise from the top left: 100 + 190 = 290 is the right edge and 200 +
        // 125 = 325 the bottom.
        const int corners[8] = {100, 200, 290, 200, 290, 325, 100, 325};
        for (int i = 0; i < 8; ++i)
            QCOMPARE(result.rects.first().value[i], corners[i]);
        QVERIFY(result.image.isNull());  // the instrument hands no image here

        // Lists are appended to.
        QVERIFY(w->getPatchRecogResult(result));
        // The second call adds another 50 layouts and one rectangle to those already there. A
        // caller who wants one result has to pass a new object each time.
        QCOMPARE(result.layout.size(), 100);
        QCOMPARE(result.rects.size(), 2);

        tTQ5_PatchMeasurePoint point;
        QCOMPARE(w->getMeasurePoint(&point, 4), 0);
        PatchMeasurePoint converted;
        w->convertTQ5_PatchMeasurePointToPatchMeasurePoint(point, converted);
        // Index 4 is area 0, row 1, column 1, and its centre lies at 100 + 65 + 30 = 195 and 200 +
        // 65 + 30 = 295.
        const int expected[5] = {0, 1, 1, 195, 295};
        for (int i = 0; i < 5; ++i)
            QCOMPARE(converted.value[i], expected[i]);
        // Valid indices run from 0 to 5, so 6 is the first one refused.
        QCOMPARE(w->getMeasurePoint(&point, 6), int(TQ5_ERR_PARAMETER));
    }

    // No sheet has been fed, so the call returns false and must leave the result as it was, with
    // no layouts appended.
    void patchRecogResultFails()
    {
        QVERIFY(w->connect(roadDevice(), "APP-NAME"));
        PatchRecogResult result;
        QVERIFY(!w->getPatchRecogResult(result));
        QVERIFY(!result.barcodeFound);
        QVERIFY(result.layout.isEmpty());
    }

private:
    // Feeds a sheet and waits for the feed to complete.
    bool feed(const QJsonObject &sheet)
    {
        const int from = SimEvents::instance().events().size();
        // If the sheet is not accepted, the wait is skipped and the helper fails at once.
        return home->feedSheet(dir, sheet) && SimEvents::instance().waitFor(3, from);
    }
    // Reads the capture result into a zeroed record, without an image.
    int readCapture(TQ5_eBarcodeResult &result, tTQ5_BarcodeData &barcode, uint32_ov *imageSize = nullptr)
    {
        std::memset(&barcode, 0, sizeof(barcode));
        uint32_ov size = 0;
        // The size goes into a local first, so the library gets a valid pointer even when the
        // caller does not ask for the size.
        const int status = w->getCaptureResult(&result, &barcode, &size, nullptr);
        if (imageSize)
            *imageSize = size;
        return status;
    }
    // Starts the capture and waits for event 5. It is for tests that need a captured sheet as
    // their starting point, and it needs a fed one.
    bool capture()
    {
        const int from = SimEvents::instance().events().size();
        return w->startCapCapture() == 0 && SimEvents::instance().waitFor(5, from);
    }

    // Set once in initTestCase() and not deleted here.
    SDKWrapper *w = nullptr;
    QScopedPointer<SimHome> home;
    // Returned by addInstrument() in init(), this picks the instrument whenever a sheet is fed or
    // a log is read.
    QString dir;
};

// The tests run without a GUI application object, which is enough because QImage does not need
// one.
QTEST_GUILESS_MAIN(TestSdkRoad)
#include "tst_sdkroad.moc"
