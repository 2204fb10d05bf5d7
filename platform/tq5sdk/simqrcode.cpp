/*
 * Converts a job record to and from one line of printable ASCII, and that line to and from a QR
 * code in an image file. drawImage() takes its text from encodeText() and draws the modules
 * itself; readImage() lets zbar find a code and hands the text to decodeText(). Fields are known
 * by position alone, so both text functions must keep the same order. Both reading functions leave
 * the record zeroed unless it was read whole.
 */
#include "simqrcode.h"

#include "simenvironment.h"

#include <QImage>
#include <QImageWriter>
#include <QList>

#include <cstring>
#include <qrencode.h>
#include <zbar.h>

using namespace zbar;

namespace {
const QByteArray tag = "TQ5QR1";
// The tag, twelve texts and numbers, the layout list and uniqueData; it must change together with
// encodeText() and decodeText().
constexpr int fieldCount = 15;
constexpr int maxMagnification = 32;

// Printable ASCII stays, but for '%' and '|'; every other byte becomes %XX.
bool staysRaw(unsigned char c)
{
    return c >= 0x20 && c < 0x7f && c != '%' && c != '|';
}

// Because '|' is escaped, decodeText() can split at every '|' it meets. "50%" becomes "50%25". The
// loop variable is unsigned so that bytes from 0x80 up give table indices from 8 to 15, not
// negative ones.
QByteArray escaped(const QByteArray &bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    for (unsigned char c : bytes) {
        if (staysRaw(c))
            out.append(char(c));
        else
            out.append('%').append(hex[c >> 4]).append(hex[c & 15]);
    }
    return out;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The reverse of escaped(). A byte that escaped() never leaves raw, and %00 (a text field ends at
// its first NUL, so the encoder never writes one), make the text no job data.
bool unescaped(const QByteArray &text, QByteArray *out)
{
    out->clear();
    for (int i = 0; i < text.size(); ++i) {
        const unsigned char c = uchar(text[i]);
        if (c != '%') {
            if (!staysRaw(c))
                return false;
            out->append(char(c));
            continue;
        }
        // An escape needs two more characters: in "ab%4" the '%' is at 2 and 2 + 2 reaches the
        // size 4, so the text is refused.
        if (i + 2 >= text.size())
            return false;
        const int high = hexDigit(text[i + 1]);
        const int low = hexDigit(text[i + 2]);
        if (high < 0 || low < 0 || (high == 0 && low == 0))
            return false;
        out->append(char(high * 16 + low));
        i += 2;
    }
    return true;
}

// A text exactly as long as the field fills it without a terminating NUL. A shorter one leaves the
// rest as it was, which is why decodeText() clears the record first.
bool putText(const QByteArray &text, char *field, int size)
{
    QByteArray bytes;
    if (!unescaped(text, &bytes) || bytes.size() > size)
        return false;
    std::memcpy(field, bytes.constData(), size_t(bytes.size()));
    return true;
}

bool number(const QByteArray &text, uint32_ov *out)
{
    bool ok = false;
    const qulonglong v = text.toULongLong(&ok);
    // The conversion would accept a leading sign, but encodeText() never writes one. 4294967296 is
    // refused because it no longer fits 32 bits.
    if (!ok || v > 0xffffffffull || text.startsWith('+') || text.startsWith('-'))
        return false;
    *out = uint32_ov(v);
    return true;
}
} // namespace

QByteArray SimQrCode::encodeText(const tTQ5_BarcodeData &r)
{
    // One more than the index of the last slot in use. Empty slots before it are written as
    // "0.0.0" so that later areas keep their index: with slots 0 and 2 filled, used is 3.
    int used = 0;
    for (int i = 0; i < TQ5_MAX_AREAS; ++i)
        if (r.areaLayout[i].row || r.areaLayout[i].column || r.areaLayout[i].patchCount)
            used = i + 1;
    QList<QByteArray> layouts;
    for (int i = 0; i < used; ++i)
        layouts << QByteArray::number(r.areaLayout[i].row) + '.' + QByteArray::number(r.areaLayout[i].column) + '.'
                       + QByteArray::number(r.areaLayout[i].patchCount);
    QList<QByteArray> fields{tag,
                             escaped(SimEnvironment::fieldText(r.model, sizeof r.model)),
                             escaped(SimEnvironment::fieldText(r.vendorID, sizeof r.vendorID)),
                             escaped(SimEnvironment::fieldText(r.jobName, sizeof r.jobName)),
                             QByteArray::number(r.chartSheets),
                             QByteArray::number(r.chartCurrentSheet),
                             QByteArray::number(r.allPatchCount),
                             QByteArray::number(r.allAreaCount),
                             QByteArray::number(r.measureCondition),
                             QByteArray::number(r.illuminant),
                             QByteArray::number(r.observer),
                             QByteArray::number(r.dataKind),
                             QByteArray::number(r.formatKind),
                             layouts.join(';'),
                             escaped(SimEnvironment::fieldText(r.uniqueData, sizeof r.uniqueData))};
    return fields.join('|');
}

bool SimQrCode::decodeText(const QByteArray &text, tTQ5_BarcodeData *r)
{
    std::memset(r, 0, sizeof *r);
    const QList<QByteArray> f = text.split('|');
    // The count is tested first, as the later terms index up to f[14]. The first term that fails
    // stops the chain, with the fields before it already written.
    bool ok = f.size() == fieldCount && f[0] == tag && putText(f[1], r->model, sizeof r->model)
              && putText(f[2], r->vendorID, sizeof r->vendorID) && putText(f[3], r->jobName, sizeof r->jobName)
              && number(f[4], &r->chartSheets) && number(f[5], &r->chartCurrentSheet)
              && number(f[6], &r->allPatchCount) && number(f[7], &r->allAreaCount)
              && number(f[8], &r->measureCondition) && number(f[9], &r->illuminant) && number(f[10], &r->observer)
              && number(f[11], &r->dataKind) && number(f[12], &r->formatKind)
              && putText(f[14], r->uniqueData, sizeof r->uniqueData);
    // Splitting an empty text would give one empty item, which has no three parts and would fail;
    // a record without areas is valid, so it gets an empty list.
    const QList<QByteArray> layouts = ok && !f[13].isEmpty() ? f[13].split(';') : QList<QByteArray>();
    ok = ok && layouts.size() <= TQ5_MAX_AREAS;
    for (int i = 0; ok && i < layouts.size(); ++i) {
        const QList<QByteArray> v = layouts[i].split('.');
        ok = v.size() == 3 && number(v[0], &r->areaLayout[i].row) && number(v[1], &r->areaLayout[i].column)
             && number(v[2], &r->areaLayout[i].patchCount);
    }
    // Wipes the fields filled before the failure, so that no half-read record gets out.
    if (!ok)
        std::memset(r, 0, sizeof *r);
    return ok;
}

int SimQrCode::drawImage(const QString &path, const tTQ5_BarcodeData &record, int errorLevel, int magnification)
{
    if (path.isEmpty() || errorLevel < 0 || errorLevel > 3 || magnification < 1 || magnification > maxMagnification)
        return TQ5_ERR_PARAMETER;
    static const QRecLevel levels[] = {QR_ECLEVEL_L, QR_ECLEVEL_M, QR_ECLEVEL_Q, QR_ECLEVEL_H};
    const QByteArray text = encodeText(record);
    // Version 0 lets the library pick the smallest code that holds the text; a text too long for
    // the chosen error level gives null.
    QRcode *code = QRcode_encodeData(text.size(), reinterpret_cast<const unsigned char *>(text.constData()), 0,
                                     levels[errorLevel]);
    if (!code)
        return TQ5_ERR_ENCODE;
    const int quiet = 4; // modules of white border
    // The border counts on both sides: 21 modules at magnification 4 give (21 + 8) * 4 = 116
    // pixels.
    const int side = (code->width + 2 * quiet) * magnification;
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(255);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            // Only the lowest bit of a module byte tells black from white; the other bits describe
            // its role in the code.
            if (!(code->data[y * code->width + x] & 1))
                continue;
            for (int dy = 0; dy < magnification; ++dy) {
                uchar *line = image.scanLine((y + quiet) * magnification + dy);
                std::memset(line + (x + quiet) * magnification, 0, size_t(magnification));
            }
        }
    }
    QRcode_free(code);
    QImageWriter writer(path, "tiff");
    return writer.write(image) ? TQ5_OK : TQ5_ERR_IO;
}

TQ5_eBarcodeResult SimQrCode::readImage(const QString &path, tTQ5_BarcodeData *record)
{
    std::memset(record, 0, sizeof *record);
    const QImage image = QImage(path).convertToFormat(QImage::Format_Grayscale8);
    if (image.isNull())
        return TQ5_BARCODE_NOT_FOUND;
    const int w = image.width(), h = image.height();
    // QImage pads its lines to a multiple of 4 bytes while zbar expects them without gaps, so the
    // rows are copied one by one. An image 10 pixels wide has lines of 12 bytes, of which 10 are
    // taken.
    QByteArray gray(w * h, 0);
    for (int y = 0; y < h; ++y)
        std::memcpy(gray.data() + y * w, image.constScanLine(y), size_t(w));
    zbar_image_scanner_t *scanner = zbar_image_scanner_create();
    // Switches every symbology off before the next line turns QR codes back on; the other order
    // would leave nothing enabled.
    zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
    zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
    zbar_image_t *zimage = zbar_image_create();
    zbar_image_set_format(zimage, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(zimage, unsigned(w), unsigned(h));
    // Without a cleanup handler zbar does not free the buffer: gray stays the owner and must
    // outlive zimage.
    zbar_image_set_data(zimage, gray.constData(), size_t(gray.size()), nullptr);
    TQ5_eBarcodeResult result = TQ5_BARCODE_NOT_FOUND;
    if (zbar_scan_image(scanner, zimage) > 0) {
        // Only the first symbol is looked at, even when the image holds several codes.
        const zbar_symbol_t *symbol = zbar_image_first_symbol(zimage);
        const QByteArray text(zbar_symbol_get_data(symbol), int(zbar_symbol_get_data_length(symbol)));
        result = decodeText(text, record) ? TQ5_BARCODE_READ : TQ5_BARCODE_PARAMETER_ERROR;
    }
    zbar_image_destroy(zimage);
    zbar_image_scanner_destroy(scanner);
    return result;
}
