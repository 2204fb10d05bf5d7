// RecordConversion: the one conversion of each instrument library record to and from the
// terminal's value types (sdktypes.h). It writes no traces: SDKWrapper's members and the agent
// call it and keep their own traces. Every function fills only what it is given; none keeps state.
//
// Texts go into the library's fixed fields as UTF-8 cut at the field size; they come out up to the
// first zero byte or the field's end, some cut to a number of characters. Layout arrays come out
// by appending all 50 slots behind what the list already holds.
#ifndef RECORDCONVERSION_H
#define RECORDCONVERSION_H

#include "sdktypes.h"

namespace RecordConversion {

// A display line holds at most this many bytes of UTF-8.
const int DisplayLineBytes = 26;

// Text into a zeroed field of size bytes: its UTF-8, cut at the field size.
void writeText(char *field, int size, const QString &text);
// Text out of a field: up to the first zero byte, never past the field's end; cut to maxChars
// characters when given.
QString readText(const char *field, int size, int maxChars = -1);

bool fitsDisplayLine(const QString &line);

AreaLayout fromRecord(const tTQ5_AreaLayout &in);
AreaCoordinate fromRecord(const tTQ5_AreaCoordinate &in);
void toRecord(const AreaLayout &in, tTQ5_AreaLayout *out);
void toRecord(const AreaCoordinate &in, tTQ5_AreaCoordinate *out);
// Appends all TQ5_MAX_AREAS layouts of a record's array.
void appendLayouts(QList<AreaLayout> &list, const tTQ5_AreaLayout *records);

// The QR code's job data of a raw record; its layouts are appended to what out holds.
void readBarcodeData(const tTQ5_BarcodeData &in, BarcodeData &out);

// The library's view of an image: its size, depth and pixels, without conversion (the pixels
// must outlive the record).
void fillImageRecord(const QImage &image, tTQ5_Image *out);
// Zeroes out and writes both lines; false, leaving out zeroed, when a line is over
// DisplayLineBytes.
bool fillDisplayLines(const DisplayImage &display, tTQ5_DisplayData *out);
// The lines as fillDisplayLines, then the image taken as it is.
bool fillDisplayRecord(const DisplayImage &display, tTQ5_DisplayData *out);

} // namespace RecordConversion

#endif // RECORDCONVERSION_H
