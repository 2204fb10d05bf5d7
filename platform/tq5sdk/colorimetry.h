#ifndef COLORIMETRY_H
#define COLORIMETRY_H

// Colorimetry of the simulated instrument: CIE XYZ by ASTM E308 (10 nm weighting factors built the
// ASTM E2022 way from colord-data's colour-matching functions and illuminant spectra), CIE L*a*b*
// and L*C*h. Everything here works on the 36 reflectances 380 to 730 nm of one measurement block;
// CALCULATION.md documents the choices.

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
};

#endif // COLORIMETRY_H
