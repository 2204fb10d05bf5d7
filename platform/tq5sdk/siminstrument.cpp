/*
 * Plays a chart-measuring instrument: a worker thread takes JSON sheets from a folder and delivers
 * events to a handler, while the public calls move the current sheet from phase to phase. connect
 * starts the thread; once a sheet is fed, capture, recognition and measurement must follow in that
 * order, and exitMeasurement removes the sheet so that the next can enter. Calls and thread share
 * the sheet, its phase and flags and the event queue under mutex_, and connectMutex_ keeps
 * connects and disconnects from other threads apart. The handler runs with mutex_ released, so it
 * can call back in.
 */
#include "siminstrument.h"

#include "simlog.h"
#include "simqrcode.h"
#include "simsheet.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
// How long the idle thread sleeps between two looks into its folders; a notify on wake_ ends the
// sleep early.
constexpr auto pollInterval = std::chrono::milliseconds(20);
constexpr int maxImageSide = 10000;
// Atomic because exitMeasurement counts it up after releasing mutex_.
std::atomic<qint64> displayCounter{0};

QString text(const char *field, int size)
{
    return QString::fromUtf8(SimEnvironment::fieldText(field, size));
}

// Areas are listed up to the last one with a nonzero field. Empty areas before it stay in the
// list, so a position in the array is still the area's index: with only areas 0 and 2 filled, used
// is 3 and the middle row is all zeros.
QJsonObject chartSummary(const tTQ5_ChartCoordinate &chart)
{
    int used = 0;
    for (int i = 0; i < TQ5_MAX_AREAS; ++i) {
        const tTQ5_AreaLayout &l = chart.areaLayout[i];
        const tTQ5_AreaCoordinate &c = chart.areaCoordinate[i];
        if (l.row || l.column || l.patchCount || c.leftTopX || c.leftTopY || c.patchWidth || c.patchHeight
            || c.patchGapWidth || c.patchGapHeight)
            used = i + 1;
    }
    QJsonArray areas;
    for (int i = 0; i < used; ++i) {
        const tTQ5_AreaLayout &l = chart.areaLayout[i];
        const tTQ5_AreaCoordinate &c = chart.areaCoordinate[i];
        areas.append(QJsonArray{qint64(l.row), qint64(l.column), qint64(l.patchCount), qint64(c.leftTopX),
                                qint64(c.leftTopY), qint64(c.patchWidth), qint64(c.patchHeight),
                                qint64(c.patchGapWidth), qint64(c.patchGapHeight)});
    }
    return QJsonObject{{QStringLiteral("sheetWidth"), qint64(chart.sheetWidth)},
                       {QStringLiteral("sheetHeight"), qint64(chart.sheetHeight)},
                       {QStringLiteral("allAreaCount"), qint64(chart.allAreaCount)},
                       {QStringLiteral("allPatchCount"), qint64(chart.allPatchCount)},
                       {QStringLiteral("areas"), areas}};
}

// Needs entries to be readable for patchCount items, which startPatchRecognition checks first. Of
// 250 patches only the first 100 are listed, but valueSum covers all 250, so a difference further
// back still shows in the log.
QJsonObject colorsSummary(const tTQ5_PatchColors &colors)
{
    QJsonArray entries;
    double sum = 0;
    for (uint32_ov i = 0; i < colors.patchCount; ++i) {
        const tTQ5_PatchColor &e = colors.entries[i];
        for (float v : e.value)
            sum += double(v);
        if (i < 100)
            entries.append(QJsonArray{qint64(e.area), qint64(e.row), qint64(e.column), double(e.value[0]),
                                      double(e.value[1]), double(e.value[2]), double(e.value[3])});
    }
    return QJsonObject{{QStringLiteral("colorType"), colors.colorType},
                       {QStringLiteral("patchCount"), qint64(colors.patchCount)},
                       {QStringLiteral("entries"), entries},
                       {QStringLiteral("valueSum"), sum}};
}

// Reads the display record's image: rows padded to 4 bytes, 24-bit pixels in B, G, R order.
QImage displayImage(const tTQ5_Image &image)
{
    const int w = image.width, h = image.height;
    // The stride rounds up to a multiple of 4: at 24 bits a width of 5 gives 15 bytes, padded to
    // 16. QImage only wraps the caller's pixels, so copy, or the new image from rgbSwapped, is
    // needed for the result to outlive them.
    switch (image.depth) {
    case 8:
        return QImage(image.pixels, w, h, (w + 3) & ~3, QImage::Format_Grayscale8).copy();
    case 16:
        return QImage(image.pixels, w, h, (w * 2 + 3) & ~3, QImage::Format_RGB16).copy();
    case 24:
        return QImage(image.pixels, w, h, (w * 3 + 3) & ~3, QImage::Format_RGB888).rgbSwapped();
    default:
        return QImage();
    }
}

// Sorting by name sets the order of work: pollFeed takes the first name, pollEventHook goes
// through them in turn.
QStringList visibleFiles(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}
} // namespace

SimInstrument &SimInstrument::instance()
{
    static SimInstrument sim;
    return sim;
}

SimInstrument::~SimInstrument()
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Set under mutex_ so that run cannot miss it between testing stop_ and going to sleep. The
    // lock is then released, as run needs it to leave its loop before the join can return.
    stop_ = true;
    wake_.notify_all();
    lock.unlock();
    if (thread_.joinable()) {
        // A thread cannot join itself, so when the process exits from inside the event handler the
        // thread is detached instead.
        if (thread_.get_id() == std::this_thread::get_id())
            thread_.detach();
        else
            thread_.join();
    }
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

// An empty text means not connected. A lost connection still gives its folder until disconnect is
// called.
QString SimInstrument::instrumentDir()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return connected_ ? dir_ : QString();
}

// Must be called with mutex_ released, because instrumentDir locks it and the mutex is not
// recursive. Without a connection the entry goes to the log in the simulation home.
void SimInstrument::logCall(const QString &call, int status, QJsonObject args)
{
    QString dir = instrumentDir();
    if (dir.isEmpty())
        dir = SimEnvironment::homePath();
    args.insert(QStringLiteral("call"), call);
    args.insert(QStringLiteral("status"), status);
    SimLog::append(SimLog::callLogPath(dir), args);
}

int SimInstrument::connect(const tTQ5_DeviceInfo &device, const QByteArray &terminalName)
{
    const QByteArray address = SimEnvironment::fieldText(device.address, sizeof device.address);
    const QByteArray serial = SimEnvironment::fieldText(device.serialNumber, sizeof device.serialNumber);
    QJsonObject args{{QStringLiteral("connectionType"), device.connectionType},
                     {QStringLiteral("address"), QString::fromUtf8(address)},
                     {QStringLiteral("serialNumber"), QString::fromUtf8(serial)},
                     {QStringLiteral("terminalName"), QString::fromLocal8Bit(terminalName)}};
    const QString home = SimEnvironment::homePath();
    SimDevice found;
    const bool listed = SimEnvironment::findDevice(SimEnvironment::readDevices(home), device.connectionType, address,
                                                   serial, &found);
    const QString dir = listed ? SimEnvironment::instrumentDir(home, found) : home;
    // Logs by itself instead of through logCall, since some answers are given while mutex_ is
    // held. It also writes to the folder of the requested device, which need not be the connected
    // one.
    auto answer = [&](int status) {
        args.insert(QStringLiteral("call"), QStringLiteral("TQ5_MAConnect"));
        args.insert(QStringLiteral("status"), status);
        SimLog::append(SimLog::callLogPath(dir), args);
        return status;
    };

    if (std::this_thread::get_id() == threadId_.load())
        return answer(TQ5_ERR_PHASE); // not from inside the event callback
    // Always taken before mutex_, here as in disconnect; the opposite order in one of them could
    // deadlock.
    std::lock_guard<std::mutex> serial_(connectMutex_);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (connected_ && lost_)
            return answer(TQ5_ERR_NOT_CONNECTED); // only TQ5_Disconnect ends a lost connection
        // Asking again for the connected device is answered as already connected; asking for
        // another one, or for one not listed, is a phase error.
        if (connected_)
            return answer(listed && dir == dir_ ? TQ5_ALREADY_CONNECTED : TQ5_ERR_PHASE);
    }
    if (!listed)
        return answer(TQ5_ERR_DEVICE_UNKNOWN);
    // The folders come before the lock file, because O_CREAT makes a file but not its parent
    // folder.
    for (const char *sub : {"", "/feed", "/events", "/display"})
        QDir().mkpath(dir + QLatin1String(sub));
    // O_CLOEXEC closes the descriptor in programs this process starts; an inherited copy would
    // keep the instrument locked after a disconnect.
    const int fd = ::open(QFile::encodeName(dir + QStringLiteral("/lock")).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return answer(TQ5_ERR_IO);
    // The lock makes one instrument serve one process at a time. LOCK_NB turns a held lock into a
    // busy answer at once instead of a wait.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, since close may change errno.
        const int err = errno;
        ::close(fd);
        return answer(err == EWOULDBLOCK ? TQ5_ERR_DEVICE_BUSY : TQ5_ERR_IO);
    }
    if (thread_.joinable())
        thread_.join(); // the thread of a disconnect made from inside the callback
    // Taken only after the join, because the old thread needs mutex_ to finish. The join also has
    // to precede the reset of stop_, or the old thread could carry on beside the new one.
    std::lock_guard<std::mutex> lock(mutex_);
    connected_ = true;
    lost_ = false;
    device_ = found;
    dir_ = dir;
    lockFd_ = fd;
    stop_ = false;
    queue_.clear();
    sheet_.reset();
    phase_ = Phase::None;
    // Started with mutex_ held, so run waits at its first lock until threadId_ is stored and the
    // setup is complete.
    thread_ = std::thread(&SimInstrument::run, this);
    threadId_.store(thread_.get_id());
    return answer(TQ5_OK);
}

// From another thread this waits until the event thread has ended. From inside the handler it only
// asks it to stop: run leaves its loop after the handler returns, and the next connect or the
// destructor joins the thread.
int SimInstrument::disconnect()
{
    const bool onThread = std::this_thread::get_id() == threadId_.load();
    std::unique_lock<std::mutex> serial(connectMutex_, std::defer_lock);
    // The event thread must not wait here: another disconnect may hold connectMutex_ while it
    // joins this very thread, and neither would ever finish.
    if (!onThread)
        serial.lock();
    std::unique_lock<std::mutex> lock(mutex_);
    if (!connected_) {
        lock.unlock();
        logCall(QStringLiteral("TQ5_Disconnect"), TQ5_ERR_NOT_CONNECTED);
        return TQ5_ERR_NOT_CONNECTED;
    }
    const QString dir = dir_;
    // Cleared before the lock is released, so that calls arriving during the join are already
    // refused.
    connected_ = false;
    stop_ = true;
    wake_.notify_all();
    // The thread may be in the handler or waiting for mutex_; holding the lock through the join
    // would block it for good.
    lock.unlock();
    if (!onThread && thread_.joinable()) {
        thread_.join();
        threadId_.store(std::thread::id());
    }
    lock.lock();
    ::close(lockFd_);
    // Closing the descriptor gave up the instrument's lock; -1 keeps the destructor from closing
    // the number again after it may have been reused.
    lockFd_ = -1;
    queue_.clear();
    sheet_.reset();
    phase_ = Phase::None;
    lost_ = false;
    lock.unlock();
    // Uses the folder saved above, because logCall would find no connection now and write to the
    // home log.
    SimLog::append(SimLog::callLogPath(dir), QJsonObject{{QStringLiteral("call"), QStringLiteral("TQ5_Disconnect")},
                                                         {QStringLiteral("status"), TQ5_OK}});
    return TQ5_OK;
}

// Handles one event a turn and looks into the folders only when the queue is empty, so waiting
// events go out before a new sheet comes in. The lock is held for the shared state and released
// for disk work and for the handler.
void SimInstrument::run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        if (queue_.empty()) {
            lock.unlock();
            pollEventHook();
            pollFeed();
            lock.lock();
            if (!stop_ && queue_.empty())
                wake_.wait_for(lock, pollInterval, [this] { return stop_ || !queue_.empty(); });
            continue;
        }
        const Event ev = queue_.front();
        queue_.pop_front();
        // An event changes the sheet's state only if it carries the current sheet's serial number;
        // hooked and idle events just pass through to the handler.
        const bool ofSheet = sheet_ && ev.sheet == sheetSerial_;
        // Removes what is still waiting for this sheet once it has failed, while events of other
        // origin keep their place.
        auto dropSheetEvents = [this, &ev] {
            queue_.erase(std::remove_if(queue_.begin(), queue_.end(),
                                        [&ev](const Event &e) { return e.sheet == ev.sheet; }),
                         queue_.end());
        };
        // The state changes before the handler hears of it, so a handler that calls getData on
        // TQ5_STATUS_DATA_READY is already let through.
        if (ev.action == Action::DataReady && ofSheet) {
            dataReady_ = true;
        } else if (ev.action == Action::Halt && ofSheet) {
            halted_ = true;
            dropSheetEvents();
        } else if (ev.action == Action::LoseConnection && ofSheet) {
            lost_ = true;
            dropSheetEvents();
        }
        const QString dir = dir_;
        // The handler may call methods that lock mutex_, which would deadlock if it were still
        // held here.
        lock.unlock();
        SimLog::append(SimLog::callLogPath(dir), QJsonObject{{QStringLiteral("call"), QStringLiteral("event")},
                                                             {QStringLiteral("code"), ev.code},
                                                             {QStringLiteral("jobNumber"), ev.jobNumber},
                                                             {QStringLiteral("value1"), ev.value1},
                                                             {QStringLiteral("value2"), ev.value2}});
        // Loaded once into a local, so a handler cleared by another thread between test and call
        // cannot become a null call.
        if (FPtr_DeviceEventHandler handler = handler_.load())
            handler(TQ5_eSDKStatus(ev.code), ev.jobNumber, ev.value1, ev.value2);
        lock.lock();
    }
    // A later thread may get this id; it is not the event thread.
    std::thread::id self = std::this_thread::get_id();
    threadId_.compare_exchange_strong(self, std::thread::id());
}

// Turns each file in the events folder into one event. Its one to four integers are code, job
// number, value1 and value2, and missing ones stay 0: "7 12" queues code 7 for job 12 with both
// values 0.
void SimInstrument::pollEventHook()
{
    QString dir;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!connected_ || lost_ || stop_)
            return;
        dir = dir_;
    }
    const QString hook = dir + QStringLiteral("/events");
    for (const QString &name : visibleFiles(hook)) {
        QFile file(hook + QLatin1Char('/') + name);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> words = file.readAll().simplified().split(' ');
        file.close();
        // Removed before it is parsed, so a malformed file is logged once and not again at every
        // poll.
        file.remove();
        int values[4] = {0, 0, 0, 0};
        // An empty file still gives one empty word, which toInt refuses, so it counts as
        // malformed.
        bool ok = !words.isEmpty() && words.size() <= 4;
        for (int i = 0; ok && i < words.size(); ++i)
            values[i] = words[i].toInt(&ok);
        if (!ok) {
            SimLog::append(SimLog::callLogPath(dir), QJsonObject{{QStringLiteral("call"), QStringLiteral("eventHook")},
                                                                 {QStringLiteral("file"), name},
                                                                 {QStringLiteral("status"), TQ5_ERR_PARAMETER}});
            continue;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        // The lock was free during the file work, so a disconnect may have come in between; the
        // event is then dropped with its file.
        if (!connected_ || stop_)
            return;
        Event ev;
        ev.code = values[0];
        ev.jobNumber = values[1];
        ev.value1 = values[2];
        ev.value2 = values[3];
        queue_.push_back(ev);
    }
}

// Feeds one sheet at a time, and only when the queue is empty, so the idle events of the last
// sheet are taken before the next feed begins.
void SimInstrument::pollFeed()
{
    QString dir;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!connected_ || lost_ || stop_ || sheet_ || !queue_.empty())
            return;
        dir = dir_;
    }
    const QString feed = dir + QStringLiteral("/feed");
    const QStringList names = visibleFiles(feed);
    if (names.isEmpty())
        return;
    QFile file(feed + QLatin1Char('/') + names.first());
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray json = file.readAll();
    file.close();
    // Taken out of the folder whether or not it parses; a bad sheet would otherwise stay first and
    // block those behind it.
    file.remove();
    QString error;
    std::unique_ptr<SimSheet> sheet = SimSheet::parse(json, SimEnvironment::homePath(), &error);
    QJsonObject entry{{QStringLiteral("call"), QStringLiteral("feed")}, {QStringLiteral("file"), names.first()}};
    if (!sheet) {
        entry.insert(QStringLiteral("status"), TQ5_ERR_PARAMETER);
        entry.insert(QStringLiteral("error"), error);
        SimLog::append(SimLog::callLogPath(dir), entry);
        return;
    }
    entry.insert(QStringLiteral("status"), TQ5_OK);
    entry.insert(QStringLiteral("sheet"), sheet->summary());
    SimLog::append(SimLog::callLogPath(dir), entry);
    std::lock_guard<std::mutex> lock(mutex_);
    // Parsing ran without the lock, so the connection is tested again before the sheet is
    // installed.
    if (!connected_ || stop_ || sheet_)
        return;
    sheet_ = std::move(sheet);
    // A new number for each sheet is how run, stopMeasurement and exitMeasurement tell its events
    // from others.
    ++sheetSerial_;
    phase_ = Phase::Fed;
    // Everything remembered about the previous sheet is reset here, or its halt, its data-ready
    // state or its QR code would carry over.
    halted_ = false;
    dataReady_ = false;
    endQueued_ = false;
    exitFaultUsed_ = false;
    capturedResult_ = TQ5_BARCODE_NOT_FOUND;
    std::memset(&capturedQr_, 0, sizeof capturedQr_);
    captureImage_.clear();
    queueRoad({TQ5_STATUS_FEED, TQ5_STATUS_FEED_COMPLETE});
}

// Queues the events of one step, with mutex_ held and a sheet present. A planned fault cuts the
// step short: if the error is set after TQ5_STATUS_DATA_READY, measuring, data ready and the error
// are queued, the end is not, and endQueued_ stays false.
void SimInstrument::queueRoad(std::initializer_list<int> codes)
{
    const SimSheet::Faults &faults = sheet_->faults();
    for (int code : codes) {
        Event ev;
        ev.code = code;
        ev.jobNumber = sheet_->jobNumber();
        ev.sheet = sheetSerial_;
        ev.action = code == TQ5_STATUS_DATA_READY ? Action::DataReady : Action::None;
        queue_.push_back(ev);
        if (code == TQ5_STATUS_MEASUREMENT_END)
            endQueued_ = true;
        if (faults.errorCode && faults.errorAfter == code) {
            ev.code = faults.errorCode;
            // The sheet is halted when run takes this event, not now, so calls made before then
            // still succeed.
            ev.action = Action::Halt;
            queue_.push_back(ev);
            break;
        }
        // Reached only if no error was planned after the same code, so an error wins over a lost
        // connection.
        if (faults.lostAfter == code) {
            ev.code = TQ5_STATUS_ERROR_103;
            ev.action = Action::LoseConnection;
            queue_.push_back(ev);
            break;
        }
    }
    wake_.notify_all();
}

// The gate for calls tied to a phase, to be asked with mutex_ held. Phases are compared by order,
// so the enumerators must follow the course of a sheet. A missing or lost connection is reported
// before a wrong phase, and sheet_ may be used only after TQ5_OK.
int SimInstrument::roadStatus(Phase lowest, Phase highest) const
{
    if (!connected_ || lost_)
        return TQ5_ERR_NOT_CONNECTED;
    if (!sheet_ || halted_ || phase_ < lowest || phase_ > highest)
        return TQ5_ERR_PHASE;
    return TQ5_OK;
}

int SimInstrument::startCapture()
{
    std::unique_lock<std::mutex> lock(mutex_);
    int status = roadStatus(Phase::Fed, Phase::Fed);
    // A planned start fault leaves the phase at Fed and queues nothing.
    if (status == TQ5_OK && sheet_->faults().captureStart)
        status = sheet_->faults().captureStart;
    if (status == TQ5_OK) {
        phase_ = Phase::Captured;
        // The code is read once and kept; getCaptureResult and getPatchRecognitionResult both
        // answer from this copy. The result exists as soon as the phase changes, before the events
        // are delivered.
        if (sheet_->qrKind() == SimSheet::QrKind::Image)
            capturedResult_ = SimQrCode::readImage(sheet_->qrImagePath(), &capturedQr_);
        else
            capturedResult_ = sheet_->readQrCode(&capturedQr_);
        queueRoad({TQ5_STATUS_CAPTURE, TQ5_STATUS_CAPTURE_COMPLETE});
    }
    lock.unlock();
    logCall(QStringLiteral("TQ5_StartCapture"), status);
    return status;
}

// Allowed from capture until the measurement is stopped, as often as wanted. The outputs are
// written only on success.
int SimInstrument::getCaptureResult(TQ5_eBarcodeResult *result, tTQ5_BarcodeData *barcode, uint32_ov *imageSize,
                                    tTQ5_Image *image)
{
    std::unique_lock<std::mutex> lock(mutex_);
    int status = roadStatus(Phase::Captured, Phase::Measured);
    if (status == TQ5_OK && sheet_->faults().captureResult)
        status = sheet_->faults().captureResult;
    QJsonObject args{{QStringLiteral("imageRequested"), image != nullptr}};
    if (status == TQ5_OK) {
        // A planned barcode result replaces only the result code; the barcode data stays what was
        // read. The image size is given even when no image is requested, and an image that cannot
        // be rendered comes back zeroed while the status stays TQ5_OK.
        const SimSheet::Faults &faults = sheet_->faults();
        *result = faults.barcodeResultSet ? TQ5_eBarcodeResult(faults.barcodeResult) : capturedResult_;
        *barcode = capturedQr_;
        *imageSize = sheet_->imageSize();
        if (image && !sheet_->renderImage(&captureImage_, image))
            std::memset(image, 0, sizeof *image);
        args.insert(QStringLiteral("barcodeResult"), int(*result));
        args.insert(QStringLiteral("vendorID"), text(barcode->vendorID, 4));
        args.insert(QStringLiteral("jobName"), text(barcode->jobName, 16));
        args.insert(QStringLiteral("imageSize"), qint64(*imageSize));
    }
    lock.unlock();
    logCall(QStringLiteral("TQ5_GetCaptureResult"), status, args);
    return status;
}

// The first accepted call after capture starts recognition and queues its events; later calls,
// while the phase is still Recognized, succeed without events. Refused calls are logged with their
// arguments too.
int SimInstrument::startPatchRecognition(TQ5_eRecogMode mode, const tTQ5_ChartCoordinate *chart,
                                         const tTQ5_PatchColors *colors, uint32_ov value1, uint32_ov value2)
{
    QJsonObject args{{QStringLiteral("mode"), int(mode)},
                     {QStringLiteral("value1"), qint64(value1)},
                     {QStringLiteral("value2"), qint64(value2)},
                     {QStringLiteral("chart"), chart ? QJsonValue(chartSummary(*chart)) : QJsonValue()}};
    int status = TQ5_OK;
    // Tested before colorsSummary runs, since that walks every entry; colours that fail are left
    // out of the log.
    if (colors && (colors->patchCount > 1000000 || (colors->patchCount && !colors->entries)))
        status = TQ5_ERR_PARAMETER;
    else
        args.insert(QStringLiteral("colors"), colors ? QJsonValue(colorsSummary(*colors)) : QJsonValue());
    // Matching compares with a given chart, so that mode is refused without one.
    if (status == TQ5_OK && (mode < TQ5_RECOG_CAPTURED || mode > TQ5_RECOG_MATCH || (mode == TQ5_RECOG_MATCH && !chart)))
        status = TQ5_ERR_PARAMETER;
    std::unique_lock<std::mutex> lock(mutex_);
    if (status == TQ5_OK)
        status = roadStatus(Phase::Captured, Phase::Recognized);
    if (status == TQ5_OK && phase_ == Phase::Captured) {
        // Matching needs a recognition already made, so it cannot be the first call after capture.
        if (mode == TQ5_RECOG_MATCH)
            status = TQ5_ERR_PHASE;
        else if (sheet_->faults().recognitionStart)
            status = sheet_->faults().recognitionStart;
        else {
            phase_ = Phase::Recognized;
            queueRoad({TQ5_STATUS_RECOGNITION, TQ5_STATUS_RECOGNITION_COMPLETE});
        }
    } else if (status == TQ5_OK) {
        args.insert(QStringLiteral("again"), true); // matched within the call, no events
    }
    lock.unlock();
    logCall(QStringLiteral("TQ5_StartPatchRecognition"), status, args);
    return status;
}

// Everything but chart may be null and is then skipped. The call parameter is the name written to
// the log, so the caller decides under which function the entry appears.
int SimInstrument::getPatchRecognitionResult(uint32_ov *reliability, tTQ5_ChartLayout *layout,
                                             tTQ5_ChartCoordinate *chart, TQ5_eBarcodeResult *barcodeResult,
                                             tTQ5_BarcodeData *barcode, const char *call)
{
    std::unique_lock<std::mutex> lock(mutex_);
    int status = roadStatus(Phase::Recognized, Phase::Measured);
    if (status == TQ5_OK && sheet_->faults().recognitionResult)
        status = sheet_->faults().recognitionResult;
    QJsonObject args;
    if (status == TQ5_OK) {
        const SimSheet::Faults &faults = sheet_->faults();
        if (reliability)
            *reliability = faults.reliability;
        sheet_->recognisedChart(chart);
        // Applied after recognisedChart has filled the record, or the real count would overwrite
        // the planned zero.
        if (faults.zeroPatchCount)
            chart->allPatchCount = 0;
        if (layout)
            sheet_->chartLayout(layout);
        if (barcodeResult)
            *barcodeResult = faults.barcodeResultSet ? TQ5_eBarcodeResult(faults.barcodeResult) : capturedResult_;
        if (barcode)
            *barcode = capturedQr_;
        args.insert(QStringLiteral("reliability"), qint64(faults.reliability));
        args.insert(QStringLiteral("allAreaCount"), qint64(chart->allAreaCount));
        args.insert(QStringLiteral("allPatchCount"), qint64(chart->allPatchCount));
        args.insert(QStringLiteral("valid"), qint64(chart->valid));
    }
    lock.unlock();
    logCall(QString::fromLatin1(call), status, args);
    return status;
}

// Accepted once for each sheet, because success moves the phase on from Recognized, the only one
// allowed here. The caller's patchCount is checked for range but not against the sheet; the log
// shows both numbers.
int SimInstrument::startMeasurement(TQ5_eResolution resolution, uint32_ov patchCount)
{
    QJsonObject args{{QStringLiteral("resolution"), int(resolution)},
                     {QStringLiteral("patchCount"), qint64(patchCount)}};
    int status = resolution < TQ5_RESOLUTION_0 || resolution > TQ5_RESOLUTION_4 || patchCount == 0
                         || patchCount > 1000000
                     ? TQ5_ERR_PARAMETER
                     : TQ5_OK;
    std::unique_lock<std::mutex> lock(mutex_);
    if (status == TQ5_OK)
        status = roadStatus(Phase::Recognized, Phase::Recognized);
    if (status == TQ5_OK && sheet_->faults().measurementStart)
        status = sheet_->faults().measurementStart;
    if (status == TQ5_OK) {
        phase_ = Phase::Measured;
        resolution_ = uint32_ov(resolution);
        measuredCount_ = patchCount;
        args.insert(QStringLiteral("sheetPatchCount"), qint64(sheet_->patchCount()));
        // Data is not readable yet: dataReady_ turns true only when the thread takes the
        // data-ready event.
        queueRoad({TQ5_STATUS_MEASURING, TQ5_STATUS_DATA_READY, TQ5_STATUS_MEASUREMENT_END});
    }
    lock.unlock();
    logCall(QStringLiteral("TQ5_StartMeasurement2"), status, args);
    return status;
}

// Copies the first count values of one patch, found by area, row and column. It needs the phase to
// be exactly Measured, so stopMeasurement ends reading.
int SimInstrument::getData(tTQ5_PatchPosition *positionOut, float32_ov *values, int32_ov count,
                           const tTQ5_PatchPosition &positionIn)
{
    *positionOut = positionIn;
    QJsonObject args{{QStringLiteral("area"), qint64(positionIn.area)},
                     {QStringLiteral("row"), qint64(positionIn.row)},
                     {QStringLiteral("column"), qint64(positionIn.column)},
                     {QStringLiteral("count"), count}};
    int status = count < 1 || count > TQ5_RAW_VALUE_COUNT ? TQ5_ERR_PARAMETER : TQ5_OK;
    std::unique_lock<std::mutex> lock(mutex_);
    if (status == TQ5_OK)
        status = roadStatus(Phase::Measured, Phase::Measured);
    if (status == TQ5_OK && !dataReady_)
        status = TQ5_ERR_PHASE;
    // The sheet is touched only after the checks pass, since sheet_ may be null otherwise; -1
    // stands for no patch.
    const int index = status == TQ5_OK ? sheet_->patchIndex(positionIn) : -1;
    if (status == TQ5_OK && index < 0)
        status = TQ5_ERR_PARAMETER;
    if (status == TQ5_OK) {
        const SimSheet::Faults &faults = sheet_->faults();
        // A planned read fault hits this one position; values is then left unwritten and other
        // patches still read normally.
        if (faults.getDataSet && faults.getDataAt.area == positionIn.area && faults.getDataAt.row == positionIn.row
            && faults.getDataAt.column == positionIn.column)
            status = faults.getDataStatus;
        else
            std::memcpy(values, sheet_->patch(index).values, sizeof(float32_ov) * size_t(count));
    }
    lock.unlock();
    logCall(QStringLiteral("TQ5_GetData"), status, args);
    return status;
}

int SimInstrument::getMeasurePoint(tTQ5_PatchMeasurePoint *point, uint32_ov index)
{
    std::unique_lock<std::mutex> lock(mutex_);
    int status = roadStatus(Phase::Recognized, Phase::Measured);
    // The index counts from 0: with 24 patches, 23 is the last accepted and 24 is refused.
    if (status == TQ5_OK && index >= sheet_->patchCount())
        status = TQ5_ERR_PARAMETER;
    if (status == TQ5_OK)
        sheet_->measurePoint(int(index), point);
    lock.unlock();
    logCall(QStringLiteral("TQ5_GetMeasurePoint"), status, QJsonObject{{QStringLiteral("index"), qint64(index)}});
    return status;
}

// Works in any phase once a sheet is in. Stopping during capture, for instance, removes a waiting
// capture-complete event and queues a measurement end in its place.
int SimInstrument::stopMeasurement()
{
    std::unique_lock<std::mutex> lock(mutex_);
    int status = !connected_ || lost_ ? TQ5_ERR_NOT_CONNECTED : sheet_ ? TQ5_OK : TQ5_ERR_PHASE;
    // A halted sheet gets no end event, and one whose end was already queued does not get a
    // second. After an undisturbed startMeasurement the end is already queued, so only the phase
    // changes.
    if (status == TQ5_OK && !halted_ && !endQueued_) {
        const quint64 sheet = sheetSerial_;
        queue_.erase(std::remove_if(queue_.begin(), queue_.end(), [sheet](const Event &e) { return e.sheet == sheet; }),
                     queue_.end());
        Event ev;
        ev.code = TQ5_STATUS_MEASUREMENT_END;
        ev.jobNumber = sheet_->jobNumber();
        ev.sheet = sheet;
        queue_.push_back(ev);
        endQueued_ = true;
        wake_.notify_all();
    }
    if (status == TQ5_OK)
        phase_ = Phase::Stopped;
    lock.unlock();
    logCall(QStringLiteral("TQ5_StopMeasurement"), status);
    return status;
}

// Ends the sheet and shows a result on the simulated display. Without a sheet it still succeeds
// while connected, and then only logs and saves the display data.
int SimInstrument::exitMeasurement(uint32_ov resultCode, const tTQ5_DisplayData &display)
{
    const tTQ5_Image &img = display.image;
    QJsonObject entry{{QStringLiteral("resultCode"), qint64(resultCode)},
                      {QStringLiteral("line1"), text(display.line1, sizeof display.line1)},
                      {QStringLiteral("line2"), text(display.line2, sizeof display.line2)},
                      {QStringLiteral("width"), img.width},
                      {QStringLiteral("height"), img.height},
                      {QStringLiteral("depth"), img.depth}};
    int status = TQ5_OK;
    // A width or height of 0 means no image, and then pixels and depth are not checked.
    const bool hasImage = img.width > 0 && img.height > 0;
    if (resultCode > 1 || img.width < 0 || img.height < 0 || img.width > maxImageSide || img.height > maxImageSide
        || (hasImage && (!img.pixels || (img.depth != 8 && img.depth != 16 && img.depth != 24))))
        status = TQ5_ERR_PARAMETER;
    std::unique_lock<std::mutex> lock(mutex_);
    if (status == TQ5_OK && (!connected_ || lost_))
        status = TQ5_ERR_NOT_CONNECTED;
    // Strikes once for each sheet: the first exit fails and leaves the sheet in place, and a
    // repeated call can finish it. pollFeed rearms it for the next sheet.
    if (status == TQ5_OK && sheet_ && sheet_->faults().exitMeasurement && !exitFaultUsed_) {
        exitFaultUsed_ = true;
        status = sheet_->faults().exitMeasurement;
    }
    const QString dir = connected_ ? dir_ : SimEnvironment::homePath();
    entry.insert(QStringLiteral("sheet"), bool(sheet_));
    if (status == TQ5_OK && sheet_) {
        const quint64 sheet = sheetSerial_;
        // Events still waiting for the sheet are dropped, so the handler is not told of steps of a
        // sheet that has left.
        queue_.erase(std::remove_if(queue_.begin(), queue_.end(), [sheet](const Event &e) { return e.sheet == sheet; }),
                     queue_.end());
        sheet_.reset();
        phase_ = Phase::None;
        captureImage_.clear();
        // These belong to no sheet, so a later stop or exit does not remove them. pollFeed waits
        // for the empty queue, which puts them ahead of the next sheet's feed event.
        for (int code : {TQ5_STATUS_IDLE0, TQ5_STATUS_IDLE})
            queue_.push_back(Event{code, 0, 0, 0, 0, Action::None});
        wake_.notify_all();
    }
    lock.unlock();
    QString imageName;
    // Saved after the lock is released, so encoding and disk work do not hold up other calls or
    // the event thread.
    if (status == TQ5_OK && hasImage) {
        // Process id and counter keep names apart: the third image of process 4711 becomes
        // display/4711-3.png.
        imageName = QStringLiteral("display/%1-%2.png").arg(qint64(getpid())).arg(++displayCounter);
        if (!displayImage(img).save(dir + QLatin1Char('/') + imageName, "PNG"))
            imageName.clear();
    }
    entry.insert(QStringLiteral("image"), imageName);
    entry.insert(QStringLiteral("status"), status);
    // Written to the display log and again, with the call name added, to the call log.
    SimLog::append(SimLog::displayLogPath(dir), entry);
    logCall(QStringLiteral("TQ5_ExitMeasurement"), status, entry);
    return status;
}

int SimInstrument::getJobList(tTQ5_JobList *jobs)
{
    // Cleared first, so a refused call leaves an empty list rather than old contents.
    std::memset(jobs, 0, sizeof *jobs);
    QString dir = instrumentDir();
    int status = dir.isEmpty() ? TQ5_ERR_NOT_CONNECTED : TQ5_OK;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (lost_)
            status = TQ5_ERR_NOT_CONNECTED;
    }
    QFile file(dir + QStringLiteral("/jobs.json"));
    // No jobs file means no jobs, which is a success with count 0; a file that cannot be opened or
    // is not a JSON array is an IO error.
    if (status == TQ5_OK && file.exists()) {
        QJsonParseError error;
        const QJsonDocument doc = file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll(), &error)
                                                                 : QJsonDocument();
        if (!doc.isArray()) {
            status = TQ5_ERR_IO;
        } else {
            const QJsonArray list = doc.array();
            jobs->count = uint32_ov(list.size());
            for (int i = 0; i < list.size() && i < TQ5_MAX_JOBS; ++i) {
                const QJsonObject o = list.at(i).toObject();
                tTQ5_JobInfo &job = jobs->job[i];
                if (!SimSheet::readInt(o.value(QStringLiteral("status")), &job.status)
                    || !SimSheet::readUint(o.value(QStringLiteral("id")), &job.id)
                    || !SimSheet::readUint(o.value(QStringLiteral("value")), &job.value)) {
                    // One bad entry discards the whole list, including those already filled in: if
                    // the third of five fails, the count returns to 0.
                    std::memset(jobs, 0, sizeof *jobs);
                    status = TQ5_ERR_IO;
                    break;
                }
                // Cut to the field's size. A text that fills the field has no terminating zero,
                // and a shorter one is ended by the zeros from the memset.
                const QByteArray name = o.value(QStringLiteral("name")).toString().toUtf8().left(sizeof job.name);
                std::memcpy(job.name, name.constData(), size_t(name.size()));
                const QByteArray t = o.value(QStringLiteral("text")).toString().toUtf8().left(sizeof job.text);
                std::memcpy(job.text, t.constData(), size_t(t.size()));
            }
        }
    }
    logCall(QStringLiteral("TQ5_GetJobList"), status, QJsonObject{{QStringLiteral("count"), qint64(jobs->count)}});
    return status;
}

int SimInstrument::getSystemInfo(tTQ5_SystemInfo *info)
{
    std::memset(info, 0, sizeof *info);
    std::unique_lock<std::mutex> lock(mutex_);
    const int status = !connected_ || lost_ ? TQ5_ERR_NOT_CONNECTED : TQ5_OK;
    if (status == TQ5_OK) {
        std::memcpy(info->model, "TQ-5", 4);
        // The device comes from readDevices, which cuts the serial to 8 bytes; this copy relies on
        // that limit.
        std::memcpy(info->serialNumber, device_.serial.constData(), size_t(device_.serial.size()));
        std::memcpy(info->firmwareVersion, "SIM-1.0", 7);
    }
    lock.unlock();
    logCall(QStringLiteral("TQ5_GetSystemInfo"), status);
    return status;
}
