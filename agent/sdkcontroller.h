#ifndef SDKCONTROLLER_H
#define SDKCONTROLLER_H

#include "measurementdata.h"
#include "resultpasses.h"
#include "rowstore.h"
#include "sdkwrapper.h"

#include <QJsonObject>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>

class DbAccess;
class QThread;

// The two helpers of sdkcontroller_p.h that are friends of the controller: they set its display
// record and name its failure images.
namespace SDKControllerPrivate {
enum class FailureKind;
enum class DisplaySource;
void queueFailure(FailureKind kind);
void setDisplay(const QString &message1, const QString &message2, const QString &imageFile, DisplaySource source);
} // namespace SDKControllerPrivate

// The agent's controller: one per process, living on its own worker thread. The instrument
// library's thread runs the event handler; every slot invoked by name runs on the worker.
class SDKController : public QObject
{
    Q_OBJECT

public:
    explicit SDKController(QObject *parent = nullptr);
    ~SDKController() override;

    static SDKController *instance;

    // Main thread: the command-line texts, then the queued start and stop.
    void setup(const QString &type, const QString &address, const QString &serial);
    void start();
    // Queues terminate and returns once it has run, so the instrument is disconnected, then ends
    // the worker thread; nothing that was queued after terminate runs.
    void stop();

private slots:
    // Invoked by name on the worker; getPatchRecogResult2 and startMeasurement2 are called
    // directly by the event handler, setOption and getData by setData.
    void init();
    void terminate();
    void connectError();
    void stopMeasurement(const QString &errorFilePath, const QString &message1, const QString &message2);
    void exitMeasurement(uint result);

    int getPatchRecogResult2();
    int startMeasurement2(uint resolutionMode, uint measureNotice);

    bool setOption(uint type, uint value);
    bool getData(PatchPosition &outPatchPosition, float32_ov *pData, uint length, PatchPosition inPatchPosition);

    // Runs on the worker when the instrument reports its measured data (event 9).
    void setData();

signals:
    void notifyConnectFailed();
    void notifyStatusDisconnected();

private:
    // The helpers of sdkcontroller_p.h declared above.
    friend void SDKControllerPrivate::queueFailure(SDKControllerPrivate::FailureKind kind);
    friend void SDKControllerPrivate::setDisplay(const QString &message1, const QString &message2,
                                                 const QString &imageFile, SDKControllerPrivate::DisplaySource source);
    // Ends the sheet on every path out of setData.
    class SheetEnd;

    // ---- the sheet's state and its display (sdkcontroller.cpp) --------------------------------

    // 0 no sheet under way, 1 a sheet was fed, 2 patch recognition completed.
    static std::atomic<int> phase;

    // Result codes of exitMeasurement.
    static const uint Valid;
    static const uint Invalid;

    // What the next exitMeasurement hands to the instrument. Every read, write and hand-over
    // holds displayImageLock: the event handler's error path and the worker both set it.
    static DisplayImage displayImage;
    static QMutex displayImageLock;
    // Sets displayImage under its lock, the image loaded from imageFile (an empty image when the
    // file is missing). A measurement-failure display set by an error event of the sheet under
    // way is kept until an end hands it over.
    static void setDisplayImage(const QString &message1, const QString &message2, const QString &imageFile);
    // The display and the end of an error event, on the library's thread.
    static void handleError();

    static const QString QRCodeNoneErrorImageFilePath;
    static const QString QRCodeParameterErrorImageFilePath;
    static const QString MeasurementErrorImageFilePath;

    // The raw QR-code record of the last capture, the recognised chart of the last recognition
    // and the raw job table that the job-number branch searches.
    static tTQ5_BarcodeData sTQ5BarcodeData;
    static tTQ5_ChartCoordinate sTQ5ChartCoordinate;
    static tTQ5_JobList m_joblist;

    // ---- instrument events (sdkcontroller_events.cpp) -------------------------------------------

    // The instrument event callback, on the library's thread.
    static void deviceEventHandler(TQ5_eSDKStatus eventCode, int jobNumber, int value1, int value2);
    void captureCompleted(int jobNumber);
    void recognitionCompleted();

    // Chart definitions: lookup by the QR code's vendor ID, job name and sheet, and the reader.
    bool searchChartDefinitionData(const BarcodeData &barcodeData, ChartCoordinate &coordinate,
                                   PatchColors &colors);
    bool readChartDefinitionData2(const QString &path, ChartCoordinate &coordinate, PatchColors &colors);
    bool jsonValueToInt(QJsonObject &object, const char *key, uint &value);
    void freePatchColors();

    // ---- data collection, result files and rows (sdkcontroller_results.cpp) --------------------

    // The steps of setData: the raw values and records of every patch, then the result passes.
    bool collectPatches();
    bool collectPatch(uint32_ov area, uint32_ov row, uint32_ov column, tMeasurementData::MeasureData &record);
    bool writeResults();
    // One pass of the sheet's QR code qr: its result file, the raw file when it is the raw-data
    // pass, and its row.
    bool writeResultPass(const ResultPass &pass, const BarcodeData &qr);
    // The raw measurement file's text of the sheet into rawFileText, its QR-code lines from qr.
    bool formatRawFile(const BarcodeData &qr, uint allAreaCount);

    bool output();
    bool output2(uint allAreaCount);
    // The pass's row, its QR-code fields from qr.
    void insertMeasureResult2(const QString &createDate, const QString fileName,
                              const MeasureConditionSetting &conditionSetting, const QString rawFileName,
                              const int formatKind, const BarcodeData &qr);

    // ---- members --------------------------------------------------------------------------------

    QThread *workerThread;
    QString deviceType;
    QString deviceAddress;
    QString deviceSerial;

    PatchRecogResult recogResult; // only the barcode-found flag and the QR code's data
    JobList jobList;

    QString chartDirectory;
    ChartCoordinate chartCoordinate;
    PatchColors patchColors;

    // The rows of the result files, stored in order; those that wait for the database are kept
    // in the instrument's journal under the data directory.
    RowStore *rowStore = nullptr;

    tMeasurementData::MeasureData *records = nullptr;
    MeasureConditionSetting setting = {};
    MeasureConditionIndex conditionIndex = MeasureConditionM0;
    MeasurementData measurementData = {};
    MeasurementDataSheets sheets = {};
    QString resultFileName;
    QString rawFileName;
    QByteArray rawFileText;  // the raw measurement file of the sheet under way, once formatted

    QString dataDirectory;
    QString resultDirectory;
    QString makerName;

    DbAccess *dbAccess = nullptr;
};

#endif // SDKCONTROLLER_H
