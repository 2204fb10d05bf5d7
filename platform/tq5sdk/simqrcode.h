// The QR code of a chart sheet: the job data as text, drawn with libqrencode, read with zbar.
#ifndef SIMQRCODE_H
#define SIMQRCODE_H

#include "TQ5SDK.h"

#include <QByteArray>
#include <QString>

class SimQrCode
{
public:
    // "TQ5QR1|model|vendorID|jobName|chartSheets|chartCurrentSheet|allPatchCount|allAreaCount|
    // measureCondition|illuminant|observer|dataKind|formatKind|row.column.patchCount;...|uniqueData",
    // texts percent-encoded (README.md).
    static QByteArray encodeText(const tTQ5_BarcodeData &record);
    static bool decodeText(const QByteArray &text, tTQ5_BarcodeData *record);
    // Draws the record as a TIFF file: 0, or TQ5_ERR_PARAMETER, TQ5_ERR_ENCODE, TQ5_ERR_IO.
    static int drawImage(const QString &path, const tTQ5_BarcodeData &record, int errorLevel, int magnification);
    // Reads an image file: TQ5_BARCODE_READ (record filled), TQ5_BARCODE_NOT_FOUND (no file, no
    // code), or TQ5_BARCODE_PARAMETER_ERROR (a code that holds no job data).
    static TQ5_eBarcodeResult readImage(const QString &path, tTQ5_BarcodeData *record);
};

#endif
