// One fed sheet as its description gives it: QR code, printed chart, patch reflectances, job
// number and the faults to inject.
#ifndef SIMSHEET_H
#define SIMSHEET_H

#include "TQ5SDK.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>
#include <QString>

#include <memory>
#include <vector>

class SimSheet
{
public:
    struct Area
    {
        uint32_ov row = 0, column = 0, patchCount = 0;
        uint32_ov leftTopX = 0, leftTopY = 0, patchWidth = 0, patchHeight = 0, patchGapWidth = 0,
                  patchGapHeight = 0;
        int firstPatch = 0; // index of the area's first patch in patches
    };
    struct Patch
    {
        float values[TQ5_RAW_VALUE_COUNT];
        unsigned char rgb[3]; // how the patch looks on the captured image
    };
    struct Faults
    {
        int captureStart = 0, captureResult = 0, recognitionStart = 0, recognitionResult = 0;
        int measurementStart = 0, exitMeasurement = 0;
        bool barcodeResultSet = false;
        int barcodeResult = 0;
        uint32_ov reliability = 0;
        bool zeroPatchCount = false;
        bool getDataSet = false;
        tTQ5_PatchPosition getDataAt = {0, 0, 0};
        int getDataStatus = 0;
        int errorCode = 0, errorAfter = 0; // the error event and the road event it follows
        int lostAfter = 0;                 // lost connection (event 103) after this road event
    };
    enum class QrKind { None, Fields, Image };

    // Parses a description; relative file names are taken from home. Null with *error set when
    // the description is invalid.
    static std::unique_ptr<SimSheet> parse(const QByteArray &json, const QString &home, QString *error);

    int jobNumber() const { return jobNumber_; }
    const Faults &faults() const { return faults_; }
    QrKind qrKind() const { return qrKind_; }
    QString qrImagePath() const { return qrImagePath_; }
    // What the capture reads: TQ5_BARCODE_READ with the record filled, or TQ5_BARCODE_NOT_FOUND.
    TQ5_eBarcodeResult readQrCode(tTQ5_BarcodeData *record) const;
    // The captured image: 24-bit BGR rows of sheetWidth * 3 bytes, padded to 4 bytes.
    uint32_ov imageSize() const;
    bool renderImage(std::vector<unsigned char> *pixels, tTQ5_Image *image) const;
    // The printed chart as the recognition finds it.
    void recognisedChart(tTQ5_ChartCoordinate *chart) const;
    void chartLayout(tTQ5_ChartLayout *layout) const;
    uint32_ov patchCount() const { return uint32_ov(patches_.size()); }
    // Index of the patch at (area, row, column), or -1.
    int patchIndex(const tTQ5_PatchPosition &position) const;
    tTQ5_PatchPosition patchPosition(int index) const;
    const Patch &patch(int index) const { return patches_[size_t(index)]; }
    void measurePoint(int index, tTQ5_PatchMeasurePoint *point) const;
    QJsonObject summary() const;

    // A JSON whole number within the type's range.
    static bool readUint(const QJsonValue &value, uint32_ov *out);
    static bool readInt(const QJsonValue &value, int *out);

private:
    class Reader;
    // The sections of a description in the order parse() reads them; each leaves its first
    // failure in the reader and goes on reading.
    void parseChart(Reader &r, const QJsonObject &chart);
    void parseArea(Reader &r, const QJsonObject &o);
    Patch parsePatch(Reader &r, const QJsonObject &p) const;
    void parseQrCode(Reader &r, const QJsonObject &root, const QString &home);
    void parseAreaLayout(Reader &r, const QJsonArray &layouts);
    void parseFaults(Reader &r, const QJsonObject &f);

    int jobNumber_ = 0;
    QrKind qrKind_ = QrKind::None;
    tTQ5_BarcodeData qr_ = {};
    QString qrImagePath_;
    uint32_ov sheetWidth_ = 0, sheetHeight_ = 0;
    std::vector<Area> areas_;
    std::vector<Patch> patches_;
    Faults faults_;
    QStringList faultNames_;
};

#endif
