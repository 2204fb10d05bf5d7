// ShutdownSignals: SIGTERM and SIGINT end the application's event loop, so that the shut-down
// after it runs instead of an abrupt death (the supervisor's stop script, timer and agents; the
// agent's last try of its waiting rows and its disconnect).
//
// The signal handler only writes one byte into a socket pair; the event loop reads it and quits.
// Create one object after the application object and keep it for the process's life.
#ifndef SHUTDOWNSIGNALS_H
#define SHUTDOWNSIGNALS_H

#include <QObject>

class ShutdownSignals : public QObject
{
    Q_OBJECT

public:
    explicit ShutdownSignals(QObject *parent = nullptr);
    ~ShutdownSignals() override;

private slots:
    void onSignal();
};

#endif // SHUTDOWNSIGNALS_H
