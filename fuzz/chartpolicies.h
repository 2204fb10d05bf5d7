// The two policies of the chart definition reader, as the agent and the web regeneration set them.
#ifndef CHARTPOLICIES_H
#define CHARTPOLICIES_H

#include "chartdefinitionreader.h"
#include "jsonwholenumber.h"

namespace ChartPolicies {

// Colour types outside 1 to 6 read as 0; the colours of an earlier chart in colors released.
inline ChartDefinitionReader::Policy agent(PatchColors &colors)
{
    ChartDefinitionReader::Policy policy;
    policy.readKey = JsonWholeNumber::readUnsignedKey;
    policy.releaseEarlierColors = [&colors]() { ChartDefinitionReader::releasePatchColors(colors); };
    return policy;
}

// Such a colour type fails the read; colours are appended.
inline ChartDefinitionReader::Policy web()
{
    ChartDefinitionReader::Policy policy;
    policy.readKey = JsonWholeNumber::readUnsignedKey;
    policy.rejectOtherColorType = true;
    return policy;
}

} // namespace ChartPolicies

#endif // CHARTPOLICIES_H
