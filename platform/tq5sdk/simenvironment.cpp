/*
 * Locates simulated instruments on disk: a home folder, a text list of devices inside it and one
 * folder for each device. A caller passes the home to readDevices, the list to findDevice and the
 * match to instrumentDir. Nothing is cached here, so edits to the list count from the next read.
 */
#include "simenvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

namespace {
// Never called; its address lies inside this library, which lets dladdr name the library's file.
void anchor() {}

// The percent sign is escaped too, so different texts cannot share a folder name: "A/B" becomes
// "A%2FB" and "A%2FB" becomes "A%252FB".
QByteArray folderSafe(const QByteArray &text)
{
    QByteArray out;
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_'
            || c == '-') {
            out.append(char(c));
        } else {
            static const char hex[] = "0123456789ABCDEF";
            out.append('%').append(hex[c >> 4]).append(hex[c & 15]);
        }
    }
    return out;
}
} // namespace

QString SimEnvironment::homePath()
{
    const char *env = std::getenv("TQ5SIM_HOME");
    if (env && *env)
        return QString::fromLocal8Bit(env);
    return libraryDirectory() + QStringLiteral("/tq5sim");
}

QString SimEnvironment::libraryDirectory()
{
    Dl_info info;
    if (dladdr(reinterpret_cast<void *>(&anchor), &info) && info.dli_fname)
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
    return QStringLiteral(".");
}

QList<SimDevice> SimEnvironment::readDevices(const QString &home)
{
    QList<SimDevice> devices;
    QFile file(home + QStringLiteral("/devices"));
    if (!file.open(QIODevice::ReadOnly))
        return devices;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const int first = line.indexOf(',');
        const int second = first < 0 ? -1 : line.indexOf(',', first + 1);
        // Both commas are required, though the serial after the second may be empty. Further
        // commas belong to the serial.
        if (second < 0)
            continue;
        bool ok = false;
        const int type = line.left(first).trimmed().toInt(&ok);
        if (!ok)
            continue;
        SimDevice device;
        device.connectionType = type;
        device.address = line.mid(first + 1, second - first - 1).trimmed().left(32);
        device.serial = line.mid(second + 1).trimmed().left(8);
        devices.append(device);
    }
    return devices;
}

QString SimEnvironment::instrumentDir(const QString &home, const SimDevice &device)
{
    const QByteArray name = device.serial.isEmpty() ? "ip-" + folderSafe(device.address)
                                                    : "sn-" + folderSafe(device.serial);
    return home + QStringLiteral("/instruments/") + QString::fromLatin1(name);
}

bool SimEnvironment::findDevice(const QList<SimDevice> &devices, int connectionType, const QByteArray &address,
                                const QByteArray &serial, SimDevice *found)
{
    // With neither given, both filters below would be skipped and the first device of that
    // connection type would match.
    if (address.isEmpty() && serial.isEmpty())
        return false;
    for (const SimDevice &d : devices) {
        if (d.connectionType != connectionType)
            continue;
        if (!serial.isEmpty() && d.serial != serial)
            continue;
        if (!address.isEmpty() && d.address != address)
            continue;
        *found = d;
        return true;
    }
    return false;
}

QByteArray SimEnvironment::fieldText(const char *field, int size)
{
    // The search stops at size, so a field filled to its last byte needs no terminating zero.
    const void *zero = std::memchr(field, 0, size_t(size));
    return QByteArray(field, zero ? int(static_cast<const char *>(zero) - field) : size);
}
