/*
 * Turns the JSON description of one fed sheet into an object that the simulated instrument can
 * question, refusing a description that breaks a rule. parse() is the way in: it reads the chart
 * first, then the QR code, whose defaults come from the chart, and the faults last, while one
 * Reader passed through the sections keeps the first failure. The chart becomes two flat lists,
 * areas_ and patches_, tied together by each area's firstPatch, and the image, the recognised
 * chart, the patch lookups and the measuring points are worked out from these lists on request.
 * The const readers change nothing in the sheet. Faults are only stored here: neither the QR
 * reading nor the chart output applies them, so the caller has to.
 */
#include "simsheet.h"

#include "jsonrepeatedkey.h"
#include "simenvironment.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <cstring>

namespace {
// Samples run from 380 nm (index 0) to 730 nm (index 35) in steps of 10 nm. The offsets 36, 72,
// 108 and 144 used below are multiples of this count, so it cannot be changed alone.
constexpr int spectrumCount = 36;
// Largest length or position in pixels. It keeps imageSize() within 32 bits: 20000 * 3 bytes *
// 20000 rows is 1.2 thousand million.
constexpr uint32_ov maxSide = 20000;
// Bounds row and column, so that their product, at most 1000000, cannot wrap in 32 bits.
constexpr uint32_ov maxGrid = 1000;
// Limit for the whole sheet, not for one area.
constexpr size_t maxPatches = 100000;
// Limits only the drawing: 5000 x 5000 is still rendered, while a larger sheet parses and reports
// its size but gives no image.
constexpr qint64 maxRenderedPixels = 25000000;

// The sRGB transfer curve from a channel value in 0..1 to linear light, with its straight piece
// near black.
double linear(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The way back from linear light to an 8-bit sRGB channel, for example 0.5 to 188. The clamp comes
// first because descriptions may hold reflectances up to 10, which would not fit a byte.
unsigned char encoded(double l)
{
    l = std::min(1.0, std::max(0.0, l));
    const double c = l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
    return static_cast<unsigned char>(std::lround(c * 255));
}

// A smooth reflectance for an sRGB colour: three overlapping bands (blue, green, red) that add up
// to one, weighted by the linear channel values, between 0.03 (black) and 0.95 (white).
void reflectanceFromRgb(const unsigned char rgb[3], float *out)
{
    const double r = linear(rgb[0] / 255.0), g = linear(rgb[1] / 255.0), b = linear(rgb[2] / 255.0);
    for (int i = 0; i < spectrumCount; ++i) {
        const double nm = 380 + 10 * i;
        const double blue = 1 / (1 + std::exp((nm - 490) / 18));
        const double red = 1 / (1 + std::exp(-(nm - 585) / 18));
        // Green is what the other two bands leave over, which is what makes the three add up to
        // one at each wavelength.
        const double green = std::max(0.0, 1 - blue - red);
        out[i] = float(0.03 + 0.92 * (r * red + g * green + b * blue));
    }
}

// Approximates a display colour by averaging one wavelength range for each channel. It is not the
// exact inverse of reflectanceFromRgb(): a flat spectrum of 0.95, made from white 255, comes back
// as 249.
void rgbFromReflectance(const float *refl, unsigned char rgb[3])
{
    // Both ends are included and must be multiples of ten within 380 to 730, since they become
    // indices: 600 to 680 reads the nine samples 22 to 30.
    auto mean = [refl](int fromNm, int toNm) {
        double sum = 0;
        int n = 0;
        for (int nm = fromNm; nm <= toNm; nm += 10, ++n)
            sum += double(refl[(nm - 380) / 10]);
        return sum / n;
    };
    rgb[0] = encoded(mean(600, 680));
    rgb[1] = encoded(mean(500, 570));
    rgb[2] = encoded(mean(420, 480));
}

// The four blocks from one spectrum: M0, M1 and M2 alike (no fluorescence), M3 a little lower
// (polarising filters take away the surface reflection).
void fillBlocks(const float *spectrum, float *values)
{
    for (int i = 0; i < spectrumCount; ++i) {
        values[i] = values[36 + i] = values[72 + i] = spectrum[i];
        // The lower bound keeps a sample below 0.01 from turning negative.
        values[108 + i] = std::max(0.0f, spectrum[i] - 0.01f);
    }
}

// Writes the eight values that follow the four blocks, at 144 to 151, so the array needs room for
// at least 152 floats.
void fillAuxiliaries(float *values)
{
    const float aux[8] = {1.0f, 1.0f, 1.0f, 1.0f, 23.0f, 0.0f, 0.0f, 0.0f};
    std::memcpy(values + 144, aux, sizeof aux);
}

// Accepts exactly 36 numbers from 0 to 10. The length is checked before anything is written, but a
// bad number further on leaves the earlier samples in out, so out counts only when the result is
// true.
bool readSpectrum(const QJsonValue &value, float *out)
{
    const QJsonArray a = value.toArray();
    if (!value.isArray() || a.size() != spectrumCount)
        return false;
    for (int i = 0; i < spectrumCount; ++i) {
        const double d = a.at(i).toDouble(-1);
        if (!a.at(i).isDouble() || !std::isfinite(d) || d < 0 || d > 10)
            return false;
        out[i] = float(d);
    }
    return true;
}

// Copies at most size bytes of UTF-8 and adds no zero byte. A shorter text ends properly only
// because the record was zeroed beforehand, and a text that fills the field has no end mark, so
// its readers must stop at the field size. A value that is not a string copies nothing.
void putText(char *field, int size, const QJsonValue &value)
{
    const QByteArray bytes = value.toString().toUtf8().left(size);
    std::memcpy(field, bytes.constData(), size_t(bytes.size()));
}
} // namespace

// A description's reader: the first failure it met, and the rules of its fields.
class SimSheet::Reader
{
public:
    // Empty as long as nothing has failed; parse() takes this as the sign of success.
    QString error;
    // Later failures are dropped, because they are often mere consequences of the first. The
    // result is false in each case, so that a check can report and return in one statement.
    bool fail(const QString &what)
    {
        if (error.isEmpty())
            error = what;
        return false;
    }
    // Only the keys named may appear.
    bool keys(const QJsonObject &o, const QStringList &allowed, const QString &where)
    {
        for (const QString &k : o.keys())
            if (!allowed.contains(k))
                return fail(QStringLiteral("%1: unknown key \"%2\"").arg(where, k));
        return true;
    }
    // A missing key is no failure and leaves *out alone, so the caller puts the default there
    // first. A value above max has already been stored when the failure is reported, which does no
    // harm as the sheet is then thrown away.
    bool uintField(const QJsonObject &o, const QString &key, uint32_ov *out, uint32_ov max = 0xffffffffu)
    {
        if (!o.contains(key))
            return true;
        if (!SimSheet::readUint(o.value(key), out) || *out > max)
            return fail(QStringLiteral("\"%1\" must be a whole number from 0 to %2").arg(key).arg(max));
        return true;
    }
    // Reads an injected status: true stands for the general injected error, a number for itself.
    // Zero is refused because a stored 0 means that no fault is set, and false is refused as it is
    // neither true nor a number.
    bool status(const QJsonObject &o, const QString &key, int *out)
    {
        if (!o.contains(key))
            return true;
        const QJsonValue v = o.value(key);
        if (v.isBool() && v.toBool()) {
            *out = TQ5_ERR_INJECTED;
            return true;
        }
        if (!SimSheet::readInt(v, out) || *out == 0)
            return fail(QStringLiteral("\"%1\" must be true or a non-zero status").arg(key));
        return true;
    }
    // Unlike the other field readers this one requires its key: a missing "after" is not a number
    // and fails.
    bool afterEvent(const QJsonObject &o, int *out)
    {
        if (!SimSheet::readInt(o.value(QStringLiteral("after")), out) || *out < TQ5_STATUS_FEED
            || *out > TQ5_STATUS_MEASUREMENT_END)
            return fail(QStringLiteral("\"after\" must be a road event from 2 to 10"));
        return true;
    }
};

// Tests the range before the cast, as converting a double that does not fit the integer type is
// undefined. 3.0 passes, 3.5 and -1 do not, and *out is written only on success.
bool SimSheet::readUint(const QJsonValue &value, uint32_ov *out)
{
    const double d = value.toDouble(-1);
    if (!value.isDouble() || !(d >= 0 && d <= 4294967295.0) || d != std::floor(d))
        return false;
    *out = uint32_ov(d);
    return true;
}

bool SimSheet::readInt(const QJsonValue &value, int *out)
{
    // Zero and -1 are valid here, so the fallback for a value that is no number is 0.5, which
    // fails the whole-number test as well.
    const double d = value.toDouble(0.5);
    if (!value.isDouble() || !(d >= -2147483648.0 && d <= 2147483647.0) || d != std::floor(d))
        return false;
    *out = int(d);
    return true;
}

// The sections go on after a failure, and the finished sheet is handed out only if the reader
// stayed without error. On success *error is not touched.
std::unique_ptr<SimSheet> SimSheet::parse(const QByteArray &json, const QString &home, QString *error)
{
    // Qt's parser keeps the memory of a repeated key's first value: such a text is not parsed.
    if (JsonRepeatedKey::find(json)) {
        *error = QStringLiteral("not a JSON object without repeated keys");
        return nullptr;
    }
    std::unique_ptr<SimSheet> sheet(new SimSheet);
    Reader r;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    // For a text that is not an object this is an empty object. The sections below then find
    // nothing to read, and the failure noted next remains the one reported.
    const QJsonObject root = doc.object();
    if (!doc.isObject())
        r.fail(QStringLiteral("not a JSON object: ") + parseError.errorString());
    r.keys(root, {QStringLiteral("jobNumber"), QStringLiteral("qr"), QStringLiteral("qrImage"), QStringLiteral("chart"),
                  QStringLiteral("faults")},
           QStringLiteral("sheet"));
    if (root.contains(QStringLiteral("jobNumber")) && !readInt(root.value(QStringLiteral("jobNumber")), &sheet->jobNumber_))
        r.fail(QStringLiteral("\"jobNumber\" must be a whole number"));
    sheet->parseChart(r, root.value(QStringLiteral("chart")).toObject());
    // Must follow parseChart(), because the QR code takes its default counts and layout from
    // areas_ and patches_.
    sheet->parseQrCode(r, root, home);
    sheet->parseFaults(r, root.value(QStringLiteral("faults")).toObject());

    if (!r.error.isEmpty()) {
        *error = r.error;
        return nullptr;
    }
    return sheet;
}

// The printed chart.
void SimSheet::parseChart(Reader &r, const QJsonObject &chart)
{
    r.keys(chart, {QStringLiteral("sheetWidth"), QStringLiteral("sheetHeight"), QStringLiteral("areas")},
           QStringLiteral("chart"));
    r.uintField(chart, QStringLiteral("sheetWidth"), &sheetWidth_, maxSide);
    r.uintField(chart, QStringLiteral("sheetHeight"), &sheetHeight_, maxSide);
    const QJsonArray areas = chart.value(QStringLiteral("areas")).toArray();
    if (areas.size() > TQ5_MAX_AREAS)
        r.fail(QStringLiteral("at most 50 areas"));
    // Stops at the first failure, so no further patches are built for a sheet that is already
    // refused. The bound of TQ5_MAX_AREAS also protects the areaLayout arrays of the records,
    // which are later indexed by area number.
    for (int a = 0; a < areas.size() && a < TQ5_MAX_AREAS && r.error.isEmpty(); ++a)
        parseArea(r, areas.at(a).toObject());
}

// One area of the chart with its patches; an area that fails before its patches adds nothing.
void SimSheet::parseArea(Reader &r, const QJsonObject &o)
{
    Area area;
    r.keys(o, {QStringLiteral("row"), QStringLiteral("column"), QStringLiteral("patchCount"),
               QStringLiteral("leftTopX"), QStringLiteral("leftTopY"), QStringLiteral("patchWidth"),
               QStringLiteral("patchHeight"), QStringLiteral("patchGapWidth"), QStringLiteral("patchGapHeight"),
               QStringLiteral("patches")},
           QStringLiteral("area"));
    r.uintField(o, QStringLiteral("row"), &area.row, maxGrid);
    r.uintField(o, QStringLiteral("column"), &area.column, maxGrid);
    // The full grid is both the default and the upper limit of the count. With 3 rows of 4 columns
    // the count is 12; a given 10 leaves the last two cells of the bottom row without a patch.
    area.patchCount = area.row * area.column;
    r.uintField(o, QStringLiteral("patchCount"), &area.patchCount, area.row * area.column);
    r.uintField(o, QStringLiteral("leftTopX"), &area.leftTopX, maxSide);
    r.uintField(o, QStringLiteral("leftTopY"), &area.leftTopY, maxSide);
    r.uintField(o, QStringLiteral("patchWidth"), &area.patchWidth, maxSide);
    r.uintField(o, QStringLiteral("patchHeight"), &area.patchHeight, maxSide);
    r.uintField(o, QStringLiteral("patchGapWidth"), &area.patchGapWidth, maxSide);
    r.uintField(o, QStringLiteral("patchGapHeight"), &area.patchGapHeight, maxSide);
    if (area.row == 0 || area.column == 0)
        r.fail(QStringLiteral("an area needs \"row\" and \"column\" of at least 1"));
    if (area.patchCount == 0)
        r.fail(QStringLiteral("an area needs a \"patchCount\" of at least 1"));
    const QJsonArray patches = o.value(QStringLiteral("patches")).toArray();
    if (uint32_ov(patches.size()) > area.patchCount)
        r.fail(QStringLiteral("more patches than the area's patch count"));
    // Checked before the loop below creates any patch of this area, so that a few large areas
    // cannot fill the memory first.
    if (patches_.size() + area.patchCount > maxPatches)
        r.fail(QStringLiteral("at most 100000 patches"));
    if (!r.error.isEmpty())
        return;
    // The area's patches are stored in one run from here, row by row. With 12 patches in the first
    // area, the second one starts at 12.
    area.firstPatch = int(patches_.size());
    for (uint32_ov k = 0; k < area.patchCount; ++k) {
        // The list may be shorter than the count; the remaining patches get an empty object and
        // with it a generated colour.
        const QJsonObject p = k < uint32_ov(patches.size()) ? patches.at(int(k)).toObject() : QJsonObject();
        // parsePatch() takes the index of the new patch from the size of patches_, so each patch
        // has to be appended before the next is parsed.
        patches_.push_back(parsePatch(r, p));
    }
    areas_.push_back(area);
}

// The next patch: its reflectance, its four blocks, its colour, or, with none of them, a colour
// of its own from its index.
SimSheet::Patch SimSheet::parsePatch(Reader &r, const QJsonObject &p) const
{
    // The colour and the spectrum are kept consistent whichever of them is given: a spectrum
    // yields the colour for the image, a colour yields the spectrum for the measurement.
    Patch patch;
    std::memset(&patch, 0, sizeof patch);
    r.keys(p, {QStringLiteral("reflectance"), QStringLiteral("blocks"), QStringLiteral("rgb")},
           QStringLiteral("patch"));
    if (p.size() > 1)
        r.fail(QStringLiteral("a patch has one of \"reflectance\", \"blocks\", \"rgb\""));
    if (p.contains(QStringLiteral("reflectance"))) {
        float spectrum[spectrumCount];
        if (!readSpectrum(p.value(QStringLiteral("reflectance")), spectrum))
            r.fail(QStringLiteral("\"reflectance\" holds 36 values from 0 to 10"));
        fillBlocks(spectrum, patch.values);
        rgbFromReflectance(spectrum, patch.rgb);
    } else if (p.contains(QStringLiteral("blocks"))) {
        const QJsonArray blocks = p.value(QStringLiteral("blocks")).toArray();
        // The length is tested before a block is read. Block b starts at 36 * b, the same places
        // that fillBlocks() uses.
        for (int b = 0; b < 4; ++b)
            if (blocks.size() != 4 || !readSpectrum(blocks.at(b), patch.values + 36 * b))
                r.fail(QStringLiteral("\"blocks\" holds four lists of 36 values from 0 to 10"));
        // The image colour comes from the third block alone.
        rgbFromReflectance(patch.values + 72, patch.rgb);
    } else {
        const QJsonArray rgb = p.value(QStringLiteral("rgb")).toArray();
        const unsigned idx = unsigned(patches_.size());
        // Patch 0 gets (60, 120, 200) and patch 1 gets (97, 211, 253). As the factors are odd,
        // each channel passes through 256 different values, so neighbouring patches differ and
        // patch 256 starts again with the colour of patch 0.
        patch.rgb[0] = static_cast<unsigned char>((37 * idx + 60) % 256);
        patch.rgb[1] = static_cast<unsigned char>((91 * idx + 120) % 256);
        patch.rgb[2] = static_cast<unsigned char>((53 * idx + 200) % 256);
        if (p.contains(QStringLiteral("rgb"))) {
            for (int c = 0; c < 3; ++c) {
                uint32_ov v = 0;
                if (rgb.size() != 3 || !readUint(rgb.at(c), &v) || v > 255)
                    r.fail(QStringLiteral("\"rgb\" holds three values from 0 to 255"));
                patch.rgb[c] = static_cast<unsigned char>(v);
            }
        }
        float spectrum[spectrumCount];
        // The given colour itself stays in patch.rgb, so the image shows exactly the described
        // values and not a colour computed back from the spectrum.
        reflectanceFromRgb(patch.rgb, spectrum);
        fillBlocks(spectrum, patch.values);
    }
    fillAuxiliaries(patch.values);
    return patch;
}

// The QR code: an image file, or its fields on top of what the chart gives.
void SimSheet::parseQrCode(Reader &r, const QJsonObject &root, const QString &home)
{
    if (root.contains(QStringLiteral("qr")) && root.contains(QStringLiteral("qrImage")))
        r.fail(QStringLiteral("\"qr\" and \"qrImage\" exclude each other"));
    if (root.contains(QStringLiteral("qrImage"))) {
        const QString path = root.value(QStringLiteral("qrImage")).toString();
        if (path.isEmpty())
            r.fail(QStringLiteral("\"qrImage\" names an image file"));
        qrKind_ = QrKind::Image;
        // A relative name is resolved against home, an absolute one is kept. The file is not
        // opened here; whoever needs the code reads it through qrImagePath().
        qrImagePath_ = QDir(home).absoluteFilePath(path);
    } else if (root.contains(QStringLiteral("qr"))) {
        const QJsonObject qr = root.value(QStringLiteral("qr")).toObject();
        tTQ5_BarcodeData &rec = qr_;
        qrKind_ = QrKind::Fields;
        r.keys(qr, {QStringLiteral("model"), QStringLiteral("vendorID"), QStringLiteral("jobName"),
                    QStringLiteral("chartSheets"), QStringLiteral("chartCurrentSheet"), QStringLiteral("allPatchCount"),
                    QStringLiteral("allAreaCount"), QStringLiteral("areaLayout"), QStringLiteral("measureCondition"),
                    QStringLiteral("illuminant"), QStringLiteral("observer"), QStringLiteral("dataKind"),
                    QStringLiteral("formatKind"), QStringLiteral("uniqueData")},
               QStringLiteral("qr"));
        // These copies rely on qr_ having started as zeros; see putText().
        putText(rec.model, sizeof rec.model, qr.value(QStringLiteral("model")));
        putText(rec.vendorID, sizeof rec.vendorID, qr.value(QStringLiteral("vendorID")));
        putText(rec.jobName, sizeof rec.jobName, qr.value(QStringLiteral("jobName")));
        putText(rec.uniqueData, sizeof rec.uniqueData, qr.value(QStringLiteral("uniqueData")));
        // Defaults that describe the printed chart: areas of 12 and 10 patches give 2 areas and 22
        // patches. The fields read below may replace them and are not compared with the chart, so
        // a description can make the code and the print disagree.
        rec.allAreaCount = uint32_ov(areas_.size());
        rec.allPatchCount = uint32_ov(patches_.size());
        for (size_t a = 0; a < areas_.size(); ++a)
            rec.areaLayout[a] = {areas_[a].row, areas_[a].column, areas_[a].patchCount};
        r.uintField(qr, QStringLiteral("chartSheets"), &rec.chartSheets);
        r.uintField(qr, QStringLiteral("chartCurrentSheet"), &rec.chartCurrentSheet);
        r.uintField(qr, QStringLiteral("allPatchCount"), &rec.allPatchCount);
        r.uintField(qr, QStringLiteral("allAreaCount"), &rec.allAreaCount);
        r.uintField(qr, QStringLiteral("measureCondition"), &rec.measureCondition);
        r.uintField(qr, QStringLiteral("illuminant"), &rec.illuminant);
        r.uintField(qr, QStringLiteral("observer"), &rec.observer);
        r.uintField(qr, QStringLiteral("dataKind"), &rec.dataKind);
        r.uintField(qr, QStringLiteral("formatKind"), &rec.formatKind);
        // Read after the chart's layout has been filled in, since it replaces that layout
        // completely. The two total counts are not recomputed from it.
        if (qr.contains(QStringLiteral("areaLayout")))
            parseAreaLayout(r, qr.value(QStringLiteral("areaLayout")).toArray());
    }
}

// The QR code's own area layout, in place of the chart's.
void SimSheet::parseAreaLayout(Reader &r, const QJsonArray &layouts)
{
    tTQ5_BarcodeData &rec = qr_;
    if (layouts.size() > TQ5_MAX_AREAS)
        r.fail(QStringLiteral("\"areaLayout\" holds at most 50 areas"));
    // Without this, a list shorter than the chart's would leave the chart's remaining areas behind
    // it. Fields that an entry does not name thus stay 0.
    std::memset(rec.areaLayout, 0, sizeof rec.areaLayout);
    for (int a = 0; a < layouts.size() && a < TQ5_MAX_AREAS; ++a) {
        const QJsonObject l = layouts.at(a).toObject();
        r.keys(l, {QStringLiteral("row"), QStringLiteral("column"), QStringLiteral("patchCount")},
               QStringLiteral("areaLayout"));
        r.uintField(l, QStringLiteral("row"), &rec.areaLayout[a].row);
        r.uintField(l, QStringLiteral("column"), &rec.areaLayout[a].column);
        r.uintField(l, QStringLiteral("patchCount"), &rec.areaLayout[a].patchCount);
    }
}

// Faults.
void SimSheet::parseFaults(Reader &r, const QJsonObject &f)
{
    r.keys(f, {QStringLiteral("captureStart"), QStringLiteral("captureResult"), QStringLiteral("barcodeResult"),
               QStringLiteral("recognitionStart"), QStringLiteral("recognitionResult"), QStringLiteral("reliability"),
               QStringLiteral("zeroPatchCount"), QStringLiteral("measurementStart"), QStringLiteral("getData"),
               QStringLiteral("errorEvent"), QStringLiteral("exitMeasurement"), QStringLiteral("lostConnection")},
           QStringLiteral("faults"));
    // In the status fields 0 means that no fault is set, which needs no separate flag.
    Faults &faults = faults_;
    r.status(f, QStringLiteral("captureStart"), &faults.captureStart);
    r.status(f, QStringLiteral("captureResult"), &faults.captureResult);
    r.status(f, QStringLiteral("recognitionStart"), &faults.recognitionStart);
    r.status(f, QStringLiteral("recognitionResult"), &faults.recognitionResult);
    r.status(f, QStringLiteral("measurementStart"), &faults.measurementStart);
    r.status(f, QStringLiteral("exitMeasurement"), &faults.exitMeasurement);
    if (f.contains(QStringLiteral("barcodeResult"))) {
        // Any whole number is allowed as the result, 0 included, so only this flag tells a given 0
        // from a missing key.
        faults.barcodeResultSet = true;
        if (!readInt(f.value(QStringLiteral("barcodeResult")), &faults.barcodeResult))
            r.fail(QStringLiteral("\"barcodeResult\" must be a whole number"));
    }
    r.uintField(f, QStringLiteral("reliability"), &faults.reliability);
    if (f.contains(QStringLiteral("zeroPatchCount"))) {
        if (!f.value(QStringLiteral("zeroPatchCount")).isBool())
            r.fail(QStringLiteral("\"zeroPatchCount\" must be true or false"));
        faults.zeroPatchCount = f.value(QStringLiteral("zeroPatchCount")).toBool();
    }
    if (f.contains(QStringLiteral("getData"))) {
        const QJsonObject g = f.value(QStringLiteral("getData")).toObject();
        r.keys(g, {QStringLiteral("area"), QStringLiteral("row"), QStringLiteral("column"), QStringLiteral("status")},
               QStringLiteral("getData"));
        faults.getDataSet = true;
        // The status when the description names only a position; a "status" key replaces it. Parts
        // of the position that are left out are 0, so an empty object means the first patch of the
        // first area.
        faults.getDataStatus = TQ5_ERR_INJECTED;
        r.uintField(g, QStringLiteral("area"), &faults.getDataAt.area);
        r.uintField(g, QStringLiteral("row"), &faults.getDataAt.row);
        r.uintField(g, QStringLiteral("column"), &faults.getDataAt.column);
        r.status(g, QStringLiteral("status"), &faults.getDataStatus);
    }
    if (f.contains(QStringLiteral("errorEvent"))) {
        const QJsonObject e = f.value(QStringLiteral("errorEvent")).toObject();
        r.keys(e, {QStringLiteral("code"), QStringLiteral("after")}, QStringLiteral("errorEvent"));
        // Both keys are required, and a code of 0 is refused because it marks the absence of an
        // error event.
        if (!readInt(e.value(QStringLiteral("code")), &faults.errorCode) || faults.errorCode == 0)
            r.fail(QStringLiteral("\"errorEvent\" needs a non-zero \"code\""));
        r.afterEvent(e, &faults.errorAfter);
    }
    if (f.contains(QStringLiteral("lostConnection"))) {
        const QJsonObject e = f.value(QStringLiteral("lostConnection")).toObject();
        r.keys(e, {QStringLiteral("after")}, QStringLiteral("lostConnection"));
        r.afterEvent(e, &faults.lostAfter);
    }
    // Keeps the names as written for summary(), including a fault whose value changes nothing,
    // such as "zeroPatchCount" set to false.
    faultNames_ = f.keys();
}

// Answers only for a code described by fields. A code given as an image file also ends in
// TQ5_BARCODE_NOT_FOUND with a zeroed record, so the caller must look at qrKind() first and read
// the file itself.
TQ5_eBarcodeResult SimSheet::readQrCode(tTQ5_BarcodeData *record) const
{
    if (qrKind_ != QrKind::Fields) {
        std::memset(record, 0, sizeof *record);
        return TQ5_BARCODE_NOT_FOUND;
    }
    *record = qr_;
    return TQ5_BARCODE_READ;
}

uint32_ov SimSheet::imageSize() const
{
    // Rounds the row up to a multiple of four: 10 pixels are 30 bytes, stored as 32, so 5 rows
    // take 160. The result is 0 when either side is 0.
    return ((sheetWidth_ * 3 + 3) & ~3u) * sheetHeight_;
}

// Draws the patches on white paper; where areas overlap, the later one covers the earlier. When it
// returns false, neither *pixels nor *image has been changed.
bool SimSheet::renderImage(std::vector<unsigned char> *pixels, tTQ5_Image *image) const
{
    if (sheetWidth_ == 0 || sheetHeight_ == 0 || qint64(sheetWidth_) * sheetHeight_ > maxRenderedPixels)
        return false;
    QImage sheet(int(sheetWidth_), int(sheetHeight_), QImage::Format_RGB888);
    sheet.fill(Qt::white);
    for (const Area &area : areas_) {
        for (uint32_ov k = 0; k < area.patchCount; ++k) {
            const unsigned char *rgb = patches_[size_t(area.firstPatch) + k].rgb;
            // Patches run row by row. With 4 columns, a left edge of 50, patches 100 wide and gaps
            // of 10, patch 6 lies in column 2 of row 1 and starts at 50 + 2 * 110 = 270.
            const qint64 x = area.leftTopX + qint64(k % area.column) * (area.patchWidth + area.patchGapWidth);
            const qint64 y = area.leftTopY + qint64(k / area.column) * (area.patchHeight + area.patchGapHeight);
            // The loops end at the sheet's edge, so a patch that reaches beyond it is cut off
            // instead of written past the image.
            for (qint64 py = y; py < y + area.patchHeight && py < sheet.height(); ++py) {
                uchar *line = sheet.scanLine(int(py));
                for (qint64 px = x; px < x + area.patchWidth && px < sheet.width(); ++px)
                    std::memcpy(line + 3 * px, rgb, 3);
            }
        }
    }
    // The drawing above is in RGB order, while the caller is to get BGR.
    sheet = sheet.rgbSwapped();
    // QImage aligns its rows to four bytes, which is the padding that imageSize() counts, so both
    // sizes agree.
    const size_t stride = size_t(sheet.bytesPerLine());
    pixels->assign(sheet.constBits(), sheet.constBits() + stride * size_t(sheet.height()));
    image->width = sheet.width();
    image->height = sheet.height();
    image->depth = 24;
    image->reserved = 0;
    // The record only borrows the memory of *pixels: the pointer is valid until that vector is
    // changed or destroyed.
    image->pixels = pixels->data();
    return true;
}

// Reports the printed chart and not what the QR code says about it. Entries after the last area
// remain zero.
void SimSheet::recognisedChart(tTQ5_ChartCoordinate *chart) const
{
    std::memset(chart, 0, sizeof *chart);
    chart->sheetWidth = sheetWidth_;
    chart->sheetHeight = sheetHeight_;
    chart->allAreaCount = uint32_ov(areas_.size());
    chart->allPatchCount = uint32_ov(patches_.size());
    chart->valid = areas_.empty() ? 0 : 1;
    chart->rectCount = uint32_ov(areas_.size());
    for (size_t a = 0; a < areas_.size(); ++a) {
        const Area &area = areas_[a];
        chart->areaLayout[a] = {area.row, area.column, area.patchCount};
        chart->areaCoordinate[a] = {area.leftTopX,  area.leftTopY,      area.patchWidth,
                                    area.patchHeight, area.patchGapWidth, area.patchGapHeight};
        // The area's corners clockwise from the top left.
        const qint64 right = area.leftTopX + qint64(area.column) * area.patchWidth
                             + qint64(area.column - 1) * area.patchGapWidth;
        const qint64 bottom = area.leftTopY + qint64(area.row) * area.patchHeight
                              + qint64(area.row - 1) * area.patchGapHeight;
        const int32_ov x0 = int32_ov(area.leftTopX), y0 = int32_ov(area.leftTopY);
        const int32_ov x1 = int32_ov(right), y1 = int32_ov(bottom);
        const int32_ov corners[8] = {x0, y0, x1, y0, x1, y1, x0, y1};
        std::memcpy(chart->rect[a].value, corners, sizeof corners);
    }
}

// The same counts and per-area layout as in recognisedChart(), without any coordinates.
void SimSheet::chartLayout(tTQ5_ChartLayout *layout) const
{
    std::memset(layout, 0, sizeof *layout);
    layout->value1 = uint32_ov(areas_.size());
    layout->value2 = uint32_ov(patches_.size());
    for (size_t a = 0; a < areas_.size(); ++a)
        layout->areaLayout[a] = {areas_[a].row, areas_[a].column, areas_[a].patchCount};
}

// Positions count from 0. With a first area of 12 patches, area 1, row 0, column 3 gives 15 if
// that area has at least four columns.
int SimSheet::patchIndex(const tTQ5_PatchPosition &position) const
{
    if (position.area >= areas_.size())
        return -1;
    const Area &area = areas_[position.area];
    if (position.row >= area.row || position.column >= area.column)
        return -1;
    const uint32_ov k = position.row * area.column + position.column;
    // A cell can lie inside the grid and still have no patch: in a 3 by 4 area with 10 patches,
    // row 2, column 3 is cell 11 and gives -1.
    return k < area.patchCount ? area.firstPatch + int(k) : -1;
}

// The inverse of patchIndex(): it looks for the area whose run holds the index and splits the rest
// by its columns. An index outside the sheet gives the same answer as patch 0, so callers must
// compare it with patchCount() beforehand.
tTQ5_PatchPosition SimSheet::patchPosition(int index) const
{
    for (size_t a = 0; a < areas_.size(); ++a) {
        const Area &area = areas_[a];
        const int k = index - area.firstPatch;
        if (k >= 0 && uint32_ov(k) < area.patchCount)
            return {uint32_ov(a), uint32_ov(k) / area.column, uint32_ov(k) % area.column};
    }
    return {0, 0, 0};
}

// Gives the patch's position and its centre in sheet pixels. The sheet must have at least one
// area, because the area is looked up without a check, and the index must be below patchCount().
void SimSheet::measurePoint(int index, tTQ5_PatchMeasurePoint *point) const
{
    const tTQ5_PatchPosition p = patchPosition(index);
    const Area &area = areas_[p.area];
    // The grid step is the one renderImage() draws with, so the point falls on the drawn patch: a
    // patch starting at 270 and 100 wide has its centre at 320. Odd widths are halved downwards.
    const qint64 x = area.leftTopX + qint64(p.column) * (area.patchWidth + area.patchGapWidth) + area.patchWidth / 2;
    const qint64 y = area.leftTopY + qint64(p.row) * (area.patchHeight + area.patchGapHeight) + area.patchHeight / 2;
    point->value[0] = int32_ov(p.area);
    point->value[1] = int32_ov(p.row);
    point->value[2] = int32_ov(p.column);
    point->value[3] = int32_ov(x);
    point->value[4] = int32_ov(y);
}

QJsonObject SimSheet::summary() const
{
    // Indexed by the value of QrKind, so the order here must follow that enum.
    static const char *const kinds[] = {"none", "fields", "image"};
    return QJsonObject{{QStringLiteral("jobNumber"), jobNumber_},
                       {QStringLiteral("qr"), QLatin1String(kinds[int(qrKind_)])},
                       {QStringLiteral("areas"), int(areas_.size())},
                       {QStringLiteral("patches"), int(patches_.size())},
                       {QStringLiteral("faults"), QJsonArray::fromStringList(faultNames_)}};
}
