#include "colorimetry.h"

#include "tokennumber.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <locale>
#include <mutex>
#include <vector>

namespace {

constexpr int GridFirst = Colorimetry::TableFirstNm; // the 1 nm grid of the construction
constexpr int GridLast = Colorimetry::TableLastNm;
constexpr int GridCount = GridLast - GridFirst + 1;  // 471

using Grid = std::array<double, GridCount>;

// One spectral table of a colord-data CGATS file: start, step and the values of each data set.
struct SpectralFile
{
    double startNm = 0;
    double endNm = 0;
    int bands = 0;
    std::vector<std::vector<double>> sets;
};

bool readSpectralFile(const std::string &path, int wantedSets, SpectralFile &file)
{
    std::ifstream in(path);
    if (!in)
        return false;
    in.imbue(std::locale::classic());
    std::string token;
    bool haveStart = false, haveEnd = false, haveBands = false;
    while (in >> token) {
        if (token == "SPECTRAL_START_NM") {
            haveStart = static_cast<bool>(in >> file.startNm);
        } else if (token == "SPECTRAL_END_NM") {
            haveEnd = static_cast<bool>(in >> file.endNm);
        } else if (token == "SPECTRAL_BANDS") {
            haveBands = static_cast<bool>(in >> file.bands);
        } else if (token == "BEGIN_DATA") {
            break;
        }
    }
    if (!haveStart || !haveEnd || !haveBands || token != "BEGIN_DATA" || file.bands < 2 || file.bands > 100000)
        return false;
    // Data sets follow one another; a file may repeat BEGIN_DATA blocks, only the first is read.
    std::vector<double> values;
    while (in >> token && token != "END_DATA") {
        // Whatever the process's locale says, the files write a decimal point.
        double v = 0.0;
        if (!TokenNumber::parse(token.data(), token.data() + token.size(), v) || !std::isfinite(v))
            return false;
        values.push_back(v);
    }
    if (token != "END_DATA" || values.size() != static_cast<size_t>(file.bands) * wantedSets)
        return false;
    for (int s = 0; s < wantedSets; ++s)
        file.sets.emplace_back(values.begin() + s * file.bands, values.begin() + (s + 1) * file.bands);
    return true;
}

// Resamples equally spaced samples onto the 1 nm grid: Sprague interpolation (CIE 167) where the
// samples are coarser than 1 nm, the end values held flat outside their range.
bool resample(const SpectralFile &file, const std::vector<double> &v, Grid &out)
{
    const double span = file.endNm - file.startNm;
    const double stepD = span / (file.bands - 1);
    const int step = static_cast<int>(std::lround(stepD));
    const int start = static_cast<int>(std::lround(file.startNm));
    if (step < 1 || std::fabs(stepD - step) > 1e-9 || std::fabs(file.startNm - start) > 1e-9)
        return false;
    const int n = file.bands;
    if (step > 1 && n < 6)
        return false;

    // Two extrapolated samples at each end give every interval its six Sprague neighbours.
    std::vector<double> f(n + 4);
    for (int i = 0; i < n; ++i)
        f[i + 2] = v[i];
    if (step > 1) {
        const double *a = v.data();
        const double *z = v.data() + n - 6;
        f[0] = (884 * a[0] - 1960 * a[1] + 3033 * a[2] - 2648 * a[3] + 1080 * a[4] - 180 * a[5]) / 209;
        f[1] = (508 * a[0] - 540 * a[1] + 488 * a[2] - 367 * a[3] + 144 * a[4] - 24 * a[5]) / 209;
        f[n + 2] = (-24 * z[0] + 144 * z[1] - 367 * z[2] + 488 * z[3] - 540 * z[4] + 508 * z[5]) / 209;
        f[n + 3] = (-180 * z[0] + 1080 * z[1] - 2648 * z[2] + 3033 * z[3] - 1960 * z[4] + 884 * z[5]) / 209;
    }
    const int last = start + (n - 1) * step;
    for (int g = 0; g < GridCount; ++g) {
        const int nm = GridFirst + g;
        if (nm <= start) {
            out[g] = v.front();
            continue;
        }
        if (nm >= last) {
            out[g] = v.back();
            continue;
        }
        const int i = (nm - start) / step;
        const int r = (nm - start) % step;
        if (r == 0) {
            out[g] = v[i];
            continue;
        }
        const double x = static_cast<double>(r) / step;
        const double *p = &f[i]; // p[2] is sample i, p[3] sample i + 1
        const double a0 = p[2];
        const double a1 = (2 * p[0] - 16 * p[1] + 16 * p[3] - 2 * p[4]) / 24;
        const double a2 = (-p[0] + 16 * p[1] - 30 * p[2] + 16 * p[3] - p[4]) / 24;
        const double a3 = (-9 * p[0] + 39 * p[1] - 70 * p[2] + 66 * p[3] - 33 * p[4] + 7 * p[5]) / 24;
        const double a4 = (13 * p[0] - 64 * p[1] + 126 * p[2] - 124 * p[3] + 61 * p[4] - 12 * p[5]) / 24;
        const double a5 = (-5 * p[0] + 25 * p[1] - 50 * p[2] + 50 * p[3] - 25 * p[4] + 5 * p[5]) / 24;
        out[g] = a0 + x * (a1 + x * (a2 + x * (a3 + x * (a4 + x * a5))));
    }
    return true;
}

// The colour-matching functions of one observer on the 1 nm grid.
struct Observer
{
    std::once_flag once;
    bool ok = false;
    Grid cmf[3];
};

Observer &observerData(unsigned observer)
{
    static Observer observers[Colorimetry::ObserverCount];
    Observer &o = observers[observer];
    std::call_once(o.once, [&o, observer] {
        static const char *const names[] = {"CIE1931-2deg-XYZ.cmf", "CIE1964-10deg-XYZ.cmf"};
        SpectralFile file;
        if (!readSpectralFile(Colorimetry::dataDirectory() + "/cmf/" + names[observer], 3, file))
            return;
        for (int c = 0; c < 3; ++c) {
            if (!resample(file, file.sets[c], o.cmf[c]))
                return;
        }
        o.ok = true;
    });
    return o;
}

// The spectra behind the illuminant options; ID50 and ID65 use D50 and D65, the reserved index
// (where UVCUT is sent) D50 without its power below 400 nm.
enum Spectrum { SpA, SpC, SpD50, SpD65, SpF2, SpF6, SpF7, SpF8, SpF9, SpF10, SpF11, SpF12, SpD50UvCut, SpectrumCount };

constexpr Spectrum spectrumOfIlluminant[Colorimetry::IlluminantCount] = {
    SpA, SpC, SpD50, SpD65, SpD50, SpD65, SpF2, SpF6, SpF7, SpF8, SpF9, SpF10, SpF11, SpF12, SpD50UvCut};

constexpr int UvCutNm = 400;

bool illuminantSpectrum(Spectrum s, Grid &out)
{
    static const char *const files[SpectrumCount] = {"CIE-A.sp",  "CIE-C.sp",   "CIE-D50.sp", "CIE-D65.sp",
                                                     "CIE-F2.sp", "CIE-F6.sp",  "CIE-F7.sp",  "CIE-F8.sp",
                                                     "CIE-F9.sp", "CIE-F10.sp", "CIE-F11.sp", "CIE-F12.sp",
                                                     "CIE-D50.sp"};
    SpectralFile file;
    if (!readSpectralFile(Colorimetry::dataDirectory() + "/illuminant/" + files[s], 1, file))
        return false;
    if (!resample(file, file.sets[0], out))
        return false;
    if (s == SpD50UvCut) {
        for (int nm = GridFirst; nm < UvCutNm; ++nm)
            out[nm - GridFirst] = 0;
    }
    return true;
}

// ASTM E2022: each 1 nm product of illuminant and colour-matching function is shared among the
// 10 nm bands by the Lagrange coefficients with which those bands interpolate the reflectance at
// that wavelength (cubic inside, quadratic in the first and last interval).
bool buildWeights(Spectrum s, unsigned observer, Colorimetry::Weights &w)
{
    const Observer &o = observerData(observer);
    Grid light;
    if (!o.ok || !illuminantSpectrum(s, light))
        return false;
    constexpr int n = Colorimetry::TableBandCount;
    std::memset(&w, 0, sizeof w);
    double sumY = 0;
    for (int g = 0; g < GridCount; ++g) {
        const int offset = g; // nm above the first band
        const int i = offset / Colorimetry::StepNm;
        const int r = offset % Colorimetry::StepNm;
        double coef[4] = {0, 0, 0, 0};
        int first = i; // band of coef[0]
        int count = 1;
        if (r == 0) {
            coef[0] = 1;
        } else if (i == 0 || i == n - 2) {
            first = i == 0 ? 0 : n - 3;
            const double t = static_cast<double>(offset - first * Colorimetry::StepNm) / Colorimetry::StepNm;
            coef[0] = (t - 1) * (t - 2) / 2;
            coef[1] = -t * (t - 2);
            coef[2] = t * (t - 1) / 2;
            count = 3;
        } else {
            first = i - 1;
            const double t = static_cast<double>(offset - first * Colorimetry::StepNm) / Colorimetry::StepNm;
            coef[0] = -(t - 1) * (t - 2) * (t - 3) / 6;
            coef[1] = t * (t - 2) * (t - 3) / 2;
            coef[2] = -t * (t - 1) * (t - 3) / 2;
            coef[3] = t * (t - 1) * (t - 2) / 6;
            count = 4;
        }
        for (int c = 0; c < 3; ++c) {
            const double product = light[g] * o.cmf[c][g];
            for (int k = 0; k < count; ++k)
                w.full[first + k][c] += product * coef[k];
        }
        sumY += light[g] * o.cmf[1][g];
    }
    if (!(sumY > 0))
        return false;
    const double k = 100 / sumY;
    constexpr int lead = (Colorimetry::FirstNm - Colorimetry::TableFirstNm) / Colorimetry::StepNm; // 2
    for (int b = 0; b < n; ++b) {
        for (int c = 0; c < 3; ++c) {
            w.full[b][c] *= k;
            // ASTM E308: factors outside the measured range go to the first and last measured band.
            const int m = std::clamp(b - lead, 0, Colorimetry::BandCount - 1);
            w.measured[m][c] += w.full[b][c];
            w.white[c] += w.full[b][c];
        }
    }
    return true;
}

struct Table
{
    std::once_flag once;
    bool ok = false;
    Colorimetry::Weights weights;
};

} // namespace

std::string Colorimetry::dataDirectory()
{
    return "/usr/share/colord";
}

const Colorimetry::Weights *Colorimetry::weights(unsigned illuminant, unsigned observer)
{
    if (illuminant >= IlluminantCount || observer >= ObserverCount)
        return nullptr;
    static Table tables[SpectrumCount][ObserverCount];
    const Spectrum s = spectrumOfIlluminant[illuminant];
    Table &t = tables[s][observer];
    std::call_once(t.once, [&t, s, observer] { t.ok = buildWeights(s, observer, t.weights); });
    return t.ok ? &t.weights : nullptr;
}

void Colorimetry::xyz(const Weights &w, const float *reflectance, double out[3])
{
    double sum[3] = {0, 0, 0};
    for (int b = 0; b < BandCount; ++b) {
        const double r = reflectance[b];
        sum[0] += w.measured[b][0] * r;
        sum[1] += w.measured[b][1] * r;
        sum[2] += w.measured[b][2] * r;
    }
    std::copy(sum, sum + 3, out);
}

void Colorimetry::lab(const double xyz[3], const double white[3], double out[3])
{
    // CIE 1976: the cube root above (6/29)^3, its linear continuation below.
    constexpr double epsilon = 216.0 / 24389.0;
    constexpr double kappa = 24389.0 / 27.0;
    double f[3];
    for (int c = 0; c < 3; ++c) {
        const double t = xyz[c] / white[c];
        f[c] = t > epsilon ? std::cbrt(t) : (kappa * t + 16) / 116;
    }
    out[0] = 116 * f[1] - 16;
    out[1] = 500 * (f[0] - f[1]);
    out[2] = 200 * (f[1] - f[2]);
}

void Colorimetry::lch(const double lab[3], double out[3])
{
    out[0] = lab[0];
    out[1] = std::hypot(lab[1], lab[2]);
    double h = std::atan2(lab[2], lab[1]) * (180.0 / 3.14159265358979323846);
    if (h < 0)
        h += 360;
    if (!(h < 360)) // -0.0 and rounding up to a full turn
        h = 0;
    out[2] = h;
}
