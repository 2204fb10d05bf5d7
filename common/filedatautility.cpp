/*
 * Calculates densities, colour values and spectra from a patch's raw readings, and turns them into
 * text columns; it also names result files, translates chart kinds and colour systems, and reads
 * and writes XML. CreateMeasurementDatas builds the patch location, then measuredValues runs each
 * calculation that the setting switches on. Every calculation first sets numbered options in the
 * instrument library and then calls TQ5_CalculateData, which is handed just the arrays and their
 * counts. The option calls and the calculation after them therefore belong together and must keep
 * that order.
 */
#include "filedatautility.h"

#include "filedatautility_p.h"
#include "sdkwrapper.h"

#include <QFile>
#include <QUuid>

#include <iterator>

using namespace FileDataPrivate;

namespace {

// The position in this table is the chart kind's number in both ChartKind overloads, so reordering
// it changes the meaning of stored numbers.
const char *const StringsChartKind[] = {"Normal", "Density", "Uneven"};

// In every row status is index plus 3; GetDensityStatusString relies on that distance when it
// searches by index.
struct DensityStatusEntry {
    const char *name;
    uint32_ov status;
    uint32_ov index;
};
const DensityStatusEntry DENSITY_STATUS[] = {
    {"T", 3, 0}, {"E", 4, 1}, {"A", 5, 2}, {"I", 6, 3}, {"DIN", 7, 4}};

// The values are matched to the fields by position, so a field inserted into or moved within
// MeasureConditionSetting shifts what they set.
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

// Column letters of a column counted from 0: A to Z, then AA to ZZ, then AAA onwards.
void appendColumnLetters(QByteArray &out, int32_ov column)
{
    if (column < 0)
        return;
    // Sixteen letters are ample: the largest 32-bit column needs seven. They are filled from the
    // end, since the last letter is found first.
    char letters[16];
    int first = sizeof letters;
    qint64 n = static_cast<qint64>(column) + 1;
    while (n > 0) {
        // These letters have no zero digit, so one is taken off before each division. Column 27
        // starts as n = 28: 27 % 26 = 1 gives B, 27 / 26 leaves 1, which becomes 0 and gives A, so
        // the result is "AB". Without this step column 25 would not come out as "Z".
        --n;
        letters[--first] = static_cast<char>('A' + static_cast<int>(n % 26));
        n /= 26;
    }
    out.append(letters + first, static_cast<int>(sizeof letters) - first);
}

void appendFromOne(QByteArray &out, int32_ov value)
{
    // Widened before adding, so the largest 32-bit value does not overflow.
    appendNumber(out, static_cast<qint64>(value) + 1);
}

uint32_ov conditionOption(MeasureConditionIndex index)
{
    // Conditions 0 to 15 pass unchanged; any from 16 on falls back to 0.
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
    // The library takes the counts by address. They are this function's own copies, so the
    // callers' constants stay untouched, and a count the library might change is not looked at.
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
    // SetColorCondition refuses a null setting, which is why the three colour calculations have no
    // check of their own. A failure later in the sequence leaves the options set before it
    // changed.
    if (utility->SetColorCondition(setting, index) != FuncRetSuccess ||
        utility->SetOption(OptionKind, kind) != FuncRetSuccess)
        return FuncRetFailure;
    return calculate(output, outputCount, input, inputCount);
}

typedef FuncRetCode (FileDataUtility::*Calculation)(float32_ov *, uint32_ov, const float32_ov *, uint32_ov,
                                                    const MeasureConditionSetting *, MeasureConditionIndex);

} // namespace

namespace FileDataPrivate {

void appendPatchLocation(QByteArray &out, int32_ov sheet, const MeasurementData::MeasureData &data, bool longLocation,
                         const QByteArray &separator)
{
    // With "-" as separator, sheet 0, area 1, row 4, column 27 give "1-2-5-28" in the long form
    // and "2-AB-5" in the short one. The short form leaves out the sheet and puts the column
    // before the row.
    if (longLocation) {
        appendFromOne(out, sheet);
        out += separator;
        appendFromOne(out, data.area);
        out += separator;
        appendFromOne(out, data.row);
        out += separator;
        appendFromOne(out, data.column);
        return;
    }
    appendFromOne(out, data.area);
    out += separator;
    appendColumnLetters(out, data.column);
    out += separator;
    appendFromOne(out, data.row);
}

FuncRetCode measuredValues(FileDataUtility &utility, MeasuredValues &values, const MeasureConditionSetting &setting,
                           MeasureConditionIndex index, const MeasurementData::MeasureData &data)
{
    struct Group {
        uint32_ov on;
        Calculation calculation;
        uint32_ov count;
        int decimals;
    };
    // The order of this table is the order of the data columns, so the headings from
    // measuredColumnNames must follow it. With only density and colorLab on, the result is 4 + 3 =
    // 7 values. A new group also has to be counted in the assertion below.
    const Group groups[] = {{setting.density, &FileDataUtility::CalculateDensity, DensityCount, 2},
                            {setting.colorLab, &FileDataUtility::CalculateColorLab, TripleCount, 2},
                            {setting.colorLCh, &FileDataUtility::CalculateColorLCh, TripleCount, 2},
                            {setting.colorXYZ, &FileDataUtility::CalculateColorXYZ, TripleCount, 2},
                            {setting.spectrum, &FileDataUtility::CalculateSpectrum, SpectrumCount, 7}};
    static_assert(DensityCount + 3 * TripleCount + SpectrumCount == MeasuredValues::capacity,
                  "room for every group");

    values.count = 0;
    for (const Group &group : groups) {
        if (!group.on)
            continue;
        // Sized for the spectrum, the largest group; a group of more than 36 values would need a
        // larger buffer.
        float32_ov calculated[SpectrumCount] = {};
        const FuncRetCode result =
            (utility.*group.calculation)(calculated, group.count, data.rawData, TQ5_RAW_VALUE_COUNT, &setting, index);
        // The groups finished before the failure stay in values, and count covers just those.
        if (result != FuncRetSuccess)
            return result;
        for (uint32_ov i = 0; i < group.count; ++i) {
            values.values[values.count] = calculated[i];
            values.decimals[values.count] = group.decimals;
            ++values.count;
        }
    }
    return FuncRetSuccess;
}

} // namespace FileDataPrivate

QString GetDensityStatusString(uint32_ov status)
{
    TQ_TRACE_ENTRY(trace);
    for (const DensityStatusEntry &entry : DENSITY_STATUS) {
        // Status 5 gives 2 and so "A". The subtraction is unsigned: 0 to 2 wrap to very large
        // numbers, match no row and end in the empty string.
        if (entry.index == status - 3)
            return QString::fromLatin1(entry.name);
    }
    return QString();
}

FileDataUtility::FileDataUtility() = default;

FileDataUtility::~FileDataUtility() = default;

FileDataUtility *FileDataUtility::instance()
{
    // Created at the first call and never deleted, so it stays usable while other static objects
    // are destroyed at exit.
    static FileDataUtility *const object = new FileDataUtility;
    return object;
}

QString FileDataUtility::getFileName(uint32_ov kind)
{
    TQ_TRACE_ENTRY(trace);
    // The position is the file kind. CommittedFile::removeAbandoned recognises temporary files by
    // a UUID and one of these three extensions, so a new extension has to be added to its pattern
    // as well.
    static const char *const extensions[] = {".xml", ".tsv", ".xml", ".csv", ".tsv"};
    return QUuid::createUuid().toString(QUuid::WithoutBraces) + tableText(extensions, kind);
}

QString FileDataUtility::ChartKind(int32_ov kind)
{
    TQ_TRACE_ENTRY(trace);
    // Negative kinds are caught before the cast, which would turn -1 into 4294967295.
    return kind < 0 ? QString() : tableText(StringsChartKind, static_cast<uint32_ov>(kind));
}

int32_ov FileDataUtility::ChartKind(const QString &kind)
{
    TQ_TRACE_ENTRY(trace);
    for (int32_ov i = 0; i < static_cast<int32_ov>(std::size(StringsChartKind)); ++i) {
        if (kind == QLatin1String(StringsChartKind[i]))
            return i;
    }
    // The other overload turns this -1 back into an empty string.
    return -1;
}

QString FileDataUtility::ColorSystem(uint32_ov colorType)
{
    TQ_TRACE_ENTRY(trace);
    if (colorType == 1)
        return QStringLiteral("RGB");
    if (colorType == 2)
        return QStringLiteral("CMYK");
    return QString();
}

uint32_ov FileDataUtility::ColorSystem(const QString &colorSystem)
{
    TQ_TRACE_ENTRY(trace);
    // Only all capitals or all small letters match; "Rgb" gives 0.
    if (colorSystem == QLatin1String("RGB") || colorSystem == QLatin1String("rgb"))
        return 1;
    if (colorSystem == QLatin1String("CMYK") || colorSystem == QLatin1String("cmyk"))
        return 2;
    return 0;
}

const MeasureConditionSetting &FileDataUtility::GetDefaultMeasureConditionSetting()
{
    TQ_TRACE_ENTRY(trace);
    return MEASURE_CONDITION_SETTING_DEFAULT;
}

FuncRetCode FileDataUtility::SetOption(uint32_ov option, uint32_ov value)
{
    TQ_TRACE_ENTRY(trace);
    return TQ5_SetOption(&option, &value) == TQ5_OK ? FuncRetSuccess : FuncRetFailure;
}

FuncRetCode FileDataUtility::SetColorCondition(const MeasureConditionSetting *setting, MeasureConditionIndex index)
{
    TQ_TRACE_ENTRY(trace);
    if (!setting)
        return FuncRetFailure;
    if (SetOption(OptionCondition, conditionOption(index)) != FuncRetSuccess)
        return FuncRetFailure;
    // An illuminant above the last option is cut to it, so 20 is set as 14; the observer is passed
    // on unchanged.
    const uint32_ov illuminant = setting->illuminant > MaxIlluminantOption ? MaxIlluminantOption : setting->illuminant;
    if (SetOption(OptionIlluminant, illuminant) != FuncRetSuccess)
        return FuncRetFailure;
    return SetOption(OptionObserver, setting->observer);
}

FuncRetCode FileDataUtility::CalculateDensity(float32_ov *output, uint32_ov outputCount, const float32_ov *input,
                                              uint32_ov inputCount, const MeasureConditionSetting *setting,
                                              MeasureConditionIndex index)
{
    TQ_TRACE_ENTRY(trace);
    if (!setting)
        return FuncRetFailure;
    // The density status itself is the calculation kind: it goes into the same option as KindLab
    // or KindSpectrum does for the other calculations.
    return calculateKind(this, densityConditionOption(index), setting->densityStatus, output, outputCount, input,
                         inputCount);
}

FuncRetCode FileDataUtility::CalculateColorLab(float32_ov *output, uint32_ov outputCount, const float32_ov *input,
                                               uint32_ov inputCount, const MeasureConditionSetting *setting,
                                               MeasureConditionIndex index)
{
    TQ_TRACE_ENTRY(trace);
    return calculateColor(this, KindLab, output, outputCount, input, inputCount, setting, index);
}

FuncRetCode FileDataUtility::CalculateColorLCh(float32_ov *output, uint32_ov outputCount, const float32_ov *input,
                                               uint32_ov inputCount, const MeasureConditionSetting *setting,
                                               MeasureConditionIndex index)
{
    TQ_TRACE_ENTRY(trace);
    return calculateColor(this, KindLCh, output, outputCount, input, inputCount, setting, index);
}

FuncRetCode FileDataUtility::CalculateColorXYZ(float32_ov *output, uint32_ov outputCount, const float32_ov *input,
                                               uint32_ov inputCount, const MeasureConditionSetting *setting,
                                               MeasureConditionIndex index)
{
    TQ_TRACE_ENTRY(trace);
    return calculateColor(this, KindXYZ, output, outputCount, input, inputCount, setting, index);
}

FuncRetCode FileDataUtility::CalculateSpectrum(float32_ov *output, uint32_ov outputCount, const float32_ov *input,
                                               uint32_ov inputCount, const MeasureConditionSetting *setting,
                                               MeasureConditionIndex index)
{
    TQ_TRACE_ENTRY(trace);
    if (!setting)
        return FuncRetFailure;
    // Uses conditionOption, so ID50 and ID65 are not replaced by 0 as they are for densities.
    return calculateKind(this, conditionOption(index), KindSpectrum, output, outputCount, input, inputCount);
}

// The same conversion as that of the expected patch colours.
void FileDataUtility::CalculateXYZtoSRGB(float32_ov *output, const float32_ov *input)
{
    TQ_TRACE_ENTRY(trace);
    SDKWrapper::CalculateXYZtoSRGB(output, input);
}

QStringList FileDataUtility::CreateMeasurementFields(const MeasureConditionSetting &setting)
{
    TQ_TRACE_ENTRY(trace);
    // These two headings pair with the id and location that CreateMeasurementDatas puts first; a
    // further leading column has to be added in both.
    QStringList fields{"SAMPLE_ID", "SAMPLE_LOC"};
    fields << measuredColumnNames(setting, QStringLiteral("nm"));
    return fields;
}

FuncRetCode FileDataUtility::CreateMeasurementDatas(QStringList &datas, const MeasureConditionSetting &setting,
                                                    MeasureConditionIndex index, int32_ov sheet,
                                                    const MeasurementData::MeasureData &data, const bool longLocation,
                                                    const QString &separator)
{
    TQ_TRACE_ENTRY(trace);
    QByteArray location;
    appendPatchLocation(location, sheet, data, longLocation, separator.toUtf8());
    datas.clear();
    datas << QString::number(data.id);
    datas << QString::fromUtf8(location);
    MeasuredValues values;
    // The result is returned only after the loop, so on failure datas holds the id, the location
    // and the values of the groups done before it. Callers must check the code before using the
    // row.
    const FuncRetCode result = measuredValues(*this, values, setting, index, data);
    for (int i = 0; i < values.count; ++i)
        datas << fixedText(values.values[i], values.decimals[i]);
    return result;
}

QDomElement FileDataUtility::OutputXml(QDomDocument &document, const QString &rootName,
                                       const QString &declarationTail)
{
    trace.enter("OutputXml");
    // The tail is joined on directly, so it must begin with its own space, as in "
    // standalone=\"yes\"". The declaration is appended first because it has to precede the root
    // element.
    document.appendChild(document.createProcessingInstruction(
        QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"") + declarationTail));
    // The conversion to QDomNode selects the overload below; passing document itself would call
    // this function again without end. Both handles refer to the same document.
    return OutputXml(QDomNode(document), rootName, QString());
}

QDomElement FileDataUtility::OutputXml(QDomNode parent, const QString &name, const QString &text)
{
    trace.enter("OutputXml");
    // An element has to be created by the document it is put into, and parent may be that document
    // or a node inside it.
    QDomDocument document = parent.isDocument() ? parent.toDocument() : parent.ownerDocument();
    QDomElement element = document.createElement(name);
    // Without text no child is added, so the element is saved as an empty one.
    if (!text.isEmpty())
        element.appendChild(document.createTextNode(text));
    parent.appendChild(element);
    return element;
}

FuncRetCode FileDataUtility::OutputXml(const QString &path, const QDomDocument &document)
{
    trace.enter("OutputXml");
    TextOutput out(path);
    if (!out.isOpen())
        return FuncRetFailure;
    // EncodingFromDocument takes the encoding from the XML declaration that the first overload
    // writes, not from the stream. save() returns nothing, so the outcome comes from finish().
    document.save(out.stream(), 2, QDomNode::EncodingFromDocument);
    return out.finish(FuncRetSuccess);
}

FuncRetCode FileDataUtility::InputXml(const QString &path, QDomDocument &document)
{
    trace.enter("InputXml");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return FuncRetFailure;
    return document.setContent(&file, false) ? FuncRetSuccess : FuncRetFailure;
}

