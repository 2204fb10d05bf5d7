#ifndef COLORIMETRY_H
#define COLORIMETRY_H

// Colorimetry of the simulated instrument: CIE XYZ by ASTM E308 (10 nm weighting factors built the
// ASTM E2022 way from colord-data's colour-matching functions and illuminant spectra), CIE L*a*b*,
// L*C*h and the instrument's own status densities. Everything here works on the 36 reflectances
// 380 to 730 nm of one measurement block; CALCULATION.md documents the choices.

#include <cstddef>
#include <string>

class Colorimetry
{
public:
    static constexpr int BandCount = 36;       // 380 to 730 nm, 10 nm steps
    static constexpr int FirstNm = 380;
    static constexpr int StepNm = 10;
    static constexpr int TableFirstNm = 360;   // the weighting factors are built over 360 to 830 nm
    static constexpr int TableLastNm = 830;
    static constexpr int TableBandCount = (TableLastNm - TableFirstNm) / StepNm + 1; // 48
    static constexpr unsigned IlluminantCount = 15; // option values 0 to 14
    static constexpr unsigned ObserverCount = 2;    // 0 CIE 1931 2 degree, 1 CIE 1964 10 degree
    static constexpr unsigned DensityStatusFirst = 3; // T, E, A, I, DIN are 3 to 7
    static constexpr unsigned DensityStatusCount = 5;
    static constexpr double DensityFloor = 1e-6; // weighted reflectance below this reads as density 6

    struct Weights
    {
        double full[TableBandCount][3];   // 360 to 830 nm, before the range is shortened
        double measured[BandCount][3];    // 380 to 730 nm, the outer factors added to the end bands
        double white[3];                  // the perfect reflecting diffuser: Y = 100
    };

    // The weighting factors of an illuminant option (0 to 14) and observer (0, 1), built once per
    // process; null when an argument is out of range or the colour data cannot be read.
    static const Weights *weights(unsigned illuminant, unsigned observer);

    // The folder of the CIE data ("cmf" and "illuminant" below it).
    static std::string dataDirectory();

    static void xyz(const Weights &w, const float *reflectance, double out[3]);
    static void lab(const double xyz[3], const double white[3], double out[3]);
    static void lch(const double lab[3], double out[3]);

    // Red, green, blue and visual density of a status 3 to 7; false for another status or when
    // the visual response cannot be built.
    static bool density(unsigned status, const float *reflectance, double out[4]);

    // The normalised spectral response (36 values, sum 1) of a status and channel (0 red, 1 green,
    // 2 blue, 3 visual); false when out of range.
    static bool densityResponse(unsigned status, unsigned channel, double out[BandCount]);
};

#endif // COLORIMETRY_H
