// Calculation options and TQ5_CalculateData. The colour calculations are not simulated yet:
// TQ5_CalculateData answers TQ5_ERR_NOT_SUPPORTED until they are.
#include "TQ5SDK.h"

#include <atomic>

namespace {
std::atomic<uint32_ov> g_options[4] = {{0}, {0}, {0}, {0}};
const uint32_ov kOptionLimit[4] = {15, 14, 1, 12};
}

extern "C" {

TQ5_API int TQ5_SetOption(const uint32_ov *option, const uint32_ov *value)
{
    if (!option || !value || *option > 3 || *value > kOptionLimit[*option])
        return TQ5_ERR_PARAMETER;
    g_options[*option] = *value;
    return TQ5_OK;
}

TQ5_API int TQ5_GetOption(const uint32_ov *option, uint32_ov *value)
{
    if (!option || !value || *option > 3)
        return TQ5_ERR_PARAMETER;
    *value = g_options[*option];
    return TQ5_OK;
}

TQ5_API int TQ5_CalculateData(float32_ov *output, const uint32_ov *outputCount, const float32_ov *input,
                              const uint32_ov *inputCount)
{
    if (!output || !outputCount || !input || !inputCount)
        return TQ5_ERR_PARAMETER;
    return TQ5_ERR_NOT_SUPPORTED;
}

}
