#include "sdkcontroller.h"

#include "bufferedmessageoutput.h"
#include "committedfile.h"
#include "dbaccess.h"
#include "resultfilewriter.h"
#include "sdkcontroller_p.h"
#include "traceswitch.h"

#include <QDebug>
#include <QImage>
#include <QMetaObject>
#include <QMutexLocker>
#include <QThread>

#include <openssl/crypto.h>

#include <cstring>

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

namespace SDKControllerPrivate {

namespace {

// The controller's entry traces.
TraceSwitch controllerTrace;

// The directory of the chart definitions, the result files and the waiting rows.
const QLatin1String DataDirectory("../data");

} // namespace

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

bool errorDisplaySet = false;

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

} // namespace SDKControllerPrivate

using namespace SDKControllerPrivate;

SDKController::SDKController(QObject *parent)
    : QObject(parent),
      workerThread(nullptr),
      chartDirectory(DataDirectory + QStringLiteral("/chart_file")),
      dataDirectory(DataDirectory),
      resultDirectory(dataDirectory + QStringLiteral("/measure_result_file")),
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
