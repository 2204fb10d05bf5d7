#include "filedatautility_p.h"

#include <QFileDevice>
#include <QLocale>

#include <charconv>
#include <cmath>
#include <cstring>

namespace FileDataPrivate {

TraceSwitch trace;

namespace {

// Room for any double in fixed notation with the decimals the writers use.
const int FixedTextCapacity = 400;

// Decimals up to which scaledRounded is exact: 10^9 times a float's 24-bit mantissa, shifted by
// up to MaxScaledShiftUp, stays within 64 bits.
const int MaxScaledDecimals = 9;
const int MaxScaledShiftUp = 8;
// A float scaled down by more than this many bits is below one half: it rounds to 0.
const int MaxScaledShiftDown = 120;
// Indexed by decimals. The largest case stays in range: 10^9 is below 2^30 and the mantissa below
// 2^24, so the product is below 2^54, and below 2^62 after a shift up by 8.
const quint64 Powers[MaxScaledDecimals + 1] = {1,      10,      100,      1000,      10000,
                                               100000, 1000000, 10000000, 100000000, 1000000000};

// |value| × 10^decimals rounded to the nearest integer, an exact tie to the even one, computed
// exactly from the float's bits; false for values that the general conversion must take (not
// finite, too large, too many decimals).
bool scaledRounded(float32_ov value, int decimals, quint64 &scaled)
{
    quint32 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const int biased = static_cast<int>((bits >> 23) & 0xff);
    if (biased == 0xff || decimals < 0 || decimals > MaxScaledDecimals)
        return false;
    // |value| = mantissa × 2^exponent
    const quint64 mantissa = biased == 0 ? (bits & 0x7fffff) : ((bits & 0x7fffff) | 0x800000);
    // A zero exponent field marks a subnormal, which has no implied top bit. Example: 1.5 has
    // biased 127, so mantissa 12582912 and exponent -23, and 12582912 / 2^23 = 1.5.
    const int exponent = biased == 0 ? -149 : biased - 150;
    const unsigned __int128 product = static_cast<unsigned __int128>(mantissa) * Powers[decimals];
    if (exponent >= 0) {
        // From here on the value is a whole number and needs no rounding. An exponent of 9 or more
        // means 2^32 and up, which goes to the general conversion.
        if (exponent > MaxScaledShiftUp)
            return false;
        scaled = static_cast<quint64>(product << exponent);
        return true;
    }
    const int shift = -exponent;
    // The shift can reach 149, and shifting a 128-bit integer by 128 or more is undefined, so this
    // exit must come before the shifts below.
    if (shift > MaxScaledShiftDown) {
        scaled = 0;
        return true;
    }
    const unsigned __int128 one = static_cast<unsigned __int128>(1) << shift;
    const unsigned __int128 remainder = product & (one - 1);
    const unsigned __int128 half = one >> 1;
    scaled = static_cast<quint64>(product >> shift);
    // The bits shifted out decide the rounding. 0.125 with 2 decimals gives 12.5, a tie, and 12 is
    // even, so it stays 12; 0.375 gives 37.5 and goes up to 38.
    if (remainder > half || (remainder == half && (scaled & 1) != 0))
        ++scaled;
    return true;
}

// The fixed-point characters of a value, as std::to_chars writes the float widened to double;
// 0 when they do not fit. The usual values take the exact integer road, which is faster.
int fixedChars(char (&buffer)[FixedTextCapacity], float32_ov value, int decimals)
{
    quint64 scaled = 0;
    if (!scaledRounded(value, decimals, scaled)) {
        const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                                          std::chars_format::fixed, decimals);
        return result.ec == std::errc() ? static_cast<int>(result.ptr - buffer) : 0;
    }
    // The digits from the last; at least one before the point.
    char digits[24];
    int count = 0;
    // do-while, so that a scaled value of 0 still yields one digit. A 64-bit number has at most 20
    // digits, and the padding below needs at most 10.
    do {
        digits[count++] = static_cast<char>('0' + scaled % 10);
        scaled /= 10;
    } while (scaled != 0);
    // Pads with zeros up to one digit before the point: 0.05 with 2 decimals is scaled to 5,
    // becomes the digits 005 and is written as 0.05.
    while (count < decimals + 1)
        digits[count++] = '0';
    int size = 0;
    // The sign comes from the value, not from the rounded number, so -0.001 with 2 decimals gives
    // -0.00, as std::to_chars does.
    if (std::signbit(value))
        buffer[size++] = '-';
    for (int i = count - 1; i >= decimals; --i)
        buffer[size++] = digits[i];
    if (decimals > 0) {
        buffer[size++] = '.';
        for (int i = decimals - 1; i >= 0; --i)
            buffer[size++] = digits[i];
    }
    return size;
}

} // namespace

QString fixedText(float32_ov value, int decimals)
{
    char buffer[FixedTextCapacity];
    const int size = fixedChars(buffer, value, decimals);
    // The buffer has no terminating zero, so the size must go along. A text that does not fit
    // gives a null string.
    return size > 0 ? QString::fromLatin1(buffer, size) : QString();
}

void appendFixed(QByteArray &out, float32_ov value, int decimals)
{
    char buffer[FixedTextCapacity];
    out.append(buffer, fixedChars(buffer, value, decimals));
}

void appendNumber(QByteArray &out, qint64 value)
{
    // The longest value, the smallest qint64, takes 20 characters with its sign, so the conversion
    // cannot run out of room.
    char buffer[24];
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, static_cast<int>(result.ptr - buffer));
}

QString twoDecimals(float32_ov value)
{
    return fixedText(value, 2);
}

bool isColorantType(uint32_ov colorType)
{
    return colorType >= 3 && colorType <= 6;
}

uint32_ov colorantCount(uint32_ov colorType)
{
    // Holds only for types that isColorantType accepts (3 gives 5, 6 gives 8); the range is not
    // checked here.
    return colorType + 2;
}

namespace {

// Number of expected colour values of a colour type.
int colorValueCount(uint32_ov colorType)
{
    if (colorType == 1)
        return 3;
    if (colorType == 2)
        return 4;
    // Eight for each colorant type, even one with five colorants, because colorColumnNames gives
    // eight names. Unequal counts would shift the measured values under the wrong headings.
    if (isColorantType(colorType))
        return 8;
    return 0;
}

} // namespace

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

// Names and values are matched by position alone, so the order here must follow that of
// measuredValues. With all groups on there are 4 + 3 + 3 + 3 + 36 = 49 names, the capacity of
// MeasuredValues.
QStringList measuredColumnNames(const MeasureConditionSetting &setting, const QString &spectralPrefix)
{
    QStringList names;
    if (setting.density)
        names << "D_RED" << "D_GREEN" << "D_BLUE" << "D_VIS";
    if (setting.colorLab)
        names << "LAB_L" << "LAB_A" << "LAB_B";
    if (setting.colorLCh)
        names << "LAB_L" << "LAB_C" << "LAB_H";
    if (setting.colorXYZ)
        names << "XYZ_X" << "XYZ_Y" << "XYZ_Z";
    if (setting.spectrum) {
        for (int nm = 380; nm <= 730; nm += 10)
            names << spectralPrefix + QString::number(nm);
    }
    return names;
}

QStringList cgatsFieldNames(FileDataUtility &utility, const MeasureConditionSetting &setting, uint32_ov colorType)
{
    const QStringList fields = utility.CreateMeasurementFields(setting);
    // Relies on the first two fields being the identifier and the location; the colour names are
    // put in right after them, where the row builders place the colour values.
    QStringList names = fields.mid(0, 2);
    names << colorColumnNames(colorType) << fields.mid(2);
    return names;
}

FuncRetCode appendPatchRow(FileDataUtility &utility, QByteArray &out, const MeasureConditionSetting &setting,
                           MeasureConditionIndex index, const MeasurementData::MeasureData &patch, bool longLocation,
                           const QByteArray &locationSeparator, const QByteArray &separator, uint32_ov colorType)
{
    // The row's values come from CreateMeasurementDatas's calculations, so they trace as it does.
    trace.enter("CreateMeasurementDatas");
    MeasuredValues values;
    // Calculated before the first append, so a failure leaves no partial row in out. The row gets
    // no line end; that is left to the caller.
    const FuncRetCode result = measuredValues(utility, values, setting, index, patch);
    if (result != FuncRetSuccess)
        return result;
    appendNumber(out, patch.id);
    out += separator;
    appendPatchLocation(out, 0, patch, longLocation, locationSeparator);
    const int colorCount = colorValueCount(colorType);
    for (int i = 0; i < colorCount; ++i) {
        out += separator;
        appendFixed(out, patch.colorValues[i], 2);
    }
    for (int i = 0; i < values.count; ++i) {
        out += separator;
        appendFixed(out, values.values[i], values.decimals[i]);
    }
    return FuncRetSuccess;
}

FuncRetCode patchRow(FileDataUtility &utility, QStringList &items, const MeasureConditionSetting &setting,
                     MeasureConditionIndex index, const MeasurementData::MeasureData &patch, bool longLocation,
                     const QString &separator, uint32_ov colorType)
{
    // The same traces, calculations and texts as CreateMeasurementDatas, without its list.
    trace.enter("CreateMeasurementDatas");
    MeasuredValues values;
    const FuncRetCode result = measuredValues(utility, values, setting, index, patch);
    if (result != FuncRetSuccess)
        return result;
    const int colorCount = colorValueCount(colorType);
    // Cleared only after the calculation succeeded: on failure the caller's list keeps its old
    // content.
    items.clear();
    items.reserve(2 + colorCount + values.count);
    items << QString::number(patch.id);
    QByteArray location;
    // The location stays one item of the list, with its fields joined inside it.
    appendPatchLocation(location, 0, patch, longLocation, separator.toUtf8());
    items << QString::fromUtf8(location);
    for (int i = 0; i < colorCount; ++i)
        items << twoDecimals(patch.colorValues[i]);
    for (int i = 0; i < values.count; ++i)
        items << fixedText(values.values[i], values.decimals[i]);
    return FuncRetSuccess;
}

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

SheetPatches firstSheet(const MeasurementDataSheets &sheets)
{
    SheetPatches sheet;
    // A missing sheet array, or a positive count without patches, is invalid; a count of zero or
    // less is a valid empty sheet. The result only points into the record, which must outlive it.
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

uint32_ov firstColorType(const SheetPatches &sheet)
{
    return sheet.count > 0 ? sheet.patches[0].colorType : 0;
}

// Lets the text stream write into the TextOutput's buffer. It keeps a reference to its owner, so
// the owner must stay at one address.
class TextOutput::StreamDevice : public QIODevice
{
public:
    explicit StreamDevice(TextOutput &output) : output(output) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        output.buffer.append(data, static_cast<int>(size));
        if (output.buffer.size() >= blockBytes)
            output.writeBlock();
        // Reports success even when writeBlock failed: that failure is kept in the owner's failed
        // flag, so the stream's status alone does not show it.
        return size;
    }

private:
    TextOutput &output;
};

TextOutput::TextOutput(const QString &path) : file(path)
{
    // Without an open file the stream gets no device, so callers check isOpen() before they write.
    if (file.isOpen()) {
        // Reserved, so that a written block leaves the room for the next.
        buffer.reserve(blockBytes + blockBytes / 4);
        device = std::make_unique<StreamDevice>(*this);
        textStream.setDevice(device.get());
        textStream.setCodec("UTF-8");
        textStream.setGenerateByteOrderMark(false);
    }
}

// Defined here because the unique_ptr needs the complete StreamDevice to delete it. Members are
// destroyed in reverse order, so the stream goes before the device and the buffer it writes to.
TextOutput::~TextOutput() = default;

void TextOutput::writeBlock()
{
    QIODevice *target = file.device();
    // A file device's own buffer hides a failed write (a full disk) until it is flushed.
    auto *fileDevice = qobject_cast<QFileDevice *>(target);
    if (!failed && (target->write(buffer) != buffer.size() || (fileDevice && !fileDevice->flush())))
        failed = true;
    // Emptied after a failure too, so the buffer does not keep growing; once failed is set, later
    // blocks are dropped. resize(0) keeps the reserved room, which clear() would release.
    buffer.resize(0);
}

FuncRetCode TextOutput::finish(FuncRetCode result)
{
    textStream.flush();
    if (!buffer.isEmpty())
        writeBlock();
    // A failed write discards the file (the destructor); a failed calculation keeps the lines so far.
    const bool written = !failed && textStream.status() == QTextStream::Ok;
    return written && file.commit() ? result : FuncRetFailure;
}

} // namespace FileDataPrivate
