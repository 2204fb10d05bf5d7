#include "subappcontroller.h"

#include "bufferedmessageoutput.h"
#include "shutdownsignals.h"
#include "versionrequest.h"

#include <QCoreApplication>
#include <QHash>
#include <QString>

int main(int argc, char *argv[])
{
    // The XML result files' attributes come out in hash order: the same seed in every process
    // gives the same order in every file.
    qSetGlobalQHashSeed(0);
    if (VersionRequest::answer(argc, argv))
        return 0;
    if (argc != 4)
        return -1;

    // Taken before the application object exists: it removes the arguments that it reads as its
    // own options from argv.
    const QString type = QString::fromLocal8Bit(argv[1]);
    const QString address = QString::fromLocal8Bit(argv[2]);
    const QString serial = QString::fromLocal8Bit(argv[3]);

    // The traces reach standard error in large blocks rather than one write per line.
    BufferedMessageOutput::install();
    QCoreApplication app(argc, argv);
    // SIGTERM and SIGINT end the event loop as STOP does: the last try of the waiting rows and its
    // report, then the disconnect.
    const ShutdownSignals shutdownSignals;
    auto *controller = new SubAppController();
    controller->setup(type, address, serial);
    controller->start();
    const int result = app.exec();
    controller->stop();
    delete controller;
    return result;
}
