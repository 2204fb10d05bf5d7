// ChartInfoController ("chartinfocontroller"): stores and deletes the chart definition of one
// chart sheet as "VENDOR_JOB_SHEET.json" in the chart directory.
//   POST   /chartinfo/create/VENDOR/JOB/SHEET   body: the definition (application/json)
//   DELETE /chartinfo/remove/VENDOR/JOB/SHEET
// A definition is stored only when it passes checkChartData, as a whole file that replaces what
// stood under the name (CommittedFile: a symbolic link there is replaced, never written through);
// the three texts are used as the request path gives them and must make a name directly inside the
// chart directory.
#ifndef CHARTINFOCONTROLLER_H
#define CHARTINFOCONTROLLER_H

#include "applicationcontroller.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

class ChartInfoController : public ApplicationController
{
    Q_OBJECT
public:
    ChartInfoController() = default;
    ChartInfoController(const ChartInfoController &other);

    // "../../../data/chart_file", relative to the web server's working directory.
    static QString directoryPath();

    // The empty text when document is a chart definition whose geometry keys are whole numbers
    // of the signed 32-bit range; otherwise the error text of the first rule that fails.
    QString checkChartData(const QJsonDocument &document);
    // True when the value under key is a JSON number, whole and within the signed 32-bit range.
    bool isJsonValueInteger(const QJsonObject &object, const QString &key);

public slots:
    void create(const QString &vendorID, const QString &jobName, const QString &chartCurrentSheet);
    void remove(const QString &appl, const QString &job, const QString &csh);

private:
    QString checkArray(const QJsonObject &top, const QString &name, std::initializer_list<const char *> keys);
};

#endif // CHARTINFOCONTROLLER_H
