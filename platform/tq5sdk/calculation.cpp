// The instrument library's colour calculations: the calculation options (one state per process,
// whether or not an instrument is connected) and TQ5_CalculateData over the 152 raw values.
#include "TQ5SDK.h"

#include "colorimetry.h"
#include "statusdensity.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>

namespace {

// The numbers are the values of TQ5_OPTION_DATA_KIND, and their order matters: outputCountOf and
// TQ5_CalculateData compare ranges, so a new kind must not fall inside a range whose output size
// or formula differs.
enum Kind : uint32_ov {
    KindLab = 0,
    KindLCh = 1,
    KindXYZ = 2,
    KindDensityFirst = 3, // T, E, A, I, DIN
    KindDensityLast = 7,
    KindSpectrum = 11,
    KindRaw = 12,
};

constexpr uint32_ov OptionCount = 4;

// Indexed by the option number itself. Each entry is atomic on its own, while the four are never
// stored as one set.
std::atomic<uint32_ov> options[OptionCount] = {{0}, {0}, {0}, {KindLab}};

// TQ5_SetOption indexes options with no bounds test of its own, so refusing unknown options here
// is what keeps that index in range.
bool acceptable(uint32_ov option, uint32_ov value)
{
    switch (option) {
    case TQ5_OPTION_MEASURE_CONDITION: return value <= 15;
    case TQ5_OPTION_ILLUMINANT: return value < Colorimetry::IlluminantCount;
    case TQ5_OPTION_OBSERVER: return value < Colorimetry::ObserverCount;
    // The gap between density and spectrum stays closed: 7 and 11 pass, 8 to 10 are refused.
    case TQ5_OPTION_DATA_KIND: return value <= KindDensityLast || value == KindSpectrum || value == KindRaw;
    default: return false;
    }
}

// Relies on a kind that acceptable let through; any other number would be given the raw count.
uint32_ov outputCountOf(uint32_ov kind)
{
    if (kind <= KindXYZ)
        return 3;
    if (kind <= KindDensityLast)
        return 4;
    return kind == KindSpectrum ? Colorimetry::BandCount : TQ5_RAW_VALUE_COUNT;
}

// First raw value of the reflectance block that a measurement condition reads: M1, D65, ID50 and
// ID65 the daylight-UV block, M2 the UV-excluded block, every other condition the M0 block.
int blockOf(uint32_ov condition)
{
    // Condition 3 gives 36, so the block covers input[36] to input[71]; condition 15 gives 72.
    if (condition >= 2 && condition <= 5)
        return Colorimetry::BandCount;
    if (condition == 15)
        return 2 * Colorimetry::BandCount;
    return 0;
}

bool finite(const float *values, int count)
{
    return std::all_of(values, values + count, [](float v) { return std::isfinite(v); });
}

} // namespace

int TQ5_SetOption(const uint32_ov *option, const uint32_ov *value)
{
    if (!option || !value || !acceptable(*option, *value))
        return TQ5_ERR_PARAMETER;
    options[*option].store(*value);
    return TQ5_OK;
}

int TQ5_GetOption(const uint32_ov *option, uint32_ov *value)
{
    if (!option || !value || *option >= OptionCount)
        return TQ5_ERR_PARAMETER;
    *value = options[*option].load();
    return TQ5_OK;
}

// The options are loaded once at the start, so a later TQ5_SetOption does not change a calculation
// under way. Output is written only when the answer is TQ5_OK.
int TQ5_CalculateData(float32_ov *output, const uint32_ov *outputCount, const float32_ov *input,
                      const uint32_ov *inputCount)
{
    if (!output || !outputCount || !input || !inputCount || *inputCount != TQ5_RAW_VALUE_COUNT)
        return TQ5_ERR_PARAMETER;
    const uint32_ov condition = options[TQ5_OPTION_MEASURE_CONDITION].load();
    const uint32_ov illuminant = options[TQ5_OPTION_ILLUMINANT].load();
    const uint32_ov observer = options[TQ5_OPTION_OBSERVER].load();
    const uint32_ov kind = options[TQ5_OPTION_DATA_KIND].load();
    const uint32_ov count = outputCountOf(kind);
    // The count must match exactly, a larger buffer is refused too: LCh needs 3, a density kind 4,
    // the spectrum 36.
    if (*outputCount != count)
        return TQ5_ERR_PARAMETER;

    // Raw and spectrum values are copied as they come, NaN and infinity included; the finite test
    // below guards only computed kinds.
    if (kind == KindRaw) {
        std::copy(input, input + TQ5_RAW_VALUE_COUNT, output);
        return TQ5_OK;
    }
    const float32_ov *block = input + blockOf(condition);
    if (kind == KindSpectrum) {
        std::copy(block, block + Colorimetry::BandCount, output);
        return TQ5_OK;
    }
    if (!finite(block, Colorimetry::BandCount))
        return TQ5_ERR_PARAMETER;

    double result[4];
    if (kind >= KindDensityFirst) {
        if (!StatusDensity::density(kind, block, result))
            return TQ5_ERR_IO;
    } else {
        const Colorimetry::Weights *w = Colorimetry::weights(illuminant, observer);
        if (!w)
            return TQ5_ERR_IO;
        Colorimetry::xyz(*w, block, result);
        if (kind != KindXYZ) {
            // Lab needs its own array, because lch overwrites out[1] before it reads lab[1] again
            // for the hue.
            double lab[3];
            Colorimetry::lab(result, w->white, lab);
            if (kind == KindLCh)
                Colorimetry::lch(lab, result);
            else
                std::copy(lab, lab + 3, result);
        }
    }
    // Values beyond the float range come only from absurd input.
    if (!std::all_of(result, result + count, [](double v) { return std::fabs(v) <= FLT_MAX; }))
        return TQ5_ERR_PARAMETER;
    // NaN fails the comparison above as well, so no partly filled output is left behind.
    for (uint32_ov i = 0; i < count; ++i)
        output[i] = static_cast<float32_ov>(result[i]);
    return TQ5_OK;
}
