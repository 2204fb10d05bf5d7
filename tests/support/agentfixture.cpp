/*
 * Pairs one simulated instrument with one agent process and carries them from start to STOP.
 */
#include "agentfixture.h"

// Members initialise in declaration order, so home exists before the instrument and agent use it.
AgentFixture::AgentFixture(const QString &serial, const QString &address)
    : instrument(home.addInstrument(1, address, serial)), agent(home), arguments{"USB", address, serial}
{
}

bool AgentFixture::startConnected()
{
    return agent.isValid() && agent.startConnected(home, instrument, arguments);
}

bool AgentFixture::start()
{
    if (!agent.isValid())
        return false;
    agent.start(arguments);
    return agent.waitForStarted();
}

bool AgentFixture::stop()
{
    agent.writeLine("STOP");
    return agent.waitForExit() && agent.exitStatus() == QProcess::NormalExit && agent.exitCode() == 0;
}
