// QrCodeInfoController ("qrcodeinfocontroller"): draws QR-code images of job data and serves and
// deletes them by UUID from the QR-code directory.
//   POST   /qrcodeinfo/create          body: the job data (application/json); 201, location UUID
//   GET    /qrcodeinfo/download/UUID   the image, image/tiff
//   DELETE /qrcodeinfo/remove/UUID
#ifndef QRCODEINFOCONTROLLER_H
#define QRCODEINFOCONTROLLER_H

#include "applicationcontroller.h"
#include "sdkwrapper.h"

#include <QJsonObject>
#include <QString>

class QrCodeInfoController : public ApplicationController
{
    Q_OBJECT
public:
    QrCodeInfoController() = default;
    QrCodeInfoController(const QrCodeInfoController &other);

    // "../../../data/qrcode_info", relative to the web server's working directory.
    static QString directoryPath();

    // The text under key when it is a JSON string, else the empty text.
    QString jsonValueToString(const QJsonObject &object, const QString &key);
    // True, with value set to the number's 32-bit pattern, when the value under key is a whole
    // number of the signed 32-bit range; false and value unchanged otherwise.
    bool jsonValueToInt(const QJsonObject &object, const QString &key, uint32_ov &value);

public slots:
    void download(const QString &uuid);
    void create();
    void remove(const QString &uuid);

private:
    // Reads the job data into barcode, errorLevel and magnification; the error text of the first
    // key that fails, or the empty text.
    QString readJobData(const QJsonObject &body, BarcodeData &barcode, uint32_ov &errorLevel,
                        uint32_ov &magnification);
    QString readAreaLayout(const QJsonObject &body, QList<AreaLayout> &layouts);
};

#endif // QRCODEINFOCONTROLLER_H
