#ifndef TERMINALAPPCOMMUNICATION_H
#define TERMINALAPPCOMMUNICATION_H

#include <QThread>

// Reads the supervisor's commands from standard input, line by line. The line "STOP", or the end
// of the input (the supervisor is gone), ends the agent through notifyTerminate.
class TerminalAppCommunication : public QThread
{
    Q_OBJECT

public:
    explicit TerminalAppCommunication(QObject *parent = nullptr);
    ~TerminalAppCommunication() override;

    // Wakes the reader out of its wait on standard input and waits until the thread has ended.
    void stopReading();

signals:
    void notifyTerminate();

protected:
    void run() override;

private:
    int wakeFds[2] = {-1, -1};
};

#endif // TERMINALAPPCOMMUNICATION_H
