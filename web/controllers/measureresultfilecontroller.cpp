#include "measureresultfilecontroller.h"

#include "chartdefinitionreader.h"
#include "chartinfocontroller.h"
#include "filedatautility.h"
#include "jsonwholenumber.h"
#include "measureresultfile.h"
#include "plainfilename.h"
#include "rawmeasurementfile.h"
#include "regenerationsetting.h"
#include "resultfilewriter.h"
#include "traceswitch.h"

#include <tcontrollerregistry.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <algorithm>
#include <memory>
#include <new>
#include <utility>

namespace {

// The longest unique data that a QR code holds, in bytes of UTF-8.
const int maxUniqueDataBytes = 511;
// Position of the "T" between date and time in an ISO 8601 date and time.
const int isoTimeSeparator = 10;

// One switch for all controller objects of this file, since it is not a member.
TraceSwitch controllerTrace;

void trace(const char *name)
{
    controllerTrace.enter(name);
}

// filecreatedate as "yyyy-MM-dd hh:mm:ss" (ISO 8601 without fraction, a blank for the "T").
QString dateTimeText(const QDateTime &dateTime)
{
    QString text = dateTime.toString(Qt::ISODate);
    // The date fills positions 0 to 9, so the "T" stands at 10. An invalid date and time gives an
    // empty text, which the size test leaves as it is.
    if (text.size() > isoTimeSeparator)
        text[isoTimeSeparator] = QLatin1Char(' ');
    return text;
}

QJsonObject rowObject(const MeasureResultFile &row)
{
    QJsonObject object;
    object.insert(QStringLiteral("jobName"), row.jobname());
    object.insert(QStringLiteral("chartCurrentSheet"), row.chartcurrentsheet());
    object.insert(QStringLiteral("uniqueData"), row.uniquedata());
    object.insert(QStringLiteral("dateTime"), dateTimeText(row.filecreatedate()));
    object.insert(QStringLiteral("measureCondition"), row.measurecondition());
    object.insert(QStringLiteral("illuminant"), row.illuminant());
    object.insert(QStringLiteral("observer"), row.observer());
    object.insert(QStringLiteral("densityValue"), row.densityvalue());
    // The id handed to clients is the row's filepath; download, remove and redownload find the row
    // again by this exact text.
    object.insert(QStringLiteral("measureResultId"), row.filepath());
    // filepath2 names the raw file that redownload reads, so 0 tells the client that this result
    // cannot be regenerated.
    object.insert(QStringLiteral("spectroscopy"), row.filepath2().isEmpty() ? 0 : 1);
    return object;
}

} // namespace

MeasureResultFileController::MeasureResultFileController(const MeasureResultFileController &other)
    : ApplicationController(other)
{
    trace("MeasureResultFileController");
}

void MeasureResultFileController::index()
{
    trace("index");
    if (!acceptMethod(Tf::Get))
        return;
    const QString vendorID = httpRequest().parameter(QStringLiteral("vendorID"));
    const QString jobName = httpRequest().parameter(QStringLiteral("jobName"));
    const QString uniqueData = httpRequest().parameter(QStringLiteral("uniqueData"));
    if (vendorID.isEmpty())
        return renderError(Tf::BadRequest, tr("parameter:vendorId is not specified"));
    if (uniqueData.toUtf8().size() > maxUniqueDataBytes)
        return renderError(Tf::BadRequest, tr("parameter:length of unique data is over 511 bytes"));

    const QList<MeasureResultFile> rows = MeasureResultFile::getMeasureResultFileList(vendorID, jobName, uniqueData);
    if (MeasureResultFile::queryFailed())
        return renderReadFailure();
    QJsonArray measurement;
    for (const MeasureResultFile &row : rows)
        measurement.append(rowObject(row));
    QJsonObject answer;
    answer.insert(QStringLiteral("vendorID"), vendorID);
    answer.insert(QStringLiteral("measurement"), measurement);
    renderJson(answer);
}

void MeasureResultFileController::download()
{
    trace("download");
    if (!acceptMethod(Tf::Get))
        return;
    MeasureResultFile row;
    const RowLookup lookup = findRow(httpRequest().parameter(QStringLiteral("measureResultId")), row);
    if (lookup == RowLookup::Unread)
        return renderReadFailure();
    if (lookup == RowLookup::Missing)
        return renderError(Tf::BadRequest, tr("parameter:data is not found"));
    // A row whose name leads elsewhere is answered as a row whose file is missing.
    sendFile(hasPlainFileName(row) ? row.fileFullPath() : QString(), contentTypeOf(row.filepath()), QString(), false);
}

void MeasureResultFileController::remove(const QString &measureResultId)
{
    trace("remove");
    if (!acceptMethod(Tf::Delete))
        return;
    if (measureResultId.isEmpty())
        return renderError(Tf::InternalServerError, tr("file:file is not specified"));
    MeasureResultFile row;
    const RowLookup lookup = findRow(measureResultId, row);
    if (lookup == RowLookup::Unread)
        return renderReadFailure();
    if (lookup == RowLookup::Found) {
        // The file goes only with its row: a row that stays keeps naming an existing file. The
        // removal clears the model, so the file is named by a copy. A row that another deletion
        // removed first is a missing row, and its file is that deletion's.
        const MeasureResultFile file(row);
        if (row.remove()) {
            if (hasPlainFileName(file))
                file.deleteFile();
        } else if (!row.rowMissing()) {
            return renderError(Tf::InternalServerError, tr("file:fail to delete the result"));
        }
    }
    renderEmpty();
}

MeasureResultFileController::RowLookup MeasureResultFileController::findRow(const QString &id, MeasureResultFile &row)
{
    if (id.isEmpty())
        return RowLookup::Missing;
    const QList<MeasureResultFile> rows = MeasureResultFile::getAll();
    if (MeasureResultFile::queryFailed())
        return RowLookup::Unread;
    for (const MeasureResultFile &candidate : rows) {
        if (candidate.filepath() == id) {
            row = candidate;
            return RowLookup::Found;
        }
    }
    return RowLookup::Missing;
}

void MeasureResultFileController::renderReadFailure()
{
    renderError(Tf::InternalServerError, tr("file:fail to read the results"));
}

bool MeasureResultFileController::hasPlainFileName(const MeasureResultFile &row)
{
    return PlainFileName::isPlain(row.filepath());
}

QByteArray MeasureResultFileController::contentTypeOf(const QString &filepath)
{
    // The text after the last dot decides: "a.b.CSV" gives "text/csv". A name without a dot counts
    // as its own extension, so "result" gives "text/result". split returns at least one part, so
    // last() has an element even for an empty name.
    const QString extension = filepath.split(QLatin1Char('.')).last().toLower();
    if (extension == QLatin1String("tsv"))
        return tr("text/tab-separated-values").toUtf8();
    return tr("text/%1").arg(extension).toUtf8();
}

void MeasureResultFileController::redownload()
{
    trace("redownload");
    if (!acceptMethod(Tf::Get))
        return;
    const THttpRequest &request = httpRequest();
    const QString id = request.parameter(QStringLiteral("measureResultId"));
    const QString condition = request.parameter(QStringLiteral("measureCondition"));
    const QString illuminant = request.parameter(QStringLiteral("illuminant"));
    const QString observer = request.parameter(QStringLiteral("observer"));
    const QString dataKind = request.parameter(QStringLiteral("dataKind"));
    const std::pair<const QString &, const char *> required[] = {
        {id, "measureResultId"}, {condition, "measureCondition"}, {illuminant, "illuminant"},
        {observer, "observer"}, {dataKind, "dataKind"}};
    for (const auto &parameter : required) {
        if (parameter.first.isEmpty())
            return renderError(Tf::BadRequest, tr("parameter:%1 is not specified").arg(QLatin1String(parameter.second)));
    }
    MeasureConditionSetting setting;
    MeasureConditionIndex index;
    const QString refusal = RegenerationSetting::build(condition, illuminant, observer, dataKind, setting, index);
    if (!refusal.isEmpty())
        return renderError(Tf::BadRequest, refusal);

    MeasureResultFile row;
    const RowLookup lookup = findRow(id, row);
    if (lookup == RowLookup::Unread)
        return renderReadFailure();
    if (lookup == RowLookup::Missing)
        return renderError(Tf::BadRequest, tr("parameter:data is not found"));
    const QString chartName =
        ChartDefinitionReader::fileName(row.vendorid(), row.jobname(), uint32_ov(row.chartcurrentsheet()));
    MeasurementData data = {};
    MeasurementDataSheets sheets = {};
    if (!input(row.filepath2(), data, sheets, chartName))
        return renderError(Tf::BadRequest, tr("failed in input of a file"));
    const std::unique_ptr<MeasurementData::MeasureData[]> patches(data.patches);
    data.reserved1 = MeasurementDataReserved1;
    data.reserved2 = MeasurementDataReserved2;
    sheets.measurementData = &data;

    if (!output(row, setting, index, sheets))
        return renderError(Tf::BadRequest, tr("failed in output of a file"));
    sendFile(MeasureResultFile::directoryPath() + QLatin1Char('/') + row.filepath3(), contentTypeOf(row.filepath()),
             QString(), false);
}

bool MeasureResultFileController::input(const QString &rawFileName, MeasurementData &data,
                                        MeasurementDataSheets &sheets, const QString &chartFileName)
{
    trace("input");
    // A name from a row is opened only directly inside the result directory, and a symbolic link
    // there is not followed.
    if (!PlainFileName::isPlain(rawFileName))
        return false;
    const QString path = MeasureResultFile::directoryPath() + QLatin1Char('/') + rawFileName;
    const QFileInfo entry(path);
    if (!entry.isFile() || entry.isSymLink())
        return false;

    PatchColors colors;
    readExpectedColors(chartFileName, colors);
    RawMeasurementFile::Sheet sheet;
    const RawMeasurementFile::ReadResult result = RawMeasurementFile::read(path, colors, sheet);
    ChartDefinitionReader::releasePatchColors(colors);
    if (result != RawMeasurementFile::ReadResult::Read)
        return false;

    data.patches = new (std::nothrow) MeasurementData::MeasureData[sheet.patches.size()];
    if (!data.patches)
        return false;
    std::copy(sheet.patches.begin(), sheet.patches.end(), data.patches);
    const RawMeasurementFile::Header &header = sheet.header;
    serialNumber = header.serialNumber;
    sheets.sheetCount = header.chartSheets;
    sheets.patchCount = header.patchCount;
    sheets.barcodeObserver = header.observer;
    data.sheetWidth = header.sheetWidth;
    data.sheetHeight = header.sheetHeight;
    data.patchCount = int32_ov(header.patchCount);
    data.patchCount2 = data.patchCount;
    return true;
}

// The expected colours of the chart definition chartFileName, when the chart directory lists it:
// what a failed read appended stays, followed by one empty entry.
void MeasureResultFileController::readExpectedColors(const QString &chartFileName, PatchColors &colors)
{
    const QString directory = ChartInfoController::directoryPath();
    // An unlisted chart leaves colors empty and reports nothing; input reads the raw file either
    // way.
    if (!ChartDefinitionReader::isListed(directory, chartFileName))
        return;
    ChartCoordinate coordinate;
    if (!readChartDefinitionData2(directory + QLatin1Char('/') + chartFileName, coordinate, colors))
        colors.append(tCOM_PatchColors());
}

bool MeasureResultFileController::output(MeasureResultFile &row, const MeasureConditionSetting &setting,
                                         MeasureConditionIndex index, const MeasurementDataSheets &sheets)
{
    trace("output");
    const uint32_ov kind = uint32_ov(row.kind());
    const QString name = getFileName(kind);
    // One time value serves both the file's creation time and the row's filecreatedate, so the two
    // agree.
    const QDateTime now = QDateTime::currentDateTime();
    // Tested before a file exists, so this return has nothing to clean up.
    if (!ResultFileWriter::hasWriter(kind))
        return false;
    const QString directory = MeasureResultFile::directoryPath() + QLatin1Char('/');
    // The new file first: until the row names it, the previous regenerated file stays.
    if (ResultFileWriter::write(kind, directory + name, ResultFileWriter::creationTime(now), setting, index, sheets,
                                serialNumber)
        != FuncRetSuccess) {
        // A failed write may leave a partial file under the new name.
        QFile::remove(directory + name);
        return false;
    }
    // Saved before setFilepath3 overwrites it, as the clean-up at the end needs the old name.
    const QString previous = row.filepath3();
    row.setFilecreatedate(now);
    row.setFilepath3(name);
    // When the update fails, the new file is removed and the previous one kept. The row object
    // already carries the new name and date by then, so a caller must not go on using it.
    if (!row.update()) {
        QFile::remove(directory + name);
        return false;
    }
    // isPlain also refuses the empty name of a row that has no regenerated file yet. The new name
    // must differ from previous, or this would delete the file just recorded.
    if (PlainFileName::isPlain(previous))
        QFile::remove(directory + previous);
    return true;
}

QString MeasureResultFileController::getFileName(uint32_ov kind)
{
    trace("getFileName");
    return FileDataUtility::instance()->getFileName(kind);
}

bool MeasureResultFileController::readChartDefinitionData2(const QString &path, ChartCoordinate &coordinate,
                                                           PatchColors &colors)
{
    trace("readChartDefinitionData2");
    ChartDefinitionReader::Policy policy;
    policy.rejectOtherColorType = true;
    // Sends the reader's number lookups through jsonValueToInt, so its range rule applies to them.
    // The captured this is needed only during the read below.
    policy.readKey = [this](QJsonObject &object, const char *key, uint &value) {
        return jsonValueToInt(object, key, value);
    };
    return ChartDefinitionReader::read(path, coordinate, colors, policy);
}

bool MeasureResultFileController::jsonValueToInt(QJsonObject &object, const char *key, uint &value)
{
    qint64 number = 0;
    // The lower bound 0 makes a negative number fail instead of wrapping to a large uint. value is
    // written only on success.
    if (!JsonWholeNumber::read(object.value(QLatin1String(key)), 0, JsonWholeNumber::unsignedMaximum, number))
        return false;
    value = uint(number);
    return true;
}

QString MeasureResultFileController::jsonValueToString(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    // A missing key, a value of another type such as the number 5, and an empty string all give
    // the empty text, so a caller cannot tell them apart.
    return value.isString() ? value.toString() : QString();
}

T_REGISTER_CONTROLLER(MeasureResultFileController)
