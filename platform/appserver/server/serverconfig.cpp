/*
 * Builds the configuration by starting from the defaults in ServerConfig and overwriting a numeric
 * field only when its key holds a number within range. read() passes each such key with its bounds
 * to readNumber(), which otherwise leaves the field alone and adds a warning if the key is
 * present. Nothing is logged here: the warnings travel in the returned object for the caller to
 * report.
 */
#include "serverconfig.h"

#include <QFileInfo>
#include <QSettings>

namespace {

const int MaxPort = 65535;
const int MaxWorkerThreads = 256;
const int MaxConnections = 65536;
const int MaxIdleSeconds = 86400;
const int MaxLogFilesKept = 1000;

template <class T>
void readNumber(const QSettings &settings, const char *key, T minimum, T maximum, T *value, QStringList *warnings)
{
    const QString name = QString::fromLatin1(key);
    if (!settings.contains(name))
        return;
    bool ok = false;
    const qlonglong number = settings.value(name).toString().trimmed().toLongLong(&ok);
    // Compared as 64-bit before narrowing to T: 4294967297 cast to a 32-bit int would become 1 and
    // pass as a thread count. An empty value fails the conversion, so it is warned about too.
    if (ok && number >= qlonglong(minimum) && number <= qlonglong(maximum)) {
        *value = T(number);
        return;
    }
    warnings->append(QStringLiteral("%1: \"%2\" is not a number from %3 to %4; %5 is used")
                         .arg(name, settings.value(name).toString())
                         .arg(qlonglong(minimum))
                         .arg(qlonglong(maximum))
                         .arg(qlonglong(*value)));
}

} // namespace

ServerConfig ServerConfig::read(const QString &path)
{
    ServerConfig config;
    if (!QFileInfo::exists(path)) {
        config.warnings << QStringLiteral("%1 not found; defaults are used").arg(path);
        return config;
    }
    const QSettings settings(path, QSettings::IniFormat);
    config.listenAddress = settings.value(QStringLiteral("ListenAddress")).toString().trimmed();
    readNumber(settings, "Port", 1, MaxPort, &config.port, &config.warnings);
    readNumber(settings, "WorkerThreads", 1, MaxWorkerThreads, &config.workerThreads, &config.warnings);
    // Both bounds are qint64 so that T matches the field, and the shift needs 64 bits; the ceiling
    // is 1 TiB.
    readNumber(settings, "RequestBodyLimit", qint64(0), qint64(1) << 40, &config.requestBodyLimit, &config.warnings);
    readNumber(settings, "ConnectionLimit", 1, MaxConnections, &config.connectionLimit, &config.warnings);
    readNumber(settings, "PerAddressConnectionLimit", 1, MaxConnections, &config.perAddressConnectionLimit,
               &config.warnings);
    readNumber(settings, "IdleTimeout", 1, MaxIdleSeconds, &config.idleTimeout, &config.warnings);
    readNumber(settings, "LogSizeLimit", qint64(0), qint64(1) << 40, &config.logSizeLimit, &config.warnings);
    readNumber(settings, "LogFilesKept", 0, MaxLogFilesKept, &config.logFilesKept, &config.warnings);
    readNumber(settings, "HeaderTimeout", 1, MaxIdleSeconds, &config.headerTimeout, &config.warnings);
    readNumber(settings, "LargeBodySize", qint64(0), qint64(1) << 40, &config.largeBodySize, &config.warnings);
    // At least 1: with no slot to give, LargeBodyGate would queue every large request and no
    // leave() would come to release it.
    readNumber(settings, "LargeBodiesAtOnce", 1, MaxWorkerThreads, &config.largeBodiesAtOnce, &config.warnings);
    return config;
}
