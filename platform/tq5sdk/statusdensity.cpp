/*
 * Weights the 36 reflectances of a measurement with tables read from disk and turns the sums into
 * densities. density() asks for the table of the status and the visual one, table() loads each at
 * its first use, and readTable() parses, folds and normalises the file. The outcome of a load,
 * success or failure, is kept for the life of the process, so a table file put right later is seen
 * only after a restart. Once loaded, a table is only read, so later calls need no lock.
 */
#include "statusdensity.h"

#include "colorimetry.h"
#include "simenvironment.h"
#include "tokennumber.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

namespace {

constexpr int Bands = Colorimetry::BandCount;
constexpr int FirstNm = Colorimetry::FirstNm;
constexpr int StepNm = Colorimetry::StepNm;
constexpr qint64 MaxTableBytes = 1 << 20;
constexpr int MaxColumns = 3;

using Response = std::array<double, Bands>;

// once guards the other two members: they are written inside call_once and read after it. The
// visual table fills just columns[0].
struct Table
{
    std::once_flag once;
    bool ok = false;
    Response columns[MaxColumns];
};

// The tables: one per status (red, green, blue), then the visual one.
constexpr int VisualTable = StatusDensity::StatusCount;
constexpr int TableCount = StatusDensity::StatusCount + 1;
// Indexed by status minus StatusFirst, with tableColumns in the same order: status 5 gives index
// 2, status-A.txt with 3 weights per line.
const char *const tableFiles[TableCount] = {"status-T.txt", "status-E.txt",   "status-A.txt",
                                            "status-I.txt", "status-DIN.txt", "visual.txt"};
constexpr int tableColumns[TableCount] = {3, 3, 3, 3, 3, 1};

// A whole field as a number, whatever the process's locale.
template <typename T>
bool parse(const QByteArray &field, T &value)
{
    return TokenNumber::parse(field.constData(), field.constData() + field.size(), value);
}

// Lines "nm weight..." in 10 nm steps, '#' to the end of a line a comment. Each column is brought to
// the 36 bands (a weight outside 380 to 730 nm to the nearer end band) and normalised to sum 1.
bool readTable(const QString &path, int columns, Response *out)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxTableBytes)
        return false;
    for (int c = 0; c < columns; ++c)
        out[c].fill(0);
    int previousNm = -1;
    for (QByteArray line : file.readAll().split('\n')) {
        const int comment = line.indexOf('#');
        if (comment >= 0)
            line.truncate(comment);
        line = line.simplified();
        if (line.isEmpty())
            continue;
        const QList<QByteArray> fields = line.split(' ');
        int nm = 0;
        // The first line may start at any multiple of 10 nm; each later one must follow by exactly
        // 10, so a gap, a repeat or a descending line fails the whole table.
        if (fields.size() != columns + 1 || !parse(fields[0], nm) || nm < 0 || nm % StepNm != 0
            || (previousNm >= 0 && nm != previousNm + StepNm))
            return false;
        previousNm = nm;
        // 340 nm gives (340 - 380) / 10 = -4, clamped to band 0; 780 nm gives 40, clamped to band
        // 35. Several lines can thus share an end band, which is why the weights are added and not
        // assigned.
        const int band = std::clamp((nm - FirstNm) / StepNm, 0, Bands - 1);
        for (int c = 0; c < columns; ++c) {
            double weight = 0;
            if (!parse(fields[c + 1], weight) || !std::isfinite(weight) || weight < 0)
                return false;
            out[c][band] += weight;
        }
    }
    for (int c = 0; c < columns; ++c) {
        double sum = 0;
        for (double w : out[c])
            sum += w;
        // A column without weight, as from an empty file, stops here before the division; the
        // negated test refuses NaN too.
        if (!(sum > 0) || !std::isfinite(sum))
            return false;
        for (double &w : out[c])
            w /= sum;
    }
    return true;
}

const Table &table(int index)
{
    static Table tables[TableCount];
    Table &t = tables[index];
    // Threads that ask for the same table during its first load wait here until ok and columns are
    // set.
    std::call_once(t.once, [&t, index] {
        const QString path = SimEnvironment::libraryDirectory() + QStringLiteral("/tq5sdk-data/density/")
                             + QLatin1String(tableFiles[index]);
        t.ok = readTable(path, tableColumns[index], t.columns);
    });
    return t;
}

} // namespace

bool StatusDensity::density(unsigned status, const float *reflectance, double out[ChannelCount])
{
    if (status < StatusFirst || status >= StatusFirst + StatusCount)
        return false;
    const Table &rgb = table(static_cast<int>(status - StatusFirst));
    const Table &visual = table(VisualTable);
    if (!rgb.ok || !visual.ok)
        return false;
    const Response *responses[ChannelCount] = {&rgb.columns[0], &rgb.columns[1], &rgb.columns[2],
                                               &visual.columns[0]};
    for (int c = 0; c < ChannelCount; ++c) {
        double weighted = 0;
        for (int b = 0; b < Bands; ++b)
            weighted += (*responses[c])[b] * reflectance[b];
        // The floor keeps the logarithm finite: a weighted reflectance of 0.1 gives density 1, and
        // 0 gives 6.
        out[c] = -std::log10(std::max(weighted, Floor));
    }
    return true;
}
