#ifndef MEASUREMENTDATA_H
#define MEASUREMENTDATA_H

#include "TQ5SDK.h"

// Result of every file and calculation operation of the result-file layer.
typedef int32_ov FuncRetCode;
enum : FuncRetCode { FuncRetSuccess = 0, FuncRetFailure = -1 };

// Measurement condition, the index into the condition names ("M0", "C", "M1", ...).
enum MeasureConditionIndex : uint32_ov {
    MeasureConditionM0 = 0,
    MeasureConditionC = 1,
    MeasureConditionM1 = 2,
    MeasureConditionD65 = 3,
    MeasureConditionID50 = 4,
    MeasureConditionID65 = 5,
    MeasureConditionF2 = 6,
    MeasureConditionF6 = 7,
    MeasureConditionF7 = 8,
    MeasureConditionF8 = 9,
    MeasureConditionF9 = 10,
    MeasureConditionF10 = 11,
    MeasureConditionF11 = 12,
    MeasureConditionF12 = 13,
    MeasureConditionReserved = 14,
    MeasureConditionM2 = 15
};

// Output kinds: the QR code's format kind and the kind column of a result row.
enum OutputKind : uint32_ov {
    OutputKindCgatsXml = 0,
    OutputKindCgatsText = 1,
    OutputKindCxF3 = 2,
    OutputKindTaggedComma = 3,
    OutputKindTaggedTab = 4
};

// Data kinds: the values of the instrument's data-kind option, the densityStatus of a setting and
// the bit numbers of a QR code's data-kind word.
enum DataKindIndex : uint32_ov {
    KindLab = 0,
    KindLCh = 1,
    KindXYZ = 2,
    KindFirstDensity = 3,  // status T; then E, A, I
    KindLastDensity = 7,   // status DIN
    KindSpectrum = 11,
    KindRawData = 12,      // the 152 raw values
};

// The bits of a QR code's data-kind word.
enum DataKindBit : uint32_ov {
    DataKindLab = 1u << KindLab,
    DataKindLCh = 1u << KindLCh,
    DataKindXYZ = 1u << KindXYZ,
    DataKindDensities = 0xF8,                // the five density statuses
    DataKindSpectrum = 1u << KindSpectrum,
    DataKindRawData = 1u << KindRawData,     // added to every word by the result loop
};

// One result file's measurement setting.
typedef struct tMeasureConditionSetting {
    uint32_ov density;           // 1: density columns and values
    uint32_ov densityWhiteBase;  // 0 "Absolute", 1 "White"
    uint32_ov densityStatus;     // 3 to 7 (T, E, A, I, DIN) when density is 1
    uint32_ov processColorId;    // 1: process-colour lines of the CGATS.17 text
    uint32_ov colorLab;
    uint32_ov colorLCh;
    uint32_ov colorXYZ;
    uint32_ov observer;          // 0 two-degree, 1 ten-degree
    uint32_ov illuminant;        // 0 to 15
    uint32_ov spectrum;
    uint32_ov measureConditionIndex;
} MeasureConditionSetting;

// The values that every writer of a sheet record stores in reserved1 and reserved2; no reader
// selects anything by them.
enum : uint32_ov { MeasurementDataReserved1 = 8, MeasurementDataReserved2 = 1 };

// One measured sheet.
typedef struct tMeasurementData {
    // One patch.
    struct MeasureData {
        int32_ov id;       // from 1, over the sheet in the order area, row, column
        int32_ov area;     // from 0
        int32_ov row;      // from 0
        int32_ov column;   // from 0
        int32_ov areaLeftTopX;
        int32_ov areaLeftTopY;
        float32_ov rawData[TQ5_RAW_VALUE_COUNT];
        uint32_ov colorType;  // 0 none, 1 RGB, 2 CMYK, 3 to 6 five to eight colorants, 99 no entry
        float32_ov colorValues[8];
    };

    uint32_ov sheetWidth;
    uint32_ov sheetHeight;
    uint32_ov reserved1;   // MeasurementDataReserved1
    uint32_ov reserved2;   // MeasurementDataReserved2
    int32_ov patchCount;   // elements of patches
    int32_ov patchCount2;
    MeasureData *patches;
} MeasurementData;

// The measured sheets of one measurement; the writers read element 0 only.
typedef struct tMeasurementDataSheets {
    uint32_ov sheetCount;
    uint32_ov patchCount;       // written as the number of sets
    uint32_ov barcodeObserver;  // the QR code's raw observer word
    MeasurementData *measurementData;
} MeasurementDataSheets;

#endif // MEASUREMENTDATA_H
