#ifndef CHARTDEFINITIONREADER_H
#define CHARTDEFINITIONREADER_H

#include "sdktypes.h"

#include <QJsonObject>
#include <QString>

#include <functional>

// Reads a chart definition file (sheet size, area grids and positions, expected patch colours)
// into a ChartCoordinate and a PatchColors. The agent and the web regeneration read the same
// files and differ only in what the Policy says.
class ChartDefinitionReader
{
public:
    // Capacity of the instrument library's chart record.
    static constexpr int maxAreas = TQ5_MAX_AREAS;
    // The most patches that one chart can have: what the instrument measures.
    static constexpr quint64 maxPatches = 1000000;

    // Reads one whole-number key of an object (0 to 2147483647) into the unsigned output;
    // false and the output unchanged when the value is not such a number.
    using KeyReader = std::function<bool(QJsonObject &, const char *, uint &)>;

    struct Policy {
        // A "colorType" outside 1 to 6 fails the read (true) or is read as 0 (false).
        bool rejectOtherColorType = false;
        // Called once the geometry is read, before the first colour entry is appended; releases
        // the colours of an earlier chart. Unset: entries are appended to what the list holds.
        std::function<void()> releaseEarlierColors;
        KeyReader readKey;
    };

    // The definition's file name: vendor ID, "_", job name, "_", sheet number, ".json".
    static QString fileName(const QString &vendorID, const QString &jobName, uint sheet);
    // The same with the sheet number as a text, each text placed unchanged.
    static QString fileName(const QString &vendorID, const QString &jobName, const QString &sheet);
    // True when directory lists a regular, visible file of exactly this name (exact case, also
    // on a file system that ignores case).
    static bool isListed(const QString &directory, const QString &name);

    // True when the whole file was read. Stops at the first failure, leaving what was read so far;
    // colour entries appended before a failure stay in colors. Files that a recognition could
    // not use safely are refused: more than 50 area layouts or positions, more colour entries
    // than area layouts, an area grid with more patches than its colour entry holds, an
    // "allPatchCount" or a sum of the colour entries' patch counts beyond the patches of the
    // area grids or beyond maxPatches, and a key that one object holds twice.
    static bool read(const QString &path, ChartCoordinate &coordinate, PatchColors &colors, const Policy &policy);

    // Releases the patch array of every entry, then empties the list.
    static void releasePatchColors(PatchColors &colors);
};

#endif // CHARTDEFINITIONREADER_H
