// One instrument on USB in a fresh simulation home and one agent for it: how most agent tests
// begin and end.
//
//   AgentFixture fixture(serial);                  // or (serial, address)
//   auto &[home, instrument, agent, arguments] = fixture;
//   QVERIFY(fixture.startConnected());             // started; its TQ5_MAConnect answered 0
//   ...
//   QVERIFY(fixture.stop());                       // "STOP" written; ended normally with code 0
#ifndef AGENTFIXTURE_H
#define AGENTFIXTURE_H

#include "agentprocess.h"
#include "simhome.h"

#include <QString>
#include <QStringList>

class AgentFixture
{
public:
    explicit AgentFixture(const QString &serial, const QString &address = QString());

    // The agent started with "USB", the address and the serial number, connected to the instrument.
    bool startConnected();
    // The same, without waiting for the connection.
    bool start();
    bool stop();

    SimHome home;
    QString instrument;
    AgentProcess agent;
    QStringList arguments;  // "USB", the address, the serial number
};

#endif // AGENTFIXTURE_H
