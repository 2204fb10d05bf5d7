// RawMeasurementFile: the one home of the raw measurement file, the sheet's chart and the 152 raw
// values of every patch, from which results with other settings can be written later. The agent
// writes it once per result-loop pass of data kind 12; the web regeneration reads it back.
//
// Format (UTF-8, one item per line, every line ended by "\n", no header):
//   serial number (an empty line when there is none)
//   data kind word, observer word (with its resolution bits), chart sheet count   (QR code)
//   sheet width, sheet height, area count, patch count                            (chart)
//   per area: its index, rows R, columns C, left-top x, left-top y, then R x C patch lines
// Counts are unsigned decimals. A patch line holds the 152 raw values, each times 100 in single
// precision in the C library's "%g" form ("." as decimal point whatever the locale, 1.5e-05 for
// very small values), joined by "," with no blanks. The patch lines of all areas, row by row,
// list the patches in their numbering order; identifiers and expected colours are not written:
// they follow from that order and from the chart definition.
//
// Writing: the areas must lie within the patch records given, else nothing is written. The file is
// written under a temporary name and renamed once whole (CommittedFile); one that could not be
// written whole is discarded and the write fails, so no row ever names a file that lacks patches.
//
// Reading is lenient, as the regeneration needs it: line 1, taken whole, is the serial number;
// the rest is read as words separated by white space. A count word that is no whole number from
// 0 to 4294967295 counts as 0; a patch word that does not split into exactly 152 numbers leaves
// that patch's raw values 0; a short file leaves the rest 0. The patch array has exactly the
// header's patch count; patches of the areas beyond it are skipped. A patch count beyond the
// patches a chart can have (ChartDefinitionReader::maxPatches) is refused before any allocation.
#ifndef RAWMEASUREMENTFILE_H
#define RAWMEASUREMENTFILE_H

#include "measurementdata.h"
#include "sdktypes.h"

#include <QString>
#include <QVector>

#include <vector>

class RawMeasurementFile
{
public:
    // Lines 1 to 8.
    struct Header {
        QString serialNumber;
        uint32_ov dataKind = 0;     // the QR code's word, without the raw-data bit of the result loop
        uint32_ov observer = 0;     // the QR code's observer word, resolution bits included
        uint32_ov chartSheets = 0;
        uint32_ov sheetWidth = 0;
        uint32_ov sheetHeight = 0;
        uint32_ov areaCount = 0;
        uint32_ov patchCount = 0;
    };

    // The five lines that open an area.
    struct Area {
        uint32_ov index = 0;  // written as the area's position; read and not used
        uint32_ov rows = 0;
        uint32_ov columns = 0;
        uint32_ov leftTopX = 0;
        uint32_ov leftTopY = 0;
    };

    // A file read back.
    struct Sheet {
        Header header;
        QVector<Area> areas;  // those the file holds, at most the header's area count
        std::vector<tMeasurementData::MeasureData> patches;  // header.patchCount records
    };

    enum class ReadResult {
        Read,        // the file was opened; whatever it held is in the sheet
        NotOpened,   // no such file, or it cannot be read
        TooLarge,    // more patches than a chart can have, or their records do not fit in memory
    };

    // Writes header and areas, then the patch lines of the areas from patches, which holds
    // patchCount records. False, and no file, when the areas need more records than given, the
    // file cannot be opened, or not all of it could be written.
    static bool write(const QString &path, const Header &header, const QVector<Area> &areas,
                      const tMeasurementData::MeasureData *patches, quint64 patchCount);

    // The same in two steps, for a file written several times: the text of the file (false, and
    // an empty text, when the areas need more records than given), then the text into a file.
    static bool format(QByteArray &text, const Header &header, const QVector<Area> &areas,
                       const tMeasurementData::MeasureData *patches, quint64 patchCount);
    static bool writeText(const QString &path, const QByteArray &text);

    // Reads path into sheet. Every patch record gets its place and, from colors, its expected
    // colour by the rules of PatchRecord; colors may be empty.
    static ReadResult read(const QString &path, const PatchColors &colors, Sheet &sheet);

    // The patch line of one patch's raw values, "\n" included, appended to line.
    static void appendPatchLine(QByteArray &line, const float32_ov *values);
};

#endif // RAWMEASUREMENTFILE_H
