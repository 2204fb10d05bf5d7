/*
 * Gives the instrument library's C functions a Qt interface. A typical method traces its entry,
 * checks its arguments, fills a zeroed library record and makes one library call, whose inputs go
 * by address; read-outs then convert the record back through RecordConversion. Results come back
 * either as the library's own status or as a bool that is true for success. The wrapper stores no
 * measurement data between calls: what calls share is the single instance, the trace switch and
 * the library's own state.
 */
#include "sdkwrapper.h"

#include "recordconversion.h"
#include "traceswitch.h"

#include <QByteArray>
#include <QHostInfo>
#include <QtDebug>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

SDKWrapper *SDKWrapper::instance = nullptr;

using namespace RecordConversion;

namespace {

// The wrapper's entry traces; TQ-MA1 switches them off.
TraceSwitch wrapperTrace;

const int kMaxAreas = TQ5_MAX_AREAS;

} // namespace

SDKWrapper::SDKWrapper(QObject *parent) : QObject(parent)
{
    // Registers the type by name so that queued signals and slots can carry a PatchPosition.
    qRegisterMetaType<PatchPosition>("PatchPosition");
}

SDKWrapper::~SDKWrapper() = default;

SDKWrapper *SDKWrapper::getInstance()
{
    static std::once_flag once;
    // Threads that arrive during the first call wait until the object exists, so all get the same
    // one. It has no parent, and nothing here deletes it.
    std::call_once(once, [] {
        if (!instance)
            instance = new SDKWrapper();
    });
    return instance;
}

void SDKWrapper::setTraceEnabled(bool enabled)
{
    // The switch belongs to this source file, not to an object, so it acts on all wrapper calls at
    // once.
    wrapperTrace.setEnabled(enabled);
}

bool SDKWrapper::isTraceEnabled()
{
    return wrapperTrace.isEnabled();
}

// ---- devices, connection and events ----------------------------------------------------------

QList<DeviceData> SDKWrapper::getDeviceList()
{
    TQ_TRACE_ENTRY(wrapperTrace);
    tTQ5_DeviceInfo records[TQ5_MAX_DEVICES];
    std::memset(records, 0, sizeof(records));
    // The status of the call is not looked at. Starting from 0 means that a call that writes
    // nothing gives an empty list.
    uint32_ov count = 0;
    const uint32_ov capacity = TQ5_MAX_DEVICES;
    TQ5_GetDeviceList(records, &count, &capacity);

    QList<DeviceData> devices;
    // The library's count is limited to the array, so a larger one cannot lead the loop past
    // records.
    const uint32_ov n = std::min<uint32_ov>(count, TQ5_MAX_DEVICES);
    for (uint32_ov i = 0; i < n; ++i) {
        DeviceData device;
        const int32_ov type = records[i].connectionType;
        // A type of 7, for example, becomes ConnectionOther, which connect() refuses.
        device.connectionType = (type == ConnectionEthernet || type == ConnectionUsb) ? type : ConnectionOther;
        device.ipAddress = readText(records[i].address, sizeof(records[i].address));
        device.serialNumber = readText(records[i].serialNumber, sizeof(records[i].serialNumber), 8);
        devices.append(device);
    }
    return devices;
}

bool SDKWrapper::connect(const DeviceData &device, const QString &appName)
{
    TQ_TRACE_ENTRY(wrapperTrace);
    if (device.connectionType != ConnectionEthernet && device.connectionType != ConnectionUsb)
        return false;
    // The length is counted in QString characters, so 1 to 20 pass whatever their size in bytes.
    if (appName.isEmpty() || appName.size() > 20)
        return false;

    tTQ5_DeviceInfo record;
    std::memset(&record, 0, sizeof(record));
    record.connectionType = device.connectionType;
    writeText(record.address, sizeof(record.address), device.ipAddress);
    writeText(record.serialNumber, sizeof(record.serialNumber), device.serialNumber);

    // On a host called "press1" this gives "TQ-5 Terminal(press1)". It is encoded in the local
    // 8-bit character set, unlike the record's fields, which writeText fills with UTF-8.
    const QByteArray terminalName =
        (QStringLiteral("TQ-5 Terminal") + QLatin1Char('(') + QHostInfo::localHostName() + QLatin1Char(')'))
            .toLocal8Bit();
    const int status = TQ5_MAConnect(&record, terminalName.constData());
    // An existing connection counts as success, so connecting again returns true.
    return status == TQ5_OK || status == TQ5_ALREADY_CONNECTED;
}

bool SDKWrapper::disconnect()
{
    TQ_TRACE_ENTRY(wrapperTrace);
    return TQ5_Disconnect() == TQ5_OK;
}

bool SDKWrapper::registerDeviceEventHandler(FPtr_DeviceEventHandler handler)
{
    TQ_TRACE_ENTRY(wrapperTrace);
    return TQ5_RegisterDeviceEventHandler(handler) == TQ5_OK;
}

// ---- capture, recognition and measurement ------------------------------------------------------

int SDKWrapper::startCapCapture()
{
    TQ_TRACE_ENTRY(wrapperTrace);
    // Returned as the library gives it: callers must compare with TQ5_OK, not test for true as
    // with the bool methods.
    return TQ5_StartCapture();
}

int SDKWrapper::getCaptureResult(TQ5_eBarcodeResult *barcodeResult, tTQ5_BarcodeData *barcodeData,
                                 uint32_ov *imageSize, tTQ5_Image *image)
{
    TQ_TRACE_ENTRY(wrapperTrace);
    // The caller's pointers go straight to the library; the records stay in library form and
    // belong to the caller.
    return TQ5_GetCaptureResult(barcodeResult, barcodeData, imageSize, image);
}

int SDKWrapper::startPatchRecognition(const TQ5_eRecogMode &mode, ChartCoordinate *chartCoordinate,
                                      PatchColors *patchColors, const uint32_ov &value1, const uint32_ov &value2)
{
    TQ_TRACE_ENTRY(wrapperTrace);
    tTQ5_ChartCoordinate chart;
    std::memset(&chart, 0, sizeof(chart));
    tTQ5_PatchColors colors;
    std::memset(&colors, 0, sizeof(colors));

    // Without a chart, neither geometry nor colours are passed, and patchColors is ignored even
    // when given.
    if (!chartCoordinate)
        return TQ5_StartPatchRecognition(&mode, nullptr, nullptr, &value1, &value2);

    convertChartCoordinateToTQ5_ChartCoordinate(*chartCoordinate, &chart);
    // Stands in for missing colours, as the conversion takes a reference. The chart's entries are
    // then still allocated but stay zeroed, with colour type -1.
    PatchColors none;
    convertPatchColorsToTQ5_PatchColors(patchColors ? *patchColors : none, *chartCoordinate, &colors);
    const int status = TQ5_StartPatchRecognition(&mode, &chart, &colors, &value1, &value2);
    // The conversion allocated the entries with new[], and this method owns them. They may only be
    // released after the call that reads them; a null pointer, left when there are no patches or
    // no memory, is fine here.
    delete[] colors.entries;
    return status;
}

int SDKWrapper::getPatchRecognitionResult2(uint32_ov *reliability, tTQ5_ChartLayout *chartLayout,
                                           tTQ5_ChartCoordinate *chartCoordinate)
{
    TQ_TRACE_ENTRY(wrapperTrace);
    return TQ5_GetPatchRecognitionResult2(reliability, chartLayout, chartCoordinate);
}

int SDKWrapper::startMeasurement2(const TQ5_eResolution &resolution, const uint32_ov &patchCount)
{
    TQ_TRACE_ENTRY(wrapperTrace);
    return TQ5_StartMeasurement2(&resolution, &patchCount);
}

bool SDKWrapper::getData(PatchPosition &out, float32_ov *values, int count, const PatchPosition &in)
{
    TQ_TRACE_ENTRY(wrapperTrace);
    tTQ5_PatchPosition positionOut = {0, 0, 0};
    // The input is copied before out is written, so a caller may pass the same object for both.
    tTQ5_PatchPosition positionIn = {in.area, in.row, in.column};
    // values must have room for count floats; nothing here checks it.
    const int32_ov valueCount = count;
    const int status = TQ5_GetData(&positionOut, values, &valueCount, &positionIn);
    // Written on failure too, so out then holds whatever the library left in positionOut, which
    // started as zeros.
    out.area = positionOut.area;
    out.row = positionOut.row;
    out.column = positionOut.column;
    return status == TQ5_OK;
}

bool SDKWrapper::stopMeasurement()
{
    TQ_TRACE_ENTRY(wrapperTrace);
    const unsigned char zero = 0;
    return TQ5_StopMeasurement(&zero) == TQ5_OK;
}

bool SDKWrapper::exitMeasurement(uint resultCode, DisplayImage *displayImage)
{
    TQ_TRACE_ENTRY(wrapperTrace);
    if (!displayImage)
        return false;
    tTQ5_DisplayData record;
    // Comes first because it zeroes the whole record, and because a line that is too long then
    // fails before the caller's image is changed.
    if (!fillDisplayLines(*displayImage, &record))
        return false;
    // The result is stored in the caller's object because the record only points at its pixels,
    // which must live until the library call returns. The caller therefore gets its image back as
    // 24-bit with red and blue exchanged; a second call with the same object would exchange them
    // again.
    displayImage->image = displayImage->image.convertToFormat(QImage::Format_RGB888);
    displayImage->image = displayImage->image.rgbSwapped();
    fillImageRecord(displayImage->image, &record.image);

    const uint32_ov code = resultCode;
    return TQ5_ExitMeasurement(&code, &record) == TQ5_OK;
}

bool SDKWrapper::getPatchRecogResult(PatchRecogResult &result)
{
    TQ_TRACE_ENTRY(wrapperTrace);
    TQ5_eBarcodeResult barcodeResult = TQ5_BARCODE_NOT_FOUND;
    tTQ5_BarcodeData barcode;
    tTQ5_ChartLayout layout;
    tTQ5_ChartCoordinate chart;
    std::memset(&barcode, 0, sizeof(barcode));
    std::memset(&layout, 0, sizeof(layout));
    std::memset(&chart, 0, sizeof(chart));
    if (TQ5_GetPatchRecogResult(&barcodeResult, &barcode, &layout, &chart) != TQ5_OK)
        return false;

    // This sets barcodeFound to true, so the library's real answer must be stored after it, not
    // before.
    setPatchRecogResult(result, barcode);
    result.barcodeFound = barcodeResult == 1;

    result.layoutValue1 = layout.value1;
    result.layoutValue2 = layout.value2;
    // Layouts, coordinates and rectangles are added to what the lists hold, here and below. A
    // result used for a second recognition would hold both sets, so pass a new one.
    appendLayouts(result.layout, layout.areaLayout);

    ChartCoordinate &coordinate = result.chartCoordinate;
    coordinate.sheetWidth = chart.sheetWidth;
    coordinate.sheetHeight = chart.sheetHeight;
    coordinate.allAreaCount = chart.allAreaCount;
    coordinate.allPatchCount = chart.allPatchCount;
    appendLayouts(coordinate.areaLayout, chart.areaLayout);
    // All slots are taken, used or not, so in a new result the index in the list is the area's
    // index.
    for (int i = 0; i < kMaxAreas; ++i)
        coordinate.areaCoordinate.append(fromRecord(chart.areaCoordinate[i]));
    coordinate.valid = chart.valid == 1;
    // Rectangles and image are read only for a recognised chart; otherwise those members of result
    // stay as they were.
    if (coordinate.valid) {
        result.rectCount = chart.rectCount;
        // rectCount keeps the library's number while the list stops at the size of the array: with
        // 50 slots and a count of 60, rectCount is 60 and rects holds 50.
        const uint32_ov n = std::min<uint32_ov>(chart.rectCount, kMaxAreas);
        for (uint32_ov i = 0; i < n; ++i) {
            Rect rect;
            std::memcpy(rect.value, chart.rect[i].value, sizeof(rect.value));
            result.rects.append(rect);
        }
        // The image shares the library's pixels; see convertTQ5_ImageToQImage for how long it may
        // be used.
        result.image = convertTQ5_ImageToQImage(chart.image);
    }
    return true;
}

void SDKWrapper::setPatchRecogResult(PatchRecogResult &result, tTQ5_BarcodeData &barcodeData)
{
    TQ_TRACE_ENTRY(wrapperTrace);
    // Right for a caller that already has a code's data; getPatchRecogResult replaces it with the
    // library's answer.
    result.barcodeFound = true;
    readBarcodeData(barcodeData, result.barcodeData);
}

int SDKWrapper::getMeasurePoint(tTQ5_PatchMeasurePoint *point, const uint32_ov &index)
{
    TQ_TRACE_ENTRY(wrapperTrace);
    return TQ5_GetMeasurePoint(point, &index);
}

void SDKWrapper::convertTQ5_PatchMeasurePointToPatchMeasurePoint(const tTQ5_PatchMeasurePoint &in,
                                                                 PatchMeasurePoint &out)
{
    TQ_TRACE_ENTRY(wrapperTrace);
    // The size is that of the five values in out, so the library's array must hold at least as
    // many.
    std::memcpy(out.value, in.value, sizeof(out.value));
}

double SDKWrapper::caluculateData(int outputCount, double value, int inputCount, bool *error)
{
    TQ_TRACE_ENTRY(wrapperTrace);
    // One float goes in and one comes out: a count beyond it would have the library read or write
    // past them.
    if (outputCount < 0 || outputCount > 1 || inputCount < 0 || inputCount > 1) {
        if (error)
            *error = true;
        return 0.0;
    }
    float32_ov result = 0.0f;
    const uint32_ov outCount = uint32_ov(outputCount);
    // The library calculates in single precision, so digits of value beyond that are lost here.
    const float32_ov input = float32_ov(value);
    const uint32_ov inCount = uint32_ov(inputCount);
    const int status = TQ5_CalculateData(&result, &outCount, &input, &inCount);
    // error is set on failure and never cleared on success, so the caller must start it as false.
    if (status != TQ5_OK && error)
        *error = true;
    return result;
}

// ---- jobs, options and QR-code images ------------------------------------------------------------

bool SDKWrapper::getJobList(JobList &jobList)
{
    TQ_TRACE_ENTRY(wrapperTrace);
    tTQ5_JobList record;
    std::memset(&record, 0, sizeof(record));
    if (TQ5_GetJobList(&record) != TQ5_OK) {
        // Only the count is reset; jobs already in the list stay there.
        jobList.count = 0;
        return false;
    }
    jobList.count = record.count;
    // jobList.count keeps the library's figure, while the loop is held to the size of the job
    // array.
    const uint32_ov n = std::min<uint32_ov>(record.count, TQ5_MAX_JOBS);
    for (uint32_ov i = 0; i < n; ++i) {
        const tTQ5_JobInfo &info = record.job[i];
        // Jobs are told apart by id, also against entries from earlier calls: ids 3, 5, 3 give two
        // entries. Reading again into the same list adds new jobs but neither updates nor removes
        // old ones, so count can differ from the list's length.
        const bool known = std::any_of(jobList.jobs.cbegin(), jobList.jobs.cend(),
                                       [&info](const JobData &job) { return job.id == info.id; });
        if (known)
            continue;
        JobData job;
        job.status = (info.status >= 0 && info.status <= 5) ? info.status : 6;
        job.name = readText(info.name, sizeof(info.name));
        job.id = info.id;
        job.text = readText(info.text, sizeof(info.text));
        job.value = info.value;
        jobList.jobs.append(job);
    }
    return true;
}

bool SDKWrapper::setOption(uint option, uint value)
{
    TQ_TRACE_ENTRY(wrapperTrace);
    const uint32_ov o = option;
    const uint32_ov v = value;
    return TQ5_SetOption(&o, &v) == TQ5_OK;
}

uint SDKWrapper::getOption(uint option, bool *ok)
{
    TQ_TRACE_ENTRY(wrapperTrace);
    const uint32_ov o = option;
    uint32_ov value = 0;
    const int status = TQ5_GetOption(&o, &value);
    // The value alone cannot show a failure, since 0 may also be an option's real value; ok makes
    // the difference and may be null.
    if (ok)
        *ok = status == TQ5_OK;
    return value;
}

int SDKWrapper::createBarcodeImage(const QString &path, const BarcodeData &barcodeData, int errorLevel,
                                   int magnification)
{
    TQ_TRACE_ENTRY(wrapperTrace);
    const QByteArray pathBytes = path.toUtf8();
    tTQ5_BarcodeData record;
    // Zeroes the record itself before filling it, so none of its bytes are left undefined.
    convertBarcodeDataToTQ5_BarcodeData(barcodeData, &record);
    const int32_ov level = errorLevel;
    const int32_ov scale = magnification;
    return TQ5_CreateBarcodeImage(pathBytes.constData(), &record, &level, &scale);
}

SystemInfo SDKWrapper::getSystemInfo(bool *ok)
{
    TQ_TRACE_ENTRY(wrapperTrace);
    tTQ5_SystemInfo record;
    std::memset(&record, 0, sizeof(record));
    const int status = TQ5_GetSystemInfo(&record);
    // Printed whatever the trace switch says.
    qDebug("TQ5_GetSystemInfo: %d", status);
    if (ok)
        *ok = status == TQ5_OK;
    SystemInfo info;
    // After a failure the three texts stay empty instead of showing a partly filled record.
    if (status == TQ5_OK) {
        info.model = readText(record.model, sizeof(record.model));
        info.serialNumber = readText(record.serialNumber, sizeof(record.serialNumber));
        info.firmwareVersion = readText(record.firmwareVersion, sizeof(record.firmwareVersion));
    }
    return info;
}

bool SDKWrapper::startMeasurement(uint mode, uint value)
{
    TQ_TRACE_ENTRY(wrapperTrace);
    // One comparison is enough because mode is unsigned: -1 passed by a caller arrives as
    // 4294967295 and is refused.
    if (mode > 4)
        return false;
    const uint32_ov zero = 0;
    const uint32_ov m = mode;
    const uint32_ov v = value;
    return TQ5_StartMeasurement(&zero, &m, &v) == TQ5_OK;
}

bool SDKWrapper::setNetworkSetting(NetworkData *networkData)
{
    TQ_TRACE_ENTRY(wrapperTrace);
    if (!networkData)
        return false;
    // Measured in UTF-8 bytes, the form in which the name is stored: nine characters of two bytes
    // each make 18 and are refused.
    const int nameBytes = networkData->name.toUtf8().size();
    if (nameBytes < 1 || nameBytes > 16)
        return false;
    tTQ5_NetworkSetting record;
    std::memset(&record, 0, sizeof(record));
    writeText(record.name, sizeof(record.name), networkData->name);
    // Any value other than 0 becomes 1. With 0 the three texts are left zeroed, even when
    // networkData holds some.
    record.flag = networkData->flag != 0 ? 1 : 0;
    if (record.flag) {
        writeText(record.text1, sizeof(record.text1), networkData->text1);
        writeText(record.text2, sizeof(record.text2), networkData->text2);
        writeText(record.text3, sizeof(record.text3), networkData->text3);
    }
    return TQ5_SetNetworkSetting(&record) == TQ5_OK;
}

NetworkData SDKWrapper::getNetworkSetting()
{
    TQ_TRACE_ENTRY(wrapperTrace);
    tTQ5_NetworkSetting record;
    std::memset(&record, 0, sizeof(record));
    NetworkData data;
    // A failure returns the defaults, an empty name and flag 0, with no separate error sign.
    if (TQ5_GetNetworkSetting(&record) != TQ5_OK)
        return data;
    data.name = readText(record.name, sizeof(record.name));
    data.flag = record.flag != 0 ? 1 : 0;
    // Mirrors setNetworkSetting: the texts count only while the flag is set.
    if (data.flag) {
        data.text1 = readText(record.text1, sizeof(record.text1));
        data.text2 = readText(record.text2, sizeof(record.text2));
        data.text3 = readText(record.text3, sizeof(record.text3));
    }
    return data;
}

bool SDKWrapper::registerJob(uint32_ov *jobId, const QString &name, uint32_ov count, DisplayImage *displayImage)
{
    TQ_TRACE_ENTRY(wrapperTrace);
    const QByteArray nameBytes = name.toUtf8();
    // The name is limited to 1 to 16 bytes of UTF-8, and count may equal TQ5_MAX_JOBS but not
    // exceed it.
    if (!jobId || !displayImage || nameBytes.isEmpty() || nameBytes.size() > 16 || count > TQ5_MAX_JOBS)
        return false;
    tTQ5_DisplayData record;
    // The image goes in as it is, without the conversion that exitMeasurement makes. Its pixels
    // stay with displayImage, which must not change during the call.
    if (!fillDisplayRecord(*displayImage, &record))
        return false;
    return TQ5_RegisterJob(jobId, nameBytes.constData(), &count, &record) == TQ5_OK;
}

bool SDKWrapper::deleteJob(uint32_ov jobId)
{
    TQ_TRACE_ENTRY(wrapperTrace);
    return TQ5_DeleteJob(&jobId) == TQ5_OK;
}

bool SDKWrapper::registerDisplayImage(DisplayImage *display1, DisplayImage *display2, DisplayImage *display3)
{
    TQ_TRACE_ENTRY(wrapperTrace);
    if (!display1 || !display2 || !display3)
        return false;
    tTQ5_DisplayData records[3];
    // The first display that fails ends the chain before the library is called, so either all
    // three are passed on or none.
    if (!fillDisplayRecord(*display1, &records[0]) || !fillDisplayRecord(*display2, &records[1]) ||
        !fillDisplayRecord(*display3, &records[2]))
        return false;
    return TQ5_RegisterDisplayImage(&records[0], &records[1], &records[2]) == TQ5_OK;
}

bool SDKWrapper::registerUserIlluminant(const UserIlluminant &illuminant)
{
    TQ_TRACE_ENTRY(wrapperTrace);
    // The library gets a bare array without a length, so only the exact number of values is
    // accepted; this also keeps the copy below within values.
    if (illuminant.size() != TQ5_USER_ILLUMINANT_COUNT)
        return false;
    float32_ov values[TQ5_USER_ILLUMINANT_COUNT];
    std::copy(illuminant.cbegin(), illuminant.cend(), values);
    return TQ5_RegisterUserIlluminant(values) == TQ5_OK;
}

// ---- record conversions ----------------------------------------------------------------------------

void SDKWrapper::convertChartCoordinateToTQ5_ChartCoordinate(const ChartCoordinate &in, tTQ5_ChartCoordinate *out)
{
    TQ_TRACE_ENTRY(wrapperTrace);
    if (!out)
        return;
    // Members without a counterpart in ChartCoordinate, such as the rectangles and the image, stay
    // zero, as do unused area slots.
    std::memset(out, 0, sizeof(*out));
    out->sheetWidth = in.sheetWidth;
    out->sheetHeight = in.sheetHeight;
    out->allAreaCount = in.allAreaCount;
    out->allPatchCount = in.allPatchCount;
    // The two lists are limited separately, since they may differ in length; entries beyond the
    // record's slots are dropped.
    const int layouts = std::min(kMaxAreas, in.areaLayout.size());
    for (int i = 0; i < layouts; ++i)
        toRecord(in.areaLayout.at(i), &out->areaLayout[i]);
    const int coordinates = std::min(kMaxAreas, in.areaCoordinate.size());
    for (int i = 0; i < coordinates; ++i)
        toRecord(in.areaCoordinate.at(i), &out->areaCoordinate[i]);
}

void SDKWrapper::convertTQ5_ChartCoordinateToChartCoordinate(const tTQ5_ChartCoordinate &in, ChartCoordinate &out)
{
    TQ_TRACE_ENTRY(wrapperTrace);
    out.sheetWidth = in.sheetWidth;
    out.sheetHeight = in.sheetHeight;
    out.allAreaCount = in.allAreaCount;
    out.allPatchCount = in.allPatchCount;
    // Emptied first because the conversions below append, so out can be used again without
    // collecting old areas.
    out.areaLayout.clear();
    out.areaCoordinate.clear();
    appendLayouts(out.areaLayout, in.areaLayout);
    for (int i = 0; i < kMaxAreas; ++i)
        out.areaCoordinate.append(fromRecord(in.areaCoordinate[i]));
    out.valid = in.valid != 0;
}

QImage SDKWrapper::convertTQ5_ImageToQImage(const tTQ5_Image &image)
{
    TQ_TRACE_ENTRY(wrapperTrace);
    QImage::Format format;
    switch (image.depth) {
    case 8: format = QImage::Format_Indexed8; break;
    case 16: format = QImage::Format_RGB16; break;
    case 24: format = QImage::Format_RGB888; break;
    // Any other depth, 32 for example, gives a null image.
    default: return QImage();
    }
    if (!image.pixels || image.width <= 0 || image.height <= 0)
        return QImage();
    // This constructor copies nothing: the pixels must outlive the image and every copy that
    // shares them, and QImage::copy() gives an independent one. It also expects each row to start
    // on a 4-byte boundary, so a 24-bit row of 10 pixels takes 32 bytes, not 30.
    return QImage(image.pixels, image.width, image.height, format);
}

void SDKWrapper::convertBarcodeDataToTQ5_BarcodeData(const BarcodeData &in, tTQ5_BarcodeData *out)
{
    TQ_TRACE_ENTRY(wrapperTrace);
    if (!out)
        return;
    // Area slots beyond those copied below and the rest of short text fields stay zero.
    std::memset(out, 0, sizeof(*out));
    writeText(out->model, sizeof(out->model), in.model);
    writeText(out->vendorID, sizeof(out->vendorID), in.vendorID);
    writeText(out->jobName, sizeof(out->jobName), in.jobName);
    writeText(out->uniqueData, sizeof(out->uniqueData), in.uniqueData);
    out->chartSheets = in.chartSheets;
    out->chartCurrentSheet = in.chartCurrentSheet;
    out->allPatchCount = in.allPatchCount;
    out->allAreaCount = in.allAreaCount;
    out->measureCondition = in.measureCondition;
    out->illuminant = in.illuminant;
    out->observer = in.observer;
    out->dataKind = in.dataKind;
    out->formatKind = in.formatKind;
    // Limited by the stated count, the record's slots and the list. A list read back from a record
    // holds all 50 slots, so with an area count of 3 only the first three are written.
    const uint32_ov layouts =
        std::min({in.allAreaCount, uint32_ov(kMaxAreas), uint32_ov(in.areaLayout.size())});
    for (uint32_ov i = 0; i < layouts; ++i)
        toRecord(in.areaLayout.at(int(i)), &out->areaLayout[i]);
}

void SDKWrapper::convertPatchColorsToTQ5_PatchColors(PatchColors &patchColors, ChartCoordinate &chartCoordinate,
                                                     tTQ5_PatchColors *out)
{
    TQ_TRACE_ENTRY(wrapperTrace);
    if (!out)
        return;
    std::memset(out, 0, sizeof(*out));

    // The first area's type decides for the whole chart; the types of later areas are not looked
    // at.
    const int sourceType = patchColors.isEmpty() ? 0 : patchColors.first().colorType;
    switch (sourceType) {
    // The tone types 3 to 6 share the type of RGB because their values are converted to sRGB
    // below.
    case 1: case 3: case 4: case 5: case 6: out->colorType = 1; break;
    case 2: out->colorType = 0; break;
    default: out->colorType = -1; break;
    }

    if (chartCoordinate.allPatchCount > 0) {
        // The brackets at the end zero the entries, so patches that are not filled below read as
        // 0. Failed memory gives null instead of an exception, and patchCount then stays 0 to
        // match. The caller must release the array with delete[].
        out->entries = new (std::nothrow) tTQ5_PatchColor[chartCoordinate.allPatchCount]();
        out->patchCount = out->entries ? chartCoordinate.allPatchCount : 0;
    }

    // Only areas that have a count, colours and a layout are filled. 64-bit values give std::min
    // one common type and keep base + k from wrapping.
    const uint64_t areas = std::min({uint64_t(chartCoordinate.allAreaCount), uint64_t(patchColors.size()),
                                     uint64_t(chartCoordinate.areaLayout.size())});
    uint64_t base = 0;
    for (uint64_t a = 0; a < areas; ++a) {
        const tCOM_PatchColors &area = patchColors.at(int(a));
        const AreaLayout &layout = chartCoordinate.areaLayout.at(int(a));
        uint32_ov row = 0;
        uint32_ov column = 0;
        for (uint32_ov k = 0; k < area.patchCount; ++k) {
            // Moves to the next row before an entry is written, not after: with 3 columns, patch 3
            // lands in row 1, column 0, and patch 7 in row 2, column 1.
            if (column >= layout.column) {
                row += 1;
                column = 0;
                // An area with more patches than its grid holds ends the whole filling, not just
                // its own; entries of later areas stay zeroed.
                if (row >= layout.row)
                    return;
            }
            // Keeps the index within the array, and also covers null entries, as patchCount is
            // then 0.
            if (base + k >= out->patchCount)
                return;
            tTQ5_PatchColor &entry = out->entries[base + k];
            // The place is written even when the area has no patch array; only the colour values
            // then stay 0.
            entry.area = uint32_ov(a);
            entry.row = row;
            entry.column = column;
            if (area.patch) {
                const float32_ov *values = area.patch[k].value;
                switch (sourceType) {
                case 3: case 4: case 5: case 6:
                    // sourceType tells the conversion how many colorants the values hold, from
                    // five for type 3 to eight for type 6.
                    CalculateTONEtoSRGB(entry.value, uint(sourceType), values);
                    break;
                case 2:
                    // CMYK uses four of the eight source values and RGB three.
                    std::copy(values, values + 4, entry.value);
                    break;
                case 1:
                    std::copy(values, values + 3, entry.value);
                    break;
                default:
                    break;
                }
            }
            column += 1;
        }
        // Advances by the area's own patch count, not by rows times columns, so the areas follow
        // each other without gaps: after an area of 12 patches, the next one starts at entry 12.
        base += area.patchCount;
    }
}
