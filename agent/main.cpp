#include "subappcontroller.h"

#include "commonversion.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    if (argc == 2) {
        if (std::strcmp(argv[1], "--version") == 0)
            std::printf("%s\n", TQ_VERSION_TEXT);
        else
            std::printf("Invalid argument.\n");
        return 0;
    }
    if (argc != 4)
        return -1;

    // Taken before the application object exists: it removes the arguments that it reads as its
    // own options from argv.
    const QString type = QString::fromLocal8Bit(argv[1]);
    const QString address = QString::fromLocal8Bit(argv[2]);
    const QString serial = QString::fromLocal8Bit(argv[3]);

    QCoreApplication app(argc, argv);
    auto *controller = new SubAppController();
    controller->setup(type, address, serial);
    controller->start();
    const int result = app.exec();
    controller->stop();
    delete controller;
    return result;
}
