/*
 * Turns one JSON definition into a chart's geometry and its expected colours. read() works in
 * stages: the text is normalised and parsed, the sheet values and area grids are read, and then
 * the colour entries are matched by position to those grids. patchCapacity sets the limit that the
 * patch counts are held to, and every number goes through the caller's KeyReader. Patch arrays
 * allocated here pass to the PatchColors list, from which releasePatchColors frees them.
 */
#include "chartdefinitionreader.h"

#include "jsonrepeatedkey.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringList>

#include <algorithm>
#include <new>

namespace {

// Keys are read in list order and the first failure ends the loop, so the fields before it already
// hold new values.
bool readObjectKeys(QJsonObject &object, const ChartDefinitionReader::KeyReader &readKey,
                    std::initializer_list<std::pair<const char *, uint *>> keys)
{
    for (const auto &key : keys) {
        if (!readKey(object, key.first, *key.second))
            return false;
    }
    return true;
}

// The patches that the area grids hold, up to what the instrument measures.
quint64 patchCapacity(const ChartCoordinate &coordinate)
{
    // Grids of 10 x 20 and 5 x 8 give 200 + 40 = 240; a single grid of 1500 x 1000 is cut to
    // 1000000.
    quint64 patches = 0;
    for (const AreaLayout &layout : coordinate.areaLayout)
        patches += quint64(layout.row) * layout.column;
    return std::min<quint64>(patches, ChartDefinitionReader::maxPatches);
}

} // namespace

QString ChartDefinitionReader::fileName(const QString &vendorID, const QString &jobName, uint sheet)
{
    return fileName(vendorID, jobName, QString::number(sheet));
}

QString ChartDefinitionReader::fileName(const QString &vendorID, const QString &jobName, const QString &sheet)
{
    // The three-text form of arg() fills all places in one pass, so a percent sign inside a text
    // is not taken for a place: "V%2", "J" and "3" give "V%2_J_3.json".
    return QStringLiteral("%1_%2_%3.json").arg(vendorID, jobName, sheet);
}

bool ChartDefinitionReader::isListed(const QString &directory, const QString &name)
{
    // The names come from the directory itself, so the comparison sees their stored case. A
    // missing directory gives an empty list and so false.
    const QStringList entries = QDir(directory).entryList(QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    return entries.contains(name, Qt::CaseSensitive);
}

bool ChartDefinitionReader::read(const QString &path, ChartCoordinate &coordinate, PatchColors &colors,
                                 const Policy &policy)
{
    QByteArray bytes;
    QFile file(path);
    // A file that cannot be opened leaves bytes empty, which the JSON parser then reports as an
    // error.
    if (file.open(QIODevice::ReadOnly | QIODevice::Text))
        bytes = file.readAll();
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    // The round trip replaces invalid UTF-8, so the key check and the parser see the same text.
    // Repeated keys must be found before parsing, because a QJsonObject holds one value per key.
    const QByteArray text = QString::fromUtf8(bytes).toUtf8();
    if (JsonRepeatedKey::find(text))
        return false;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        return false;
    QJsonObject top = document.object();

    // policy.readKey must be set: calling an empty std::function throws.
    if (!readObjectKeys(top, policy.readKey,
                        {{"sheetWidth", &coordinate.sheetWidth},
                         {"sheetHeight", &coordinate.sheetHeight},
                         {"allAreaCount", &coordinate.allAreaCount},
                         {"allPatchCount", &coordinate.allPatchCount}}))
        return false;

    coordinate.areaLayout.clear();
    coordinate.areaCoordinate.clear();

    const QJsonArray layouts = top.value(QStringLiteral("areaLayout")).toArray();
    const QJsonArray positions = top.value(QStringLiteral("areaCoordinate")).toArray();
    if (layouts.size() > maxAreas || positions.size() > maxAreas)
        return false;
    for (const QJsonValue &element : layouts) {
        if (!element.isObject())
            return false;
        QJsonObject object = element.toObject();
        AreaLayout layout;
        if (!readObjectKeys(object, policy.readKey,
                            {{"row", &layout.row}, {"column", &layout.column}, {"patchCount", &layout.patchCount}}))
            return false;
        coordinate.areaLayout.append(layout);
    }
    for (const QJsonValue &element : positions) {
        if (!element.isObject())
            return false;
        QJsonObject object = element.toObject();
        AreaCoordinate position;
        if (!readObjectKeys(object, policy.readKey,
                            {{"leftTopX", &position.leftTopX},
                             {"leftTopY", &position.leftTopY},
                             {"patchWidth", &position.patchWidth},
                             {"patchHeight", &position.patchHeight},
                             {"patchGapWidth", &position.patchGapWidth},
                             {"patchGapHeight", &position.patchGapHeight}}))
            return false;
        coordinate.areaCoordinate.append(position);
    }
    const quint64 capacity = patchCapacity(coordinate);
    if (coordinate.allPatchCount > capacity)
        return false;

    // A failure above this point leaves the earlier chart's colours in place, though coordinate
    // may already have changed.
    if (policy.releaseEarlierColors)
        policy.releaseEarlierColors();

    const QJsonArray areaColors = top.value(QStringLiteral("areaPatchColor")).toArray();
    if (areaColors.size() > coordinate.areaLayout.size())
        return false; // an entry without an area grid
    quint64 colorRecords = 0;
    for (int k = 0; k < areaColors.size(); ++k) {
        if (!areaColors.at(k).isObject())
            return false;
        QJsonObject object = areaColors.at(k).toObject();
        uint colorType = 0;
        uint patchCount = 0;
        if (!policy.readKey(object, "colorType", colorType))
            return false;
        if (colorType < 1 || colorType > 6) {
            if (policy.rejectOtherColorType)
                return false;
            colorType = 0;
        }
        if (!policy.readKey(object, "patchCount", patchCount))
            return false;

        tCOM_PatchColors area;
        area.colorType = int(colorType);
        area.patchCount = patchCount;
        colorRecords += patchCount;
        // Checked before the allocation, which keeps the records of one file within capacity: with
        // 240, entries of 200 and 41 fail at the second.
        if (colorRecords > capacity)
            return false; // more records than the chart has patches
        if (patchCount != 0) {
            const AreaLayout &layout = coordinate.areaLayout.at(k);
            const quint64 rows = layout.row;
            const quint64 columns = layout.column;
            // An entry may hold more records than its grid: 210 for a 10 x 20 grid pass, and the
            // last ten stay value-initialised.
            if (rows * columns > patchCount)
                return false; // the grid reaches beyond the area's records
            area.patch = new (std::nothrow) tCOM_PatchColor[patchCount]();
            if (!area.patch)
                return false;
            const QJsonArray patches = object.value(QStringLiteral("patches")).toArray();
            for (quint64 r = 0; r < rows; ++r) {
                for (quint64 c = 0; c < columns; ++c) {
                    // Row 2, column 3 of 20 columns is record 43. It fits an int because the grid
                    // is within patchCount, at most maxPatches. Past the end of patches, at()
                    // gives an undefined value, which is no object, so a short list fails the
                    // read.
                    const int n = int(r * columns + c);
                    const QJsonValue element = patches.at(n);
                    bool ok = element.isObject();
                    QJsonObject patchObject = element.toObject();
                    tCOM_PatchColor &record = area.patch[n];
                    record.index = uint32_ov(n);
                    record.row = uint32_ov(r);
                    record.column = uint32_ov(c);
                    static const char *const valueKeys[8] = {"patch0", "patch1", "patch2", "patch3",
                                                             "patch4", "patch5", "patch6", "patch7"};
                    for (int v = 0; ok && v < 8; ++v) {
                        uint value = 0;
                        ok = policy.readKey(patchObject, valueKeys[v], value);
                        // The file holds hundredths: 6550 becomes 65.5.
                        record.value[v] = float(value) / 100.0f;
                    }
                    if (!ok) {
                        // This array is not yet in colors, so releasePatchColors could not reach
                        // it.
                        delete[] area.patch;
                        return false;
                    }
                }
            }
        }
        colors.append(area);
    }
    return true;
}

void ChartDefinitionReader::releasePatchColors(PatchColors &colors)
{
    for (tCOM_PatchColors &area : colors) {
        delete[] area.patch;
        area.patch = nullptr;
    }
    colors.clear();
}
