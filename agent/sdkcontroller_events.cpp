#include "sdkcontroller.h"

#include "chartdefinitionreader.h"
#include "jsonwholenumber.h"
#include "recordconversion.h"
#include "sdkcontroller_p.h"

#include <QMutexLocker>

#include <cstring>
#include <limits>

using namespace SDKControllerPrivate;

namespace {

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
        // The lookup's record is rebuilt from the raw bytes rather than taken from recogResult:
        // the chart file is named by the QR code's fields as captured (each up to its first zero
        // byte), while the converted copy's texts follow the cuts to characters that the result
        // files and rows use. The two agree for fields of 4 and 16 bytes; the file name depends on
        // no rule of the copy.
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
