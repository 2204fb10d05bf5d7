#ifndef SUBAPPCONTROLLER_H
#define SUBAPPCONTROLLER_H

#include <QObject>
#include <QString>

class SDKController;
class TerminalAppCommunication;

// The agent's main-thread object: starts the controller and the standard-input reader and ends
// the event loop when the agent is told to stop or loses its instrument.
class SubAppController : public QObject
{
    Q_OBJECT

public:
    explicit SubAppController(QObject *parent = nullptr);
    ~SubAppController() override;

    void setup(const QString &type, const QString &address, const QString &serial);
    void start();
    void stop();

public slots:
    void terminate();

private:
    TerminalAppCommunication *reader;
    SDKController *sdkController;
};

#endif // SUBAPPCONTROLLER_H
