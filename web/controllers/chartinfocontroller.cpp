#include "chartinfocontroller.h"

#include "chartdefinitionreader.h"
#include "committedfile.h"
#include "jsonwholenumber.h"
#include "plainfilename.h"
#include "traceswitch.h"

#include <tcontrollerregistry.h>

#include <QFile>
#include <QJsonArray>
#include <limits>

namespace {

TraceSwitch controllerTrace;

void trace(const char *name)
{
    controllerTrace.enter(name);
}

} // namespace

ChartInfoController::ChartInfoController(const ChartInfoController &other) : ApplicationController(other) {}

QString ChartInfoController::directoryPath()
{
    return QStringLiteral("../../../data/chart_file");
}

void ChartInfoController::create(const QString &vendorID, const QString &jobName, const QString &chartCurrentSheet)
{
    trace("create");
    if (!acceptMethod(Tf::Post))
        return;
    QJsonDocument document;
    if (!acceptJsonBody(document))
        return;
    const QString error = checkChartData(document);
    if (!error.isEmpty())
        return renderError(Tf::BadRequest, error);
    const QString name = ChartDefinitionReader::fileName(vendorID, jobName, chartCurrentSheet);
    if (!PlainFileName::isPlain(name))
        return renderError(Tf::BadRequest, QStringLiteral("parameter:chart name leads outside the chart directory"));

    CommittedFile file(directoryPath() + QLatin1Char('/') + name);
    if (!file.isOpen())
        return renderError(Tf::InternalServerError, QStringLiteral("file:fail to open chart file"));
    const QByteArray content = document.toJson(QJsonDocument::Indented);
    if (file.device()->write(content) != content.size() || !file.commit())
        return renderError(Tf::InternalServerError, QStringLiteral("file:fail to write chart file"));
    renderEmpty();
}

void ChartInfoController::remove(const QString &appl, const QString &job, const QString &csh)
{
    trace("remove");
    if (!acceptMethod(Tf::Delete))
        return;
    const QString name = ChartDefinitionReader::fileName(appl, job, csh);
    if (!PlainFileName::isPlain(name))
        return renderError(Tf::BadRequest, QStringLiteral("parameter:chart name leads outside the chart directory"));
    // The result is ignored: removing a chart that does not exist is also an empty success.
    QFile::remove(directoryPath() + QLatin1Char('/') + name);
    renderEmpty();
}

QString ChartInfoController::checkChartData(const QJsonDocument &document)
{
    trace("checkChartData");
    if (!document.isObject())
        return QStringLiteral("json:fail to parse json");
    const QJsonObject top = document.object();
    // Stops at the first bad key and names it: a fractional allAreaCount gives
    // "json:allAreaCount".
    for (const char *key : {"sheetWidth", "sheetHeight", "allAreaCount", "allPatchCount"}) {
        if (!isJsonValueInteger(top, QLatin1String(key)))
            return QStringLiteral("json:") + QLatin1String(key);
    }
    const QString error = checkArray(top, QStringLiteral("areaLayout"), {"row", "column", "patchCount"});
    if (!error.isEmpty())
        return error;
    return checkArray(top, QStringLiteral("areaCoordinate"),
                      {"leftTopX", "leftTopY", "patchWidth", "patchHeight", "patchGapWidth", "patchGapHeight"});
}

// The rules of one array of area objects: an array, at most 50 elements, each an object whose
// keys are whole numbers, element after element.
QString ChartInfoController::checkArray(const QJsonObject &top, const QString &name,
                                        std::initializer_list<const char *> keys)
{
    const QJsonValue value = top.value(name);
    if (!value.isArray())
        return QStringLiteral("json:%1 not array").arg(name);
    const QJsonArray elements = value.toArray();
    if (elements.size() > ChartDefinitionReader::maxAreas)
        return QStringLiteral("json:max item of %1 is %2").arg(name).arg(ChartDefinitionReader::maxAreas);
    for (int i = 0; i < elements.size(); ++i) {
        // The index counts from 0: a bad column in the third area gives "json:areaLayout[2]
        // column".
        const QString element = QStringLiteral("json:%1[%2]").arg(name).arg(i);
        if (!elements.at(i).isObject())
            return element + QStringLiteral(" is not object");
        const QJsonObject object = elements.at(i).toObject();
        for (const char *key : keys) {
            if (!isJsonValueInteger(object, QLatin1String(key)))
                return element + QLatin1Char(' ') + QLatin1String(key);
        }
    }
    return QString();
}

// The range is that of a signed 32-bit integer, so 2147483648 is refused. Only the verdict is
// used; the number read is dropped.
bool ChartInfoController::isJsonValueInteger(const QJsonObject &object, const QString &key)
{
    trace("isJsonValueInteger");
    qint64 number = 0;
    return JsonWholeNumber::read(object.value(key), std::numeric_limits<qint32>::min(),
                                 std::numeric_limits<qint32>::max(), number);
}

T_REGISTER_CONTROLLER(ChartInfoController)
