#include "sdkcontroller.h"

#include "bufferedmessageoutput.h"
#include "chartdefinitionreader.h"
#include "committedfile.h"
#include "dbaccess.h"
#include "filedatautility.h"
#include "jsonwholenumber.h"
#include "patchrecord.h"
#include "printline.h"
#include "rawmeasurementfile.h"
#include "recordconversion.h"
#include "resultpasses.h"
#include "resultfilewriter.h"
#include "traceswitch.h"

#include <QDebug>
#include <QFile>
#include <QImage>
#include <QMetaObject>
#include <QMutexLocker>
#include <QThread>

#include <openssl/crypto.h>

#include <cstring>
#include <charconv>
#include <limits>
#include <new>

SDKController *SDKController::instance = nullptr;
std::atomic<int> SDKController::phase{0};
const uint SDKController::Valid = 1;
const uint SDKController::Invalid = 0;
DisplayImage SDKController::displayImage;
QMutex SDKController::displayImageLock;
const QString SDKController::QRCodeNoneErrorImageFilePath = QStringLiteral("./images/woQRErr.bmp");
const QString SDKController::QRCodeParameterErrorImageFilePath = QStringLiteral("./images/QRPrmErr.bmp");
const QString SDKController::MeasurementErrorImageFilePath = QStringLiteral("./images/MeasFail.bmp");
tTQ5_BarcodeData SDKController::sTQ5BarcodeData = {};
tTQ5_ChartCoordinate SDKController::sTQ5ChartCoordinate = {};
tTQ5_JobList SDKController::m_joblist = {};

namespace {

// The controller's entry traces.
TraceSwitch controllerTrace;

void trace(const char *name)
{
    controllerTrace.enter(name);
}

void traceEvent(const char *name, int eventCode)
{
    qDebug("## %s : eventCode= %d", name, eventCode);
}

SDKWrapper *sdk()
{
    return SDKWrapper::getInstance();
}

enum class FailureKind { Measurement, QRCodeParameter, QRCodeMissing };

// Queues the failure display of its kind on the worker, which also stops the measurement.
void queueFailure(FailureKind kind)
{
    QString image;
    QString message;
    switch (kind) {
    case FailureKind::Measurement:
        image = SDKController::MeasurementErrorImageFilePath;
        message = QStringLiteral("Measurement failure");
        break;
    case FailureKind::QRCodeParameter:
        image = SDKController::QRCodeParameterErrorImageFilePath;
        message = QStringLiteral("QR code parameter error");
        break;
    case FailureKind::QRCodeMissing:
        image = SDKController::QRCodeNoneErrorImageFilePath;
        message = QStringLiteral("QR code Not Found");
        break;
    }
    QMetaObject::invokeMethod(SDKController::instance, "stopMeasurement", Qt::QueuedConnection,
                              Q_ARG(QString, image), Q_ARG(QString, message), Q_ARG(QString, QString()));
}

void queueExitMeasurement(uint result)
{
    QMetaObject::invokeMethod(SDKController::instance, "exitMeasurement", Qt::QueuedConnection,
                              Q_ARG(uint, result));
}

// Set (under displayImageLock) when an error event has set the measurement-failure display of a
// sheet under way and no end has handed it over yet: a failure display that was queued before the
// error does not replace it.
bool errorDisplaySet = false;

enum class DisplaySource { Failure, Error, End };

void setDisplay(const QString &message1, const QString &message2, const QString &imageFile, DisplaySource source)
{
    const QImage image = imageFile.isEmpty() ? QImage() : QImage(imageFile);
    QMutexLocker lock(&SDKController::displayImageLock);
    if (source == DisplaySource::Failure && errorDisplaySet)
        return;
    errorDisplaySet = source == DisplaySource::Error;
    SDKController::displayImage.line1 = message1;
    SDKController::displayImage.line2 = message2;
    SDKController::displayImage.image = image;
}

// The bits of a QR code's words that a sheet can be measured with.
// Conditions and illuminants 0 to 13 (index 14 is reserved) and 15.
const uint32_ov IndexesBelowReserved = 0x3fff;
const uint32_ov IndexAboveReserved = 0x8000;
// Observers: bit 0 two-degree, bit 1 ten-degree (bits 16 to 18 are the resolution).
const uint32_ov ObserverBits = 0x3;
// Data kinds L*a*b*, L*C*h, XYZ, the five densities, and the spectrum.
const uint32_ov ColorAndDensityKinds = DataKindLab | DataKindLCh | DataKindXYZ | DataKindDensities;

// The reliability word of a patch recognition.
// This value and above: the recognition failed.
const uint32_ov ReliabilityFailed = 0x1000;
// Bits that ask for the recognition to be matched against the chart definition.
const uint32_ov ReliabilityMatchBits = 0x69f;

// The condition checks of a captured QR code; each traces under its own name.
bool checkMeasCondition(uint32_ov word)
{
    trace("checkMeasCondition");
    return (word & IndexesBelowReserved) != 0 || (word & IndexAboveReserved) != 0;
}

bool checkIlluminantCondition(uint32_ov word)
{
    trace("checkIlluminantCondition");
    return (word & IndexesBelowReserved) != 0 || (word & IndexAboveReserved) != 0;
}

bool checkObserverCondition(uint32_ov word)
{
    trace("checkObserverCondition");
    return (word & ObserverBits) != 0;
}

bool checkDataKindCondition(uint32_ov word)
{
    trace("checkDataKindCondition");
    return (word & ColorAndDensityKinds) != 0 || (word & DataKindSpectrum) != 0;
}

} // namespace

SDKController::SDKController(QObject *parent)
    : QObject(parent),
      workerThread(nullptr),
      chartDirectory(QStringLiteral("../data/chart_file")),
      dataDirectory(QStringLiteral("../data")),
      resultDirectory(QStringLiteral("../data/measure_result_file")),
      makerName(ResultFileWriter::makerName())
{
    trace("SDKController");
    workerThread = new QThread();
    // The database connection leaves the TLS library's state of the worker thread behind. Freed on
    // the worker as it ends: the thread is still ending when wait() returns, and the library's exit
    // clean-up on the main thread would free that state a second time.
    connect(workerThread, &QThread::finished, workerThread, [] { OPENSSL_thread_stop(); }, Qt::DirectConnection);
    moveToThread(workerThread);
    workerThread->start();

    recogResult.barcodeFound = false;
    std::memset(&sTQ5ChartCoordinate, 0, sizeof sTQ5ChartCoordinate);
    std::memset(&m_joblist, 0, sizeof m_joblist);

    // Opens the database connection: the agent connects to the database when it starts.
    if (!DbAccess::instance)
        DbAccess::instance = new DbAccess();
    dbAccess = DbAccess::instance;
}

SDKController::~SDKController()
{
    trace("~SDKController");
}

void SDKController::setup(const QString &type, const QString &address, const QString &serial)
{
    trace("setup");
    deviceType = type;
    deviceAddress = address;
    deviceSerial = serial;
}

void SDKController::start()
{
    trace("start");
    QMetaObject::invokeMethod(this, "init", Qt::QueuedConnection);
}

void SDKController::stop()
{
    trace("stop");
    // Blocking: the worker runs everything queued before, then the disconnect, and only then
    // does the shut-down go on.
    QMetaObject::invokeMethod(this, "terminate", Qt::BlockingQueuedConnection);
    // The disconnect has ended the library's thread; what it queued before that is dropped. The
    // worker ends here, so no thread holds a lock or a static object when the process exits.
    workerThread->quit();
    workerThread->wait();
}

void SDKController::init()
{
    qDebug("init.");
    // What a killed agent was writing never got its name: only its temporary file is left.
    CommittedFile::removeAbandoned(resultDirectory);
    rowStore = new RowStore(*dbAccess, RowJournal::pathOf(dataDirectory, deviceAddress, deviceSerial), resultDirectory,
                            [] { return phase != 0; }, this);
    rowStore->start();
    SDKWrapper *wrapper = sdk();
    if (!wrapper->registerDeviceEventHandler(&SDKController::deviceEventHandler))
        return;
    DeviceData device;
    device.connectionType = deviceType == QLatin1String("Ethernet") ? ConnectionEthernet : ConnectionUsb;
    device.ipAddress = deviceAddress;
    device.serialNumber = deviceSerial;
    const bool connected = wrapper->connect(device, QStringLiteral("APP-NAME"));
    phase = 0;
    if (!connected)
        emit notifyConnectFailed();
}

void SDKController::terminate()
{
    qDebug("teminate.");
    if (rowStore)
        rowStore->finish();
    sdk()->disconnect();
}

void SDKController::connectError()
{
    trace("connectError");
    emit notifyStatusDisconnected();
}

// ---- instrument events --------------------------------------------------------------------

void SDKController::deviceEventHandler(TQ5_eSDKStatus eventCode, int jobNumber, int, int)
{
    trace("deviceEventHandler");
    SDKController *self = instance;
    // The library is C: the event code may be any 32-bit value (negative ones included).
    int32_ov code = 0;
    std::memcpy(&code, &eventCode, sizeof code);
    switch (code) {
    case TQ5_STATUS_IDLE0:
    case TQ5_STATUS_IDLE:
        traceEvent("WAIT", code);
        sdk()->getJobList(self->jobList);
        break;
    case TQ5_STATUS_FEED:
        traceEvent("RUN_FEED", code);
        break;
    case TQ5_STATUS_FEED_COMPLETE: {
        phase = 1;
        traceEvent("WAIT_FEED_COMPLETION", code);
        {
            // A new sheet: its own failures are shown, whatever an earlier sheet left.
            QMutexLocker lock(&displayImageLock);
            errorDisplaySet = false;
        }
        const int status = sdk()->startCapCapture();
        if (status != 0) {
            qDebug("## WAIT_FEED_COMPLETION Error !! : errorCode= %d", status);
            queueFailure(FailureKind::Measurement);
        }
        break;
    }
    case TQ5_STATUS_CAPTURE:
        traceEvent("RUN_CAPTURE", code);
        break;
    case TQ5_STATUS_CAPTURE_COMPLETE:
        traceEvent("WAIT_CAPTURE_COMPLETION", code);
        self->captureCompleted(jobNumber);
        break;
    case TQ5_STATUS_RECOGNITION:
        traceEvent("RUN_PATCHRECOG", code);
        break;
    case TQ5_STATUS_RECOGNITION_COMPLETE:
        phase = 2;
        traceEvent("WAIT_PATCHRECOG_COMPLETION", code);
        self->recognitionCompleted();
        break;
    case TQ5_STATUS_MEASURING:
    case TQ5_STATUS_MEASURING_11:
        traceEvent("RUN_MEASURE", code);
        break;
    case TQ5_STATUS_DATA_READY:
        traceEvent("RUN_MEASURE", code);
        QMetaObject::invokeMethod(self, "setData", Qt::QueuedConnection);
        break;
    case TQ5_STATUS_MEASUREMENT_END:
        traceEvent("RUN_MEASURE", code);
        queueExitMeasurement(Valid);
        break;
    case TQ5_STATUS_ERROR_101:
    case TQ5_STATUS_ERROR_102:
        traceEvent("WAIT_ERROR(no eject)", code);
        handleError();
        break;
    case TQ5_STATUS_ERROR_103:
        traceEvent("WAIT_ERROR(no eject)", code);
        handleError();
        QMetaObject::invokeMethod(self, "connectError", Qt::QueuedConnection);
        break;
    case TQ5_STATUS_ERROR_201:
    case TQ5_STATUS_ERROR_202:
    case TQ5_STATUS_ERROR_203:
    case TQ5_STATUS_ERROR_204:
    case TQ5_STATUS_ERROR_205:
    case TQ5_STATUS_ERROR_206:
    case TQ5_STATUS_ERROR_301:
        traceEvent("WAIT_ERROR(eject)", code);
        handleError();
        break;
    default:
        break;
    }
}

void SDKController::captureCompleted(int jobNumber)
{
    std::memset(&sTQ5BarcodeData, 0, sizeof sTQ5BarcodeData);
    TQ5_eBarcodeResult barcodeResult = TQ5_BARCODE_NOT_FOUND;
    uint32_ov imageSize = 0;
    int status = sdk()->getCaptureResult(&barcodeResult, &sTQ5BarcodeData, &imageSize, nullptr);
    if (status != 0) {
        printLine("Error: result=%d", status);
        queueFailure(FailureKind::Measurement);
        return;
    }
    printLine(" Image size: %d", int(imageSize));
    // The library is C: its barcode result may hold any 32-bit value, read as such.
    int32_ov barcode = 0;
    std::memcpy(&barcode, &barcodeResult, sizeof barcode);

    bool chartFound = false;
    if (jobNumber != 0) {
        const uint32_ov count = qMin<uint32_ov>(m_joblist.count, TQ5_MAX_JOBS);
        const tTQ5_JobInfo *rawJob = nullptr;
        for (uint32_ov i = 0; i < count && !rawJob; ++i) {
            if (qint64(m_joblist.job[i].id) == qint64(jobNumber))
                rawJob = &m_joblist.job[i];
        }
        bool jobFound = false;
        if (rawJob) {
            for (const JobData &job : qAsConst(jobList.jobs)) {
                if (job.id == rawJob->id) {
                    jobFound = true;
                    break;
                }
            }
        }
        if (!jobFound) {
            printLine("Error: Chart coordinate data not found.(Job measurement)");
            printLine("Error: result=%d", -1);
            queueFailure(FailureKind::Measurement);
            return;
        }
        printLine("chart coordinate data found.(Job measurement)");
    } else {
        if (barcode != TQ5_BARCODE_READ) {
            printLine(" Barcode data not found.");
            queueFailure(barcode == TQ5_BARCODE_NOT_FOUND ? FailureKind::QRCodeMissing : FailureKind::QRCodeParameter);
            return;
        }
        if (getPatchRecogResult2() == -1) {
            queueFailure(FailureKind::QRCodeParameter);
            return;
        }
        BarcodeData sheet;
        sheet.vendorID = RecordConversion::readText(sTQ5BarcodeData.vendorID, sizeof sTQ5BarcodeData.vendorID);
        sheet.jobName = RecordConversion::readText(sTQ5BarcodeData.jobName, sizeof sTQ5BarcodeData.jobName);
        sheet.chartCurrentSheet = sTQ5BarcodeData.chartCurrentSheet;
        chartFound = searchChartDefinitionData(sheet, chartCoordinate, patchColors);
        if (!chartFound) {
            printLine("Error: Chart coordinate data not found.(QRcode measurement");
            freePatchColors();
        } else {
            printLine("chart coordinate data found.(QRcode measurement)");
        }
    }

    printLine("Start patch recognition...");
    const TQ5_eRecogMode mode = TQ5_RECOG_CAPTURED;
    const uint32_ov zero = 0;
    if (barcode == TQ5_BARCODE_READ && chartFound) {
        printLine("Matching + auto recognition...");
        status = sdk()->startPatchRecognition(mode, &chartCoordinate, &patchColors, zero, zero);
    } else {
        printLine("Auto recognition...");
        status = sdk()->startPatchRecognition(mode, nullptr, nullptr, zero, zero);
    }
    if (status != 0) {
        queueFailure(FailureKind::Measurement);
        printLine("Error: TQ5_StartPatchRecognition(), result=%d", status);
    }
}

int SDKController::getPatchRecogResult2()
{
    trace("getPatchRecogResult2");
    recogResult.barcodeFound = true;
    const tTQ5_BarcodeData &raw = sTQ5BarcodeData;
    recogResult.barcodeData.areaLayout.clear();
    RecordConversion::readBarcodeData(raw, recogResult.barcodeData);

    const bool usable = checkMeasCondition(raw.measureCondition) && checkIlluminantCondition(raw.illuminant)
                        && checkObserverCondition(raw.observer) && checkDataKindCondition(raw.dataKind);
    return usable ? 0 : -1;
}

void SDKController::recognitionCompleted()
{
    uint32_ov reliability = 0;
    const int status = sdk()->getPatchRecognitionResult2(&reliability, nullptr, &sTQ5ChartCoordinate);
    if (status != 0) {
        printLine("Error: TQ5_GetPatchRecognitionResult2(), result=%d", status);
        queueFailure(FailureKind::Measurement);
        return;
    }
    printLine(" Patch recog reliablity: 0x%08x", reliability);
    printLine(" Area  count           : %d", int(sTQ5ChartCoordinate.allAreaCount));
    printLine(" Patch count           : %d", int(sTQ5ChartCoordinate.allPatchCount));
    if (sTQ5ChartCoordinate.allPatchCount == 0)
        std::memset(&sTQ5ChartCoordinate, 0, sizeof sTQ5ChartCoordinate);

    if (!recogResult.barcodeFound) {
        printLine("Error: TQ5_StartMeasurement2(), result=%d", 99);
        queueFailure(FailureKind::Measurement);
        return;
    }

    if (reliability == 0 || sTQ5ChartCoordinate.allPatchCount == 0) {
        printLine("Measurement start(use result of autorecog)...");
    } else if (reliability >= ReliabilityFailed) {
        queueFailure(FailureKind::Measurement);
        return;
    } else if ((reliability & ReliabilityMatchBits) == 0) {
        printLine("Measurement start(use result of autorecog)...");
    } else {
        printLine("Measurement start(use result of matching)...");
        const uint32_ov zero = 0;
        if (!patchColors.isEmpty())
            sdk()->startPatchRecognition(TQ5_RECOG_MATCH, &chartCoordinate, &patchColors, zero, zero);
        else
            sdk()->startPatchRecognition(TQ5_RECOG_CAPTURED, nullptr, nullptr, zero, zero);
    }

    const int result = startMeasurement2(sTQ5BarcodeData.observer, sTQ5ChartCoordinate.allPatchCount);
    if (result != 0) {
        printLine("Error: TQ5_StartMeasurement2(), result=%d", result);
        queueFailure(FailureKind::Measurement);
    }
}

int SDKController::startMeasurement2(uint resolutionMode, uint measureNotice)
{
    trace("startMeasurement2");
    // Bits 16 to 18 of the QR code's observer word: the resolution, TQ5_RESOLUTION_0 to _4.
    const uint resolution = (resolutionMode >> 16) & 0x7;
    if (resolution > TQ5_RESOLUTION_4) {
        queueFailure(FailureKind::Measurement);
        return -1;
    }
    // The count stops at the largest value the record holds rather than wrapping round.
    quint64 total = measureNotice;
    for (const AreaLayout &area : qAsConst(chartCoordinate.areaLayout))
        total += area.patchCount;
    const uint32_ov patchCount = uint32_ov(qMin<quint64>(total, std::numeric_limits<uint32_ov>::max()));
    const TQ5_eResolution mode = TQ5_eResolution(resolution);
    const int status = sdk()->startMeasurement2(mode, patchCount);
    if (status == 0)
        return 0;
    queueFailure(FailureKind::Measurement);
    return status;
}

// ---- failure display and measurement end ---------------------------------------------------

void SDKController::setDisplayImage(const QString &message1, const QString &message2, const QString &imageFile)
{
    setDisplay(message1, message2, imageFile, DisplaySource::Failure);
}

void SDKController::stopMeasurement(const QString &errorFilePath, const QString &message1, const QString &message2)
{
    trace("stopMeasurement");
    setDisplayImage(message1, message2, errorFilePath);
    sdk()->stopMeasurement();
}

void SDKController::handleError()
{
    const int current = phase.load();
    qDebug("## %s(phase = %d).", "handleError", current);
    if (current != 0) {
        setDisplay(QStringLiteral("Measurement failure"), QString(), MeasurementErrorImageFilePath,
                   DisplaySource::Error);
        queueExitMeasurement(Valid);
    } else {
        setDisplay(QString(), QString(), QString(), DisplaySource::End);
        queueExitMeasurement(Invalid);
    }
}

void SDKController::exitMeasurement(uint result)
{
    trace("exitMeasurement");
    // The lock is held over the hand-over, so a display set meanwhile by the event handler's
    // error path is not emptied by this end.
    QMutexLocker lock(&displayImageLock);
    if (!sdk()->exitMeasurement(result, &displayImage))
        return;
    displayImage = DisplayImage();
    errorDisplaySet = false;
    phase = 0;
    // The sheet is done: its traces go out now rather than with the next block.
    BufferedMessageOutput::flush();
}

bool SDKController::setOption(uint type, uint value)
{
    trace("setOption");
    return sdk()->setOption(type, value);
}

bool SDKController::getData(PatchPosition &outPatchPosition, float32_ov *pData, uint length,
                            PatchPosition inPatchPosition)
{
    trace("getData");
    return sdk()->getData(outPatchPosition, pData, int(length), inPatchPosition);
}

// ---- chart definitions ---------------------------------------------------------------------

bool SDKController::searchChartDefinitionData(const BarcodeData &barcodeData, ChartCoordinate &coordinate,
                                              PatchColors &colors)
{
    trace("searchChartDefinitionData");
    const QString name =
        ChartDefinitionReader::fileName(barcodeData.vendorID, barcodeData.jobName, barcodeData.chartCurrentSheet);
    if (!ChartDefinitionReader::isListed(chartDirectory, name))
        return false;
    return readChartDefinitionData2(chartDirectory + QLatin1Char('/') + name, coordinate, colors);
}

bool SDKController::readChartDefinitionData2(const QString &path, ChartCoordinate &coordinate, PatchColors &colors)
{
    trace("readChartDefinitionData2");
    ChartDefinitionReader::Policy policy;
    policy.rejectOtherColorType = false;
    // The earlier chart's colours, held by the controller, are released before the new ones.
    policy.releaseEarlierColors = [this]() { freePatchColors(); };
    policy.readKey = [this](QJsonObject &object, const char *key, uint &value) {
        return jsonValueToInt(object, key, value);
    };
    return ChartDefinitionReader::read(path, coordinate, colors, policy);
}

bool SDKController::jsonValueToInt(QJsonObject &object, const char *key, uint &value)
{
    trace("jsonValueToInt");
    return JsonWholeNumber::readUnsignedKey(object, key, value);
}

void SDKController::freePatchColors()
{
    trace("freePatchColors");
    ChartDefinitionReader::releasePatchColors(patchColors);
}

// ---- data collection, result files and rows --------------------------------------------------

namespace {

// The patch count that the areas of a recognised chart take, or -1 when the chart record does
// not hold together: more areas than the record holds, or more patches in the areas than the
// chart's patch count.
qint64 areaPatchTotal(const tTQ5_ChartCoordinate &chart, uint32_ov areaCount)
{
    if (areaCount > TQ5_MAX_AREAS || chart.allPatchCount > uint32_ov(std::numeric_limits<int32_ov>::max()))
        return -1;
    // Unsigned 64 bits hold every sum: a product of two 32-bit factors plus a total that is
    // still within the patch count.
    quint64 total = 0;
    for (uint32_ov a = 0; a < areaCount; ++a) {
        total += quint64(chart.areaLayout[a].row) * quint64(chart.areaLayout[a].column);
        if (total > quint64(chart.allPatchCount))
            return -1;
    }
    return qint64(total);
}

QString currentTimeText()
{
    return ResultFileWriter::creationTime();
}

// Ends the sheet on every path out of setData: releases the records and the expected colours and
// queues the measurement end, with the failure display unless the results were all written.
class SheetEnd
{
public:
    explicit SheetEnd(SDKController &controller) : controller(controller) {}
    SheetEnd(const SheetEnd &) = delete;
    SheetEnd &operator=(const SheetEnd &) = delete;
    void succeeded() { success = true; }
    ~SheetEnd()
    {
        delete[] controller.records;
        controller.records = nullptr;
        controller.rawFileText.clear();
        if (!success)
            SDKController::setDisplayImage(QStringLiteral("Measurement failure"), QString(),
                                           SDKController::MeasurementErrorImageFilePath);
        controller.freePatchColors();
        queueExitMeasurement(success ? SDKController::Invalid : SDKController::Valid);
    }

private:
    SDKController &controller;
    bool success = false;
};

} // namespace

void SDKController::setData()
{
    trace("setData");
    rawFileText.clear();
    SheetEnd end(*this);
    if (sTQ5ChartCoordinate.allPatchCount != 0 && (!collectPatches() || !writeResults()))
        return;
    end.succeeded();
}

bool SDKController::collectPatches()
{
    const tTQ5_ChartCoordinate &chart = sTQ5ChartCoordinate;
    // A chart record that does not hold together ends the sheet as a failed measurement.
    if (areaPatchTotal(chart, chart.allAreaCount) < 0) {
        printLine("Error: recognised chart of %u areas and %u patches is inconsistent", chart.allAreaCount,
                  chart.allPatchCount);
        return false;
    }
    records = new (std::nothrow) tMeasurementData::MeasureData[chart.allPatchCount]();
    if (!records)
        return false;
    uint32_ov base = 0;
    for (uint32_ov a = 0; a < chart.allAreaCount; ++a) {
        const uint32_ov columns = chart.areaLayout[a].column;
        for (uint32_ov r = 0; r < chart.areaLayout[a].row; ++r) {
            for (uint32_ov c = 0; c < columns; ++c) {
                const uint32_ov inArea = r * columns + c;
                tMeasurementData::MeasureData &record = records[base + inArea];
                if (!collectPatch(a, r, c, record))
                    return false;
                PatchRecord::setPlace(record, base + inArea, a, r, c, chart.areaCoordinate[a].leftTopX,
                                      chart.areaCoordinate[a].leftTopY);
                PatchRecord::setExpectedColor(record, patchColors, a, inArea);
            }
        }
        base += chart.areaLayout[a].row * columns;
    }
    return true;
}

bool SDKController::collectPatch(uint32_ov area, uint32_ov row, uint32_ov column,
                                 tMeasurementData::MeasureData &record)
{
    // The raw-data option is set before every single read.
    if (!setOption(TQ5_OPTION_DATA_KIND, KindRawData))
        return false;
    PatchPosition out;
    PatchPosition in;
    in.area = area;
    in.row = row;
    in.column = column;
    return getData(out, record.rawData, TQ5_RAW_VALUE_COUNT, in);
}

bool SDKController::writeResults()
{
    resultFileName = QString();
    rawFileName = QString();
    const QVector<ResultPass> passes = ResultPasses::of(recogResult.barcodeData);
    for (const ResultPass &pass : passes) {
        if (!writeResultPass(pass))
            return false;
    }
    return true;
}

bool SDKController::writeResultPass(const ResultPass &pass)
{
    const tTQ5_ChartCoordinate &chart = sTQ5ChartCoordinate;
    const BarcodeData &qr = recogResult.barcodeData;
    setting = ResultPasses::setting(pass, qr.dataKind);
    conditionIndex = MeasureConditionIndex(pass.condition);

    measurementData.sheetWidth = chart.sheetWidth;
    measurementData.sheetHeight = chart.sheetHeight;
    measurementData.reserved1 = MeasurementDataReserved1;
    measurementData.reserved2 = MeasurementDataReserved2;
    measurementData.patchCount = int32_ov(chart.allPatchCount);
    measurementData.patchCount2 = int32_ov(chart.allPatchCount);
    measurementData.patches = records;

    sheets.sheetCount = qr.chartSheets;
    sheets.patchCount = chart.allPatchCount;
    sheets.barcodeObserver = sTQ5BarcodeData.observer;
    sheets.measurementData = &measurementData;

    if (!output())
        return false;
    if (pass.dataKind == KindRawData) {
        if (!output2(chart.allAreaCount))
            return false;
    } else {
        rawFileName = QString();
    }
    insertMeasureResult2(currentTimeText(), resultFileName, setting, rawFileName, int(qr.formatKind));
    return true;
}

bool SDKController::output()
{
    trace("output");
    const QString created = currentTimeText();
    const uint32_ov kind = recogResult.barcodeData.formatKind;
    resultFileName = FileDataUtility::instance()->getFileName(kind);
    const QString path = resultDirectory + QLatin1Char('/') + resultFileName;
    return ResultFileWriter::write(kind, path, created, setting, conditionIndex, sheets, deviceSerial) == FuncRetSuccess;
}

bool SDKController::output2(uint allAreaCount)
{
    trace("output2");
    const tTQ5_ChartCoordinate &chart = sTQ5ChartCoordinate;
    // The patch lines come from records, so the areas must lie within the chart's patch count.
    if (!records || areaPatchTotal(chart, allAreaCount) < 0)
        return false;
    const QString name = FileDataUtility::instance()->getFileName(OutputKindTaggedComma);
    // The same bytes for every raw-data pass of the sheet: formatted by the first.
    if (rawFileText.isEmpty() && !formatRawFile(allAreaCount))
        return false;
    if (!RawMeasurementFile::writeText(resultDirectory + QLatin1Char('/') + name, rawFileText))
        return false;
    rawFileName = name;
    return true;
}

bool SDKController::formatRawFile(uint allAreaCount)
{
    const tTQ5_ChartCoordinate &chart = sTQ5ChartCoordinate;
    RawMeasurementFile::Header header;
    header.serialNumber = deviceSerial;
    header.dataKind = sTQ5BarcodeData.dataKind;
    header.observer = sTQ5BarcodeData.observer;
    header.chartSheets = sTQ5BarcodeData.chartSheets;
    header.sheetWidth = chart.sheetWidth;
    header.sheetHeight = chart.sheetHeight;
    header.areaCount = chart.allAreaCount;
    header.patchCount = chart.allPatchCount;
    QVector<RawMeasurementFile::Area> areas;
    for (uint32_ov a = 0; a < allAreaCount; ++a) {
        RawMeasurementFile::Area area;
        area.index = a;
        area.rows = chart.areaLayout[a].row;
        area.columns = chart.areaLayout[a].column;
        area.leftTopX = chart.areaCoordinate[a].leftTopX;
        area.leftTopY = chart.areaCoordinate[a].leftTopY;
        areas.append(area);
    }
    return RawMeasurementFile::format(rawFileText, header, areas, records, chart.allPatchCount);
}

void SDKController::insertMeasureResult2(const QString &createDate, const QString fileName,
                                         const MeasureConditionSetting &conditionSetting, const QString rawFileName,
                                         const int formatKind)
{
    trace("insertMeasureResult2");
    // Texts are stored as they are; a missing text is an empty text, never null.
    const auto text = [](const QString &value) { return value.isNull() ? QStringLiteral("") : value; };
    const BarcodeData &qr = recogResult.barcodeData;
    const QString &statement = RowStore::InsertStatement;
    const QVariantList values = {text(fileName),
                                 text(qr.vendorID),
                                 text(qr.jobName),
                                 createDate,
                                 qint64(qr.chartSheets),
                                 qint64(qr.chartCurrentSheet),
                                 qint64(conditionSetting.measureConditionIndex),
                                 qint64(conditionSetting.illuminant),
                                 qint64(conditionSetting.observer),
                                 qint64(conditionSetting.densityStatus),
                                 text(qr.uniqueData),
                                 text(rawFileName),
                                 formatKind,
                                 QStringLiteral("")};
    qDebug() << statement;
    rowStore->store(PendingRows::Row{statement, values, text(fileName)});
}
