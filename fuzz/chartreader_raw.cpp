// The chart definition reader on any bytes, with the agent's policy and the web regeneration's.
#include "chartpolicies.h"
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = FuzzInput::scratchFile("chart.json", data, size);
    ChartCoordinate coordinate;
    PatchColors colors;
    const bool agentRead = ChartDefinitionReader::read(path, coordinate, colors, ChartPolicies::agent(colors));
    PatchColors webColors;
    // This read reuses the coordinate of the first one; only the colours are kept apart.
    const bool webRead = ChartDefinitionReader::read(path, coordinate, webColors, ChartPolicies::web());
    // The web policy refuses colour types that the agent's reads as 0, so the agent may read a
    // chart that the web refuses, but not the reverse.
    if (webRead && !agentRead)
        FuzzInput::fail("the web policy read a chart that the agent's refused");
    for (const tCOM_PatchColors &area : colors) {
        if ((area.patchCount == 0) != (area.patch == nullptr))
            FuzzInput::fail("a colour entry's records do not match its patch count");
    }
    // Both lists are released after refused reads too, as one process runs many inputs.
    ChartDefinitionReader::releasePatchColors(colors);
    ChartDefinitionReader::releasePatchColors(webColors);
    return 0;
}
