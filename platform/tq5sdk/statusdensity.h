#ifndef STATUSDENSITY_H
#define STATUSDENSITY_H

// Status densities of the simulated instrument from the 36 reflectances 380 to 730 nm of one
// measurement block: red, green and blue by the spectral products of a density status, visual by
// the ISO visual product. The products are tables read at run time from tq5sdk-data/density beside
// the library file (status-T.txt, status-E.txt, status-A.txt, status-I.txt, status-DIN.txt,
// visual.txt), each once per process; a missing or malformed table fails only the statuses that
// need it. Density = -log10 of the reflectance weighted by the product, a product's weights outside
// 380 to 730 nm counted at the nearer end band. CALCULATION.md names the tables' sources.

class StatusDensity
{
public:
    static constexpr unsigned StatusFirst = 3; // T, E, A, I, DIN are 3 to 7
    static constexpr unsigned StatusCount = 5;
    static constexpr int ChannelCount = 4;     // red, green, blue, visual
    static constexpr double Floor = 1e-6;      // a weighted reflectance below this reads as density 6

    // Red, green, blue and visual density of a status 3 to 7; false for another status or when a
    // table it needs cannot be read.
    static bool density(unsigned status, const float *reflectance, double out[ChannelCount]);
};

#endif // STATUSDENSITY_H
