// One agent against the simulated instrument: the road of a fed sheet through capture, QR-code
// checks, chart lookup, recognition and measurement start, every failure of that road, and what
// reaches the instrument's display.
#include "agentfixture.h"
#include "agentprocess.h"
#include "simhome.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QtTest>

#include <functional>

namespace {

const QString serial = QStringLiteral("SN000001");

// What the instrument's display is expected to show at one end of a measurement.
enum class Display { Empty, MeasurementFailure, QRCodeParameter, QRCodeMissing };

// An empty name means that the display has no picture; checkDisplay() then expects width and
// height 0. Empty leaves the switch by break so that the function has one return for it, and a new
// value needs a case here and in firstLine().
QString imageFile(Display display)
{
    switch (display) {
    case Display::MeasurementFailure:
        return QStringLiteral("MeasFail.bmp");
    case Display::QRCodeParameter:
        return QStringLiteral("QRPrmErr.bmp");
    case Display::QRCodeMissing:
        return QStringLiteral("woQRErr.bmp");
    case Display::Empty:
        break;
    }
    return QString();
}

// The texts are compared letter for letter with the display log. The second line of the display
// has no counterpart here, as checkDisplay() expects it to be empty for every value.
QString firstLine(Display display)
{
    switch (display) {
    case Display::MeasurementFailure:
        return QStringLiteral("Measurement failure");
    case Display::QRCodeParameter:
        return QStringLiteral("QR code parameter error");
    case Display::QRCodeMissing:
        return QStringLiteral("QR code Not Found");
    case Display::Empty:
        break;
    }
    return QString();
}

// The example sheet's chart definition: one 2 x 3 area with RGB expected colours.
QJsonObject exampleChart()
{
    QJsonArray patches;
    // Six patches fill the 2 x 3 area. Patch i = 4 gets (160 + 0) * 100 = 16000, then 17000 and
    // 18000, which are the levels 160, 170 and 180 in hundredths. The entries patch3 to patch7 are
    // 0 but have to be present: chartLookup_data() has a row where a missing patch7 makes the
    // definition fail.
    for (int i = 0; i < 6; ++i) {
        QJsonObject patch;
        for (int v = 0; v < 8; ++v)
            patch.insert(QStringLiteral("patch%1").arg(v), v < 3 ? (i * 40 + v * 10) * 100 : 0);
        patches.append(patch);
    }
    // The counts have to agree with the arrays: one area in each of the three lists and 2 * 3 = 6
    // patches. chartLookup_data() searches the JSON text for some of these keys and values, so a
    // change here has to be carried over to its replacements.
    return QJsonObject{
        {"sheetWidth", 400},
        {"sheetHeight", 500},
        {"allAreaCount", 1},
        {"allPatchCount", 6},
        {"areaLayout", QJsonArray{QJsonObject{{"row", 2}, {"column", 3}, {"patchCount", 6}}}},
        {"areaCoordinate", QJsonArray{QJsonObject{{"leftTopX", 100},
                                                  {"leftTopY", 200},
                                                  {"patchWidth", 60},
                                                  {"patchHeight", 60},
                                                  {"patchGapWidth", 5},
                                                  {"patchGapHeight", 5}}}},
        {"areaPatchColor",
         QJsonArray{QJsonObject{{"colorType", 1}, {"patchCount", 6}, {"patches", patches}}}}};
}

QByteArray json(const QJsonObject &object)
{
    // toJson() writes the indented form, with a blank after each colon and keys in sorted order.
    // The replacements in chartLookup_data() rely on that layout and would find nothing in the
    // compact form.
    return QJsonDocument(object).toJson();
}

// The sheet is taken by value, so the caller's object stays as it was. The faults are replaced as
// a whole: of two nested calls the outer one wins, and several faults must go into one object.
QJsonObject withFaults(QJsonObject sheet, const QJsonObject &faults)
{
    sheet.insert(QStringLiteral("faults"), faults);
    return sheet;
}

QJsonObject withQr(QJsonObject sheet, const QString &key, const QJsonValue &value)
{
    // toObject() gives a copy, so the changed object has to be inserted again. On a sheet without
    // a QR code this would start from an empty object and hold the one key alone.
    QJsonObject qr = sheet.value(QStringLiteral("qr")).toObject();
    qr.insert(key, value);
    sheet.insert(QStringLiteral("qr"), qr);
    return sheet;
}

QJsonObject withoutQr(QJsonObject sheet)
{
    sheet.remove(QStringLiteral("qr"));
    return sheet;
}

// The lines of a sheet up to the recognition start, with or without the chart definition.
QStringList recognitionLines(bool chartFound)
{
    // The chart definition decides two of the four lines, the lookup result and the kind of
    // recognition. The tests compare the output as a whole list, so the order counts too.
    return {QStringLiteral(" Image size: 600000"),
            chartFound ? QStringLiteral("chart coordinate data found.(QRcode measurement)")
                       : QStringLiteral("Error: Chart coordinate data not found.(QRcode measurement"),
            QStringLiteral("Start patch recognition..."),
            chartFound ? QStringLiteral("Matching + auto recognition...") : QStringLiteral("Auto recognition...")};
}

// The word is passed as the text the agent prints, with eight hexadecimal digits. The defaults of
// one area and six patches are what the simulated recognition reports for the example sheet.
QStringList reliabilityLines(const QString &word, int areas = 1, int patches = 6)
{
    return {QStringLiteral(" Patch recog reliablity: ") + word,
            QStringLiteral(" Area  count           : %1").arg(areas),
            QStringLiteral(" Patch count           : %1").arg(patches)};
}

// In reliabilityJudgement_data() the first text goes with a single recognition and the second with
// a repeated one, so the line tells which result the measurement is started from.
const QString autoStart = QStringLiteral("Measurement start(use result of autorecog)...");
const QString matchingStart = QStringLiteral("Measurement start(use result of matching)...");

} // namespace

// Most tests hand their sheets to runSheets() and judge the Run it fills. Those that trigger
// events themselves, lose the connection or make the end fail drive the agent step by step,
// because runSheets() waits for an ejected sheet and a normal stop.
class TestAgentSheet : public QObject
{
    Q_OBJECT

private:
    // A copy of everything the tests look at, since the simulated home is gone once runSheets()
    // has returned. The path in instrument is then just a name, and shown has to keep the same
    // indexes as displays.
    struct Run {
        QStringList output;
        QStringList errors;
        QList<QJsonObject> calls;
        QList<QJsonObject> displays;
        QList<QImage> shown; // the image of each display entry, read before the home goes
        QString instrument;
        QString images; // the agent's images folder
    };

    // Starts an agent, feeds the sheets one after the other (each once the previous one has been
    // ejected), stops the agent and collects the logs.
    bool runSheets(const QList<QJsonObject> &sheets, Run &run,
                   const QMap<QString, QByteArray> &charts = {}, const QStringList &removedImages = {},
                   const std::function<void(SimHome &, const QString &)> &prepare = {});

    static void readShownImages(Run &run);
    static QList<QJsonObject> callsNamed(const Run &run, const QString &name);
    // Compares one display log entry with what the display should show.
    static void checkDisplay(const Run &run, int index, uint resultCode, Display display, bool imageFileMissing = false);

private slots:
    void measuredSheet();
    void failureRoad_data();
    void failureRoad();
    void conditionWords_data();
    void conditionWords();
    void reliabilityJudgement_data();
    void reliabilityJudgement();
    void resolutionHandedOn_data();
    void resolutionHandedOn();
    void errorEvents_data();
    void errorEvents();
    void errorWhileIdle_data();
    void errorWhileIdle();
    void qrMissingThenError();
    void lostConnectionDuringSheet();
    void failedEndKeepsPhase();
    void missingImageFile();
    void idleEventsOnlyTrace_data();
    void idleEventsOnlyTrace();
    void chartLookup_data();
    void chartLookup();
    void failedChartKeepsEarlierAreas();
};

// The order matters: the instrument is listed and prepared first, then the agent's folder gets its
// charts and loses images, and only then is the agent started. False means that the run itself
// failed, in which case the logs in run are not filled; the callers check the result with QVERIFY.
bool TestAgentSheet::runSheets(const QList<QJsonObject> &sheets, Run &run,
                               const QMap<QString, QByteArray> &charts, const QStringList &removedImages,
                               const std::function<void(SimHome &, const QString &)> &prepare)
{
    SimHome home;
    run.instrument = home.addInstrument(1, QString(), serial);
    // An empty std::function must not be called, and most tests pass none.
    if (prepare)
        prepare(home, run.instrument);
    AgentProcess agent(home);
    if (!agent.isValid())
        return false;
    run.images = agent.workingDirectory() + QStringLiteral("/images/");
    for (auto it = charts.begin(); it != charts.end(); ++it) {
        if (!agent.writeChart(it.key(), it.value()))
            return false;
    }
    for (const QString &image : removedImages) {
        if (!agent.removeImage(image))
            return false;
    }
    agent.start({"USB", "", serial});
    if (!agent.waitForStarted())
        return false;
    if (home.waitForCall(run.instrument, QStringLiteral("TQ5_MAConnect"))[QStringLiteral("status")].toInt() != 0) {
        qWarning("the agent did not connect");
        return false;
    }
    for (const QJsonObject &sheet : sheets) {
        // Taken before the feed, so that the waits below look only at this sheet; otherwise the
        // ejection of the first sheet would also pass for the second.
        const int from = home.readLog(run.instrument).size();
        if (!home.feedSheet(run.instrument, sheet))
            return false;
        // The sheet is over once an end has ejected it and the instrument reported idle again
        // (the idle events are its only events 1); an end queued before that has run by the
        // time the stop's disconnect runs.
        const QJsonObject eject = home.waitForEntry(
            run.instrument, SimHome::Calls,
            [](const QJsonObject &entry) {
                // An end that failed, or one made with no sheet in the instrument, is logged under
                // the same name and must not count as the ejection.
                return entry[QStringLiteral("call")] == QLatin1String("TQ5_ExitMeasurement")
                       && entry[QStringLiteral("status")].toInt() == 0 && entry[QStringLiteral("sheet")].toBool();
            },
            from);
        if (eject.isEmpty() || home.waitForCall(run.instrument, QStringLiteral("event"), from, 1).isEmpty()) {
            qWarning("the sheet was not ejected");
            return false;
        }
    }
    agent.writeLine("STOP");
    if (!agent.waitForExit() || agent.exitStatus() != QProcess::NormalExit || agent.exitCode() != 0) {
        // The end of the standard error output is shown, up to 4000 bytes, because the last traces
        // are the ones that tell where the agent stood.
        qWarning("the agent did not end normally (status %d, code %d):\n%s", int(agent.exitStatus()),
                 agent.exitCode(), agent.standardError().right(4000).constData());
        return false;
    }
    // The streams and logs are read after the agent has ended, so no entry can be added behind
    // them.
    run.output = agent.standardOutputLines();
    run.errors = agent.errorLines();
    run.calls = home.readLog(run.instrument);
    run.displays = home.readLog(run.instrument, SimHome::Display);
    // The images are files below the instrument's directory and have to be loaded before home is
    // destroyed at the return.
    readShownImages(run);
    return true;
}

void TestAgentSheet::readShownImages(Run &run)
{
    // Starting from an empty list allows a repeated call on the same Run.
    run.shown.clear();
    for (const QJsonObject &entry : qAsConst(run.displays)) {
        const QString image = entry[QStringLiteral("image")].toString();
        // An entry without an image adds a null image, which keeps shown[i] the picture of
        // displays[i].
        run.shown.append(image.isEmpty() ? QImage() : QImage(run.instrument + QLatin1Char('/') + image));
    }
}

// The matches stay in log order, so index 0 is the first call of that name and index 1 the
// repeated one. It works on the copy in run and can be used after the home has gone.
QList<QJsonObject> TestAgentSheet::callsNamed(const Run &run, const QString &name)
{
    QList<QJsonObject> found;
    for (const QJsonObject &entry : run.calls) {
        if (entry[QStringLiteral("call")].toString() == name)
            found.append(entry);
    }
    return found;
}

// A failed check returns from this helper alone: the test is marked as failed, but its caller goes
// on with the next statement. Callers must not rely on an entry existing because this was called.
void TestAgentSheet::checkDisplay(const Run &run, int index, uint resultCode, Display display, bool imageFileMissing)
{
    QVERIFY(index < run.displays.size());
    const QJsonObject entry = run.displays[index];
    // The display call itself must have succeeded. A test that expects it to fail has to compare
    // the entry by hand, as lostConnectionDuringSheet() does.
    QCOMPARE(entry[QStringLiteral("status")].toInt(), 0);
    QCOMPARE(entry[QStringLiteral("resultCode")].toInt(), int(resultCode));
    QCOMPARE(entry[QStringLiteral("line1")].toString(), firstLine(display));
    QCOMPARE(entry[QStringLiteral("line2")].toString(), QString());
    const QString file = imageFile(display);
    // Without a picture the size is 0 x 0 and the name is empty. A missing image file leads to the
    // same values while the first line, checked above, keeps its text.
    if (file.isEmpty() || imageFileMissing) {
        QCOMPARE(entry[QStringLiteral("width")].toInt(), 0);
        QCOMPARE(entry[QStringLiteral("height")].toInt(), 0);
        QCOMPARE(entry[QStringLiteral("image")].toString(), QString());
        return;
    }
    // The reference comes from the source tree and not from the agent's folder, so a picture
    // damaged or mixed up on the way there is noticed.
    const QImage expected = QImage(QStringLiteral(TQ_SOURCE_DIR "/deploy/images/") + file)
                                .convertToFormat(QImage::Format_RGB32);
    // A null image has size 0 x 0 and equals another null image, so an unreadable reference is
    // ruled out before anything is compared with it.
    QVERIFY(!expected.isNull());
    QCOMPARE(entry[QStringLiteral("width")].toInt(), expected.width());
    QCOMPARE(entry[QStringLiteral("height")].toInt(), expected.height());
    // value() gives a null image for an index outside the list, which the next check turns into a
    // failure in place of an access out of range.
    const QImage shown = run.shown.value(index).convertToFormat(QImage::Format_RGB32);
    QVERIFY(!shown.isNull());
    QVERIFY2(shown == expected, qPrintable(QStringLiteral("the display shows another image than ") + file));
}

// A sheet with its chart definition: capture, lookup, matching recognition, measurement start,
// then the two ends (the data collection's and the instrument's) with the empty display.
void TestAgentSheet::measuredSheet()
{
    Run run;
    // The file name is built from the example sheet's vendor ID V001, its job name JOB1 and its
    // sheet number 1; chartLookup() tests how exact it has to be.
    QVERIFY(runSheets({SimHome::exampleSheet()}, run, {{"V001_JOB1_1.json", json(exampleChart())}}));
    QCOMPARE(run.output, recognitionLines(true) + reliabilityLines("0x00000000") + QStringList{autoStart});

    const QList<QJsonObject> recognitions = callsNamed(run, "TQ5_StartPatchRecognition");
    QCOMPARE(recognitions.size(), 1);
    QCOMPARE(recognitions[0]["mode"].toInt(), 0);
    QCOMPARE(recognitions[0]["value1"].toInt(), 0);
    QCOMPARE(recognitions[0]["value2"].toInt(), 0);
    const QJsonObject chart = recognitions[0]["chart"].toObject();
    QCOMPARE(chart["sheetWidth"].toInt(), 400);
    QCOMPARE(chart["sheetHeight"].toInt(), 500);
    QCOMPARE(chart["allAreaCount"].toInt(), 1);
    QCOMPARE(chart["allPatchCount"].toInt(), 6);
    // The one area as a flat list in the order of the definition: 2 rows, 3 columns, 6 patches,
    // left top corner 100 and 200, patch size 60 x 60, gaps 5 and 5.
    QCOMPARE(chart["areas"].toArray(), (QJsonArray{QJsonArray{2, 3, 6, 100, 200, 60, 60, 5, 5}}));
    const QJsonObject colors = recognitions[0]["colors"].toObject();
    QCOMPARE(colors["colorType"].toInt(), 1);
    QCOMPARE(colors["patchCount"].toInt(), 6);
    // Entry i holds the levels 40i, 40i + 10, 40i + 20: the file's hundredths divided by 100.
    const QJsonArray entries = colors["entries"].toArray();
    QCOMPARE(entries.size(), 6);
    QCOMPARE(entries[4].toArray(), (QJsonArray{0, 1, 1, 160, 170, 180, 0}));
    // The sum checks all six entries at once: patch i contributes 120i + 30, and for i from 0 to 5
    // that gives 120 * 15 + 6 * 30 = 1980.
    QCOMPARE(colors["valueSum"].toDouble(), 1980.0);

    const QList<QJsonObject> starts = callsNamed(run, "TQ5_StartMeasurement2");
    QCOMPARE(starts.size(), 1);
    QCOMPARE(starts[0]["status"].toInt(), 0);
    QCOMPARE(starts[0]["resolution"].toInt(), 0);
    // The recognised patch count plus the chart definition's.
    QCOMPARE(starts[0]["patchCount"].toInt(), 12);
    QVERIFY(callsNamed(run, "TQ5_StopMeasurement").isEmpty());

    // Ended by the data collection (Invalid) and by the instrument's end (Valid), in either
    // order; the instrument drops its end event when the sheet was ejected before it.
    QVERIFY(run.displays.size() == 1 || run.displays.size() == 2);
    QList<int> codes;
    for (int i = 0; i < run.displays.size(); ++i) {
        codes.append(run.displays[i]["resultCode"].toInt());
        // The entry's own code is passed in, so this call checks the text and the picture but not
        // the code; the codes are compared together after the loop.
        checkDisplay(run, i, uint(codes.last()), Display::Empty);
        // The first end ejects the sheet, so a second one finds the instrument without a sheet.
        QCOMPARE(run.displays[i]["sheet"].toBool(), i == 0);
    }
    // Sorting removes the order of the two ends. With a single entry it must be the data
    // collection's code 0; with two entries one of each is needed, and 0 twice would fail.
    std::sort(codes.begin(), codes.end());
    const QList<int> expected = codes.size() == 1 ? QList<int>{0} : QList<int>{0, 1};
    QCOMPARE(codes, expected);

    // These traces must be present, but their order is not checked. They cover the events of feed
    // (2, 3), capture (4, 5), recognition (6, 7) and measurement (8 to 10), the idle events 0 and
    // 1 and the four checks of the QR code's words.
    for (const char *trace : {"## WAIT_FEED_COMPLETION : eventCode= 3", "## WAIT_CAPTURE_COMPLETION : eventCode= 5",
                              "## WAIT_PATCHRECOG_COMPLETION : eventCode= 7", "## RUN_MEASURE : eventCode= 9",
                              "## RUN_MEASURE : eventCode= 10", "## RUN_FEED : eventCode= 2",
                              "## RUN_CAPTURE : eventCode= 4", "## RUN_PATCHRECOG : eventCode= 6",
                              "## RUN_MEASURE : eventCode= 8", "## WAIT : eventCode= 0", "## WAIT : eventCode= 1",
                              "## checkMeasCondition().", "## checkIlluminantCondition().",
                              "## checkObserverCondition().", "## checkDataKindCondition()."})
        QVERIFY2(run.errors.contains(QLatin1String(trace)), trace);
}

// Every failure of the road before the data collection: the standard output line for line, the
// display that ends the sheet and how often the measurement was stopped.
void TestAgentSheet::failureRoad_data()
{
    QTest::addColumn<QJsonObject>("sheet");
    // True when the folder holds a matching chart file; it changes the lookup line and the kind of
    // recognition in the expected output.
    QTest::addColumn<bool>("chart");
    QTest::addColumn<QStringList>("output");
    // The enumeration is passed as an int because it is not registered with Qt's meta-type system;
    // failureRoad() casts it back.
    QTest::addColumn<int>("display");
    // Expected number of TQ5_StopMeasurement calls: 2 in the rows where the measurement start
    // itself was tried and failed, 1 in those that fail earlier.
    QTest::addColumn<int>("stops");

    const QJsonObject sheet = SimHome::exampleSheet();
    // The lines of a sheet up to a usable recognition; the rows below append the line at which
    // their own failure shows.
    const QStringList measured = recognitionLines(true) + reliabilityLines("0x00000000");
    // Standard output stays empty, because the image size is printed only once a captured image
    // could be read. The failure shows in the traces, which failureRoad() checks for this row.
    QTest::newRow("capture does not start")
        << withFaults(sheet, {{"captureStart", true}}) << true << QStringList() << int(Display::MeasurementFailure)
        << 1;
    QTest::newRow("capture result fails") << withFaults(sheet, {{"captureResult", 1005}}) << true
                                          << QStringList{"Error: result=1005"} << int(Display::MeasurementFailure)
                                          << 1;
    QTest::newRow("no QR code") << withoutQr(sheet) << true
                                << QStringList{" Image size: 600000", " Barcode data not found."}
                                << int(Display::QRCodeMissing) << 1;
    // The printed lines are the same as for a missing QR code and just the display differs: a
    // result such as 2 or 77 counts as an unusable code, not as a missing one.
    QTest::newRow("barcode result 2") << withFaults(sheet, {{"barcodeResult", 2}}) << true
                                      << QStringList{" Image size: 600000", " Barcode data not found."}
                                      << int(Display::QRCodeParameter) << 1;
    QTest::newRow("barcode result 77") << withFaults(sheet, {{"barcodeResult", 77}}) << true
                                       << QStringList{" Image size: 600000", " Barcode data not found."}
                                       << int(Display::QRCodeParameter) << 1;
    // Bit 14 alone selects no measuring condition. The sheet ends after the capture, before any
    // chart lookup, and no error line is printed.
    QTest::newRow("condition word unusable") << withQr(sheet, "measureCondition", 0x4000) << true
                                             << QStringList{" Image size: 600000"} << int(Display::QRCodeParameter)
                                             << 1;
    QTest::newRow("recognition does not start")
        << withFaults(sheet, {{"recognitionStart", 1006}}) << true
        << (recognitionLines(true) << "Error: TQ5_StartPatchRecognition(), result=1006")
        << int(Display::MeasurementFailure) << 1;
    QTest::newRow("recognition result fails")
        << withFaults(sheet, {{"recognitionResult", 1006}}) << true
        << (recognitionLines(true) << "Error: TQ5_GetPatchRecognitionResult2(), result=1006")
        << int(Display::MeasurementFailure) << 1;
    // 0x1000 is the first bit above 0x0fff, a value that reliabilityJudgement_data() still expects
    // to lead to a measurement. Here the sheet ends without a measurement start.
    QTest::newRow("reliability 0x1000") << withFaults(sheet, {{"reliability", 0x1000}}) << true
                                        << (recognitionLines(true) + reliabilityLines("0x00001000"))
                                        << int(Display::MeasurementFailure) << 1;
    // The resolution stands in the observer word above bit 15: 0x50001 gives 5 with observer bit 0
    // set. The value 4 is accepted in resolutionHandedOn_data(), while 5 gives the result -1.
    QTest::newRow("resolution 5") << withQr(sheet, "observer", 0x50001) << true
                                  << (QStringList(measured) << autoStart << "Error: TQ5_StartMeasurement2(), result=-1")
                                  << int(Display::MeasurementFailure) << 2;
    // The same refusal with the other observer bit and without a chart: 0x70002 gives 7, the
    // largest value three bits can hold.
    QTest::newRow("resolution 7") << withQr(sheet, "observer", 0x70002) << false
                                  << (recognitionLines(false) + reliabilityLines("0x00000000")
                                      << autoStart << "Error: TQ5_StartMeasurement2(), result=-1")
                                  << int(Display::MeasurementFailure) << 2;
    QTest::newRow("measurement does not start")
        << withFaults(sheet, {{"measurementStart", 1006}}) << true
        << (QStringList(measured) << autoStart << "Error: TQ5_StartMeasurement2(), result=1006") << int(Display::MeasurementFailure)
        << 2;
    // A job number sends the lookup to the job table and away from the QR code's file name, so the
    // chart file present in this row does not help.
    QJsonObject job = sheet;
    job.insert("jobNumber", 7);
    QTest::newRow("job number, job not found")
        << job << true
        << QStringList{" Image size: 600000", "Error: Chart coordinate data not found.(Job measurement)",
                       "Error: result=-1"}
        << int(Display::MeasurementFailure) << 1;
    // The output equals that of the row before, without the line about missing barcode data: with
    // a job number the absent QR code does not end the sheet.
    QJsonObject jobWithoutQr = withoutQr(job);
    QTest::newRow("job number, no QR code")
        << jobWithoutQr << false
        << QStringList{" Image size: 600000", "Error: Chart coordinate data not found.(Job measurement)",
                       "Error: result=-1"}
        << int(Display::MeasurementFailure) << 1;
}

void TestAgentSheet::failureRoad()
{
    QFETCH(QJsonObject, sheet);
    QFETCH(bool, chart);
    QFETCH(QStringList, output);
    QFETCH(int, display);
    QFETCH(int, stops);
    QMap<QString, QByteArray> charts;
    if (chart)
        charts.insert("V001_JOB1_1.json", json(exampleChart()));
    // The instrument holds job 7, but nothing fills the agent's own job table.
    auto jobs = [](SimHome &home, const QString &instrument) {
        home.writeJobList(instrument, QJsonArray{QJsonObject{{"status", 0}, {"name", "J7"}, {"id", 7}, {"text", ""},
                                                             {"value", 0}}});
    };
    Run run;
    QVERIFY(runSheets({sheet}, run, charts, {}, jobs));
    QCOMPARE(run.output, output);
    // Each failure ends the sheet once, so a second display entry would mean that two ends ran.
    QCOMPARE(run.displays.size(), 1);
    checkDisplay(run, 0, 1, Display(display));
    QCOMPARE(callsNamed(run, "TQ5_StopMeasurement").size(), stops);
    // The start failure of the capture leaves no line on standard output, so this row would
    // otherwise be told from others by its display alone.
    if (QByteArray(QTest::currentDataTag()) == "capture does not start")
        QVERIFY(run.errors.contains("## WAIT_FEED_COMPLETION Error !! : errorCode= 1006"));
    // Nothing further of the sheet was started after the failure.
    if (stops == 1 && !output.contains(autoStart))
        QVERIFY(callsNamed(run, "TQ5_StartMeasurement2").isEmpty());
}

// Each row puts one value into one word and leaves the other words of the example sheet usable. A
// word is usable when at least one bit with a meaning is set, and bits without one do not help.
void TestAgentSheet::conditionWords_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("usable");
    QTest::newRow("condition bit 0") << "measureCondition" << 0x1 << true;
    QTest::newRow("condition bit 13") << "measureCondition" << 0x2000 << true;
    QTest::newRow("condition bit 15") << "measureCondition" << 0x8000 << true;
    // Bit 14 is the gap between the usable bits 13 and 15, and bits above 15 belong to no
    // condition, so 0x30000 is as unusable as 0.
    QTest::newRow("condition bit 14 only") << "measureCondition" << 0x4000 << false;
    QTest::newRow("condition above 15 only") << "measureCondition" << 0x30000 << false;
    QTest::newRow("condition 0") << "measureCondition" << 0 << false;
    QTest::newRow("illuminant bit 15") << "illuminant" << 0x8000 << true;
    QTest::newRow("illuminant bit 14 only") << "illuminant" << 0x4000 << false;
    QTest::newRow("illuminant above 15 only") << "illuminant" << 0x10000 << false;
    QTest::newRow("observer 10 degree") << "observer" << 0x2 << true;
    // 0x20000 asks for resolution 2 but names no observer; the resolution bits in the same word
    // must not make it count as set.
    QTest::newRow("observer resolution bits only") << "observer" << 0x20000 << false;
    QTest::newRow("observer bit 2 only") << "observer" << 0x4 << false;
    QTest::newRow("data kind density DIN") << "dataKind" << 0x80 << true;
    QTest::newRow("data kind spectrum") << "dataKind" << 0x800 << true;
    // 0x100 lies between the usable values 0x80 and 0x800 and selects nothing; the raw bit 0x1000
    // of the next row is not enough on its own either.
    QTest::newRow("data kind bit 8 only") << "dataKind" << 0x100 << false;
    QTest::newRow("data kind raw bit only") << "dataKind" << 0x1000 << false;
}

void TestAgentSheet::conditionWords()
{
    QFETCH(QString, word);
    QFETCH(int, value);
    QFETCH(bool, usable);
    Run run;
    // No chart file is given, so a usable word leads to automatic recognition and the expected
    // lines are those without a definition.
    QVERIFY(runSheets({withQr(SimHome::exampleSheet(), word, value)}, run));
    if (usable) {
        QCOMPARE(run.output, recognitionLines(false) + reliabilityLines("0x00000000") + QStringList{autoStart});
        QCOMPARE(callsNamed(run, "TQ5_StartMeasurement2").size(), 1);
    } else {
        // An unusable word ends the sheet directly after the capture: one line of output, the
        // parameter error on the display and no recognition.
        QCOMPARE(run.output, QStringList{" Image size: 600000"});
        checkDisplay(run, 0, 1, Display::QRCodeParameter);
        QVERIFY(callsNamed(run, "TQ5_StartPatchRecognition").isEmpty());
    }
}

void TestAgentSheet::reliabilityJudgement_data()
{
    QTest::addColumn<QJsonObject>("faults");
    QTest::addColumn<bool>("chart");
    QTest::addColumn<QStringList>("output");
    QTest::addColumn<int>("secondMode");  // -1: no second recognition
    QTest::addColumn<bool>("secondChart"); // the second recognition had the chart definition
    QTest::addColumn<int>("patchCount");   // handed to the measurement

    // Six recognised patches plus six from the chart definition make the 12 handed to the
    // measurement.
    QTest::newRow("0, chart") << QJsonObject{} << true
                              << (recognitionLines(true) + reliabilityLines("0x00000000") << autoStart) << -1 << false
                              << 12;
    // 0x0960 sets bits 5, 6, 8 and 11. The word is printed as it is, but none of these bits asks
    // for a second recognition.
    QTest::newRow("0x0960 outside the matching bits")
        << QJsonObject{{"reliability", 0x0960}} << true
        << (recognitionLines(true) + reliabilityLines("0x00000960") << autoStart) << -1 << false << 12;
    QTest::newRow("0x0001 with chart") << QJsonObject{{"reliability", 0x0001}} << true
                                       << (recognitionLines(true) + reliabilityLines("0x00000001") << matchingStart)
                                       << 1 << true << 12;
    // All twelve low bits are set, the four harmless ones of 0x0960 among them, and the outcome is
    // the same as for 0x0001.
    QTest::newRow("0x0fff with chart") << QJsonObject{{"reliability", 0x0fff}} << true
                                       << (recognitionLines(true) + reliabilityLines("0x00000fff") << matchingStart)
                                       << 1 << true << 12;
    // Without a definition the second recognition runs in mode 0 with neither chart nor colours,
    // and the measurement gets the six recognised patches alone.
    QTest::newRow("0x0001 without chart")
        << QJsonObject{{"reliability", 0x0001}} << false
        << (recognitionLines(false) + reliabilityLines("0x00000001") << matchingStart) << 0 << false << 6;
    // The bit 0x0001 is set, yet with no patch recognised there is no second recognition. The
    // measurement gets 0 + 6 patches, the six being the chart's.
    QTest::newRow("no patch recognised, chart")
        << QJsonObject{{"reliability", 0x0001}, {"zeroPatchCount", true}} << true
        << (recognitionLines(true) + reliabilityLines("0x00000001", 1, 0) << autoStart) << -1 << false << 6;
}

void TestAgentSheet::reliabilityJudgement()
{
    QFETCH(QJsonObject, faults);
    QFETCH(bool, chart);
    QFETCH(QStringList, output);
    QFETCH(int, secondMode);
    QFETCH(bool, secondChart);
    QFETCH(int, patchCount);
    QMap<QString, QByteArray> charts;
    if (chart)
        charts.insert("V001_JOB1_1.json", json(exampleChart()));
    Run run;
    QVERIFY(runSheets({withFaults(SimHome::exampleSheet(), faults)}, run, charts));
    QCOMPARE(run.output, output);
    const QList<QJsonObject> recognitions = callsNamed(run, "TQ5_StartPatchRecognition");
    QCOMPARE(recognitions.size(), secondMode < 0 ? 1 : 2);
    // The log holds an object when a definition was handed over, so this shows whether the first
    // recognition had the chart.
    QCOMPARE(recognitions[0]["chart"].isObject(), chart);
    if (secondMode >= 0) {
        QCOMPARE(recognitions[1]["mode"].toInt(), secondMode);
        QCOMPARE(recognitions[1]["chart"].isObject(), secondChart);
        // Chart and colours go together: a recognition has both or neither.
        QCOMPARE(recognitions[1]["colors"].isObject(), secondChart);
        QCOMPARE(recognitions[1]["value1"].toInt(), 0);
        QCOMPARE(recognitions[1]["value2"].toInt(), 0);
    }
    const QList<QJsonObject> starts = callsNamed(run, "TQ5_StartMeasurement2");
    QCOMPARE(starts.size(), 1);
    QCOMPARE(starts[0]["patchCount"].toInt(), patchCount);
    // The measurement starts in every row, so these reliability words change the way to the start
    // but do not end the sheet.
    QCOMPARE(starts[0]["status"].toInt(), 0);
    QVERIFY(callsNamed(run, "TQ5_StopMeasurement").isEmpty());
}

void TestAgentSheet::resolutionHandedOn_data()
{
    QTest::addColumn<int>("observer");
    QTest::addColumn<int>("resolution");
    // The resolution is the three bits from bit 16 on. 0x30001 gives 3, 0x40003 gives 4 with both
    // observer bits set, and 0x80002 sets bit 19, which lies above them, so 0 remains.
    QTest::newRow("0") << 0x1 << 0;
    QTest::newRow("3") << 0x30001 << 3;
    QTest::newRow("4, both observers") << 0x40003 << 4;
    QTest::newRow("bit 19 is not resolution") << 0x80002 << 0;
}

void TestAgentSheet::resolutionHandedOn()
{
    QFETCH(int, observer);
    QFETCH(int, resolution);
    Run run;
    QVERIFY(runSheets({withQr(SimHome::exampleSheet(), "observer", observer)}, run));
    const QList<QJsonObject> starts = callsNamed(run, "TQ5_StartMeasurement2");
    QCOMPARE(starts.size(), 1);
    QCOMPARE(starts[0]["resolution"].toInt(), resolution);
    // The six recognised patches alone, since no chart file is given.
    QCOMPARE(starts[0]["patchCount"].toInt(), 6);
}

// An error event during a sheet ends it with the measurement-failure display.
void TestAgentSheet::errorEvents_data()
{
    QTest::addColumn<int>("code");
    // The event after which the simulated instrument raises the error, which places it at a known
    // step of the sheet.
    QTest::addColumn<int>("after");
    // The phase the agent must be in when it handles the error: 1 in the rows up to recognition
    // under way, 2 once recognition has completed.
    QTest::addColumn<int>("phase");
    QTest::addColumn<QString>("trace");
    // The trace also tells whether the code calls for an ejection: in these rows 201, 206 and 301
    // do, while 101 and 102 do not.
    QTest::newRow("201 while capturing") << 201 << 4 << 1 << "## WAIT_ERROR(eject) : eventCode= 201";
    QTest::newRow("101 after the feed") << 101 << 3 << 1 << "## WAIT_ERROR(no eject) : eventCode= 101";
    QTest::newRow("301 while recognising") << 301 << 6 << 1 << "## WAIT_ERROR(eject) : eventCode= 301";
    QTest::newRow("102 while measuring") << 102 << 8 << 2 << "## WAIT_ERROR(no eject) : eventCode= 102";
    QTest::newRow("206 after recognition") << 206 << 7 << 2 << "## WAIT_ERROR(eject) : eventCode= 206";
}

void TestAgentSheet::errorEvents()
{
    QFETCH(int, code);
    QFETCH(int, after);
    QFETCH(int, phase);
    QFETCH(QString, trace);
    Run run;
    QVERIFY(runSheets({withFaults(SimHome::exampleSheet(), {{"errorEvent", QJsonObject{{"code", code}, {"after", after}}}})},
                      run));
    // The error must be the only end of the sheet; whatever step was under way may not add a
    // display of its own.
    QCOMPARE(run.displays.size(), 1);
    checkDisplay(run, 0, 1, Display::MeasurementFailure);
    QVERIFY(run.errors.contains(trace));
    QVERIFY(run.errors.contains(QStringLiteral("## handleError(phase = %1).").arg(phase)));
}

// An error event with no sheet under way: the empty display with Invalid; the agent runs on.
void TestAgentSheet::errorWhileIdle_data()
{
    QTest::addColumn<int>("code");
    // 103 is left out because it is the lost connection, after which the agent ends;
    // TestAgentProcess covers it.
    for (int code : {101, 102, 201, 202, 203, 204, 205, 206, 301})
        QTest::newRow(QByteArray::number(code).constData()) << code;
}

void TestAgentSheet::errorWhileIdle()
{
    QFETCH(int, code);
    AgentFixture fixture(serial);
    auto &[home, instrument, agent, arguments] = fixture;
    QVERIFY(fixture.startConnected());
    QVERIFY(home.triggerEvent(instrument, code));
    // The error has to be dealt with before the next sheet is fed. Otherwise it could be handled
    // with that sheet under way and show the measurement failure.
    QVERIFY(!home.waitForCall(instrument, "TQ5_ExitMeasurement").isEmpty());
    // Still connected: a sheet fed now runs its road.
    QVERIFY(home.feedSheet(instrument, withoutQr(SimHome::exampleSheet())));
    // The last argument skips entry 0, the display of the idle error, so the wait ends with the
    // display of the sheet.
    QVERIFY(!home.waitForEntry(instrument, SimHome::Display, [](const QJsonObject &) { return true; }, 1).isEmpty());
    QVERIFY(fixture.stop());
    // Filled by hand with just the members that readShownImages() and checkDisplay() read; the
    // fixture still holds the home, so the image files exist.
    Run run;
    run.instrument = instrument;
    run.displays = home.readLog(instrument, SimHome::Display);
    readShownImages(run);
    QCOMPARE(run.displays.size(), 2);
    checkDisplay(run, 0, 0, Display::Empty);
    checkDisplay(run, 1, 1, Display::QRCodeMissing);
    QVERIFY(agent.errorLines().contains("## handleError(phase = 0)."));
    // One disconnect in the whole log, the one of the stop, shows that the idle error did not
    // break the connection.
    QCOMPARE(home.calls(instrument, "TQ5_Disconnect").size(), 1);
}

// The QR-code-missing display is set, then an error arrives before the end: the measurement
// failure is what the instrument shows.
void TestAgentSheet::qrMissingThenError()
{
    Run run;
    // Event 5 reports the finished capture, the point at which the missing QR code is found, so
    // the error arrives close behind that decision.
    const QJsonObject sheet =
        withFaults(withoutQr(SimHome::exampleSheet()), {{"errorEvent", QJsonObject{{"code", 201}, {"after", 5}}}});
    QVERIFY(runSheets({sheet}, run));
    // The output is that of a plain missing QR code; the difference lies in the display alone.
    QCOMPARE(run.output, (QStringList{" Image size: 600000", " Barcode data not found."}));
    checkDisplay(run, 0, 1, Display::MeasurementFailure);
    // The stop's own end event follows unless the sheet was ejected first.
    QVERIFY(run.displays.size() <= 2);
    if (run.displays.size() == 2)
        checkDisplay(run, 1, 1, Display::Empty);
}

// The connection is lost while a sheet is under way: the measurement failure is offered to the
// instrument (which no longer answers), then the agent disconnects and ends with status 0.
void TestAgentSheet::lostConnectionDuringSheet()
{
    AgentFixture fixture(serial);
    auto &[home, instrument, agent, arguments] = fixture;
    QVERIFY(fixture.startConnected());
    // The connection goes after event 4, while the capture runs, so no image is read and standard
    // output stays empty.
    QVERIFY(home.feedSheet(instrument, withFaults(SimHome::exampleSheet(), {{"lostConnection", QJsonObject{{"after", 4}}}})));
    QVERIFY(agent.waitForExit());
    QCOMPARE(agent.exitStatus(), QProcess::NormalExit);
    QCOMPARE(agent.exitCode(), 0);
    QCOMPARE(agent.standardOutput(), QByteArray());
    const QList<QJsonObject> displays = home.readLog(instrument, SimHome::Display);
    QCOMPARE(displays.size(), 1);
    QCOMPARE(displays[0]["line1"].toString(), QStringLiteral("Measurement failure"));
    QCOMPARE(displays[0]["resultCode"].toInt(), 1);
    // 1002 is the status of a call to an instrument that no longer answers. checkDisplay() asks
    // for status 0 and cannot be used here.
    QCOMPARE(displays[0]["status"].toInt(), 1002);
    QVERIFY(agent.errorLines().contains("## handleError(phase = 1)."));
    // The agent still disconnects, and does so once, although the connection was already lost.
    QCOMPARE(home.calls(instrument, "TQ5_Disconnect").size(), 1);
}

// A failed end leaves the phase: the next error still shows the measurement failure.
void TestAgentSheet::failedEndKeepsPhase()
{
    Run run;
    // The fault makes the end of the measurement fail with 1006, so the sheet is not ejected and
    // the wait in runSheets() would not succeed. The steps are therefore written out here.
    const QJsonObject sheet = withFaults(withoutQr(SimHome::exampleSheet()), {{"exitMeasurement", 1006}});
    SimHome home;
    run.instrument = home.addInstrument(1, QString(), serial);
    AgentProcess agent(home);
    QVERIFY(agent.isValid());
    agent.start({"USB", "", serial});
    QVERIFY(agent.waitForStarted());
    QCOMPARE(home.waitForCall(run.instrument, "TQ5_MAConnect")["status"].toInt(), 0);
    QVERIFY(home.feedSheet(run.instrument, sheet));
    const QJsonObject failed = home.waitForEntry(run.instrument, SimHome::Display,
                                                 [](const QJsonObject &) { return true; });
    // The display of the missing QR code was sent but refused, which leaves the agent in phase 1
    // with the sheet still under way.
    QCOMPARE(failed["status"].toInt(), 1006);
    QCOMPARE(failed["line1"].toString(), QStringLiteral("QR code Not Found"));
    // With the phase kept, this error must show the measurement failure. Had the failed end reset
    // the phase to 0, the blank display with code 0 would come, as in errorWhileIdle().
    QVERIFY(home.triggerEvent(run.instrument, 202));
    QVERIFY(!home.waitForEntry(run.instrument, SimHome::Display, [](const QJsonObject &) { return true; }, 1)
                 .isEmpty());
    agent.writeLine("STOP");
    QVERIFY(agent.waitForExit());
    QCOMPARE(agent.exitCode(), 0);
    run.displays = home.readLog(run.instrument, SimHome::Display);
    readShownImages(run);
    QCOMPARE(run.displays.size(), 2);
    // checkDisplay() asks for status 0, so the second end has to succeed: the fault applies to the
    // first one only.
    checkDisplay(run, 1, 1, Display::MeasurementFailure);
    QVERIFY(agent.errorLines().contains("## handleError(phase = 1)."));
}

void TestAgentSheet::missingImageFile()
{
    Run run;
    // A capture that does not start is the shortest way to the measurement-failure display, and
    // its picture is removed from the agent's folder before the start.
    QVERIFY(runSheets({withFaults(SimHome::exampleSheet(), {{"captureStart", true}})}, run, {},
                      {"MeasFail.bmp"}));
    // The text and the result code must arrive as usual; only the picture is absent, with size 0 x
    // 0.
    checkDisplay(run, 0, 1, Display::MeasurementFailure, true);
}

// Events outside the table only trace; road events without a sheet only trace or fail quietly.
void TestAgentSheet::idleEventsOnlyTrace_data()
{
    QTest::addColumn<QList<int>>("codes");
    // Most of these lie next to codes the agent knows: 100 and 104 around 101 to 103, 200 and 207
    // around 201 to 206, 300 and 302 around 301. -103 checks that the sign is not dropped.
    QTest::newRow("unknown codes") << QList<int>{12, 100, 104, 200, 207, 300, 302, -1, -103, 1000000};
    QTest::newRow("trace-only road codes") << QList<int>{2, 4, 6, 8, 11};
}

void TestAgentSheet::idleEventsOnlyTrace()
{
    QFETCH(QList<int>, codes);
    AgentFixture fixture(serial);
    auto &[home, instrument, agent, arguments] = fixture;
    QVERIFY(fixture.startConnected());
    // The calls of the connection lie before this position and are left out of the comparison
    // below.
    const int from = home.readLog(instrument).size();
    for (int code : codes)
        QVERIFY(home.triggerEvent(instrument, code));
    QVERIFY(home.triggerEvent(instrument, 1)); // the last one reads the job list
    const QJsonObject jobs = home.waitForCall(instrument, "TQ5_GetJobList", from);
    QVERIFY(!jobs.isEmpty());
    QVERIFY(fixture.stop());
    QCOMPARE(agent.standardOutput(), QByteArray());
    const QList<QJsonObject> log = home.readLog(instrument);
    QStringList calls;
    // The simulated instrument logs its own events in the same list; they are skipped so that just
    // the agent's calls remain.
    for (int i = from; i < log.size(); ++i) {
        const QString call = log[i]["call"].toString();
        if (call != QLatin1String("event"))
            calls.append(call);
    }
    // The job list belongs to the closing event 1 and the disconnect to the stop, so none of the
    // codes under test led to a call.
    QCOMPARE(calls, (QStringList{"TQ5_GetJobList", "TQ5_Disconnect"}));
    // Each code must reach the handler once, the unknown ones too; the one added is the closing
    // event 1.
    QCOMPARE(agent.errorLines().count("## deviceEventHandler()."), codes.size() + 1);
    QVERIFY(home.readLog(instrument, SimHome::Display).isEmpty());
}

// The lookup names the file from vendor ID, job name and sheet number, with exact case; what is
// found is handed to the recognition.
void TestAgentSheet::chartLookup_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("patchCount"); // handed to the measurement: the areas read count

    const QByteArray chart = json(exampleChart());
    QTest::newRow("exact name") << "V001_JOB1_1.json" << chart << true << 12;
    // This row and the next four differ from the right name in a single point each. The file is
    // then not found, and the six recognised patches are all that counts.
    QTest::newRow("vendor in other case") << "v001_JOB1_1.json" << chart << false << 6;
    QTest::newRow("job in other case") << "V001_job1_1.json" << chart << false << 6;
    QTest::newRow("sheet 01") << "V001_JOB1_01.json" << chart << false << 6;
    QTest::newRow("extension in other case") << "V001_JOB1_1.JSON" << chart << false << 6;
    QTest::newRow("hidden file") << ".V001_JOB1_1.json" << chart << false << 6;
    QByteArray withNul = chart;
    // A NUL byte follows the JSON text and then bytes that are neither JSON nor UTF-8; the
    // definition must be read as if the file ended before them.
    withNul.append('\0').append("\x01\xff garbage {]");
    QTest::newRow("NUL and garbage after the JSON") << "V001_JOB1_1.json" << withNul << true << 12;
    QByteArray asString = chart;
    // A number written as text is refused and not converted. This count is read before the area
    // lists, so no chart patches are added and 6 remains.
    asString.replace("\"allPatchCount\": 6", "\"allPatchCount\": \"6\"");
    QTest::newRow("count as a string") << "V001_JOB1_1.json" << asString << false << 6;
    QByteArray noPatch7 = chart;
    // This renames the key in all six patches. The definition is refused, but its area layout has
    // been read by then, which is why the measurement still gets 6 + 6 = 12.
    noPatch7.replace("\"patch7\": 0", "\"patch8\": 0");
    QTest::newRow("patch without patch7") << "V001_JOB1_1.json" << noPatch7 << false << 12;
    QByteArray hugeArea = chart;
    // The search text spans the line break and the indent up to "patches", so it hits the count in
    // areaPatchColor and not the one in areaLayout. The count no longer fits the six patches
    // listed.
    hugeArea.replace("\"patchCount\": 6,\n            \"patches\"", "\"patchCount\": 100000000,\n            \"patches\"");
    // replace() changes nothing when the text is not found, and the row would then test the plain
    // chart; this guards against a changed JSON layout.
    QVERIFY(hugeArea != chart);
    QTest::newRow("area of 100,000,000 patches") << "V001_JOB1_1.json" << hugeArea << false << 12;
    QByteArray repeated = chart;
    // The second value equals the first, so it is the repetition itself that makes the definition
    // unusable.
    repeated.replace("\"sheetHeight\": 500", "\"sheetHeight\": 500, \"sheetHeight\": 500");
    QTest::newRow("repeated key") << "V001_JOB1_1.json" << repeated << false << 6;
    QTest::newRow("not JSON") << "V001_JOB1_1.json" << QByteArray("{\"sheetWidth\": 400,") << false << 6;
    QTest::newRow("empty file") << "V001_JOB1_1.json" << QByteArray() << false << 6;
}

void TestAgentSheet::chartLookup()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QFETCH(bool, found);
    QFETCH(int, patchCount);
    Run run;
    QVERIFY(runSheets({SimHome::exampleSheet()}, run, {{fileName, content}}));
    // Each of these sheets is still measured: a definition that is absent or refused leads to
    // automatic recognition and not to an error.
    QCOMPARE(run.output, recognitionLines(found) + reliabilityLines("0x00000000") + QStringList{autoStart});
    const QList<QJsonObject> recognitions = callsNamed(run, "TQ5_StartPatchRecognition");
    QCOMPARE(recognitions.size(), 1);
    QCOMPARE(recognitions[0]["chart"].isObject(), found);
    QCOMPARE(recognitions[0]["colors"].isObject(), found);
    // This is compared apart from found, since a definition can be refused and its areas still be
    // counted.
    QCOMPARE(callsNamed(run, "TQ5_StartMeasurement2")[0]["patchCount"].toInt(), patchCount);
}

// A second sheet whose definition fails at its fourth count: automatic recognition, and the
// area lists of the first sheet's definition still count in the measurement's patch count.
void TestAgentSheet::failedChartKeepsEarlierAreas()
{
    // The other job name makes the second sheet look for V001_JOB2_1.json, while both sheets run
    // in the same agent process.
    QJsonObject second = withQr(SimHome::exampleSheet(), "jobName", "JOB2");
    QJsonObject broken = exampleChart();
    broken.insert("sheetWidth", 900);
    // A count has to be a whole number. The values before it in the file's reading order are
    // valid, so the failure comes after they were read but before the area layout.
    broken.insert("allPatchCount", 6.5);
    // A layout with one patch makes a mix-up visible: had it been taken over, the second
    // measurement would get 6 + 1 = 7 patches.
    broken.insert("areaLayout", QJsonArray{QJsonObject{{"row", 1}, {"column", 1}, {"patchCount", 1}}});
    Run run;
    QVERIFY(runSheets({SimHome::exampleSheet(), second}, run,
                      {{"V001_JOB1_1.json", json(exampleChart())}, {"V001_JOB2_1.json", json(broken)}}));
    const QStringList sheetLines = reliabilityLines("0x00000000") + QStringList{autoStart};
    // Both sheets print to the same stream, so the expected lines are those of the first sheet
    // with its chart followed by those of the second without one.
    QCOMPARE(run.output, recognitionLines(true) + sheetLines + recognitionLines(false) + sheetLines);
    const QList<QJsonObject> starts = callsNamed(run, "TQ5_StartMeasurement2");
    QCOMPARE(starts.size(), 2);
    QCOMPARE(starts[0]["patchCount"].toInt(), 12);
    // Six recognised patches plus the six that remain from the first sheet's area list.
    QCOMPARE(starts[1]["patchCount"].toInt(), 12);
    const QList<QJsonObject> recognitions = callsNamed(run, "TQ5_StartPatchRecognition");
    QCOMPARE(recognitions.size(), 2);
    // The areas left over count for the number of patches alone; the recognition itself gets no
    // chart.
    QVERIFY(recognitions[1]["chart"].isNull());
}

// No window system is needed: the pictures are loaded and compared as QImage objects, which work
// with the QCoreApplication created here.
QTEST_GUILESS_MAIN(TestAgentSheet)
#include "tst_agentsheet.moc"
