/*
 * TQ5SDK.h - C interface of libTQ5SDK, the TQ-5 instrument library.
 *
 * This build's library is a simulated instrument (see README.md beside this
 * file). Every function returns 0 for success; scalars pass by pointer.
 * Records are little-endian with 4-byte scalars and 8-byte pointers; text
 * fields hold UTF-8, zero-padded, with no terminating zero when full.
 */
#ifndef TQ5SDK_H
#define TQ5SDK_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The records below are built from these 4-byte scalars, pointers and char arrays. A change of
   width here would move the offsets that the checks at the end fix. */
typedef uint32_t uint32_ov;
typedef int32_t int32_ov;
typedef float float32_ov;

#if defined(__GNUC__)
/* Keeps the functions exported even when the library is compiled with hidden symbols as the
   default. */
#define TQ5_API __attribute__((visibility("default")))
#else
#define TQ5_API
#endif

/* ---- enumerations (32 bits wide) ------------------------------------- */

typedef enum TQ5_eSDKStatus {
    TQ5_STATUS_IDLE0 = 0,
    TQ5_STATUS_IDLE = 1,
    TQ5_STATUS_FEED = 2,
    TQ5_STATUS_FEED_COMPLETE = 3,
    TQ5_STATUS_CAPTURE = 4,
    TQ5_STATUS_CAPTURE_COMPLETE = 5,
    TQ5_STATUS_RECOGNITION = 6,
    TQ5_STATUS_RECOGNITION_COMPLETE = 7,
    TQ5_STATUS_MEASURING = 8,
    TQ5_STATUS_DATA_READY = 9,
    TQ5_STATUS_MEASUREMENT_END = 10,
    TQ5_STATUS_MEASURING_11 = 11,
    TQ5_STATUS_ERROR_101 = 101,
    TQ5_STATUS_ERROR_102 = 102,
    TQ5_STATUS_ERROR_103 = 103, /* connection lost */
    TQ5_STATUS_ERROR_201 = 201,
    TQ5_STATUS_ERROR_202 = 202,
    TQ5_STATUS_ERROR_203 = 203,
    TQ5_STATUS_ERROR_204 = 204,
    TQ5_STATUS_ERROR_205 = 205,
    TQ5_STATUS_ERROR_206 = 206,
    TQ5_STATUS_ERROR_301 = 301,
    /* Together with the negative limit below, this makes the enumeration need a signed 32-bit
       type, so that it has the same width as the int32 scalars. */
    TQ5_STATUS_FORCE_32BIT = 0x7fffffff,
    /* Written as a subtraction because 2147483648 does not fit an int; -2147483647 - 1 reaches the
       minimum without leaving the type. */
    TQ5_STATUS_FORCE_SIGNED = -0x7fffffff - 1 /* any int32 value is representable */
} TQ5_eSDKStatus;

typedef enum TQ5_eBarcodeResult {
    TQ5_BARCODE_READ = 0,
    TQ5_BARCODE_NOT_FOUND = 1,
    TQ5_BARCODE_PARAMETER_ERROR = 2,
    TQ5_BARCODE_FORCE_32BIT = 0x7fffffff,
    TQ5_BARCODE_FORCE_SIGNED = -0x7fffffff - 1 /* any int32 value is representable */
} TQ5_eBarcodeResult;

typedef enum TQ5_eRecogMode {
    /* The mode is passed by address, so the library reads a whole enumeration object; the forced
       width matters here as much as in a record. */
    TQ5_RECOG_CAPTURED = 0, /* the sheet has been captured */
    TQ5_RECOG_MATCH = 1,    /* match a recognised chart against the definition */
    TQ5_RECOG_FORCE_32BIT = 0x7fffffff,
    TQ5_RECOG_FORCE_SIGNED = -0x7fffffff - 1 /* any int32 value is representable */
} TQ5_eRecogMode;

typedef enum TQ5_eResolution {
    TQ5_RESOLUTION_0 = 0,
    TQ5_RESOLUTION_1 = 1,
    TQ5_RESOLUTION_2 = 2,
    TQ5_RESOLUTION_3 = 3,
    TQ5_RESOLUTION_4 = 4,
    TQ5_RESOLUTION_FORCE_32BIT = 0x7fffffff,
    TQ5_RESOLUTION_FORCE_SIGNED = -0x7fffffff - 1 /* any int32 value is representable */
} TQ5_eResolution;

/* ---- status codes of this library ------------------------------------ */

enum {
    /* Zero is success, so callers can test a result for non-zero before they look at the
       particular code. */
    TQ5_OK = 0,
    TQ5_ERR_PARAMETER = 1001,      /* null pointer, bad count or value out of range */
    TQ5_ERR_NOT_CONNECTED = 1002,  /* no instrument connected by this process */
    TQ5_ERR_PHASE = 1003,          /* the call does not fit the instrument's phase */
    TQ5_ERR_NOT_SUPPORTED = 1004,  /* not simulated */
    TQ5_ERR_IO = 1005,             /* a file could not be read or written */
    TQ5_ERR_INJECTED = 1006,       /* a fault the sheet description asked for */
    TQ5_ERR_DEVICE_UNKNOWN = 1101, /* the instrument is not listed */
    TQ5_ERR_DEVICE_BUSY = 1102,    /* the instrument is held by another process */
    TQ5_ERR_ENCODE = 1201,         /* the job data cannot be drawn as a QR code */
    /* Non-zero although a connection exists, so a caller that accepts this state has to test for
       it separately. */
    TQ5_ALREADY_CONNECTED = 1901   /* this process is already connected to it */
};

/* ---- records --------------------------------------------------------- */

typedef struct tTQ5_DeviceInfo {
    int32_ov connectionType; /* 0 Ethernet, 1 USB */
    char address[32];
    /* A serial number of eight characters leaves no room for a zero. Readers must stop after 8
       bytes and must not use strlen() on the field. */
    char serialNumber[8];
} tTQ5_DeviceInfo;

typedef struct tTQ5_AreaLayout {
    /* Three scalars take 12 bytes, so the 50-entry arrays in the larger records take 600. */
    uint32_ov row;
    uint32_ov column;
    uint32_ov patchCount;
} tTQ5_AreaLayout;

typedef struct tTQ5_AreaCoordinate {
    /* Six scalars take 24 bytes, so an array for 50 areas takes 1200. */
    uint32_ov leftTopX;
    uint32_ov leftTopY;
    uint32_ov patchWidth;
    uint32_ov patchHeight;
    uint32_ov patchGapWidth;
    uint32_ov patchGapHeight;
} tTQ5_AreaCoordinate;

typedef struct tTQ5_Rect {
    /* Eight scalars take 32 bytes, so an array for 50 areas takes 1600. */
    int32_ov value[8];
} tTQ5_Rect;

typedef struct tTQ5_Image {
    int32_ov width;
    int32_ov height;
    int32_ov depth; /* bits per pixel: 8, 16 or 24 */
    /* Fills bytes 12 to 15, so that the pointer starts at 16, a multiple of 8, without hidden
       padding. */
    int32_ov reserved;
    /* Holds only an address: copying the record copies the pointer and not the pixels, so both
       copies then refer to the same buffer. */
    unsigned char *pixels;
} tTQ5_Image;

/* The arrays have this fixed length whatever count a record carries, so a count must be checked
   against 50 before it serves as a loop bound. Changing the number changes the record sizes and
   breaks the checks below. */
#define TQ5_MAX_AREAS 50

typedef struct tTQ5_BarcodeData {
    char model[4];
    char vendorID[4];
    char jobName[16];
    uint32_ov chartSheets;
    uint32_ov chartCurrentSheet;
    uint32_ov allPatchCount;
    uint32_ov allAreaCount;
    /* Starts at 40, after 24 bytes of text and four scalars, and ends at 640. */
    tTQ5_AreaLayout areaLayout[TQ5_MAX_AREAS];
    uint32_ov measureCondition;
    uint32_ov illuminant;
    uint32_ov observer;
    uint32_ov dataKind;
    uint32_ov formatKind;
    /* The five scalars before it end at 660, and 660 + 512 = 1172. That is a multiple of 4, so no
       padding follows. */
    char uniqueData[512];
} tTQ5_BarcodeData;

typedef struct tTQ5_ChartCoordinate {
    uint32_ov sheetWidth;
    uint32_ov sheetHeight;
    uint32_ov allAreaCount;
    uint32_ov allPatchCount;
    tTQ5_AreaLayout areaLayout[TQ5_MAX_AREAS];
    tTQ5_AreaCoordinate areaCoordinate[TQ5_MAX_AREAS];
    /* Four scalars, 600 bytes of layouts and 1200 bytes of coordinates put this field at 1816. */
    uint32_ov valid;
    uint32_ov rectCount;
    tTQ5_Rect rect[TQ5_MAX_AREAS];
    /* Lies at 1824 + 1600 = 3424, which is divisible by 8 as the pointer inside requires. */
    tTQ5_Image image;
} tTQ5_ChartCoordinate;

typedef struct tTQ5_ChartLayout {
    uint32_ov value1;
    uint32_ov value2;
    tTQ5_AreaLayout areaLayout[TQ5_MAX_AREAS];
} tTQ5_ChartLayout;

typedef struct tTQ5_PatchColor {
    uint32_ov area;
    uint32_ov row;
    uint32_ov column;
    /* Sized for the four-value color type; with three values per patch the array keeps its length,
       so the size of an entry does not depend on the type. */
    float32_ov value[4];
} tTQ5_PatchColor;

typedef struct tTQ5_PatchColors {
    int32_ov colorType; /* 0 four values per patch, 1 three values, -1 other */
    uint32_ov patchCount;
    /* The two scalars before it fill 8 bytes, which aligns the pointer. The record does not
       contain the entries, so their storage has to exist separately. */
    tTQ5_PatchColor *entries;
} tTQ5_PatchColors;

typedef struct tTQ5_DisplayData {
    char line1[26];
    char line2[26];
    /* Two texts of 26 bytes end at 52; these 4 bytes bring the image to 56, a multiple of 8. */
    char reserved[4];
    tTQ5_Image image;
} tTQ5_DisplayData;

typedef struct tTQ5_PatchPosition {
    uint32_ov area;
    uint32_ov row;
    uint32_ov column;
} tTQ5_PatchPosition;

typedef struct tTQ5_PatchMeasurePoint {
    int32_ov value[5];
} tTQ5_PatchMeasurePoint;

typedef struct tTQ5_JobInfo {
    int32_ov status;
    /* With the status before it, this text ends at 24, so the following scalar is aligned without
       padding. */
    char name[20];
    uint32_ov id;
    char text[16];
    uint32_ov value;
} tTQ5_JobInfo;

/* Fixes the length of the array in the job list, so a loop over the jobs must not pass 100 even if
   the count is larger. */
#define TQ5_MAX_JOBS 100

typedef struct tTQ5_JobList {
    uint32_ov count;
    tTQ5_JobInfo job[TQ5_MAX_JOBS];
} tTQ5_JobList;

typedef struct tTQ5_NetworkSetting {
    /* The 16 bytes of text keep the flag aligned at 16; the three short texts after it complete 32
       bytes. */
    char name[16];
    int32_ov flag;
    char text1[4];
    char text2[4];
    char text3[4];
} tTQ5_NetworkSetting;

typedef struct tTQ5_SystemInfo {
    /* Four texts of 16 bytes make 64 in all; char arrays need no alignment, so nothing is inserted
       between them. */
    char model[16];
    char serialNumber[16];
    char firmwareVersion[16];
    char reserved[16];
} tTQ5_SystemInfo;

#define TQ5_MAX_DEVICES 100
#define TQ5_RAW_VALUE_COUNT 152
#define TQ5_USER_ILLUMINANT_COUNT 97

/* Options of TQ5_SetOption / TQ5_GetOption */
enum {
    /* Option numbers and their values both travel by address, so a caller needs a uint32_ov
       variable for each and cannot pass these constants directly. */
    TQ5_OPTION_MEASURE_CONDITION = 0, /* 0 to 15 */
    TQ5_OPTION_ILLUMINANT = 1,        /* 0 to 14 */
    TQ5_OPTION_OBSERVER = 2,          /* 0 two-degree, 1 ten-degree */
    /* The numbering is not continuous: 8 to 10 are not listed, so a range test from 0 to 12 alone
       would let them through. */
    TQ5_OPTION_DATA_KIND = 3          /* 0 Lab, 1 LCh, 2 XYZ, 3..7 density T,E,A,I,DIN, 11 spectrum, 12 raw */
};

/* ---- callback -------------------------------------------------------- */

typedef void (*FPtr_DeviceEventHandler)(TQ5_eSDKStatus event, int jobNumber, int value1, int value2);

/* ---- functions ------------------------------------------------------- */

TQ5_API int TQ5_GetDeviceList(tTQ5_DeviceInfo *devices, uint32_ov *count, const uint32_ov *capacity);
/* The handler type has no user-data argument, so it must be a free or static function that reaches
   its state through something global. */
TQ5_API int TQ5_RegisterDeviceEventHandler(FPtr_DeviceEventHandler handler);
/* No handle comes back and later calls name no instrument: the connection belongs to the process
   as a whole. */
TQ5_API int TQ5_MAConnect(const tTQ5_DeviceInfo *device, const char *terminalName);
TQ5_API int TQ5_Disconnect(void);

TQ5_API int TQ5_StartCapture(void);
/* The results go into objects that the caller supplies. The outcome of the barcode reading is
   separate from the return value, so both need testing. */
TQ5_API int TQ5_GetCaptureResult(TQ5_eBarcodeResult *result, tTQ5_BarcodeData *barcode,
                                 uint32_ov *imageSize, tTQ5_Image *image);
/* Pointers to const mark what the library reads; the results are fetched by a separate call. */
TQ5_API int TQ5_StartPatchRecognition(const TQ5_eRecogMode *mode, const tTQ5_ChartCoordinate *chart,
                                      const tTQ5_PatchColors *colors, const uint32_ov *value1,
                                      const uint32_ov *value2);
/* All three arguments are writable and serve as outputs. The chart record takes 3448 bytes of
   caller storage. */
TQ5_API int TQ5_GetPatchRecognitionResult2(uint32_ov *reliability, tTQ5_ChartLayout *layout,
                                           tTQ5_ChartCoordinate *chart);
TQ5_API int TQ5_StartMeasurement2(const TQ5_eResolution *resolution, const uint32_ov *patchCount);
/* The position appears twice with the same type, first as output and last as input. A compiler
   accepts them swapped when neither object is const, so the order needs care. */
TQ5_API int TQ5_GetData(tTQ5_PatchPosition *positionOut, float32_ov *values, const int32_ov *count,
                        const tTQ5_PatchPosition *positionIn);
TQ5_API int TQ5_StopMeasurement(const unsigned char *zero);
TQ5_API int TQ5_ExitMeasurement(const uint32_ov *resultCode, const tTQ5_DisplayData *display);

/* The value is const here but writable in TQ5_GetOption, where the same argument position receives
   the result. */
TQ5_API int TQ5_SetOption(const uint32_ov *option, const uint32_ov *value);
TQ5_API int TQ5_GetOption(const uint32_ov *option, uint32_ov *value);
/* Output comes before input. Both counts are const, so the number of values produced is not
   reported through them. */
TQ5_API int TQ5_CalculateData(float32_ov *output, const uint32_ov *outputCount, const float32_ov *input,
                              const uint32_ov *inputCount);

/* The caller supplies the full 4804-byte list, with room for 100 jobs whatever the number
   returned. */
TQ5_API int TQ5_GetJobList(tTQ5_JobList *jobs);
TQ5_API int TQ5_CreateBarcodeImage(const char *path, const tTQ5_BarcodeData *barcode,
                                   const int32_ov *errorLevel, const int32_ov *magnification);

/* Wrapped by SDKWrapper but called by no road of the terminal. */
TQ5_API int TQ5_GetPatchRecogResult(TQ5_eBarcodeResult *result, tTQ5_BarcodeData *barcode,
                                    tTQ5_ChartLayout *layout, tTQ5_ChartCoordinate *chart);
/* The index is read through a pointer, so a loop counter must be a uint32_ov and not some wider
   type. */
TQ5_API int TQ5_GetMeasurePoint(tTQ5_PatchMeasurePoint *point, const uint32_ov *index);
TQ5_API int TQ5_GetSystemInfo(tTQ5_SystemInfo *info);
TQ5_API int TQ5_StartMeasurement(const uint32_ov *zero, const uint32_ov *mode, const uint32_ov *value);
TQ5_API int TQ5_SetNetworkSetting(const tTQ5_NetworkSetting *setting);
TQ5_API int TQ5_GetNetworkSetting(tTQ5_NetworkSetting *setting);
/* The job id is writable here and const in TQ5_DeleteJob: this call yields the number that the
   other one takes. */
TQ5_API int TQ5_RegisterJob(uint32_ov *jobId, const char *name, const uint32_ov *count,
                            const tTQ5_DisplayData *display);
TQ5_API int TQ5_DeleteJob(const uint32_ov *jobId);
TQ5_API int TQ5_RegisterDisplayImage(const tTQ5_DisplayData *display1, const tTQ5_DisplayData *display2,
                                     const tTQ5_DisplayData *display3);
/* No length is passed, so caller and library must agree on it beforehand. */
TQ5_API int TQ5_RegisterUserIlluminant(const float32_ov *values);

#ifdef __cplusplus
}
#endif

/* ---- layout checks --------------------------------------------------- */

#ifdef __cplusplus
#define TQ5_STATIC_ASSERT static_assert
#else
/* C11 spells the check _Static_assert, while in C++11 static_assert is a keyword; the macro lets
   one list serve both languages. */
#define TQ5_STATIC_ASSERT _Static_assert
#endif

/* With 4-byte pointers tTQ5_Image would shrink from 24 to 20 bytes and the records that contain it
   would shift as well, so such a build stops here. */
TQ5_STATIC_ASSERT(sizeof(void *) == 8, "records assume 8-byte pointers");
/* The enumerations cross the interface by value or by address, so both sides must agree on 4
   bytes; a compiler option for short enumerations could otherwise alter this. */
TQ5_STATIC_ASSERT(sizeof(TQ5_eSDKStatus) == 4, "enumeration width");
TQ5_STATIC_ASSERT(sizeof(TQ5_eBarcodeResult) == 4, "enumeration width");
TQ5_STATIC_ASSERT(sizeof(TQ5_eRecogMode) == 4, "enumeration width");
TQ5_STATIC_ASSERT(sizeof(TQ5_eResolution) == 4, "enumeration width");

/* 4 + 32 + 8 = 44. A check of this kind turns a changed field into a compile error instead of
   misread data at run time. */
TQ5_STATIC_ASSERT(sizeof(tTQ5_DeviceInfo) == 44, "tTQ5_DeviceInfo size");
TQ5_STATIC_ASSERT(offsetof(tTQ5_DeviceInfo, address) == 4, "tTQ5_DeviceInfo.address");
TQ5_STATIC_ASSERT(offsetof(tTQ5_DeviceInfo, serialNumber) == 36, "tTQ5_DeviceInfo.serialNumber");

TQ5_STATIC_ASSERT(sizeof(tTQ5_AreaLayout) == 12, "tTQ5_AreaLayout size");
TQ5_STATIC_ASSERT(sizeof(tTQ5_AreaCoordinate) == 24, "tTQ5_AreaCoordinate size");
TQ5_STATIC_ASSERT(sizeof(tTQ5_Rect) == 32, "tTQ5_Rect size");

TQ5_STATIC_ASSERT(sizeof(tTQ5_Image) == 24, "tTQ5_Image size");
TQ5_STATIC_ASSERT(offsetof(tTQ5_Image, height) == 4, "tTQ5_Image.height");
TQ5_STATIC_ASSERT(offsetof(tTQ5_Image, depth) == 8, "tTQ5_Image.depth");
TQ5_STATIC_ASSERT(offsetof(tTQ5_Image, pixels) == 16, "tTQ5_Image.pixels");

/* 40 + 600 + 20 + 512 = 1172: head, layouts, five scalars and the unique data. */
TQ5_STATIC_ASSERT(sizeof(tTQ5_BarcodeData) == 1172, "tTQ5_BarcodeData size");
TQ5_STATIC_ASSERT(offsetof(tTQ5_BarcodeData, vendorID) == 4, "tTQ5_BarcodeData.vendorID");
TQ5_STATIC_ASSERT(offsetof(tTQ5_BarcodeData, jobName) == 8, "tTQ5_BarcodeData.jobName");
TQ5_STATIC_ASSERT(offsetof(tTQ5_BarcodeData, chartSheets) == 24, "tTQ5_BarcodeData.chartSheets");
TQ5_STATIC_ASSERT(offsetof(tTQ5_BarcodeData, chartCurrentSheet) == 28, "tTQ5_BarcodeData.chartCurrentSheet");
TQ5_STATIC_ASSERT(offsetof(tTQ5_BarcodeData, allPatchCount) == 32, "tTQ5_BarcodeData.allPatchCount");
TQ5_STATIC_ASSERT(offsetof(tTQ5_BarcodeData, allAreaCount) == 36, "tTQ5_BarcodeData.allAreaCount");
TQ5_STATIC_ASSERT(offsetof(tTQ5_BarcodeData, areaLayout) == 40, "tTQ5_BarcodeData.areaLayout");
TQ5_STATIC_ASSERT(offsetof(tTQ5_BarcodeData, measureCondition) == 640, "tTQ5_BarcodeData.measureCondition");
TQ5_STATIC_ASSERT(offsetof(tTQ5_BarcodeData, illuminant) == 644, "tTQ5_BarcodeData.illuminant");
TQ5_STATIC_ASSERT(offsetof(tTQ5_BarcodeData, observer) == 648, "tTQ5_BarcodeData.observer");
TQ5_STATIC_ASSERT(offsetof(tTQ5_BarcodeData, dataKind) == 652, "tTQ5_BarcodeData.dataKind");
TQ5_STATIC_ASSERT(offsetof(tTQ5_BarcodeData, formatKind) == 656, "tTQ5_BarcodeData.formatKind");
TQ5_STATIC_ASSERT(offsetof(tTQ5_BarcodeData, uniqueData) == 660, "tTQ5_BarcodeData.uniqueData");

/* 3424 + 24 = 3448, the offset of the image plus its size. */
TQ5_STATIC_ASSERT(sizeof(tTQ5_ChartCoordinate) == 3448, "tTQ5_ChartCoordinate size");
TQ5_STATIC_ASSERT(offsetof(tTQ5_ChartCoordinate, areaLayout) == 16, "tTQ5_ChartCoordinate.areaLayout");
TQ5_STATIC_ASSERT(offsetof(tTQ5_ChartCoordinate, areaCoordinate) == 616, "tTQ5_ChartCoordinate.areaCoordinate");
TQ5_STATIC_ASSERT(offsetof(tTQ5_ChartCoordinate, valid) == 1816, "tTQ5_ChartCoordinate.valid");
TQ5_STATIC_ASSERT(offsetof(tTQ5_ChartCoordinate, rectCount) == 1820, "tTQ5_ChartCoordinate.rectCount");
TQ5_STATIC_ASSERT(offsetof(tTQ5_ChartCoordinate, rect) == 1824, "tTQ5_ChartCoordinate.rect");
TQ5_STATIC_ASSERT(offsetof(tTQ5_ChartCoordinate, image) == 3424, "tTQ5_ChartCoordinate.image");

/* Two scalars and 50 layouts: 8 + 600 = 608. */
TQ5_STATIC_ASSERT(sizeof(tTQ5_ChartLayout) == 608, "tTQ5_ChartLayout size");
TQ5_STATIC_ASSERT(offsetof(tTQ5_ChartLayout, value2) == 4, "tTQ5_ChartLayout.value2");
TQ5_STATIC_ASSERT(offsetof(tTQ5_ChartLayout, areaLayout) == 8, "tTQ5_ChartLayout.areaLayout");

TQ5_STATIC_ASSERT(sizeof(tTQ5_PatchColors) == 16, "tTQ5_PatchColors size");
TQ5_STATIC_ASSERT(offsetof(tTQ5_PatchColors, patchCount) == 4, "tTQ5_PatchColors.patchCount");
TQ5_STATIC_ASSERT(offsetof(tTQ5_PatchColors, entries) == 8, "tTQ5_PatchColors.entries");

/* Three scalars and four floats: 12 + 16 = 28. This is the step from one entry to the next in the
   array behind tTQ5_PatchColors. */
TQ5_STATIC_ASSERT(sizeof(tTQ5_PatchColor) == 28, "tTQ5_PatchColor size");
TQ5_STATIC_ASSERT(offsetof(tTQ5_PatchColor, row) == 4, "tTQ5_PatchColor.row");
TQ5_STATIC_ASSERT(offsetof(tTQ5_PatchColor, column) == 8, "tTQ5_PatchColor.column");
TQ5_STATIC_ASSERT(offsetof(tTQ5_PatchColor, value) == 12, "tTQ5_PatchColor.value");

/* 56 + 24 = 80, a multiple of 8, so arrays of this record keep the pointer aligned. */
TQ5_STATIC_ASSERT(sizeof(tTQ5_DisplayData) == 80, "tTQ5_DisplayData size");
TQ5_STATIC_ASSERT(offsetof(tTQ5_DisplayData, line2) == 26, "tTQ5_DisplayData.line2");
TQ5_STATIC_ASSERT(offsetof(tTQ5_DisplayData, reserved) == 52, "tTQ5_DisplayData.reserved");
TQ5_STATIC_ASSERT(offsetof(tTQ5_DisplayData, image) == 56, "tTQ5_DisplayData.image");

TQ5_STATIC_ASSERT(sizeof(tTQ5_PatchPosition) == 12, "tTQ5_PatchPosition size");
TQ5_STATIC_ASSERT(sizeof(tTQ5_PatchMeasurePoint) == 20, "tTQ5_PatchMeasurePoint size");

TQ5_STATIC_ASSERT(sizeof(tTQ5_JobInfo) == 48, "tTQ5_JobInfo size");
TQ5_STATIC_ASSERT(offsetof(tTQ5_JobInfo, name) == 4, "tTQ5_JobInfo.name");
TQ5_STATIC_ASSERT(offsetof(tTQ5_JobInfo, id) == 24, "tTQ5_JobInfo.id");
TQ5_STATIC_ASSERT(offsetof(tTQ5_JobInfo, text) == 28, "tTQ5_JobInfo.text");
TQ5_STATIC_ASSERT(offsetof(tTQ5_JobInfo, value) == 44, "tTQ5_JobInfo.value");
/* 4 + 100 * 48 = 4804. No member needs more than 4-byte alignment, so the array follows the count
   directly. */
TQ5_STATIC_ASSERT(sizeof(tTQ5_JobList) == 4804, "tTQ5_JobList size");
TQ5_STATIC_ASSERT(offsetof(tTQ5_JobList, job) == 4, "tTQ5_JobList.job");

TQ5_STATIC_ASSERT(sizeof(tTQ5_NetworkSetting) == 32, "tTQ5_NetworkSetting size");
TQ5_STATIC_ASSERT(offsetof(tTQ5_NetworkSetting, flag) == 16, "tTQ5_NetworkSetting.flag");
TQ5_STATIC_ASSERT(offsetof(tTQ5_NetworkSetting, text1) == 20, "tTQ5_NetworkSetting.text1");
TQ5_STATIC_ASSERT(offsetof(tTQ5_NetworkSetting, text2) == 24, "tTQ5_NetworkSetting.text2");
TQ5_STATIC_ASSERT(offsetof(tTQ5_NetworkSetting, text3) == 28, "tTQ5_NetworkSetting.text3");

#endif /* TQ5SDK_H */
