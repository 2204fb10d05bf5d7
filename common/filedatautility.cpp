#include "filedatautility.h"

#include "sdkwrapper.h"
#include "traceswitch.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QLocale>
#include <QTextStream>
#include <QUuid>

#include <charconv>
#include <iterator>

namespace {

// The result-file layer's entry traces.
TraceSwitch resultFileTrace;

const char *const StringsMeasureCondition[] = {
    "M0", "C", "M1", "D65", "ID50", "ID65", "F2", "F6",
    "F7", "F8", "F9", "F10", "F11", "F12", "RESERVED", "M2"};
const char *const StringsObserverIlluminant[] = {
    "A", "C", "D50", "D65", "ID50", "ID65", "F2", "F6",
    "F7", "F8", "F9", "F10", "F11", "F12", "RESERVED", "UVCUT"};
const char *const StringsColorView[] = {"2", "10"};
const char *const StringsDensityWhiteBase[] = {"Absolute", "White"};
const char *const StringsDensityStatus[] = {"T", "E", "A", "I", "DIN"};
const char *const StringsChartKind[] = {"Normal", "Density", "Uneven"};

struct DensityStatusEntry {
    const char *name;
    uint32_ov status;
    uint32_ov index;
};
const DensityStatusEntry DENSITY_STATUS[] = {
    {"T", 3, 0}, {"E", 4, 1}, {"A", 5, 2}, {"I", 6, 3}, {"DIN", 7, 4}};

const MeasureConditionSetting MEASURE_CONDITION_SETTING_DEFAULT = {1, 0, 1, 1, 1, 0, 0, 0, 2, 1, 7};

const uint32_ov ConditionCount = 16;
const uint32_ov MaxIlluminantOption = 14;
const uint32_ov DensityCount = 4;
const uint32_ov TripleCount = 3;
const uint32_ov SpectrumCount = 36;
const uint32_ov OptionCondition = 0;
const uint32_ov OptionIlluminant = 1;
const uint32_ov OptionObserver = 2;
const uint32_ov OptionKind = 3;
const uint32_ov KindLab = 0;
const uint32_ov KindLCh = 1;
const uint32_ov KindXYZ = 2;
const uint32_ov KindSpectrum = 11;

// A table's text at an index; an index outside the table gives an empty text.
template <size_t N>
QString tableText(const char *const (&table)[N], uint32_ov index)
{
    return index < N ? QString::fromLatin1(table[index]) : QString();
}

// Fixed-point text of a float widened to double: "." as decimal point whatever the locale,
// rounded to the nearest, an exact tie to the even digit.
QString fixedText(float32_ov value, int decimals)
{
    char buffer[400];
    const std::to_chars_result result =
        std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value), std::chars_format::fixed, decimals);
    if (result.ec != std::errc())
        return QString();
    return QString::fromLatin1(buffer, static_cast<int>(result.ptr - buffer));
}

QString twoDecimals(float32_ov value)
{
    return fixedText(value, 2);
}

// Column letters of a column counted from 0: A to Z, then AA to ZZ, then AAA onwards.
QString columnLetters(int32_ov column)
{
    QString letters;
    if (column < 0)
        return letters;
    qint64 n = static_cast<qint64>(column) + 1;
    while (n > 0) {
        --n;
        letters.prepend(QChar('A' + static_cast<int>(n % 26)));
        n /= 26;
    }
    return letters;
}

QString fromOne(int32_ov value)
{
    return QString::number(static_cast<qint64>(value) + 1);
}

QString patchLocation(int32_ov sheet, const MeasurementData::MeasureData &data, bool longLocation,
                      const QString &separator)
{
    if (longLocation)
        return fromOne(sheet) + separator + fromOne(data.area) + separator + fromOne(data.row) + separator +
               fromOne(data.column);
    return fromOne(data.area) + separator + columnLetters(data.column) + separator + fromOne(data.row);
}

bool isColorantType(uint32_ov colorType)
{
    return colorType >= 3 && colorType <= 6;
}

uint32_ov colorantCount(uint32_ov colorType)
{
    return colorType + 2;
}

// Number of expected colour values of a colour type.
int colorValueCount(uint32_ov colorType)
{
    if (colorType == 1)
        return 3;
    if (colorType == 2)
        return 4;
    if (isColorantType(colorType))
        return 8;
    return 0;
}

QStringList colorColumnNames(uint32_ov colorType)
{
    if (colorType == 1)
        return {"RGB_R", "RGB_G", "RGB_B"};
    if (colorType == 2)
        return {"CMYK_C", "CMYK_M", "CMYK_Y", "CMYK_K"};
    QStringList names;
    if (isColorantType(colorType)) {
        for (int i = 1; i <= 8; ++i)
            names << QStringLiteral("PC%1_%2").arg(colorantCount(colorType)).arg(i);
    }
    return names;
}

QStringList colorValueTexts(const MeasurementData::MeasureData &data, uint32_ov colorType)
{
    QStringList texts;
    const int count = colorValueCount(colorType);
    for (int i = 0; i < count; ++i)
        texts << twoDecimals(data.colorValues[i]);
    return texts;
}

uint32_ov conditionOption(MeasureConditionIndex index)
{
    return index < ConditionCount ? static_cast<uint32_ov>(index) : 0;
}

// Densities for ID50 and ID65 are calculated as for M0.
uint32_ov densityConditionOption(MeasureConditionIndex index)
{
    if (index == MeasureConditionID50 || index == MeasureConditionID65)
        return 0;
    return conditionOption(index);
}

FuncRetCode calculate(float32_ov *output, uint32_ov outputCount, const float32_ov *input, uint32_ov inputCount)
{
    if (!output || !input)
        return FuncRetFailure;
    return TQ5_CalculateData(output, &outputCount, input, &inputCount) == TQ5_OK ? FuncRetSuccess : FuncRetFailure;
}

// Densities and the spectrum: the condition, the kind, then the calculation; options 1 and 2 stay as
// they are.
FuncRetCode calculateKind(FileDataUtility *utility, uint32_ov condition, uint32_ov kind, float32_ov *output,
                          uint32_ov outputCount, const float32_ov *input, uint32_ov inputCount)
{
    if (utility->SetOption(OptionCondition, condition) != FuncRetSuccess ||
        utility->SetOption(OptionKind, kind) != FuncRetSuccess)
        return FuncRetFailure;
    return calculate(output, outputCount, input, inputCount);
}

// L*a*b*, L*C*h and XYZ: condition, illuminant and observer, the kind, then the calculation.
FuncRetCode calculateColor(FileDataUtility *utility, uint32_ov kind, float32_ov *output, uint32_ov outputCount,
                           const float32_ov *input, uint32_ov inputCount, const MeasureConditionSetting *setting,
                           MeasureConditionIndex index)
{
    if (utility->SetColorCondition(setting, index) != FuncRetSuccess ||
        utility->SetOption(OptionKind, kind) != FuncRetSuccess)
        return FuncRetFailure;
    return calculate(output, outputCount, input, inputCount);
}

// The creation time that the callers pass ("yyyy/MM/dd hh:mm:ss.zzz"), read without a time zone so
// that no local-time rule shifts its fields; an invalid time for any other text.
QDateTime parseCreated(const QString &created)
{
    const int blank = created.indexOf(QLatin1Char(' '));
    if (blank < 0)
        return QDateTime();
    const QDate date = QDate::fromString(created.left(blank), QStringLiteral("yyyy/MM/dd"));
    const QTime time = QTime::fromString(created.mid(blank + 1), QStringLiteral("hh:mm:ss.zzz"));
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::UTC);
}

QString createdText(const QDateTime &created, const QString &pattern)
{
    return created.isValid() ? QLocale::c().toString(created, pattern) : QString();
}

// The first sheet's patches, or none when the record holds no usable array.
struct SheetPatches {
    const MeasurementData::MeasureData *patches = nullptr;
    int32_ov count = 0;
    bool valid = true;
};

SheetPatches firstSheet(const MeasurementDataSheets &sheets)
{
    SheetPatches sheet;
    if (!sheets.measurementData) {
        sheet.valid = false;
        return sheet;
    }
    const MeasurementData &data = sheets.measurementData[0];
    if (data.patchCount > 0 && !data.patches) {
        sheet.valid = false;
        return sheet;
    }
    sheet.patches = data.patches;
    sheet.count = data.patchCount > 0 ? data.patchCount : 0;
    return sheet;
}

// The colour type that chooses a file's colour columns: that of the first patch.
uint32_ov firstColorType(const SheetPatches &sheet)
{
    return sheet.count > 0 ? sheet.patches[0].colorType : 0;
}

// A file opened for writing, truncated, in text mode, through a UTF-8 stream without byte-order mark;
// finish() reports a write that failed after the open (a full disk).
class TextOutput
{
public:
    explicit TextOutput(const QString &path) : file(path)
    {
        opened = file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
        if (opened) {
            textStream.setDevice(&file);
            textStream.setCodec("UTF-8");
            textStream.setGenerateByteOrderMark(false);
        }
    }
    bool isOpen() const { return opened; }
    QTextStream &stream() { return textStream; }
    void line(const QString &text) { textStream << text << '\n'; }
    FuncRetCode finish(FuncRetCode result)
    {
        textStream.flush();
        const bool written = textStream.status() == QTextStream::Ok && file.flush() && file.error() == QFile::NoError;
        file.close();
        return written && file.error() == QFile::NoError ? result : FuncRetFailure;
    }

private:
    QFile file;
    QTextStream textStream;
    bool opened = false;
};

} // namespace

QString GetDensityStatusString(uint32_ov status)
{
    TQ_TRACE_ENTRY(resultFileTrace);
    for (const DensityStatusEntry &entry : DENSITY_STATUS) {
        if (entry.index == status - 3)
            return QString::fromLatin1(entry.name);
    }
    return QString();
}

FileDataUtility::FileDataUtility() = default;

FileDataUtility::~FileDataUtility() = default;

FileDataUtility *FileDataUtility::instance()
{
    static FileDataUtility *const object = new FileDataUtility;
    return object;
}

QString FileDataUtility::getFileName(uint32_ov kind)
{
    TQ_TRACE_ENTRY(resultFileTrace);
    static const char *const extensions[] = {".xml", ".tsv", ".xml", ".csv", ".tsv"};
    return QUuid::createUuid().toString(QUuid::WithoutBraces) + tableText(extensions, kind);
}

QString FileDataUtility::ChartKind(int32_ov kind)
{
    TQ_TRACE_ENTRY(resultFileTrace);
    return kind < 0 ? QString() : tableText(StringsChartKind, static_cast<uint32_ov>(kind));
}

int32_ov FileDataUtility::ChartKind(const QString &kind)
{
    TQ_TRACE_ENTRY(resultFileTrace);
    for (int32_ov i = 0; i < static_cast<int32_ov>(std::size(StringsChartKind)); ++i) {
        if (kind == QLatin1String(StringsChartKind[i]))
            return i;
    }
    return -1;
}

QString FileDataUtility::ColorSystem(uint32_ov colorType)
{
    TQ_TRACE_ENTRY(resultFileTrace);
    if (colorType == 1)
        return QStringLiteral("RGB");
    if (colorType == 2)
        return QStringLiteral("CMYK");
    return QString();
}

uint32_ov FileDataUtility::ColorSystem(const QString &colorSystem)
{
    TQ_TRACE_ENTRY(resultFileTrace);
    if (colorSystem == QLatin1String("RGB") || colorSystem == QLatin1String("rgb"))
        return 1;
    if (colorSystem == QLatin1String("CMYK") || colorSystem == QLatin1String("cmyk"))
        return 2;
    return 0;
}

const MeasureConditionSetting &FileDataUtility::GetDefaultMeasureConditionSetting()
{
    TQ_TRACE_ENTRY(resultFileTrace);
    return MEASURE_CONDITION_SETTING_DEFAULT;
}

FuncRetCode FileDataUtility::SetOption(uint32_ov option, uint32_ov value)
{
    TQ_TRACE_ENTRY(resultFileTrace);
    return TQ5_SetOption(&option, &value) == TQ5_OK ? FuncRetSuccess : FuncRetFailure;
}

FuncRetCode FileDataUtility::SetColorCondition(const MeasureConditionSetting *setting, MeasureConditionIndex index)
{
    TQ_TRACE_ENTRY(resultFileTrace);
    if (!setting)
        return FuncRetFailure;
    if (SetOption(OptionCondition, conditionOption(index)) != FuncRetSuccess)
        return FuncRetFailure;
    const uint32_ov illuminant = setting->illuminant > MaxIlluminantOption ? MaxIlluminantOption : setting->illuminant;
    if (SetOption(OptionIlluminant, illuminant) != FuncRetSuccess)
        return FuncRetFailure;
    return SetOption(OptionObserver, setting->observer);
}

FuncRetCode FileDataUtility::CalculateDensity(float32_ov *output, uint32_ov outputCount, const float32_ov *input,
                                              uint32_ov inputCount, const MeasureConditionSetting *setting,
                                              MeasureConditionIndex index)
{
    TQ_TRACE_ENTRY(resultFileTrace);
    if (!setting)
        return FuncRetFailure;
    return calculateKind(this, densityConditionOption(index), setting->densityStatus, output, outputCount, input,
                         inputCount);
}

FuncRetCode FileDataUtility::CalculateColorLab(float32_ov *output, uint32_ov outputCount, const float32_ov *input,
                                               uint32_ov inputCount, const MeasureConditionSetting *setting,
                                               MeasureConditionIndex index)
{
    TQ_TRACE_ENTRY(resultFileTrace);
    return calculateColor(this, KindLab, output, outputCount, input, inputCount, setting, index);
}

FuncRetCode FileDataUtility::CalculateColorLCh(float32_ov *output, uint32_ov outputCount, const float32_ov *input,
                                               uint32_ov inputCount, const MeasureConditionSetting *setting,
                                               MeasureConditionIndex index)
{
    TQ_TRACE_ENTRY(resultFileTrace);
    return calculateColor(this, KindLCh, output, outputCount, input, inputCount, setting, index);
}

FuncRetCode FileDataUtility::CalculateColorXYZ(float32_ov *output, uint32_ov outputCount, const float32_ov *input,
                                               uint32_ov inputCount, const MeasureConditionSetting *setting,
                                               MeasureConditionIndex index)
{
    TQ_TRACE_ENTRY(resultFileTrace);
    return calculateColor(this, KindXYZ, output, outputCount, input, inputCount, setting, index);
}

FuncRetCode FileDataUtility::CalculateSpectrum(float32_ov *output, uint32_ov outputCount, const float32_ov *input,
                                               uint32_ov inputCount, const MeasureConditionSetting *setting,
                                               MeasureConditionIndex index)
{
    TQ_TRACE_ENTRY(resultFileTrace);
    if (!setting)
        return FuncRetFailure;
    return calculateKind(this, conditionOption(index), KindSpectrum, output, outputCount, input, inputCount);
}

// The same conversion as that of the expected patch colours.
void FileDataUtility::CalculateXYZtoSRGB(float32_ov *output, const float32_ov *input)
{
    TQ_TRACE_ENTRY(resultFileTrace);
    SDKWrapper::CalculateXYZtoSRGB(output, input);
}

QStringList FileDataUtility::CreateMeasurementFields(const MeasureConditionSetting &setting)
{
    TQ_TRACE_ENTRY(resultFileTrace);
    QStringList fields{"SAMPLE_ID", "SAMPLE_LOC"};
    if (setting.density)
        fields << "D_RED" << "D_GREEN" << "D_BLUE" << "D_VIS";
    if (setting.colorLab)
        fields << "LAB_L" << "LAB_A" << "LAB_B";
    if (setting.colorLCh)
        fields << "LAB_L" << "LAB_C" << "LAB_H";
    if (setting.colorXYZ)
        fields << "XYZ_X" << "XYZ_Y" << "XYZ_Z";
    if (setting.spectrum) {
        for (int nm = 380; nm <= 730; nm += 10)
            fields << QStringLiteral("nm%1").arg(nm);
    }
    return fields;
}

FuncRetCode FileDataUtility::CreateMeasurementDatas(QStringList &datas, const MeasureConditionSetting &setting,
                                                    MeasureConditionIndex index, int32_ov sheet,
                                                    const MeasurementData::MeasureData &data, const bool longLocation,
                                                    const QString &separator)
{
    TQ_TRACE_ENTRY(resultFileTrace);
    typedef FuncRetCode (FileDataUtility::*Calculation)(float32_ov *, uint32_ov, const float32_ov *, uint32_ov,
                                                        const MeasureConditionSetting *, MeasureConditionIndex);
    struct Group {
        uint32_ov on;
        Calculation calculation;
        uint32_ov count;
        int decimals;
    };
    const Group groups[] = {{setting.density, &FileDataUtility::CalculateDensity, DensityCount, 2},
                            {setting.colorLab, &FileDataUtility::CalculateColorLab, TripleCount, 2},
                            {setting.colorLCh, &FileDataUtility::CalculateColorLCh, TripleCount, 2},
                            {setting.colorXYZ, &FileDataUtility::CalculateColorXYZ, TripleCount, 2},
                            {setting.spectrum, &FileDataUtility::CalculateSpectrum, SpectrumCount, 7}};

    datas.clear();
    datas << QString::number(data.id);
    datas << patchLocation(sheet, data, longLocation, separator);
    for (const Group &group : groups) {
        if (!group.on)
            continue;
        float32_ov values[SpectrumCount] = {};
        const FuncRetCode result =
            (this->*group.calculation)(values, group.count, data.rawData, TQ5_RAW_VALUE_COUNT, &setting, index);
        if (result != FuncRetSuccess)
            return result;
        for (uint32_ov i = 0; i < group.count; ++i)
            datas << fixedText(values[i], group.decimals);
    }
    return FuncRetSuccess;
}

FuncRetCode FileDataUtility::OutputMeasurementFormat(const QString &path, const QString &separator,
                                                     const QString &created, const MeasureConditionSetting &setting,
                                                     MeasureConditionIndex index, const MeasurementDataSheets &sheets,
                                                     const QString &serial)
{
    TQ_TRACE_ENTRY(resultFileTrace);
    const SheetPatches sheet = firstSheet(sheets);
    if (!sheet.valid)
        return FuncRetFailure;
    TextOutput out(path);
    if (!out.isOpen())
        return FuncRetFailure;

    // Each header line is followed by an empty line.
    auto header = [&out](const QString &text) {
        out.line(text);
        out.line(QString());
    };
    header("#DATA_IDENTIFIER" + separator + "MEASUREMENT_DATA");
    header("#FORMAT_VERSION" + separator + "00.00");
    header("#CREATE_TIME" + separator + createdText(parseCreated(created), QStringLiteral("yyyyMMddhhmmss")));
    header("#INSTRUMENTATION" + separator + "\"ORVELLE, INC. TQ-5\"");
    header("#SERIAL" + separator + serial);
    header("#GEOMETRY" + separator + "\"45/0\"");
    if (setting.density)
        header("#CONCENTRATION" + separator + tableText(StringsDensityWhiteBase, setting.densityWhiteBase) +
               separator + tableText(StringsDensityStatus, setting.densityStatus - 3));
    QStringList kinds;
    if (setting.colorLab)
        kinds << "L*a*b*";
    if (setting.colorLCh)
        kinds << "L*C*h";
    if (setting.colorXYZ)
        kinds << "XYZ";
    header("#COLOR" + separator + kinds.join('/') + separator + tableText(StringsColorView, setting.observer) +
           separator + tableText(StringsObserverIlluminant, setting.illuminant));
    if (setting.spectrum)
        header("#SPECTRUM");
    header("#CONDITION" + separator + tableText(StringsMeasureCondition, index));
    header("#MEASUREMENT_PATCH_COUNT" + separator + QString::number(sheets.patchCount));
    out.line("#BEGIN_MEASUREMENT_DATA");

    QStringList columns{"ID", "sheet", "area", "row", "column"};
    columns << colorColumnNames(firstColorType(sheet));
    if (setting.density)
        columns << "D_RED" << "D_GREEN" << "D_BLUE" << "D_VIS";
    if (setting.colorLab)
        columns << "LAB_L" << "LAB_A" << "LAB_B";
    if (setting.colorLCh)
        columns << "LAB_L" << "LAB_C" << "LAB_H";
    if (setting.colorXYZ)
        columns << "XYZ_X" << "XYZ_Y" << "XYZ_Z";
    if (setting.spectrum) {
        for (int nm = 380; nm <= 730; nm += 10)
            columns << QStringLiteral("SPECTRAL_NM%1").arg(nm);
    }
    out.line(columns.join(separator));

    for (int32_ov j = 0; j < sheet.count; ++j) {
        const MeasurementData::MeasureData &patch = sheet.patches[j];
        QStringList row;
        const FuncRetCode result = CreateMeasurementDatas(row, setting, index, 0, patch, true, separator);
        if (result != FuncRetSuccess)
            return out.finish(result);
        QStringList items = row.mid(0, 2);
        items << colorValueTexts(patch, patch.colorType) << row.mid(2);
        out.line(items.join(separator));
    }
    out.line("#END_MEASUREMENT_DATA");
    return out.finish(FuncRetSuccess);
}

FuncRetCode FileDataUtility::OutputMeasurementFormatcgats(const QString &path, const QString &separator,
                                                          const QString &originator, const QString &fileDescriptor,
                                                          const QString &created, const QString &,
                                                          const MeasureConditionSetting &setting,
                                                          MeasureConditionIndex index,
                                                          const MeasurementDataSheets &sheets, const QString &serial)
{
    TQ_TRACE_ENTRY(resultFileTrace);
    const SheetPatches sheet = firstSheet(sheets);
    if (!sheet.valid)
        return FuncRetFailure;
    TextOutput out(path);
    if (!out.isOpen())
        return FuncRetFailure;

    auto quoted = [](const QString &text) { return QLatin1Char('"') + text + QLatin1Char('"'); };
    out.line("CGATS.17");
    out.line("ORIGINATOR" + separator + quoted(originator));
    out.line("FILE_DESCRIPTOR" + separator + quoted(fileDescriptor));
    out.line("CREATED" + separator + quoted(createdText(parseCreated(created), QStringLiteral("yyyy/MM/ddThh:mm:ss"))));
    out.line("INSTRUMENTATION" + separator + quoted("ORVELLE, INC., TQ-5"));
    out.line("SERIAL" + separator + quoted(serial));
    out.line("MEASUREMENT_GEOMETRY" + separator + quoted("45/0"));
    out.line(QString());
    out.line("MEASUREMENT_SOURCE" + separator + quoted(tableText(StringsMeasureCondition, index)));
    if (setting.colorLab || setting.colorLCh || setting.colorXYZ) {
        out.line("WEIGHTING_FUNCTION" + separator +
                 quoted("ILLUMINANT," + tableText(StringsObserverIlluminant, setting.illuminant)));
        out.line("WEIGHTING_FUNCTION" + separator +
                 quoted("OBSERVER," + tableText(StringsColorView, setting.observer) + " degree"));
    }
    out.line("KEYWORD" + separator + quoted("SAMPLE_LOC") + " #Patch location in printing form");

    const uint32_ov colorType = firstColorType(sheet);
    if (setting.processColorId == 1 && sheets.sheetCount != 0 && sheets.measurementData[0].patchCount2 > 0 &&
        sheet.count > 0 && isColorantType(colorType)) {
        const uint32_ov n = colorantCount(colorType);
        for (uint32_ov i = 1; i <= n; ++i)
            out.line("PROCESSCOLOR_ID" + separator + quoted(QStringLiteral("%1 %2 %1Color").arg(n).arg(i)));
    }

    const QStringList fields = CreateMeasurementFields(setting);
    QStringList names = fields.mid(0, 2);
    names << colorColumnNames(colorType) << fields.mid(2);
    out.line("NUMBER_OF_FIELDS" + separator + quoted(QString::number(names.size())));
    out.line("BEGIN_DATA_FORMAT");
    out.line(names.join(separator));
    out.line("END_DATA_FORMAT");
    out.line("NUMBER_OF_SETS" + separator + quoted(QString::number(sheets.patchCount)));
    out.line("BEGIN_DATA");

    for (int32_ov j = 0; j < sheet.count; ++j) {
        const MeasurementData::MeasureData &patch = sheet.patches[j];
        QStringList row;
        const FuncRetCode result = CreateMeasurementDatas(row, setting, index, 0, patch, false, QString());
        if (result != FuncRetSuccess)
            return out.finish(result);
        QStringList items = row.mid(0, 2);
        items << colorValueTexts(patch, patch.colorType) << row.mid(2);
        out.line(items.join(separator));
    }
    out.line("END_DATA");
    return out.finish(FuncRetSuccess);
}

QDomElement FileDataUtility::OutputXml(QDomDocument &document, const QString &rootName,
                                       const QString &declarationTail)
{
    resultFileTrace.enter("OutputXml");
    document.appendChild(document.createProcessingInstruction(
        QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"") + declarationTail));
    return OutputXml(QDomNode(document), rootName, QString());
}

QDomElement FileDataUtility::OutputXml(QDomNode parent, const QString &name, const QString &text)
{
    resultFileTrace.enter("OutputXml");
    QDomDocument document = parent.isDocument() ? parent.toDocument() : parent.ownerDocument();
    QDomElement element = document.createElement(name);
    if (!text.isEmpty())
        element.appendChild(document.createTextNode(text));
    parent.appendChild(element);
    return element;
}

FuncRetCode FileDataUtility::OutputXml(const QString &path, const QDomDocument &document)
{
    resultFileTrace.enter("OutputXml");
    TextOutput out(path);
    if (!out.isOpen())
        return FuncRetFailure;
    document.save(out.stream(), 2, QDomNode::EncodingFromDocument);
    return out.finish(FuncRetSuccess);
}

FuncRetCode FileDataUtility::InputXml(const QString &path, QDomDocument &document)
{
    resultFileTrace.enter("InputXml");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return FuncRetFailure;
    return document.setContent(&file, false) ? FuncRetSuccess : FuncRetFailure;
}

FuncRetCode FileDataUtility::OutputMeasurementXmlcgats(const QString &path, const QString &originator,
                                                       const QString &fileDescriptor, const QString &created,
                                                       const QString &, const MeasureConditionSetting &setting,
                                                       MeasureConditionIndex index,
                                                       const MeasurementDataSheets &sheets, const QString &serial)
{
    TQ_TRACE_ENTRY(resultFileTrace);
    const SheetPatches sheet = firstSheet(sheets);
    if (!sheet.valid)
        return FuncRetFailure;

    QDomDocument document(QStringLiteral("cgats17 SYSTEM \"cgats_data.dtd\" []"));
    QDomElement root = OutputXml(document, QStringLiteral("cgats17"), QStringLiteral(" standalone=\"yes\""));
    root.setAttribute("std_version", "1.0");
    root.setAttribute("dtd_version", "1.0");

    const QDateTime createdTime = parseCreated(created);
    QDomElement preamble = OutputXml(root, "cgats17.preamble", QString());
    OutputXml(preamble, "standard", "CGATS.17");
    OutputXml(preamble, "originator", originator);
    OutputXml(preamble, "file_descriptor", fileDescriptor);
    OutputXml(preamble, "created", createdText(createdTime, QStringLiteral("MMMM d, yyyy")))
        .setAttribute("date", createdText(createdTime, QStringLiteral("yyyy/MM/ddThh:mm:ss")));

    QDomElement section = OutputXml(root, "cgats17.data_section", QString());
    QDomElement header = OutputXml(section, "cgats17.data_section_header", QString());
    QDomElement instrumentation = OutputXml(header, "instrumentation", "Orvelle Inc., TQ-5");
    instrumentation.setAttribute("manufacturer", "ORVELLE, INC.");
    instrumentation.setAttribute("model", "TQ-5");
    instrumentation.setAttribute("serial_number", serial);
    OutputXml(header, "measurement_geometry", "45/0");
    OutputXml(header, "measurement_source", tableText(StringsMeasureCondition, index));
    if (setting.colorLab || setting.colorLCh || setting.colorXYZ) {
        QDomElement illuminant = OutputXml(header, "weighting_function", QString());
        illuminant.setAttribute("name", "illuminant");
        illuminant.setAttribute("value", tableText(StringsObserverIlluminant, setting.illuminant));
        QDomElement observer = OutputXml(header, "weighting_function", QString());
        observer.setAttribute("name", "observer");
        observer.setAttribute("value", QStringLiteral("%1 %2").arg(tableText(StringsColorView, setting.observer),
                                                                    QStringLiteral("degree")));
    }
    QDomElement keyword = OutputXml(header, "keyword", QString());
    keyword.setAttribute("name", "SAMPLE_LOC");
    keyword.setAttribute("comment", "Patch location in printing form");
    const uint32_ov colorType = firstColorType(sheet);
    if (isColorantType(colorType)) {
        const QString n = QString::number(colorantCount(colorType));
        for (int i = 1; i <= 8; ++i) {
            QDomElement processColor = OutputXml(header, "processcolor_id", QString());
            processColor.setAttribute("colors_in_set", n);
            processColor.setAttribute("color_number", QString::number(i));
            processColor.setAttribute("color", n + "Color");
        }
    }

    const QStringList fields = CreateMeasurementFields(setting);
    const QStringList colorNames = colorColumnNames(colorType);
    QStringList names = fields.mid(0, 2);
    names << colorNames << fields.mid(2);
    QDomElement data = OutputXml(section, "cgats17.data_section_data", QString());
    OutputXml(data, "number_of_fields", QString::number(names.size()));
    QDomElement format = OutputXml(data, "data_format", QString());
    for (int p = 0; p < names.size(); ++p) {
        QDomElement field = OutputXml(format, "field_info", QString());
        field.setAttribute("pos", QString::number(p + 1));
        field.setAttribute("name", names.at(p));
    }
    OutputXml(data, "number_of_sets", QString::number(sheets.patchCount));
    QDomElement table = OutputXml(data, "table", QString());

    for (int32_ov j = 0; j < sheet.count; ++j) {
        const MeasurementData::MeasureData &patch = sheet.patches[j];
        QStringList row;
        const FuncRetCode result = CreateMeasurementDatas(row, setting, index, 0, patch, false, QString());
        if (result != FuncRetSuccess)
            return result;
        QStringList items = row.mid(0, 2);
        items << colorValueTexts(patch, colorType) << row.mid(2);
        QDomElement tr = OutputXml(table, "tr", QString());
        for (const QString &item : qAsConst(items))
            OutputXml(tr, "td", item);
    }
    return OutputXml(path, document);
}

FuncRetCode FileDataUtility::OutputMeasurementXmlCxF3(const QString &path, const QString &creator,
                                                      const QString &description, const QString &created,
                                                      const MeasureConditionSetting &setting,
                                                      MeasureConditionIndex index,
                                                      const MeasurementDataSheets &sheets, const QString &serial)
{
    TQ_TRACE_ENTRY(resultFileTrace);
    const SheetPatches sheet = firstSheet(sheets);
    if (!sheet.valid)
        return FuncRetFailure;

    QDomDocument document;
    QDomElement root = OutputXml(document, QStringLiteral("cc:CxF"), QString());
    root.setAttribute("xmlns:cc", "http://colorexchangeformat.com/CxF3-core");
    root.setAttribute("xmlns:xsi", "http://www.w3.org/2001/XMLSchema-instance");

    const QString creationDate = createdText(parseCreated(created), QStringLiteral("yyyy/MM/ddThh:mm:ss"));
    QDomElement information = OutputXml(root, "cc:FileInformation", QString());
    OutputXml(information, "cc:Creator", creator);
    OutputXml(information, "cc:Description", description);
    OutputXml(information, "cc:CreationDate", creationDate);
    QDomElement tag = OutputXml(information, "cc:Tag", QString());
    tag.setAttribute("Name", "28178_TargetType");
    tag.setAttribute("Value", "CGATS.17");

    QDomElement resources = OutputXml(root, "cc:Resources", QString());
    QDomElement objects = OutputXml(resources, "cc:ObjectCollection", QString());
    auto colorElement = [this](QDomNode parent, const QString &name) {
        QDomElement element = OutputXml(parent, name, QString());
        element.setAttribute("ColorSpecification", "CS1");
        return element;
    };
    const QString densityStatus = GetDensityStatusString(setting.densityStatus);

    for (int32_ov j = 0; j < sheet.count; ++j) {
        const MeasurementData::MeasureData &patch = sheet.patches[j];
        QStringList row;
        const FuncRetCode result = CreateMeasurementDatas(row, setting, index, 0, patch, false, QStringLiteral("-"));
        if (result != FuncRetSuccess)
            return result;
        QDomElement object = OutputXml(objects, "cc:Object", QString());
        object.setAttribute("ObjectType", "Target");
        object.setAttribute("Id", row.at(0));
        object.setAttribute("Name", row.at(1));
        OutputXml(object, "cc:CreationDate", creationDate);

        QDomElement values = OutputXml(object, "cc:ColorValues", QString());
        if (patch.colorType == 1) {
            QDomElement srgb = colorElement(values, "cc:ColorSRGB");
            OutputXml(srgb, "cc:R", twoDecimals(patch.colorValues[0]));
            OutputXml(srgb, "cc:G", twoDecimals(patch.colorValues[1]));
            OutputXml(srgb, "cc:B", twoDecimals(patch.colorValues[2]));
        }
        int next = 2;
        auto triple = [&](const QString &name, const char *const (&children)[3]) {
            QDomElement element = colorElement(values, name);
            for (const char *child : children)
                OutputXml(element, child, row.value(next++));
        };
        if (setting.density) {
            static const char *const filters[] = {"Red", "Green", "Blue", "Black"};
            for (const char *filter : filters) {
                QDomElement density = colorElement(values, "cc:ColorDensity");
                OutputXml(density, "cc:Density", row.value(next++));
                OutputXml(density, "cc:Status", densityStatus);
                OutputXml(density, "cc:Filter", filter);
            }
        }
        if (setting.colorLab)
            triple("cc:ColorCIELab", {"cc:L", "cc:A", "cc:B"});
        if (setting.colorLCh)
            triple("cc:ColorCIELch", {"cc:L", "cc:C", "cc:H"});
        if (setting.colorXYZ)
            triple("cc:ColorCIEXYZ", {"cc:X", "cc:Y", "cc:Z"});
        if (setting.spectrum) {
            QDomElement spectrum = OutputXml(values, "cc:ReflectanceSpectrum", row.mid(next).join(' '));
            spectrum.setAttribute("StartWL", "380");
            spectrum.setAttribute("ColorSpecification", "CS1");
        }

        if (patch.colorType == 2 || isColorantType(patch.colorType)) {
            QDomElement device = OutputXml(object, "cc:DeviceColorValues", QString());
            QDomElement cmyk = colorElement(device, patch.colorType == 2 ? "cc:ColorCMYK" : "cc:ColorCMYKPlusN");
            OutputXml(cmyk, "cc:Cyan", twoDecimals(patch.colorValues[0]));
            OutputXml(cmyk, "cc:Magenta", twoDecimals(patch.colorValues[1]));
            OutputXml(cmyk, "cc:Yellow", twoDecimals(patch.colorValues[2]));
            OutputXml(cmyk, "cc:Black", twoDecimals(patch.colorValues[3]));
            if (patch.colorType != 2) {
                const QString spotName = QString::number(colorantCount(patch.colorType)) + "Color";
                for (int k = 1; k <= 4; ++k) {
                    QDomElement spot = OutputXml(cmyk, "cc:SpotColor", QString());
                    OutputXml(spot, "cc:Name", spotName);
                    OutputXml(spot, "cc:Percentage", twoDecimals(patch.colorValues[3 + k]));
                }
            }
        }
    }

    QDomElement specifications = OutputXml(resources, "cc:ColorSpecificationCollection", QString());
    QDomElement colorSpecification = OutputXml(specifications, "cc:ColorSpecification", QString());
    colorSpecification.setAttribute("Id", "CS1");
    QDomElement tristimulus = OutputXml(colorSpecification, "cc:TristimulusSpec", QString());
    OutputXml(tristimulus, "cc:Illuminant", tableText(StringsObserverIlluminant, setting.illuminant));
    OutputXml(tristimulus, "cc:Observer", tableText(StringsColorView, setting.observer));
    OutputXml(tristimulus, "cc:Method", "E308_Table5");
    QDomElement measurement = OutputXml(colorSpecification, "cc:MeasurementSpec", QString());
    OutputXml(measurement, "cc:MeasurementType", "Spectrum_Reflectance");
    QDomElement geometry = OutputXml(measurement, "cc:GeometryChoice", QString());
    QDomElement angle = OutputXml(geometry, "cc:SingleAngle", QString());
    OutputXml(angle, "cc:SingleAngleConfiguration", "Annular");
    OutputXml(angle, "cc:IlluminationAngle", "45");
    OutputXml(angle, "cc:MeasurementAngle", "0.0");
    QDomElement range = OutputXml(measurement, "cc:WavelengthRange", QString());
    range.setAttribute("StartWL", "380");
    range.setAttribute("Increment", "10");
    QDomElement device = OutputXml(measurement, "cc:Device", QString());
    OutputXml(device, "cc:Manufacture", "ORVELLE, INC.");
    OutputXml(device, "cc:Model", "TQ-5");
    OutputXml(device, "cc:SerialNumber", serial);

    return OutputXml(path, document);
}
