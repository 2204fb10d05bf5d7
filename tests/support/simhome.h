// A throwaway home for the simulated TQ-5 instrument (platform/tq5sdk/README.md describes it).
//
//   SimHome home;                                   // temporary home; TQ5SIM_HOME points at it
//   QString usb = home.addInstrument(1, "", "SN000001");
//   process.setProcessEnvironment(home.environment());   // for child processes (TQ-MA2)
//   ... connect ...
//   home.feedSheet(usb, SimHome::exampleSheet());    // the operator feeds a sheet
//   home.triggerEvent(usb, 103);                      // the instrument reports an event
//   QJsonObject e = home.waitForEntry(usb, SimHome::Calls,
//       [](const QJsonObject &o) { return o["call"] == "TQ5_ExitMeasurement"; });
//
// A display log entry's "image" is a PNG file name relative to the instrument's folder. Feed a
// sheet once the process under test has connected (waitForCall(instrument, "TQ5_MAConnect")) or
// before: it waits in the feed folder until a connected instrument is idle.
//
// An instrument is named by its folder, as addInstrument returns it; an empty instrument names the
// home itself (its call log holds the calls made while no instrument was connected).
#ifndef SIMHOME_H
#define SIMHOME_H

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <functional>

class SimHome
{
public:
    enum Log { Calls, Display };

    // Creates the home and sets TQ5SIM_HOME for this process; the destructor restores it.
    SimHome();
    ~SimHome();
    SimHome(const SimHome &) = delete;
    SimHome &operator=(const SimHome &) = delete;

    bool isValid() const;
    QString path() const;
    // base with TQ5SIM_HOME set to this home.
    QProcessEnvironment environment(const QProcessEnvironment &base = QProcessEnvironment::systemEnvironment()) const;

    // Appends "type,address,serial" to the devices file and creates the instrument's folder.
    QString addInstrument(int connectionType, const QString &address, const QString &serial);
    // Appends any line to the devices file (for malformed lines).
    bool addDeviceLine(const QByteArray &line);
    // The folder of a listed instrument: instruments/sn-SERIAL, or ip-ADDRESS without a serial.
    QString instrumentDir(const QString &address, const QString &serial) const;

    // Writes a sheet description and moves it into the instrument's feed folder in one step.
    bool feedSheet(const QString &instrument, const QJsonObject &sheet) const;
    // Makes the connected instrument report an event with these values.
    bool triggerEvent(const QString &instrument, int code, int jobNumber = 0, int value1 = 0, int value2 = 0) const;
    // The instrument's job list (objects with status, name, id, text, value).
    bool writeJobList(const QString &instrument, const QJsonArray &jobs) const;

    // Every entry of a log, in order.
    QList<QJsonObject> readLog(const QString &instrument, Log log = Calls) const;
    // The entries of the call log whose "call" is call.
    QList<QJsonObject> calls(const QString &instrument, const QString &call) const;
    // Polls the log until an entry at index from or later matches; an empty object on timeout.
    QJsonObject waitForEntry(const QString &instrument, Log log, const std::function<bool(const QJsonObject &)> &match,
                             int from = 0, int timeoutMs = 15000) const;
    // Shorthand: the first entry of the call log at index from or later with that "call" (and
    // "code", for "event", when code is not -1).
    QJsonObject waitForCall(const QString &instrument, const QString &call, int from = 0, int code = -1,
                            int timeoutMs = 15000) const;

    // A sheet that the agent measures without failure: QR fields for vendor "V001", job "JOB1",
    // sheet 1 of 1 (condition M0, illuminant D50, 2-degree observer, L*a*b*, CGATS.17 XML) and one
    // 2 x 3 area of coloured patches.
    static QJsonObject exampleSheet();

private:
    QString logPath(const QString &instrument, Log log) const;

    QTemporaryDir dir_;
    QByteArray previous_;
    bool hadPrevious_;
};

#endif
