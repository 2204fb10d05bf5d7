// MeasureResultFileController ("measureresultfilecontroller"): the measurement results of the
// table measure_result_file and their files in the result directory.
//   GET    /measureresultfile/index?vendorID=V[&jobName=J][&uniqueData=U]   the vendor's results, JSON
//   GET    /measureresultfile/download?measureResultId=NAME                 one result file
//   DELETE /measureresultfile/remove/NAME                                   one result: row, then file
//   GET    /measureresultfile/redownload?measureResultId=NAME&measureCondition=M&illuminant=I
//          &observer=O&dataKind=D                                           the result written anew
// The table is outside input: a row's file names are used only where PlainFileName accepts them,
// and a row whose own file name (filepath) it refuses is answered as a row whose file is missing.
// A deletion whose row another deletion removed first answers as for a missing row. When the rows
// cannot be read (the database unreachable, the query refused), every action answers 500
// "file:fail to read the results" after its method and parameter checks, and touches no file.
// A regeneration reads the row's raw measurement file and the sheet's chart definition, writes a
// new file in the row's output format, records it in the row (filepath3, filecreatedate) and only
// then removes the previous regenerated file.
#ifndef MEASURERESULTFILECONTROLLER_H
#define MEASURERESULTFILECONTROLLER_H

#include "applicationcontroller.h"
#include "measurementdata.h"
#include "sdkwrapper.h"

#include <QJsonObject>
#include <QList>
#include <QString>

class MeasureResultFile;

class MeasureResultFileController : public ApplicationController
{
    Q_OBJECT
public:
    MeasureResultFileController() = default;
    // Leaves serialNumber empty.
    MeasureResultFileController(const MeasureResultFileController &other);

public slots:
    void index();
    void remove(const QString &measureResultId);
    void download();
    void redownload();

public:
    // Reads the raw measurement file rawFileName of the result directory into data and sheets
    // (a new patch array of sheets' patch count, owned by the caller) with the expected colours
    // of the chart definition chartFileName, and sets serialNumber. False when the file cannot
    // be opened, is a symbolic link or its name is not a plain name; nothing is allocated then.
    bool input(const QString &rawFileName, MeasurementData &data, MeasurementDataSheets &sheets,
               const QString &chartFileName);
    // Writes the result file of the row's output kind under a new name, records it in the row
    // and removes the previous regenerated file. False when nothing was recorded; the previous
    // regenerated file then stays and no new file is left behind.
    bool output(MeasureResultFile &row, const MeasureConditionSetting &setting, MeasureConditionIndex index,
                const MeasurementDataSheets &sheets);
    // A new result file name for the output kind.
    QString getFileName(uint32_ov kind);
    // The chart definition reader with the regeneration's rules: a "colorType" outside 1 to 6
    // fails the read, entries are appended to colors and nothing is released beforehand.
    bool readChartDefinitionData2(const QString &path, ChartCoordinate &coordinate, PatchColors &colors);
    bool jsonValueToInt(QJsonObject &object, const char *key, uint &value);
    QString jsonValueToString(const QJsonObject &object, const QString &key);

private:
    // The content type of a result file: "text/tab-separated-values" for ".tsv", else "text/"
    // and the lower-case extension of filepath.
    QByteArray contentTypeOf(const QString &filepath);
    // Whether the table was read and held a row for the id.
    enum class RowLookup { Found, Missing, Unread };
    // The first row of all rows whose filepath equals id exactly: Missing when there is none or
    // id is empty, Unread when the query failed (row untouched then).
    static RowLookup findRow(const QString &id, MeasureResultFile &row);
    // 500 "file:fail to read the results": the table could not be read, so no answer about its rows.
    void renderReadFailure();
    // True when the row's own file name (filepath, a value of the table) names an entry directly
    // inside the result directory; the file of any other row is left alone as a missing one.
    static bool hasPlainFileName(const MeasureResultFile &row);
    void readExpectedColors(const QString &chartFileName, PatchColors &colors);

    QString serialNumber;
};

#endif // MEASURERESULTFILECONTROLLER_H
