#ifndef FILEDATAUTILITY_H
#define FILEDATAUTILITY_H

#include "measurementdata.h"

#include <QDomDocument>
#include <QDomElement>
#include <QString>
#include <QStringList>

// Name of a density status 3 to 7 ("T", "E", "A", "I", "DIN"); an empty text for any other value.
QString GetDensityStatusString(uint32_ov status);

// The result-file layer: result file names, value calculations through the instrument library,
// the columns and rows of a measured patch, and the four result-file writers.
// Keeps no state; the calculation options live in the instrument library, so one process writes
// one result file at a time.
class FileDataUtility
{
public:
    // The single object of the process, created on first use and never destroyed.
    static FileDataUtility *instance();

    virtual ~FileDataUtility();

    // A new result file name: a random UUID and the extension of the output kind.
    QString getFileName(uint32_ov kind);

    QString ChartKind(int32_ov kind);
    int32_ov ChartKind(const QString &kind);
    QString ColorSystem(uint32_ov colorType);
    uint32_ov ColorSystem(const QString &colorSystem);
    const MeasureConditionSetting &GetDefaultMeasureConditionSetting();

    // Value calculations: options 0 to 3 of the instrument library, then one calculation.
    FuncRetCode CalculateDensity(float32_ov *output, uint32_ov outputCount, const float32_ov *input,
                                 uint32_ov inputCount, const MeasureConditionSetting *setting,
                                 MeasureConditionIndex index);
    FuncRetCode CalculateColorLab(float32_ov *output, uint32_ov outputCount, const float32_ov *input,
                                  uint32_ov inputCount, const MeasureConditionSetting *setting,
                                  MeasureConditionIndex index);
    FuncRetCode CalculateColorLCh(float32_ov *output, uint32_ov outputCount, const float32_ov *input,
                                  uint32_ov inputCount, const MeasureConditionSetting *setting,
                                  MeasureConditionIndex index);
    FuncRetCode CalculateColorXYZ(float32_ov *output, uint32_ov outputCount, const float32_ov *input,
                                  uint32_ov inputCount, const MeasureConditionSetting *setting,
                                  MeasureConditionIndex index);
    FuncRetCode CalculateSpectrum(float32_ov *output, uint32_ov outputCount, const float32_ov *input,
                                  uint32_ov inputCount, const MeasureConditionSetting *setting,
                                  MeasureConditionIndex index);
    FuncRetCode SetColorCondition(const MeasureConditionSetting *setting, MeasureConditionIndex index);
    FuncRetCode SetOption(uint32_ov option, uint32_ov value);
    void CalculateXYZtoSRGB(float32_ov *output, const float32_ov *input);

    // Columns and rows of the result files.
    QStringList CreateMeasurementFields(const MeasureConditionSetting &setting);
    FuncRetCode CreateMeasurementDatas(QStringList &datas, const MeasureConditionSetting &setting,
                                       MeasureConditionIndex index, int32_ov sheet,
                                       const MeasurementData::MeasureData &data, const bool longLocation,
                                       const QString &separator);

    // Result-file writers: 0 when the whole file was written, -1 otherwise.
    FuncRetCode OutputMeasurementXmlcgats(const QString &path, const QString &originator,
                                          const QString &fileDescriptor, const QString &created,
                                          const QString &reserved, const MeasureConditionSetting &setting,
                                          MeasureConditionIndex index, const MeasurementDataSheets &sheets,
                                          const QString &serial);
    FuncRetCode OutputMeasurementFormatcgats(const QString &path, const QString &separator,
                                             const QString &originator, const QString &fileDescriptor,
                                             const QString &created, const QString &reserved,
                                             const MeasureConditionSetting &setting, MeasureConditionIndex index,
                                             const MeasurementDataSheets &sheets, const QString &serial);
    FuncRetCode OutputMeasurementXmlCxF3(const QString &path, const QString &creator, const QString &description,
                                         const QString &created, const MeasureConditionSetting &setting,
                                         MeasureConditionIndex index, const MeasurementDataSheets &sheets,
                                         const QString &serial);
    FuncRetCode OutputMeasurementFormat(const QString &path, const QString &separator, const QString &created,
                                        const MeasureConditionSetting &setting, MeasureConditionIndex index,
                                        const MeasurementDataSheets &sheets, const QString &serial);

    // XML documents: the declaration and root, one child element, saving and loading.
    QDomElement OutputXml(QDomDocument &document, const QString &rootName, const QString &declarationTail);
    QDomElement OutputXml(QDomNode parent, const QString &name, const QString &text);
    FuncRetCode OutputXml(const QString &path, const QDomDocument &document);
    FuncRetCode InputXml(const QString &path, QDomDocument &document);

private:
    FileDataUtility();
    FileDataUtility(const FileDataUtility &) = delete;
    FileDataUtility &operator=(const FileDataUtility &) = delete;
};

#endif // FILEDATAUTILITY_H
