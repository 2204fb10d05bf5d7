// Where the simulated instruments live: the simulation home, its devices file and the folder of
// each instrument.
#ifndef SIMENVIRONMENT_H
#define SIMENVIRONMENT_H

#include <QByteArray>
#include <QList>
#include <QString>

struct SimDevice
{
    int connectionType = 0;
    QByteArray address; // at most 32 bytes
    QByteArray serial;  // at most 8 bytes
};

class SimEnvironment
{
public:
    // TQ5SIM_HOME, else the folder tq5sim beside the library file. Read afresh at every call.
    static QString homePath();
    // The folder of the library file (the working directory when it cannot be told).
    static QString libraryDirectory();
    // Every valid line of the devices file, in file order. A missing file lists nothing.
    static QList<SimDevice> readDevices(const QString &home);
    // The folder of one instrument: home/instruments/sn-SERIAL, or ip-ADDRESS when the serial is
    // empty; bytes outside [A-Za-z0-9._-] are written as %XX.
    static QString instrumentDir(const QString &home, const SimDevice &device);
    // The listed instrument a connection record names, or false.
    static bool findDevice(const QList<SimDevice> &devices, int connectionType, const QByteArray &address,
                           const QByteArray &serial, SimDevice *found);
    // A fixed-size text field up to its first zero byte.
    static QByteArray fieldText(const char *field, int size);
};

#endif
