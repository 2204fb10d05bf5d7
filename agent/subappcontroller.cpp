#include "subappcontroller.h"

#include "sdkcontroller.h"
#include "terminalappcommunication.h"

#include <QCoreApplication>
#include <QDebug>

SubAppController::SubAppController(QObject *parent)
    : QObject(parent), reader(new TerminalAppCommunication(this)), sdkController(nullptr)
{
    qDebug("## %s().", "SubAppController");
    connect(reader, &TerminalAppCommunication::notifyTerminate, this, &SubAppController::terminate);
    if (!SDKController::instance)
        SDKController::instance = new SDKController();
    sdkController = SDKController::instance;
    connect(sdkController, &SDKController::notifyConnectFailed, this, &SubAppController::terminate);
    connect(sdkController, &SDKController::notifyStatusDisconnected, this, &SubAppController::terminate);
}

SubAppController::~SubAppController()
{
    qDebug("## %s().", "~SubAppController");
}

void SubAppController::setup(const QString &type, const QString &address, const QString &serial)
{
    qDebug("## %s().", "setup");
    sdkController->setup(type, address, serial);
}

void SubAppController::start()
{
    qDebug("## %s().", "start");
    sdkController->start();
    reader->start();
}

void SubAppController::stop()
{
    qDebug("## %s().", "stop");
    sdkController->stop();
    reader->stopReading();
}

void SubAppController::terminate()
{
    qDebug("## %s().", "terminate");
    QCoreApplication::exit(0);
}
