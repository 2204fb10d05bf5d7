#ifndef QRCODEINFOCONTROLLER_H
#define QRCODEINFOCONTROLLER_H

#include "applicationcontroller.h"

// "qrcodeinfocontroller".
class QrCodeInfoController : public ApplicationController
{
    Q_OBJECT
public:
    QrCodeInfoController();
    QrCodeInfoController(const QrCodeInfoController &other);
};

#endif // QRCODEINFOCONTROLLER_H
