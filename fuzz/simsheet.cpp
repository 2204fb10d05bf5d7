// The simulated instrument's sheet description parser on any bytes, and everything a parsed
// sheet answers: the recognised chart, positions, measuring points, the captured image.
#include "fuzzinput.h"
#include "simsheet.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The answers to the chart, measuring point and job data calls are not checked; those calls
    // only have to run to their end.
    const QByteArray json(reinterpret_cast<const char *>(data), int(size));
    QString error;
    const std::unique_ptr<SimSheet> sheet = SimSheet::parse(json, QStringLiteral("/nonexistent-tq5sim-home"), &error);
    if (!sheet) {
        // A refusal is a valid outcome only when the parser also says why.
        if (error.isEmpty())
            FuzzInput::fail("refused without a message");
        return 0;
    }
    tTQ5_ChartCoordinate chart;
    sheet->recognisedChart(&chart);
    tTQ5_ChartLayout layout;
    sheet->chartLayout(&layout);
    for (uint32_ov n = 0; n < sheet->patchCount(); ++n) {
        const tTQ5_PatchPosition position = sheet->patchPosition(int(n));
        // Index to position and back must give the same index, so two patches sharing a position
        // fail here.
        if (sheet->patchIndex(position) != int(n))
            FuzzInput::fail("a patch's position names another patch");
        tTQ5_PatchMeasurePoint point;
        sheet->measurePoint(int(n), &point);
    }
    if (sheet->qrKind() == SimSheet::QrKind::Fields) {
        tTQ5_BarcodeData record;
        sheet->readQrCode(&record);
    }
    // Above 16 * 1024 * 1024 = 16777216 rendering is skipped, which bounds the cost of an input
    // that describes a huge image.
    if (sheet->imageSize() <= 16u * 1024 * 1024) {
        std::vector<unsigned char> pixels;
        tTQ5_Image image;
        sheet->renderImage(&pixels, &image);
    }
    sheet->summary();
    return 0;
}
