// SDKWrapper: the process-wide typed door to libTQ5SDK. The value types that cross it are in
// sdktypes.h; the colour conversions of expected patch colours (static members) are written in
// sdkwrapper_colors.cpp.
//
// Conventions:
// - Every instrument operation first writes "## NAME()." through qDebug. TQ-MA1 switches this off
//   for the whole process with SDKWrapper::setTraceEnabled(false) before its first use of the
//   wrapper; the colour conversions never trace.
// - bool operations are true exactly for library status 0; int operations return the status.
// - Texts go into the library's fixed fields as UTF-8 cut at the field size; they come out up to
//   the first zero byte or the field's end (some cut to a number of characters).
// - Lists go into fixed arrays of 50 slots in order (never more than the list holds); arrays come
//   out by appending all 50 slots behind what the list already holds.
// - The wrapper keeps no state: every record and array is local to one call, the caller owns
//   every value.
#ifndef SDKWRAPPER_H
#define SDKWRAPPER_H

#include "sdktypes.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

class SDKWrapper : public QObject
{
    Q_OBJECT

public:
    explicit SDKWrapper(QObject *parent = nullptr);
    ~SDKWrapper() override;

    // The process-wide object: null until first use; whoever finds it null creates it without a
    // parent. It is never destroyed.
    static SDKWrapper *instance;
    // Creates instance when it is null (safe from several threads at once) and returns it.
    static SDKWrapper *getInstance();

    // Process-wide switch of the entry traces (on by default). TQ-MA1 turns them off.
    static void setTraceEnabled(bool enabled);
    static bool isTraceEnabled();

    // ---- devices, connection and events --------------------------------------------------
    QList<DeviceData> getDeviceList();
    // Refused without a library call unless the type is 0 or 1 and appName has 1 to 20
    // characters; connects under "TQ-5 Terminal(HOSTNAME)"; status 0 or 1901 counts as connected.
    bool connect(const DeviceData &device, const QString &appName);
    bool disconnect();
    bool registerDeviceEventHandler(FPtr_DeviceEventHandler handler);

    // ---- capture, recognition and measurement ----------------------------------------------
    int startCapCapture();
    int getCaptureResult(TQ5_eBarcodeResult *barcodeResult, tTQ5_BarcodeData *barcodeData, uint32_ov *imageSize,
                         tTQ5_Image *image);
    // Without a chart (null) the colours are ignored; with one, both are converted for this call.
    int startPatchRecognition(const TQ5_eRecogMode &mode, ChartCoordinate *chartCoordinate, PatchColors *patchColors,
                              const uint32_ov &value1, const uint32_ov &value2);
    int getPatchRecognitionResult2(uint32_ov *reliability, tTQ5_ChartLayout *chartLayout,
                                   tTQ5_ChartCoordinate *chartCoordinate);
    int startMeasurement2(const TQ5_eResolution &resolution, const uint32_ov &patchCount);
    // Reads count values of the patch at in; out takes the position the library reports, also
    // when it fails.
    bool getData(PatchPosition &out, float32_ov *values, int count, const PatchPosition &in);
    bool stopMeasurement();
    // Refuses a line over 26 bytes of UTF-8 without a library call; otherwise replaces the
    // display's image by its RGB888 form with red and blue swapped and hands it over.
    bool exitMeasurement(uint resultCode, DisplayImage *displayImage);

    // Not called by any road of the terminal.
    bool getPatchRecogResult(PatchRecogResult &result);
    void setPatchRecogResult(PatchRecogResult &result, tTQ5_BarcodeData &barcodeData);
    int getMeasurePoint(tTQ5_PatchMeasurePoint *point, const uint32_ov &index);
    void convertTQ5_PatchMeasurePointToPatchMeasurePoint(const tTQ5_PatchMeasurePoint &in, PatchMeasurePoint &out);
    // Sets *error to true when the library fails, or without a library call when a count is
    // neither 0 nor 1 (there is one value each way).
    double caluculateData(int outputCount, double value, int inputCount, bool *error);

    // ---- jobs, options and QR-code images --------------------------------------------------
    // Appends the jobs whose id the list does not hold yet; count 0 on failure.
    bool getJobList(JobList &jobList);
    bool setOption(uint option, uint value);
    // *ok tells whether the library answered status 0.
    uint getOption(uint option, bool *ok);
    int createBarcodeImage(const QString &path, const BarcodeData &barcodeData, int errorLevel, int magnification);

    // Not called by any road of the terminal.
    SystemInfo getSystemInfo(bool *ok);
    bool startMeasurement(uint mode, uint value);
    bool setNetworkSetting(NetworkData *networkData);
    NetworkData getNetworkSetting();
    bool registerJob(uint32_ov *jobId, const QString &name, uint32_ov count, DisplayImage *displayImage);
    bool deleteJob(uint32_ov jobId);
    bool registerDisplayImage(DisplayImage *display1, DisplayImage *display2, DisplayImage *display3);
    bool registerUserIlluminant(const UserIlluminant &illuminant);

    // ---- record conversions ------------------------------------------------------------------
    // Zeroes out and fills it (counts, layouts, coordinates); valid, rectangles and image stay 0.
    void convertChartCoordinateToTQ5_ChartCoordinate(const ChartCoordinate &in, tTQ5_ChartCoordinate *out);
    // Empties both lists of out, then appends all 50 slots of each.
    void convertTQ5_ChartCoordinateToChartCoordinate(const tTQ5_ChartCoordinate &in, ChartCoordinate &out);
    // Wraps the record's pixels without copying (they must outlive the image); depths 8, 16 and
    // 24 only, any other gives a null image.
    QImage convertTQ5_ImageToQImage(const tTQ5_Image &image);
    void convertBarcodeDataToTQ5_BarcodeData(const BarcodeData &in, tTQ5_BarcodeData *out);
    // Fills out with chart.allPatchCount entries, allocated with new[]; the caller releases
    // out->entries with delete[]. Entries run area by area in rows of the area's column count.
    void convertPatchColorsToTQ5_PatchColors(PatchColors &patchColors, ChartCoordinate &chartCoordinate,
                                             tTQ5_PatchColors *out);

    // ---- expected colours (float triples; a null pointer leaves everything untouched) ---------
    // sRGB 0 to 255, XYZ with Y 100 for white, L*a*b* relative to (96.422, 100, 82.521).
    static void CalculateSRGBtoXYZ(float32_ov *xyz, const float32_ov *srgb);
    static void CalculateXYZtoLAB(float32_ov *lab, const float32_ov *xyz);
    static void CalculateLABtoXYZ(float32_ov *xyz, const float32_ov *lab);
    static void CalculateXYZtoSRGB(float32_ov *srgb, const float32_ov *xyz);
    static void CalculateSRGBtoLAB(float32_ov *lab, const float32_ov *srgb);
    // A null lab counts as XYZ (0, 0, 0).
    static void CalculateLABtoSRGB(float32_ov *srgb, const float32_ov *lab);
    // The expected sRGB of a patch of colour type 3 to 6 (five to eight tone percentages).
    static void CalculateTONEtoSRGB(float32_ov *srgb, uint colorType, const float32_ov *tones);
    // The sRGB of one colorant (L*, a*, b* in hundredths) at tone percent.
    static void CalculateTONEtoSRGB(float32_ov *srgb, float32_ov tone, int32_ov l, int32_ov a, int32_ov b);
    // value / 10^power.
    static double ConvertData(int value, int power);
    // value * 10^power rounded half up.
    static int ConvertData(double value, int power);
};

#endif // SDKWRAPPER_H
