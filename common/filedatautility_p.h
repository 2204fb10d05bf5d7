// Private to the result-file layer: the code tables, texts and file output that the four
// result-file writers (filedatautility_*.cpp) and FileDataUtility's own members share. Not part
// of the common library's interface; it may change with the writers.
#ifndef FILEDATAUTILITY_P_H
#define FILEDATAUTILITY_P_H

#include "committedfile.h"
#include "filedatautility.h"
#include "traceswitch.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <memory>

namespace FileDataPrivate {

// The result-file layer's entry traces.
extern TraceSwitch trace;

inline constexpr const char *StringsMeasureCondition[] = {
    "M0", "C", "M1", "D65", "ID50", "ID65", "F2", "F6",
    "F7", "F8", "F9", "F10", "F11", "F12", "RESERVED", "M2"};
inline constexpr const char *StringsObserverIlluminant[] = {
    "A", "C", "D50", "D65", "ID50", "ID65", "F2", "F6",
    "F7", "F8", "F9", "F10", "F11", "F12", "RESERVED", "UVCUT"};
inline constexpr const char *StringsColorView[] = {"2", "10"};
inline constexpr const char *StringsDensityWhiteBase[] = {"Absolute", "White"};
inline constexpr const char *StringsDensityStatus[] = {"T", "E", "A", "I", "DIN"};

// A table's text at an index; an index outside the table gives an empty text.
template <size_t N>
QString tableText(const char *const (&table)[N], uint32_ov index)
{
    return index < N ? QString::fromLatin1(table[index]) : QString();
}

// Fixed-point text of a float widened to double: "." as decimal point whatever the locale,
// rounded to the nearest, an exact tie to the even digit.
QString fixedText(float32_ov value, int decimals);
QString twoDecimals(float32_ov value);
// The same texts appended to a row's bytes.
void appendFixed(QByteArray &out, float32_ov value, int decimals);
void appendNumber(QByteArray &out, qint64 value);

// Colour types 3 to 6: tone values of colorantCount(type) (five to eight) colorants.
bool isColorantType(uint32_ov colorType);
uint32_ov colorantCount(uint32_ov colorType);

// The expected-colour columns of a colour type.
QStringList colorColumnNames(uint32_ov colorType);

// The measured-value columns that a setting asks for, in file order; the spectral columns are
// spectralPrefix followed by 380 to 730.
QStringList measuredColumnNames(const MeasureConditionSetting &setting, const QString &spectralPrefix);

// The CGATS.17 field names: SAMPLE_ID, SAMPLE_LOC, the colour columns of colorType, then the
// measured-value fields (through CreateMeasurementFields).
QStringList cgatsFieldNames(FileDataUtility &utility, const MeasureConditionSetting &setting, uint32_ov colorType);

// A patch's location as CreateMeasurementDatas writes it: sheet, area, row and column counted from
// 1 (longLocation), or area, column letters and row; the fields joined by separator.
void appendPatchLocation(QByteArray &out, int32_ov sheet, const MeasurementData::MeasureData &data, bool longLocation,
                         const QByteArray &separator);

// The measured values of a patch row in file order, each with its decimals, as CreateMeasurementDatas
// calculates them; on a failed calculation, count holds the values calculated before it.
struct MeasuredValues {
    static constexpr int capacity = 49;
    float32_ov values[capacity] = {};
    int decimals[capacity] = {};
    int count = 0;
};
FuncRetCode measuredValues(FileDataUtility &utility, MeasuredValues &values, const MeasureConditionSetting &setting,
                           MeasureConditionIndex index, const MeasurementData::MeasureData &data);

// One patch row: the identifier and location of CreateMeasurementDatas, the expected colour
// values of colorType, then the measured values. Fails as CreateMeasurementDatas does.
FuncRetCode patchRow(FileDataUtility &utility, QStringList &items, const MeasureConditionSetting &setting,
                     MeasureConditionIndex index, const MeasurementData::MeasureData &patch, bool longLocation,
                     const QString &separator, uint32_ov colorType);
// The same row (the location's fields joined by locationSeparator) appended to out, its items
// joined by separator, with the traces of CreateMeasurementDatas; nothing is appended on failure.
FuncRetCode appendPatchRow(FileDataUtility &utility, QByteArray &out, const MeasureConditionSetting &setting,
                           MeasureConditionIndex index, const MeasurementData::MeasureData &patch, bool longLocation,
                           const QByteArray &locationSeparator, const QByteArray &separator, uint32_ov colorType);

// The creation time that the callers pass ("yyyy/MM/dd hh:mm:ss.zzz"), read without a time zone
// so that no local-time rule shifts its fields; an invalid time for any other text.
QDateTime parseCreated(const QString &created);
// The time in the C locale's form of pattern; an empty text for an invalid time.
QString createdText(const QDateTime &created, const QString &pattern);

// The first sheet's patches, or none when the record holds no usable array.
struct SheetPatches {
    const MeasurementData::MeasureData *patches = nullptr;
    int32_ov count = 0;
    bool valid = true;
};
SheetPatches firstSheet(const MeasurementDataSheets &sheets);
// The colour type that chooses a file's colour columns: that of the first patch.
uint32_ov firstColorType(const SheetPatches &sheet);

// A file written in text mode as a temporary file, in UTF-8 without byte-order mark, through
// either stream() or line() and bytes(), never both; the bytes go to the file in large blocks.
// finish() gives it its name with what was written, whatever the writer's result (a failed
// calculation keeps the lines before it), and reports a write, flush or rename that failed (a full
// disk): then no file is left, neither under the name nor a temporary one. A process that ends
// before finish() leaves no file under the name (CommittedFile).
class TextOutput
{
public:
    static constexpr int blockBytes = 1 << 18;

    explicit TextOutput(const QString &path);
    ~TextOutput();
    TextOutput(const TextOutput &) = delete;
    TextOutput &operator=(const TextOutput &) = delete;
    bool isOpen() const { return file.isOpen(); }
    QTextStream &stream() { return textStream; }
    void line(const QString &text)
    {
        buffer += text.toUtf8();
        endLine();
    }
    // The bytes not yet written: a writer appends a line's bytes, then calls endLine().
    QByteArray &bytes() { return buffer; }
    void endLine()
    {
        buffer += '\n';
        if (buffer.size() >= blockBytes)
            writeBlock();
    }
    FuncRetCode finish(FuncRetCode result);

private:
    class StreamDevice;
    void writeBlock();

    CommittedFile file;
    QByteArray buffer;
    // The stream writes into the buffer: a stream on the file itself would write to the disk at
    // every line that ends with Qt::endl.
    std::unique_ptr<StreamDevice> device;
    QTextStream textStream;
    bool failed = false;
};

} // namespace FileDataPrivate

#endif // FILEDATAUTILITY_P_H
