#ifndef MEASURERESULTFILE_H
#define MEASURERESULTFILE_H

#include <tabstractmodel.h>

#include <QDateTime>
#include <QJsonArray>
#include <QList>
#include <QSharedDataPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class MeasureResultFileObject;

// The model of one row of measure_result_file (one result file).
//
// Copies: the copy constructor and the constructor from a record copy the values; operator=
// shares the other model's record until either model's setter (or modelData()) detaches it.
// A model always holds a record; a default one has empty texts, a null date and zero integers.
// Setters change the model in memory only; update() writes every value to the row with the
// model's filepath, remove() deletes that row; both return false when no row was touched.
// Queries read the table anew each time; a failed query gives an empty list (count(): -1), and
// queryFailed() after a list tells it from an empty result.
// Result files live in directoryPath(), relative to the web server's working directory.
// Every operation but the four database forwards writes its entry trace "## name().".
class MeasureResultFile : public TAbstractModel
{
public:
    MeasureResultFile();
    MeasureResultFile(const MeasureResultFile &other);
    MeasureResultFile(const MeasureResultFileObject &object);
    ~MeasureResultFile() override;

    QString vendorid() const;
    void setVendorid(const QString &vendorid);
    QString jobname() const;
    void setJobname(const QString &jobname);
    QDateTime filecreatedate() const;
    void setFilecreatedate(const QDateTime &filecreatedate);
    QString filepath() const;
    void setFilepath(const QString &filepath);
    int chartsheets() const;
    void setChartsheets(int chartsheets);
    int chartcurrentsheet() const;
    void setChartcurrentsheet(int chartcurrentsheet);
    int measurecondition() const;
    void setMeasurecondition(int measurecondition);
    int illuminant() const;
    void setIlluminant(int illuminant);
    int observer() const;
    void setObserver(int observer);
    int densityvalue() const;
    void setDensityvalue(int densityvalue);
    QString uniquedata() const;
    void setUniquedata(const QString &uniquedata);
    QString filepath2() const;
    void setFilepath2(const QString &filepath2);
    int kind() const;
    void setKind(int kind);
    QString filepath3() const;
    void setFilepath3(const QString &filepath3);

    MeasureResultFile &operator=(const MeasureResultFile &other);

    bool create() override;
    bool save() override;
    bool update() override;
    bool remove() override;

    static QString directoryPath();
    QString fileFullPath() const;
    void deleteFile() const;

    static MeasureResultFile create(const QString &vendorid, const QString &jobname, const QDateTime &filecreatedate,
                                    const QString &filepath, int chartsheets, int chartcurrentsheet,
                                    const QString &uniquedata);
    static MeasureResultFile create(const QVariantMap &values);
    static QList<MeasureResultFile> get(const QString &vendorid);
    static QList<MeasureResultFile> get(const QString &vendorid, const QString &jobname);
    static int count();
    static QList<MeasureResultFile> getAll();
    static QJsonArray getAllJson();
    // vendorid equal to the first text; jobname equal to the second when it is not empty;
    // uniquedata beginning with the third (case-insensitive, % and _ as pattern characters) when
    // it is not empty.
    static QList<MeasureResultFile> getMeasureResultFileList(const QString &vendorid, const QString &jobname,
                                                             const QString &uniquedata);

private:
    QSharedDataPointer<MeasureResultFileObject> d;

    TSqlObject *modelData() override;
    const TSqlObject *modelData() const override;
};

#endif // MEASURERESULTFILE_H
