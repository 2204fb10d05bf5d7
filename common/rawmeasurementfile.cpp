/*
 * Turns the patch records of a sheet into text and back. Writing builds the whole text in memory
 * before a file is opened, then hands it over in blocks. Reading loads the whole file, and one
 * WordReader, whose position the header, area and patch readers share, walks through it once, so
 * those readers must run in file order. In both directions a running patch number, not reset
 * between areas, ties the areas to the flat array of records.
 */
#include "rawmeasurementfile.h"

#include "chartdefinitionreader.h"
#include "committedfile.h"
#include "patchrecord.h"

#include <QByteArray>
#include <QFile>

#include <charconv>
#include <new>

namespace {

// The text is handed to the file in pieces of this size.
const int writeBlockBytes = 1 << 16;

// The largest patch count whose records a sheet holds: the patches that a chart can have, so
// every file the agent writes; a damaged count beyond it never gets its records allocated.
const quint64 maxPatchCount = ChartDefinitionReader::maxPatches;

quint64 areaPatchTotal(const QVector<RawMeasurementFile::Area> &areas)
{
    // Both factors are widened before they are multiplied: 65536 rows by 65536 columns would give
    // 0 in 32 bits and pass the size check in format().
    quint64 total = 0;
    for (const RawMeasurementFile::Area &area : areas)
        total += quint64(area.rows) * quint64(area.columns);
    return total;
}

void appendNumberLine(QByteArray &text, quint64 number)
{
    text += QByteArray::number(number);
    text += '\n';
}

void appendHeader(QByteArray &text, const RawMeasurementFile::Header &header)
{
    text += header.serialNumber.toUtf8();
    text += '\n';
    // readHeader takes the numbers in this same order; a change here needs the same change there.
    for (const uint32_ov number : {header.dataKind, header.observer, header.chartSheets, header.sheetWidth,
                                   header.sheetHeight, header.areaCount, header.patchCount})
        appendNumberLine(text, number);
}

void appendArea(QByteArray &text, const RawMeasurementFile::Area &area)
{
    // readArea relies on this order.
    for (const uint32_ov number : {area.index, area.rows, area.columns, area.leftTopX, area.leftTopY})
        appendNumberLine(text, number);
}

// The words after line 1, one at a time; an empty word once they are used up.
class WordReader
{
public:
    // Keeps pointers only, so the text must outlive the reader and the words taken from it.
    WordReader(const char *begin, const char *end) : position(begin), end(end) {}

    bool atEnd()
    {
        // Skipping first makes trailing white space count as the end; the word that follows is not
        // lost.
        skipSpace();
        return position == end;
    }

    QByteArray next()
    {
        skipSpace();
        const char *start = position;
        while (position != end && !isSpace(*position))
            ++position;
        // The word is a view into the text, not a copy, and has no zero byte behind it; its users
        // go by its size.
        return QByteArray::fromRawData(start, int(position - start));
    }

    // The next word as a whole number from 0 to 4294967295; 0 for any other word.
    uint32_ov nextCount()
    {
        const QByteArray word = next();
        uint32_ov value = 0;
        const std::from_chars_result result = std::from_chars(word.constData(), word.constData() + word.size(), value);
        // The whole word must be used up: "12x" stops at the x and gives 0. "-1" and 4294967296
        // also give 0, the first for its sign, the second for its range.
        return result.ec == std::errc() && result.ptr == word.constData() + word.size() ? value : 0;
    }

private:
    static bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
    void skipSpace()
    {
        while (position != end && isSpace(*position))
            ++position;
    }

    const char *position;
    const char *end;
};

// One number of a patch word; 0 when the part is no number.
float32_ov rawValue(const char *begin, const char *end)
{
    float32_ov value = 0;
    const std::from_chars_result result = std::from_chars(begin, end, value);
    // Undoes the factor of appendPatchLine: "1234" becomes 12.34. An empty part, as between two
    // commas, fails to parse and gives 0.
    return result.ec == std::errc() && result.ptr == end ? value / 100.0f : 0;
}

// The raw values of one patch word, when it splits at "," into exactly their number of parts.
void readPatchWord(const QByteArray &word, float32_ov *values)
{
    // 152 values need 151 commas. Any other count leaves the array as it was, so no patch gets
    // half a spectrum of shifted values.
    if (word.count(',') != TQ5_RAW_VALUE_COUNT - 1)
        return;
    const char *part = word.constData();
    const char *const end = part + word.size();
    for (int k = 0; k < TQ5_RAW_VALUE_COUNT; ++k) {
        const char *partEnd = part;
        while (partEnd != end && *partEnd != ',')
            ++partEnd;
        values[k] = rawValue(part, partEnd);
        // Steps over the comma, but stays at end after the last part, which has none.
        part = partEnd + (partEnd != end ? 1 : 0);
    }
}

RawMeasurementFile::Header readHeader(const QByteArray &firstLine, WordReader &words)
{
    RawMeasurementFile::Header header;
    header.serialNumber = QString::fromUtf8(firstLine);
    // Each call uses up one word, so the order of these statements is the file format.
    header.dataKind = words.nextCount();
    header.observer = words.nextCount();
    header.chartSheets = words.nextCount();
    header.sheetWidth = words.nextCount();
    header.sheetHeight = words.nextCount();
    header.areaCount = words.nextCount();
    header.patchCount = words.nextCount();
    return header;
}

RawMeasurementFile::Area readArea(WordReader &words)
{
    RawMeasurementFile::Area area;
    area.index = words.nextCount();
    area.rows = words.nextCount();
    area.columns = words.nextCount();
    area.leftTopX = words.nextCount();
    area.leftTopY = words.nextCount();
    return area;
}

// Reads the patch words of area a into the records from number on; returns the number after them.
// Patches beyond the records are read and skipped.
quint64 readAreaPatches(WordReader &words, const RawMeasurementFile::Area &area, uint32_ov a, quint64 number,
                        const PatchColors &colors, std::vector<tMeasurementData::MeasureData> &patches)
{
    // Without columns the row loop would read no word, yet could still run through up to
    // 4294967295 rows.
    if (area.columns == 0)
        return number;
    for (uint32_ov r = 0; r < area.rows; ++r) {
        for (uint32_ov c = 0; c < area.columns; ++c, ++number) {
            // Leaves both loops once the text is used up, so row and column counts far beyond the
            // text cost no further passes.
            if (words.atEnd())
                return number;
            // The word is taken before the range test, so a skipped patch still uses up its own
            // and the next area starts at the right place.
            const QByteArray word = words.next();
            if (number >= patches.size())
                continue;
            tMeasurementData::MeasureData &record = patches[size_t(number)];
            PatchRecord::setPlace(record, uint32_ov(number), a, r, c, area.leftTopX, area.leftTopY);
            // In an area with 10 columns, row 2 and column 3 give position 23.
            PatchRecord::setExpectedColor(record, colors, a, r * area.columns + c);
            readPatchWord(word, record.rawData);
        }
    }
    return number;
}

} // namespace

void RawMeasurementFile::appendPatchLine(QByteArray &line, const float32_ov *values)
{
    // Six significant digits with sign, point and exponent, as in "-1.23457e-05", stay well within
    // 32 characters, so the conversion has room.
    char number[32];
    for (int k = 0; k < TQ5_RAW_VALUE_COUNT; ++k) {
        // The product is formed in single precision and only then widened for printing;
        // multiplying as double could change the last digits.
        const float32_ov scaled = values[k] * 100.0f;
        const std::to_chars_result result =
            std::to_chars(number, number + sizeof number, double(scaled), std::chars_format::general, 6);
        if (k > 0)
            line += ',';
        // std::to_chars writes no zero byte, so the length comes from its end pointer.
        line.append(number, int(result.ptr - number));
    }
    line += '\n';
}

bool RawMeasurementFile::format(QByteArray &text, const Header &header, const QVector<Area> &areas,
                                const tMeasurementData::MeasureData *patches, quint64 patchCount)
{
    text.clear();
    // Tested before anything is appended; it keeps the index in the loop below within patches.
    // Records beyond the areas' total are allowed and not written.
    if (areaPatchTotal(areas) > patchCount || (!patches && patchCount != 0))
        return false;
    appendHeader(text, header);
    quint64 number = 0;
    for (const Area &area : areas) {
        appendArea(text, area);
        // The number runs on from area to area: grids of 2 x 3 and 4 x 5 take records 0 to 5 and 6
        // to 25.
        const quint64 end = number + quint64(area.rows) * area.columns;
        for (; number < end; ++number)
            appendPatchLine(text, patches[number].rawData);
    }
    return true;
}

bool RawMeasurementFile::writeText(const QString &path, const QByteArray &text)
{
    CommittedFile file(path);
    if (!file.isOpen())
        return false;
    bool written = true;
    // A text of 150000 bytes goes out as 65536, 65536 and 18928 bytes. The first short write ends
    // the loop and prevents the commit.
    for (qsizetype at = 0; at < text.size() && written; at += writeBlockBytes) {
        const qsizetype size = qMin<qsizetype>(writeBlockBytes, text.size() - at);
        written = file.device()->write(text.constData() + at, size) == size;
    }
    return written && file.commit(); // an uncommitted file is discarded
}

bool RawMeasurementFile::write(const QString &path, const Header &header, const QVector<Area> &areas,
                               const tMeasurementData::MeasureData *patches, quint64 patchCount)
{
    QByteArray text;
    return format(text, header, areas, patches, patchCount) && writeText(path, text);
}

RawMeasurementFile::ReadResult RawMeasurementFile::read(const QString &path, const PatchColors &colors,
                                                        Sheet &sheet)
{
    QFile file(path);
    // Text mode turns "\r\n" into "\n" on reading, so the serial number keeps no "\r".
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return ReadResult::NotOpened;
    const QByteArray firstLine = file.readLine();
    const QByteArray rest = file.readAll();
    // readLine and readAll return what they got even when they fail, so the error is checked after
    // both.
    if (file.error() != QFileDevice::NoError)
        return ReadResult::NotOpened;

    WordReader words(rest.constData(), rest.constData() + rest.size());
    // Reset only after a successful read: NotOpened leaves the caller's sheet unchanged, while
    // TooLarge leaves it with the new header and no areas.
    sheet = Sheet();
    sheet.header = readHeader(firstLine.endsWith('\n') ? firstLine.chopped(1) : firstLine, words);
    if (sheet.header.patchCount > maxPatchCount)
        return ReadResult::TooLarge;
    try {
        // Gives value-initialised records, which is what patches missing from the file keep.
        sheet.patches.assign(sheet.header.patchCount, tMeasurementData::MeasureData());
    } catch (const std::bad_alloc &) {
        return ReadResult::TooLarge;
    }

    quint64 number = 0;
    // areaCount is not trusted for the loop's length; the end of the words stops it too.
    for (uint32_ov a = 0; a < sheet.header.areaCount && !words.atEnd(); ++a) {
        const Area area = readArea(words);
        sheet.areas.append(area);
        number = readAreaPatches(words, area, a, number, colors, sheet.patches);
    }
    return ReadResult::Read;
}
