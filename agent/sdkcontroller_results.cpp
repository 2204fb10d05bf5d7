#include "sdkcontroller.h"

#include "filedatautility.h"
#include "patchrecord.h"
#include "rawmeasurementfile.h"
#include "resultfilewriter.h"
#include "resultpasses.h"
#include "sdkcontroller_p.h"

#include <QDebug>

#include <limits>
#include <new>

using namespace SDKControllerPrivate;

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

} // namespace

// Ends the sheet on every path out of setData: releases the records and the expected colours and
// queues the measurement end, with the failure display unless the results were all written.
class SDKController::SheetEnd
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
    // The QR code as getPatchRecogResult2 converted it from the capture's raw record, which every
    // measured sheet goes through (the job-number branch ends at its empty job table); the copy
    // holds the raw words (data kinds, observer with its resolution bits, sheet count) unchanged.
    const BarcodeData &qr = recogResult.barcodeData;
    const QVector<ResultPass> passes = ResultPasses::of(qr);
    for (const ResultPass &pass : passes) {
        if (!writeResultPass(pass, qr))
            return false;
    }
    return true;
}

bool SDKController::writeResultPass(const ResultPass &pass, const BarcodeData &qr)
{
    const tTQ5_ChartCoordinate &chart = sTQ5ChartCoordinate;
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
    sheets.barcodeObserver = qr.observer;
    sheets.measurementData = &measurementData;

    if (!output())
        return false;
    if (pass.dataKind == KindRawData) {
        if (!output2(chart.allAreaCount))
            return false;
    } else {
        rawFileName = QString();
    }
    insertMeasureResult2(currentTimeText(), resultFileName, setting, rawFileName, int(qr.formatKind), qr);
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
    if (rawFileText.isEmpty() && !formatRawFile(recogResult.barcodeData, allAreaCount))
        return false;
    if (!RawMeasurementFile::writeText(resultDirectory + QLatin1Char('/') + name, rawFileText))
        return false;
    rawFileName = name;
    return true;
}

bool SDKController::formatRawFile(const BarcodeData &qr, uint allAreaCount)
{
    const tTQ5_ChartCoordinate &chart = sTQ5ChartCoordinate;
    RawMeasurementFile::Header header;
    header.serialNumber = deviceSerial;
    header.dataKind = qr.dataKind;
    header.observer = qr.observer;
    header.chartSheets = qr.chartSheets;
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
                                         const int formatKind, const BarcodeData &qr)
{
    trace("insertMeasureResult2");
    // Texts are stored as they are; a missing text is an empty text, never null.
    const auto text = [](const QString &value) { return value.isNull() ? QStringLiteral("") : value; };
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
