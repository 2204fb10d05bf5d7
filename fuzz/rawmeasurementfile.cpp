// The raw measurement file reader on any bytes, without expected colours and with an RGB area:
// every patch has its record, and the areas read never exceed the header's count.
#include "fuzzinput.h"
#include "rawmeasurementfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = FuzzInput::scratchFile("raw.txt", data, size);
    tCOM_PatchColor expected[4] = {};
    tCOM_PatchColors rgb;
    rgb.colorType = 1;
    rgb.patchCount = 4;
    rgb.patch = expected;
    for (const PatchColors &colors : {PatchColors(), PatchColors{rgb}}) {
        RawMeasurementFile::Sheet sheet;
        const RawMeasurementFile::ReadResult result = RawMeasurementFile::read(path, colors, sheet);
        if (result != RawMeasurementFile::ReadResult::Read)
            continue;
        if (sheet.patches.size() != sheet.header.patchCount || uint(sheet.areas.size()) > sheet.header.areaCount)
            FuzzInput::fail("the sheet read does not match its header");
    }
    return 0;
}
