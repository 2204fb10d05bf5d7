/*
 * Turns job data sent as JSON into a QR-code image file and later serves or deletes that file.
 * create reads the body through readJobData and readAreaLayout, which report the first bad key as
 * an error text, and draws only when the whole body has passed. The image is stored under a fresh
 * UUID, and that name is the only link between the requests: the controller keeps no record of it,
 * and download and remove build the path from the UUID they are given.
 */
#include "qrcodeinfocontroller.h"

#include "jsonwholenumber.h"
#include "plainfilename.h"
#include "traceswitch.h"

#include <tcontrollerregistry.h>

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QUrl>
#include <QUuid>
#include <limits>

namespace {

// Elements that "areaLayout" may hold: the slots of the QR code's record.
const int maxAreaItems = TQ5_MAX_AREAS;
// Length of a UUID text in braces.
const int bracedUuidLength = 38;
// The library status reported when no UUID text could be made.
const int uuidFailure = -1;

TraceSwitch controllerTrace;

void trace(const char *name)
{
    controllerTrace.enter(name);
}

} // namespace

QrCodeInfoController::QrCodeInfoController(const QrCodeInfoController &other) : ApplicationController(other)
{
    trace("QrCodeInfoController");
}

QString QrCodeInfoController::directoryPath()
{
    return QStringLiteral("../../../data/qrcode_info");
}

void QrCodeInfoController::create()
{
    trace("create");
    if (!acceptMethod(Tf::Post))
        return;
    QJsonDocument document;
    if (!acceptJsonBody(document))
        return;
    // Valid JSON may also be an array, which has no keys to look up.
    if (!document.isObject())
        return renderError(Tf::BadRequest, QStringLiteral("json:fail to parse json"));

    BarcodeData barcode;
    barcode.model = QStringLiteral("TQ-5");
    uint32_ov errorLevel = 0;
    uint32_ov magnification = 0;
    // The locals are filled key by key, so after an error they are incomplete; they are dropped
    // and no image is drawn.
    const QString error = readJobData(document.object(), barcode, errorLevel, magnification);
    if (!error.isEmpty())
        return renderError(Tf::BadRequest, error);

    const QString braced = QUuid::createUuid().toString();
    qDebug().noquote() << "## QR:uuid:" + braced;
    if (braced.size() != bracedUuidLength)
        return renderError(Tf::InternalServerError,
                           QStringLiteral("file:fail to create barcode file(%1) by uid creation").arg(uuidFailure));
    // Cuts off both braces: from 38 characters, the 36 after the first one remain.
    const QString name = braced.mid(1, bracedUuidLength - 2);
    // Both numbers arrive as 32-bit patterns of signed values, and the cast to int restores the
    // sign: a requested -1, held as 4294967295, is passed on as -1.
    const int status = SDKWrapper::getInstance()->createBarcodeImage(directoryPath() + QLatin1Char('/') + name, barcode,
                                                                     int(errorLevel), int(magnification));
    if (status != 0)
        return renderError(Tf::InternalServerError, QStringLiteral("file:fail to create barcode file(%1)").arg(status));
    // The location is the bare UUID without a path, in the form that download and remove expect.
    redirect(QUrl(name), Tf::Created);
}

void QrCodeInfoController::download(const QString &uuid)
{
    trace("download");
    if (!acceptMethod(Tf::Get))
        return;
    // uuid comes from the request and becomes part of a file path, so this check has to stand
    // before the path is built.
    if (!PlainFileName::isPlain(uuid))
        return renderError(Tf::BadRequest, QStringLiteral("parameter:uuid is not a file name"));
    // The stored name has no extension to derive a type from, so the content type is given
    // outright.
    sendFile(directoryPath() + QLatin1Char('/') + uuid, "image/tiff", QString(), false);
}

void QrCodeInfoController::remove(const QString &uuid)
{
    trace("remove");
    if (!acceptMethod(Tf::Delete))
        return;
    if (!PlainFileName::isPlain(uuid))
        return renderError(Tf::BadRequest, QStringLiteral("parameter:uuid is not a file name"));
    // The result is not evaluated: a UUID without a file gets the same empty answer as a deletion.
    QFile::remove(directoryPath() + QLatin1Char('/') + uuid);
    renderEmpty();
}

// Goes through the keys in a fixed order and stops at the first failure, so a client learns of one
// bad key at a time. Fields read before that key stay set in barcode.
QString QrCodeInfoController::readJobData(const QJsonObject &body, BarcodeData &barcode, uint32_ov &errorLevel,
                                          uint32_ov &magnification)
{
    struct Text {
        const char *key;
        QString *target;
    };
    struct Number {
        const char *key;
        uint32_ov *target;
    };
    // The target is set first and then tested, so an empty string fails just like a missing key or
    // a value that is no string.
    const auto readText = [&](const Text &text) {
        *text.target = jsonValueToString(body, QLatin1String(text.key));
        return !text.target->isEmpty();
    };
    const auto readNumber = [&](const Number &number) {
        return jsonValueToInt(body, QLatin1String(number.key), *number.target);
    };
    const auto failed = [](const char *key) { return QStringLiteral("json:") + QLatin1String(key); };

    // Each entry ties a JSON key to the field it fills. The position of an entry also decides
    // which error wins: without jobName and chartSheets the answer is "json:jobName".
    for (const Text &text : {Text{"vendorID", &barcode.vendorID}, Text{"jobName", &barcode.jobName}}) {
        if (!readText(text))
            return failed(text.key);
    }
    for (const Number &number : {Number{"chartSheets", &barcode.chartSheets},
                                 Number{"chartCurrentSheet", &barcode.chartCurrentSheet},
                                 Number{"allPatchCount", &barcode.allPatchCount},
                                 Number{"allAreaCount", &barcode.allAreaCount}}) {
        if (!readNumber(number))
            return failed(number.key);
    }
    const QString layoutError = readAreaLayout(body, barcode.areaLayout);
    if (!layoutError.isEmpty())
        return layoutError;
    for (const Number &number :
         {Number{"measureCondition", &barcode.measureCondition}, Number{"illuminant", &barcode.illuminant},
          Number{"observer", &barcode.observer}, Number{"dataKind", &barcode.dataKind},
          Number{"formatKind", &barcode.formatKind}}) {
        if (!readNumber(number))
            return failed(number.key);
    }
    if (!readText(Text{"uniqueData", &barcode.uniqueData}))
        return failed("uniqueData");
    for (const Number &number : {Number{"errorLv", &errorLevel}, Number{"magnification", &magnification}}) {
        if (!readNumber(number))
            return failed(number.key);
    }
    return QString();
}

QString QrCodeInfoController::readAreaLayout(const QJsonObject &body, QList<AreaLayout> &layouts)
{
    const QJsonValue value = body.value(QStringLiteral("areaLayout"));
    if (!value.isArray())
        return QStringLiteral("json:areaLayout not array");
    const QJsonArray elements = value.toArray();
    // At least one area is required, and the upper bound keeps the list within the slots of the
    // record.
    if (elements.isEmpty() || elements.size() > maxAreaItems)
        return QStringLiteral("json:count of areaLayout is invaild");
    for (int i = 0; i < elements.size(); ++i) {
        // The index counts from 0: a bad column in the third element gives "json:areaLayout[2]
        // column", and an element that is no object gives "json:areaLayout[2]" alone.
        const QString element = QStringLiteral("json:areaLayout[%1]").arg(i);
        if (!elements.at(i).isObject())
            return element;
        const QJsonObject object = elements.at(i).toObject();
        AreaLayout layout;
        for (const auto &key : {std::make_pair("row", &layout.row), std::make_pair("column", &layout.column),
                                std::make_pair("patchCount", &layout.patchCount)}) {
            if (!jsonValueToInt(object, QLatin1String(key.first), *key.second))
                return element + QLatin1Char(' ') + QLatin1String(key.first);
        }
        // Reached only when row, column and patchCount have all been read, so layouts holds
        // complete entries in the order of the array.
        layouts.append(layout);
    }
    return QString();
}

QString QrCodeInfoController::jsonValueToString(const QJsonObject &object, const QString &key)
{
    trace("jsonValueToString");
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

bool QrCodeInfoController::jsonValueToInt(const QJsonObject &object, const QString &key, uint32_ov &value)
{
    trace("jsonValueToInt");
    qint64 number = 0;
    if (!JsonWholeNumber::read(object.value(key), std::numeric_limits<qint32>::min(),
                               std::numeric_limits<qint32>::max(), number))
        return false;
    // Keeps the bits of a negative number: -1 becomes 4294967295, and a cast back to a signed
    // 32-bit type gives -1 again.
    value = uint32_ov(qint32(number));
    return true;
}

T_REGISTER_CONTROLLER(QrCodeInfoController)
