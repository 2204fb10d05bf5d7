// The application server: serves the web application (libcontroller.so) over HTTP from the web
// working directory (config/application.ini, log/app.log), until SIGTERM or SIGINT.
#include "httpserver.h"
#include "serverconfig.h"
#include "tactiondispatcher.h"
#include "tlogger.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QStringList>

#include <csignal>
#include <ctime>
#include <dlfcn.h>
#include <malloc.h>
#include <pthread.h>

namespace {

const int ExitFailure = 1;
const int DrainTimeoutMs = 60000;
const char *const ControllerLibrary = "libcontroller.so";
const char *const SystemTimeZone = ":/etc/localtime";

// The C library looks the time zone file up again on every local-time conversion while TZ is
// unset (each timestamp a query reads, each QDateTime in local time); naming the system's zone
// makes it read once. The zone is then the one at the server's start.
void pinTimeZone()
{
    if (!qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", SystemTimeZone);
        tzset();
    }
}
// Allocator arenas shared by every thread. One per worker thread (the allocator's default) leaves
// each holding its own scattered remains of the large requests it served, growing round after
// round; a few stay bounded, and the server trims them after each large request.
const int AllocatorArenas = 4;

// The controller library beside the program or in its lib/ folder, loaded with its models.
bool loadControllers()
{
    const QString dir = QCoreApplication::applicationDirPath();
    for (const QString &candidate : {dir + QLatin1Char('/') + QLatin1String(ControllerLibrary),
                                     dir + QStringLiteral("/lib/") + QLatin1String(ControllerLibrary)}) {
        if (!QFileInfo::exists(candidate))
            continue;
        if (dlopen(QFile::encodeName(candidate).constData(), RTLD_NOW | RTLD_GLOBAL))
            return true;
        tError("cannot load %s: %s", qPrintable(candidate), dlerror());
        return false;
    }
    tError("%s not found beside %s", ControllerLibrary, qPrintable(QCoreApplication::applicationFilePath()));
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    // The controllers' XML result files carry their attributes in hash order: the same seed in
    // every process gives the same order in every file.
    qSetGlobalQHashSeed(0);
    pinTimeZone();
    mallopt(M_ARENA_MAX, AllocatorArenas);

    // Every thread started from here on leaves the stop signals to sigwait below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    QCoreApplication app(argc, argv);
    TLogger::setThreadName(QStringLiteral("main"));
    if (!TLogger::open(QStringLiteral("log/app.log")))
        tWarn("log/app.log cannot be opened; the log goes to standard error");
    TLogger::installQtMessageHandler();

    const ServerConfig config = ServerConfig::read(QStringLiteral("config/application.ini"));
    TLogger::setRotation(config.logSizeLimit, config.logFilesKept);
    for (const QString &warning : config.warnings)
        tWarn("%s", qPrintable(warning));
    if (!loadControllers())
        return ExitFailure;

    TActionDispatcher::callStaticHook("staticInitialize");
    HttpServer server(config);
    QString error;
    if (!server.start(&error)) {
        tError("%s", qPrintable(error));
        TActionDispatcher::callStaticHook("staticRelease");
        return ExitFailure;
    }
    tInfo("listening on %s port %d with %d worker threads",
          config.listenAddress.isEmpty() ? "every address" : qPrintable(config.listenAddress), config.port,
          config.workerThreads);

    int signal = 0;
    while (sigwait(&stopSignals, &signal) != 0) {
    }
    tInfo("signal %d: stopping", signal);
    server.stop(DrainTimeoutMs);
    TActionDispatcher::callStaticHook("staticRelease");
    tInfo("stopped");
    TLogger::close();
    return 0;
}
