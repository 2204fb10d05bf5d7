// The value types of the instrument terminal: what the instrument library's records hold, as the
// common library, the agent and the web regeneration carry them. Plain values that the caller
// owns; SDKWrapper converts them to and from the library's records.
#ifndef SDKTYPES_H
#define SDKTYPES_H

#include "TQ5SDK.h"

#include <QImage>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVector>

// How an instrument is connected.
enum ConnectionType { ConnectionEthernet = 0, ConnectionUsb = 1, ConnectionOther = 2 };

// One instrument as the library lists it.
struct DeviceData {
    int connectionType = ConnectionEthernet;  // ConnectionOther: any other value of the library
    QString ipAddress;
    QString serialNumber;    // at most 8 characters
};

// The grid of one chart area.
struct AreaLayout {
    uint32_ov row = 0;
    uint32_ov column = 0;
    uint32_ov patchCount = 0;
};

// The position of one chart area on the sheet.
struct AreaCoordinate {
    uint32_ov leftTopX = 0;
    uint32_ov leftTopY = 0;
    uint32_ov patchWidth = 0;
    uint32_ov patchHeight = 0;
    uint32_ov patchGapWidth = 0;
    uint32_ov patchGapHeight = 0;
};

// One recognised patch rectangle; its values are the library's.
struct Rect {
    int32_ov value[8] = {};
};

// The job data carried by a chart's QR code.
struct BarcodeData {
    QString model;     // 4-byte field ("TQ-5")
    QString vendorID;  // 4-byte field
    QString jobName;   // 16-byte field
    uint32_ov chartSheets = 0;
    uint32_ov chartCurrentSheet = 0;
    uint32_ov allPatchCount = 0;
    uint32_ov allAreaCount = 0;
    QList<AreaLayout> areaLayout;
    uint32_ov measureCondition = 0;  // bit n: condition index n
    uint32_ov illuminant = 0;        // bit n: illuminant index n
    uint32_ov observer = 0;          // bit 0 2-degree, bit 1 10-degree, bits 16 to 18 resolution
    uint32_ov dataKind = 0;          // data-kind bit set
    uint32_ov formatKind = 0;        // output kind
    QString uniqueData;              // 512-byte field
};

// A chart's geometry.
struct ChartCoordinate {
    uint32_ov sheetWidth = 0;
    uint32_ov sheetHeight = 0;
    uint32_ov allAreaCount = 0;
    uint32_ov allPatchCount = 0;
    QList<AreaLayout> areaLayout;
    QList<AreaCoordinate> areaCoordinate;
    bool valid = false;  // the library recognised the chart
};

// One patch recognition.
struct PatchRecogResult {
    bool barcodeFound = false;
    BarcodeData barcodeData;
    uint32_ov layoutValue1 = 0;  // the chart layout's two values, carried as the library gives them
    uint32_ov layoutValue2 = 0;
    QList<AreaLayout> layout;
    ChartCoordinate chartCoordinate;
    uint32_ov rectCount = 0;
    QList<Rect> rects;
    QImage image;
};

// One expected patch colour of a chart definition (44 bytes).
struct tCOM_PatchColor {
    uint32_ov index;
    uint32_ov row;
    uint32_ov column;
    float32_ov value[8];
};
static_assert(sizeof(tCOM_PatchColor) == 44, "tCOM_PatchColor size");

// The expected colours of one chart area. The patch array is allocated by whoever fills the
// record and released by the owner of the PatchColors that holds it; copies share the array.
struct tCOM_PatchColors {
    int colorType = 0;  // 1 RGB, 2 CMYK, 3 to 6 tone values of five to eight colorants, other none
    uint32_ov patchCount = 0;
    tCOM_PatchColor *patch = nullptr;  // patchCount records
};

// One tCOM_PatchColors per chart area, in area order.
typedef QList<tCOM_PatchColors> PatchColors;

// What the instrument shows when a measurement ends.
struct DisplayImage {
    QString line1;  // at most 26 bytes of UTF-8
    QString line2;  // at most 26 bytes of UTF-8
    QImage image;
};

// Addresses one patch in a data read-out.
struct PatchPosition {
    uint32_ov area = 0;
    uint32_ov row = 0;
    uint32_ov column = 0;
};
Q_DECLARE_METATYPE(PatchPosition)

// One job stored in the instrument.
struct JobData {
    int status = 0;  // 0 to 5 as the library gives it, 6 for any other value
    QString name;
    uint32_ov id = 0;
    QString text;
    uint32_ov value = 0;
};

// The instrument's jobs.
struct JobList {
    uint32_ov count = 0;  // as the library reports it
    QList<JobData> jobs;
};

struct PatchMeasurePoint {
    int32_ov value[5] = {};
};

typedef QVector<float32_ov> UserIlluminant;

struct NetworkData {
    QString name;
    int flag = 0;
    QString text1;
    QString text2;
    QString text3;
};

struct SystemInfo {
    QString model;
    QString serialNumber;
    QString firmwareVersion;
};

#endif // SDKTYPES_H
