// The simulated TQ-5 that this process is connected to: connection, the instrument lock, the
// event thread and the road of a sheet.
#ifndef SIMINSTRUMENT_H
#define SIMINSTRUMENT_H

#include "TQ5SDK.h"
#include "simenvironment.h"

#include <QJsonObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class SimSheet;

class SimInstrument
{
public:
    static SimInstrument &instance();

    void setHandler(FPtr_DeviceEventHandler handler) { handler_.store(handler); }
    int connect(const tTQ5_DeviceInfo &device, const QByteArray &terminalName);
    int disconnect();

    // Logs a call to the connected instrument's call log, or to the home's when none is connected.
    void logCall(const QString &call, int status, QJsonObject args = QJsonObject());
    // The connected instrument's folder, or an empty text.
    QString instrumentDir();

    int startCapture();
    int getCaptureResult(TQ5_eBarcodeResult *result, tTQ5_BarcodeData *barcode, uint32_ov *imageSize,
                         tTQ5_Image *image);
    int startPatchRecognition(TQ5_eRecogMode mode, const tTQ5_ChartCoordinate *chart,
                              const tTQ5_PatchColors *colors, uint32_ov value1, uint32_ov value2);
    int getPatchRecognitionResult(uint32_ov *reliability, tTQ5_ChartLayout *layout, tTQ5_ChartCoordinate *chart,
                                  TQ5_eBarcodeResult *barcodeResult, tTQ5_BarcodeData *barcode, const char *call);
    int startMeasurement(TQ5_eResolution resolution, uint32_ov patchCount);
    int getData(tTQ5_PatchPosition *positionOut, float32_ov *values, int32_ov count,
                const tTQ5_PatchPosition &positionIn);
    int getMeasurePoint(tTQ5_PatchMeasurePoint *point, uint32_ov index);
    int stopMeasurement();
    int exitMeasurement(uint32_ov resultCode, const tTQ5_DisplayData &display);
    int getJobList(tTQ5_JobList *jobs);
    int getSystemInfo(tTQ5_SystemInfo *info);

private:
    enum class Phase { None, Fed, Captured, Recognized, Measured, Stopped };
    enum class Action { None, Halt, LoseConnection, DataReady };
    struct Event
    {
        int code = 0;
        int jobNumber = 0;
        int value1 = 0;
        int value2 = 0;
        quint64 sheet = 0; // 0: not part of a sheet's road
        Action action = Action::None;
    };

    SimInstrument() = default;
    ~SimInstrument();

    void run();
    void pollFeed();
    void pollEventHook();
    // Queues the road events of the current sheet, with the injected error or lost connection that
    // the sheet asks for after one of them. Callers hold mutex_.
    void queueRoad(std::initializer_list<int> codes);
    int roadStatus(Phase lowest, Phase highest) const; // callers hold mutex_
    void stopThread(std::unique_lock<std::mutex> &lock);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::atomic<FPtr_DeviceEventHandler> handler_{nullptr};
    std::thread thread_;
    std::mutex connectMutex_; // connect and disconnect, never taken on the event thread
    std::atomic<std::thread::id> threadId_{};
    bool stop_ = false;
    std::deque<Event> queue_;

    bool connected_ = false;
    bool lost_ = false;
    SimDevice device_;
    QString dir_;
    int lockFd_ = -1;

    std::unique_ptr<SimSheet> sheet_;
    Phase phase_ = Phase::None;
    quint64 sheetSerial_ = 0;
    bool halted_ = false;
    bool dataReady_ = false;
    bool endQueued_ = false;
    bool exitFaultUsed_ = false;
    uint32_ov resolution_ = 0;
    uint32_ov measuredCount_ = 0;
    TQ5_eBarcodeResult capturedResult_ = TQ5_BARCODE_NOT_FOUND;
    tTQ5_BarcodeData capturedQr_ = {};
    std::vector<unsigned char> captureImage_;
};

#endif
