// The C entry points of the simulated instrument: argument checks, then SimInstrument.
// TQ5_SetOption, TQ5_GetOption and TQ5_CalculateData are the colour calculations' own.
#include "TQ5SDK.h"

#include "siminstrument.h"
#include "simlog.h"
#include "simqrcode.h"

#include <QJsonObject>

#include <cstring>

namespace {
// The entry points that need the instrument share this one instance, so state left by one call is
// there for the next.
SimInstrument &sim()
{
    return SimInstrument::instance();
}

// Logs the rejected call under its own name and hands the status back, so an entry point can
// refuse in one return statement and the call still shows in the log.
int refuse(const char *call, int status = TQ5_ERR_PARAMETER)
{
    sim().logCall(QString::fromLatin1(call), status);
    return status;
}
} // namespace

extern "C" {

// Writes at most capacity entries but reports the number of all listed devices: with capacity 2
// and 5 devices, two entries are filled and count is 5, which tells the caller that the array was
// too short. devices must be non-null even for a capacity of 0.
TQ5_API int TQ5_GetDeviceList(tTQ5_DeviceInfo *devices, uint32_ov *count, const uint32_ov *capacity)
{
    if (!devices || !count || !capacity)
        return refuse("TQ5_GetDeviceList");
    const QString home = SimEnvironment::homePath();
    const QList<SimDevice> listed = SimEnvironment::readDevices(home);
    for (int i = 0; i < listed.size() && uint32_ov(i) < *capacity; ++i) {
        tTQ5_DeviceInfo &d = devices[i];
        // The copies below bring no terminator; clearing the entry first leaves zeros behind each
        // text that is shorter than its field.
        std::memset(&d, 0, sizeof d);
        d.connectionType = listed[i].connectionType;
        std::memcpy(d.address, listed[i].address.constData(), size_t(listed[i].address.size()));
        std::memcpy(d.serialNumber, listed[i].serial.constData(), size_t(listed[i].serial.size()));
    }
    *count = uint32_ov(listed.size());
    // Written directly to the call log of the home the devices were read from; a successful
    // listing does not go through the instrument object.
    SimLog::append(SimLog::callLogPath(home),
                   QJsonObject{{QStringLiteral("call"), QStringLiteral("TQ5_GetDeviceList")},
                               {QStringLiteral("status"), TQ5_OK},
                               {QStringLiteral("capacity"), qint64(*capacity)},
                               {QStringLiteral("count"), qint64(*count)}});
    return TQ5_OK;
}

// A null handler is refused and leaves the handler set earlier in place; there is no way to
// unregister through this call. Both outcomes are logged.
TQ5_API int TQ5_RegisterDeviceEventHandler(FPtr_DeviceEventHandler handler)
{
    const int status = handler ? TQ5_OK : TQ5_ERR_PARAMETER;
    if (handler)
        sim().setHandler(handler);
    sim().logCall(QStringLiteral("TQ5_RegisterDeviceEventHandler"), status,
                  QJsonObject{{QStringLiteral("handler"), handler != nullptr}});
    return status;
}

TQ5_API int TQ5_MAConnect(const tTQ5_DeviceInfo *device, const char *terminalName)
{
    if (!device || !terminalName)
        return refuse("TQ5_MAConnect");
    // The scan stops after 256 bytes, so a name without a terminator is not read beyond that. Up
    // to 255 bytes pass; a result of 256 means no terminator was found and the call is refused.
    const size_t length = strnlen(terminalName, 256);
    if (length == 256)
        return refuse("TQ5_MAConnect");
    // The QByteArray holds its own copy of the name, so the caller's buffer need not outlive the
    // call.
    return sim().connect(*device, QByteArray(terminalName, int(length)));
}

TQ5_API int TQ5_Disconnect(void)
{
    return sim().disconnect();
}

TQ5_API int TQ5_StartCapture(void)
{
    return sim().startCapture();
}

TQ5_API int TQ5_GetCaptureResult(TQ5_eBarcodeResult *result, tTQ5_BarcodeData *barcode, uint32_ov *imageSize,
                                 tTQ5_Image *image)
{
    // image is left out of the check because it may be null; it is handed on as it is, and the
    // instrument decides what to do without it.
    if (!result || !barcode || !imageSize)
        return refuse("TQ5_GetCaptureResult");
    return sim().getCaptureResult(result, barcode, imageSize, image);
}

TQ5_API int TQ5_StartPatchRecognition(const TQ5_eRecogMode *mode, const tTQ5_ChartCoordinate *chart,
                                      const tTQ5_PatchColors *colors, const uint32_ov *value1,
                                      const uint32_ov *value2)
{
    // chart and colors are passed on as pointers and may be null here, while mode and the two
    // values are dereferenced below and must be present.
    if (!mode || !value1 || !value2)
        return refuse("TQ5_StartPatchRecognition");
    return sim().startPatchRecognition(*mode, chart, colors, *value1, *value2);
}

TQ5_API int TQ5_GetPatchRecognitionResult2(uint32_ov *reliability, tTQ5_ChartLayout *layout,
                                           tTQ5_ChartCoordinate *chart)
{
    // layout may be null in this call, but reliability and chart may not.
    if (!reliability || !chart)
        return refuse("TQ5_GetPatchRecognitionResult2");
    // Shares its method with TQ5_GetPatchRecogResult. The two null arguments stand for the barcode
    // outputs, which this entry point does not have.
    return sim().getPatchRecognitionResult(reliability, layout, chart, nullptr, nullptr,
                                           "TQ5_GetPatchRecognitionResult2");
}

TQ5_API int TQ5_StartMeasurement2(const TQ5_eResolution *resolution, const uint32_ov *patchCount)
{
    if (!resolution || !patchCount)
        return refuse("TQ5_StartMeasurement2");
    return sim().startMeasurement(*resolution, *patchCount);
}

TQ5_API int TQ5_GetData(tTQ5_PatchPosition *positionOut, float32_ov *values, const int32_ov *count,
                        const tTQ5_PatchPosition *positionIn)
{
    // count and positionIn are inputs although they come as pointers; they are read once here and
    // passed on by value or reference.
    if (!positionOut || !values || !count || !positionIn)
        return refuse("TQ5_GetData");
    return sim().getData(positionOut, values, *count, *positionIn);
}

TQ5_API int TQ5_StopMeasurement(const unsigned char *zero)
{
    // The argument has to point to a zero byte. Any other value is refused before the instrument
    // is reached, so a running measurement is not stopped by it.
    if (!zero || *zero != 0)
        return refuse("TQ5_StopMeasurement");
    return sim().stopMeasurement();
}

TQ5_API int TQ5_ExitMeasurement(const uint32_ov *resultCode, const tTQ5_DisplayData *display)
{
    if (!resultCode || !display)
        return refuse("TQ5_ExitMeasurement");
    return sim().exitMeasurement(*resultCode, *display);
}

TQ5_API int TQ5_GetJobList(tTQ5_JobList *jobs)
{
    if (!jobs)
        return refuse("TQ5_GetJobList");
    return sim().getJobList(jobs);
}

TQ5_API int TQ5_CreateBarcodeImage(const char *path, const tTQ5_BarcodeData *barcode, const int32_ov *errorLevel,
                                   const int32_ov *magnification)
{
    if (!path || !barcode || !errorLevel || !magnification)
        return refuse("TQ5_CreateBarcodeImage");
    const QString file = QString::fromUtf8(path);
    // Drawing works from the arguments alone and needs no connection; the instrument object only
    // logs the outcome. The status returned is the one logged, whether or not the image was drawn.
    const int status = SimQrCode::drawImage(file, *barcode, *errorLevel, *magnification);
    sim().logCall(QStringLiteral("TQ5_CreateBarcodeImage"), status,
                  QJsonObject{{QStringLiteral("path"), file},
                              {QStringLiteral("errorLevel"), *errorLevel},
                              {QStringLiteral("magnification"), *magnification}});
    return status;
}

// Not used by the terminal; simulated in small.

TQ5_API int TQ5_GetPatchRecogResult(TQ5_eBarcodeResult *result, tTQ5_BarcodeData *barcode, tTQ5_ChartLayout *layout,
                                    tTQ5_ChartCoordinate *chart)
{
    // Unlike in TQ5_GetPatchRecognitionResult2, layout is required here.
    if (!result || !barcode || !layout || !chart)
        return refuse("TQ5_GetPatchRecogResult");
    // reliability goes in as null because this entry point has no output for it.
    return sim().getPatchRecognitionResult(nullptr, layout, chart, result, barcode, "TQ5_GetPatchRecogResult");
}

TQ5_API int TQ5_GetMeasurePoint(tTQ5_PatchMeasurePoint *point, const uint32_ov *index)
{
    if (!point || !index)
        return refuse("TQ5_GetMeasurePoint");
    // Only the pointers are checked here; whether the index names a patch is left to the
    // instrument.
    return sim().getMeasurePoint(point, *index);
}

TQ5_API int TQ5_GetSystemInfo(tTQ5_SystemInfo *info)
{
    if (!info)
        return refuse("TQ5_GetSystemInfo");
    return sim().getSystemInfo(info);
}

// Not simulated: they answer TQ5_ERR_NOT_SUPPORTED (TQ5_ERR_PARAMETER for a null pointer).

TQ5_API int TQ5_StartMeasurement(const uint32_ov *zero, const uint32_ov *mode, const uint32_ov *value)
{
    // A null argument takes precedence: the caller learns of the missing pointer first and gets
    // TQ5_ERR_NOT_SUPPORTED only with complete arguments.
    return refuse("TQ5_StartMeasurement", zero && mode && value ? TQ5_ERR_NOT_SUPPORTED : TQ5_ERR_PARAMETER);
}

TQ5_API int TQ5_SetNetworkSetting(const tTQ5_NetworkSetting *setting)
{
    return refuse("TQ5_SetNetworkSetting", setting ? TQ5_ERR_NOT_SUPPORTED : TQ5_ERR_PARAMETER);
}

TQ5_API int TQ5_GetNetworkSetting(tTQ5_NetworkSetting *setting)
{
    // The output is cleared although the call is refused, so the caller finds zeros there and not
    // leftovers of its own memory.
    if (setting)
        std::memset(setting, 0, sizeof *setting);
    return refuse("TQ5_GetNetworkSetting", setting ? TQ5_ERR_NOT_SUPPORTED : TQ5_ERR_PARAMETER);
}

TQ5_API int TQ5_RegisterJob(uint32_ov *jobId, const char *name, const uint32_ov *count, const tTQ5_DisplayData *display)
{
    return refuse("TQ5_RegisterJob", jobId && name && count && display ? TQ5_ERR_NOT_SUPPORTED : TQ5_ERR_PARAMETER);
}

TQ5_API int TQ5_DeleteJob(const uint32_ov *jobId)
{
    return refuse("TQ5_DeleteJob", jobId ? TQ5_ERR_NOT_SUPPORTED : TQ5_ERR_PARAMETER);
}

TQ5_API int TQ5_RegisterDisplayImage(const tTQ5_DisplayData *display1, const tTQ5_DisplayData *display2,
                                     const tTQ5_DisplayData *display3)
{
    return refuse("TQ5_RegisterDisplayImage",
                  display1 && display2 && display3 ? TQ5_ERR_NOT_SUPPORTED : TQ5_ERR_PARAMETER);
}

TQ5_API int TQ5_RegisterUserIlluminant(const float32_ov *values)
{
    return refuse("TQ5_RegisterUserIlluminant", values ? TQ5_ERR_NOT_SUPPORTED : TQ5_ERR_PARAMETER);
}

} // extern "C"
