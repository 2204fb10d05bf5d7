// The colour conversions of expected patch colours: sRGB, XYZ, L*a*b* and tone values of up to
// eight colorants. Static members of SDKWrapper; they never trace and touch no library state.

#include "sdkwrapper.h"

#include <cmath>

namespace {

// Reference white of the L*a*b* conversions, and the colorant table (L*, a*, b* in hundredths).
const double kWhiteX = 0.96422;
const double kWhiteZ = 0.82521;
const double kLabEpsilon = 0.008856;
const double kLabKappa = 7.787;
const double kLabOffset = 16.0 / 116.0;

// Row order is the order of the tones array: CalculateTONEtoSRGB pairs tones[i] with row i. The
// first row stands for L* 68, a* -46, b* -51.
const int32_ov kColorants[8][3] = {
    {6800, -4600, -5100}, {5700, 8700, -600}, {10000, -600, 10200}, {1500, 200, 100},
    {6900, 6400, 11200},  {3900, -6600, 2800}, {4900, 7900, 2000},  {3600, 6100, -11100},
};

// Cube root above the threshold, a straight line below it. The two branches meet there at about
// 0.2069, so the constants must change together.
double labF(double t)
{
    return t > kLabEpsilon ? std::pow(t, 1.0 / 3.0) : kLabKappa * t + kLabOffset;
}

double labG(double t)
{
    // The cube undoes labF's root, so testing it against the same threshold picks the branch labF
    // took.
    const double cube = t * t * t;
    return cube > kLabEpsilon ? cube : (t - kLabOffset) / kLabKappa;
}

double srgbLinear(double c)
{
    c /= 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Encodes a linear share (1 is full) as 0 to 255, limited at both ends and rounded to two
// decimals: 0.5 gives about 187.52.
float32_ov srgbComponent(double v)
{
    v = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 0.4166666666666667) - 0.055;
    if (!(v >= 0.0))  // negative, or not a number
        return 0.0f;
    if (v > 1.0)
        return 255.0f;
    return float32_ov(std::trunc(255.0 * v * 100.0 + 0.5) / 100.0);
}

} // namespace

// ---- expected colours ----------------------------------------------------------------------------

void SDKWrapper::CalculateSRGBtoXYZ(float32_ov *xyz, const float32_ov *srgb)
{
    if (!xyz || !srgb)
        return;
    // All inputs are read before the first output is written, here and in the next three
    // conversions, so source and target may be the same array.
    const double r = srgbLinear(srgb[0]);
    const double g = srgbLinear(srgb[1]);
    const double b = srgbLinear(srgb[2]);
    xyz[0] = float32_ov((0.4124564 * r + 0.3575761 * g + 0.1804375 * b) * 100.0);
    xyz[1] = float32_ov((0.2126729 * r + 0.7151522 * g + 0.072175 * b) * 100.0);
    xyz[2] = float32_ov((0.0193339 * r + 0.119192 * g + 0.9503041 * b) * 100.0);
}

void SDKWrapper::CalculateXYZtoLAB(float32_ov *lab, const float32_ov *xyz)
{
    if (!lab || !xyz)
        return;
    const double fx = labF(double(xyz[0]) / kWhiteX / 100.0);
    const double fy = labF(double(xyz[1]) / 100.0);
    const double fz = labF(double(xyz[2]) / kWhiteZ / 100.0);
    lab[0] = float32_ov(116.0 * fy - 16.0);
    lab[1] = float32_ov(500.0 * (fx - fy));
    lab[2] = float32_ov(200.0 * (fy - fz));
}

void SDKWrapper::CalculateLABtoXYZ(float32_ov *xyz, const float32_ov *lab)
{
    if (!xyz || !lab)
        return;
    // Inverts the L* formula first, because a* and b* are offsets from fy. L* 50 gives fy 0.569,
    // whose cube makes Y about 18.42.
    const double fy = (double(lab[0]) + 16.0) / 116.0;
    const double fx = double(lab[1]) / 500.0 + fy;
    const double fz = double(lab[2]) / -200.0 + fy;
    xyz[0] = float32_ov(labG(fx) * kWhiteX * 100.0);
    xyz[1] = float32_ov(labG(fy) * 100.0);
    xyz[2] = float32_ov(labG(fz) * kWhiteZ * 100.0);
}

void SDKWrapper::CalculateXYZtoSRGB(float32_ov *srgb, const float32_ov *xyz)
{
    if (!srgb || !xyz)
        return;
    const double x = double(xyz[0]) / 100.0;
    const double y = double(xyz[1]) / 100.0;
    const double z = double(xyz[2]) / 100.0;
    srgb[0] = srgbComponent(3.2404542 * x - 1.5371385 * y - 0.4985314 * z);
    srgb[1] = srgbComponent(-0.969266 * x + 1.8760108 * y + 0.041556 * z);
    srgb[2] = srgbComponent(0.0556434 * x - 0.2040259 * y + 1.0572252 * z);
}

void SDKWrapper::CalculateSRGBtoLAB(float32_ov *lab, const float32_ov *srgb)
{
    if (!lab)
        return;
    // With a null srgb these zeros stay, and lab receives the values of black.
    float32_ov xyz[3] = {0.0f, 0.0f, 0.0f};
    CalculateSRGBtoXYZ(xyz, srgb);
    CalculateXYZtoLAB(lab, xyz);
}

void SDKWrapper::CalculateLABtoSRGB(float32_ov *srgb, const float32_ov *lab)
{
    float32_ov xyz[3] = {0.0f, 0.0f, 0.0f};
    CalculateLABtoXYZ(xyz, lab);
    CalculateXYZtoSRGB(srgb, xyz);
}

void SDKWrapper::CalculateTONEtoSRGB(float32_ov *srgb, uint colorType, const float32_ov *tones)
{
    if (!srgb || !tones)
        return;
    // Types 3 to 6 give 5 to 8 colorants; the cap keeps i inside the table. tones must hold at
    // least that many values.
    const uint colorants = std::min<uint>(colorType + 2, 8);
    double out[3] = {255.0, 255.0, 255.0};
    for (uint i = 0; i < colorants; ++i) {
        float32_ov c[3];
        CalculateTONEtoSRGB(c, tones[i], kColorants[i][0], kColorants[i][1], kColorants[i][2]);
        // Colorants multiply as filters: each lets through its share of the channel. Two at 128
        // leave 128, then about 64.25; one at 255 changes nothing.
        for (int j = 0; j < 3; ++j)
            out[j] = float32_ov(out[j] * (double(c[j]) / 255.0));
    }
    for (int j = 0; j < 3; ++j)
        srgb[j] = float32_ov(out[j]);
}

void SDKWrapper::CalculateTONEtoSRGB(float32_ov *srgb, float32_ov tone, int32_ov l, int32_ov a, int32_ov b)
{
    if (!srgb)
        return;
    const float32_ov white[3] = {255.0f, 255.0f, 255.0f};
    float32_ov w[3];
    // White takes the same conversions that are later reversed, so tone 0 leads back to white.
    CalculateSRGBtoLAB(w, white);
    const double p[3] = {l / 100.0, a / 100.0, b / 100.0};
    float32_ov mixture[3];
    for (int j = 0; j < 3; ++j)
        mixture[j] = float32_ov(double(w[j]) + (p[j] - double(w[j])) * double(tone) / 100.0);
    CalculateLABtoSRGB(srgb, mixture);
}

double SDKWrapper::ConvertData(int value, int power)
{
    return double(value) / std::pow(10.0, power);
}

int SDKWrapper::ConvertData(double value, int power)
{
    const double x = value * std::pow(10.0, power);
    double rounded;
    if (x >= 0.0) {
        rounded = std::trunc(x + 0.5);
    } else {
        // Starts from a whole number below x so that truncation rounds halves upwards: -2.5 gives
        // a = -3, then -3 + 1 = -2, while -2.6 gives -3.
        const double a = std::trunc(x - 1.0);
        rounded = a + std::trunc(x - a + 0.5);
    }
    // Limits come before the cast because converting a double outside the int range is undefined.
    if (!(rounded >= double(INT_MIN)))  // below the range, or not a number
        return INT_MIN;
    if (rounded > double(INT_MAX))
        return INT_MAX;
    return int(rounded);
}
