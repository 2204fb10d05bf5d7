/*
 * Copies values between the library's fixed-size records and the Qt value types, without calling
 * the library. The larger conversions are built on the small ones: reading job data goes through
 * readText and appendLayouts, and a display record is zeroed and checked by fillDisplayLines
 * before its image is added. Texts and numbers are copied, but an image record only points at the
 * pixels of the QImage.
 */
#include "recordconversion.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>

namespace RecordConversion {

void writeText(char *field, int size, const QString &text)
{
    // The zeroes end a text shorter than the field. A text that fills it gets no zero byte, which
    // readText allows for.
    std::memset(field, 0, size_t(size));
    const QByteArray utf8 = text.toUtf8();
    std::memcpy(field, utf8.constData(), size_t(std::min(size, utf8.size())));
}

QString readText(const char *field, int size, int maxChars)
{
    // The search is bounded by size: "TQ-5" fills its 4-byte field without a zero byte and is read
    // with length 4.
    const void *zero = std::memchr(field, 0, size_t(size));
    const int length = zero ? int(static_cast<const char *>(zero) - field) : size;
    const QString text = QString::fromUtf8(field, length);
    // This cut counts QString characters after decoding, while size counts bytes.
    return maxChars < 0 ? text : text.left(maxChars);
}

bool fitsDisplayLine(const QString &line)
{
    // Bytes count, not characters: 14 letters of two bytes each make 28 and do not fit.
    return line.toUtf8().size() <= DisplayLineBytes;
}

AreaLayout fromRecord(const tTQ5_AreaLayout &in)
{
    AreaLayout out;
    out.row = in.row;
    out.column = in.column;
    out.patchCount = in.patchCount;
    return out;
}

AreaCoordinate fromRecord(const tTQ5_AreaCoordinate &in)
{
    AreaCoordinate out;
    out.leftTopX = in.leftTopX;
    out.leftTopY = in.leftTopY;
    out.patchWidth = in.patchWidth;
    out.patchHeight = in.patchHeight;
    out.patchGapWidth = in.patchGapWidth;
    out.patchGapHeight = in.patchGapHeight;
    return out;
}

void toRecord(const AreaLayout &in, tTQ5_AreaLayout *out)
{
    out->row = in.row;
    out->column = in.column;
    out->patchCount = in.patchCount;
}

void toRecord(const AreaCoordinate &in, tTQ5_AreaCoordinate *out)
{
    out->leftTopX = in.leftTopX;
    out->leftTopY = in.leftTopY;
    out->patchWidth = in.patchWidth;
    out->patchHeight = in.patchHeight;
    out->patchGapWidth = in.patchGapWidth;
    out->patchGapHeight = in.patchGapHeight;
}

void appendLayouts(QList<AreaLayout> &list, const tTQ5_AreaLayout *records)
{
    for (int i = 0; i < TQ5_MAX_AREAS; ++i)
        list.append(fromRecord(records[i]));
}

void fillImageRecord(const QImage &image, tTQ5_Image *out)
{
    out->width = image.width();
    out->height = image.height();
    out->depth = image.depth();
    // constBits avoids the deep copy that bits() may make of a shared image; the cast only suits
    // the record's pointer type.
    out->pixels = image.isNull() ? nullptr : const_cast<unsigned char *>(image.constBits());
}

bool fillDisplayLines(const DisplayImage &display, tTQ5_DisplayData *out)
{
    // Clears the image part as well, so the image must be filled in after this call, as
    // fillDisplayRecord does.
    std::memset(out, 0, sizeof(*out));
    if (!fitsDisplayLine(display.line1) || !fitsDisplayLine(display.line2))
        return false;
    writeText(out->line1, DisplayLineBytes, display.line1);
    writeText(out->line2, DisplayLineBytes, display.line2);
    return true;
}

bool fillDisplayRecord(const DisplayImage &display, tTQ5_DisplayData *out)
{
    if (!fillDisplayLines(display, out))
        return false;
    fillImageRecord(display.image, &out->image);
    return true;
}

void readBarcodeData(const tTQ5_BarcodeData &in, BarcodeData &out)
{
    out.model = readText(in.model, sizeof(in.model), 4);
    out.vendorID = readText(in.vendorID, sizeof(in.vendorID), 4);
    out.jobName = readText(in.jobName, sizeof(in.jobName), 16);
    out.chartSheets = in.chartSheets;
    out.chartCurrentSheet = in.chartCurrentSheet;
    out.allPatchCount = in.allPatchCount;
    out.allAreaCount = in.allAreaCount;
    appendLayouts(out.areaLayout, in.areaLayout);
    out.measureCondition = in.measureCondition;
    out.illuminant = in.illuminant;
    out.observer = in.observer;
    out.dataKind = in.dataKind;
    out.formatKind = in.formatKind;
    out.uniqueData = readText(in.uniqueData, sizeof(in.uniqueData));
}

} // namespace RecordConversion
