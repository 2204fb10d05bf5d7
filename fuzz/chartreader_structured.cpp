// The chart definition reader on generated charts: valid JSON whose values are now and then odd
// (fractions, negatives, values past the range, other types, missing keys, a key twice, counts
// beyond the grids). A model of the reader's rules gives the expected outcome, and every field
// that a successful read fills is compared with it.
#include "chartpolicies.h"
#include "fuzzinput.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <vector>

namespace {


// One generated value: its JSON text and, when it is a whole number the reader takes, its value.
struct Value {
    QByteArray text;
    bool whole = false;
    uint number = 0;
};

// Turns the fuzzer's bytes into chart values. Each choice is drawn from the one provider, so the
// same input gives the same chart, and a draw that is added or moved changes what existing inputs
// generate.
class Generator
{
public:
    // Half of the charts hold no odd value; the others one now and then, at a rate of their own.
    explicit Generator(FuzzedDataProvider &in) : in_(in), oddRate_(in.ConsumeBool() ? 0 : in.ConsumeIntegralInRange<int>(4, 64)) {}

    // Mostly a whole number up to limit, written in one of its forms; now and then an odd value.
    Value count(uint limit)
    {
        Value v;
        const uint n = in_.ConsumeIntegralInRange<uint>(0, limit);
        // Cases 0 to 7 are odd forms, which keep whole false and number 0; 8 to 40 are accepted
        // ones, of which 11 to 40 share the plain number, so that form prevails.
        switch (rarely() ? in_.ConsumeIntegralInRange<int>(0, 7) : in_.ConsumeIntegralInRange<int>(8, 40)) {
        case 0: v.text = QByteArray::number(n) + ".5"; return v;
        case 1: v.text = "-" + QByteArray::number(n + 1); return v;
        case 2: v.text = "2147483648"; return v;
        case 3: v.text = "\"" + QByteArray::number(n) + "\""; return v;
        case 4: v.text = "null"; return v;
        case 5: v.text = "true"; return v;
        case 6: v.text = "[]"; return v;
        case 7: v.text = "1e300"; return v;
        case 8: v.text = QByteArray::number(n) + ".0"; break;
        case 9: v.text = QByteArray::number(n) + "e0"; break;
        // The largest number the reader takes; case 2 is the first one past it. It ignores limit
        // and also turns up in charts without odd values.
        case 10: v.text = "2147483647"; v.whole = true; v.number = 2147483647u; return v;
        default: v.text = QByteArray::number(n); break;
        }
        v.whole = true;
        v.number = n;
        return v;
    }
    // True about once in oddRate_ calls; a rate of 0 draws nothing. When the input runs out, the
    // provider gives the lower bound 1, so a chart with a rate gets true from then on and its
    // remaining number keys are left out.
    bool rarely() { return oddRate_ != 0 && in_.ConsumeIntegralInRange<int>(1, oddRate_) == 1; }
    uint small(uint limit) { return in_.ConsumeIntegralInRange<uint>(0, limit); }

private:
    FuzzedDataProvider &in_;
    const int oddRate_;
};

// An object's members in order; now and then a key is left out or written twice.
struct ObjectText {
    // Holds just the brace until the first member, which is how member() knows whether a comma is
    // due.
    QByteArray text = "{";
    bool repeated = false;
    void member(const char *key, const QByteArray &value)
    {
        if (text.size() > 1)
            text += ", ";
        text += "\"" + QByteArray(key) + "\": " + value;
    }
    QByteArray close() const { return text + "}"; }
};

// Adds one numeric key (or leaves it out); false when the reader fails on it.
bool numberMember(Generator &g, ObjectText &object, const char *key, uint limit, uint &out)
{
    if (g.rarely())
        return false; // missing
    const Value v = g.count(limit);
    object.member(key, v.text);
    // The second copy has the same value and does not change the result; the caller passes the
    // flag up to generate(), which then expects the whole chart to be refused.
    if (g.rarely()) {
        object.member(key, v.text);
        object.repeated = true;
    }
    out = v.number;
    return v.whole;
}

// What the read should give. The coordinate and the colours are compared only after a read that
// succeeded as expected.
struct Expected {
    bool ok = true;
    ChartCoordinate coordinate;
    struct Colors {
        int colorType = 0;
        uint patchCount = 0;
        // The grid of the layout at the same place in the list; compare() derives each record's
        // index, row and column from it.
        uint rows = 0, columns = 0;
        std::vector<std::array<float, 8>> values;
    };
    std::vector<Colors> colors;
    bool repeated = false;
};

// Writes the chart text and works out beside it whether the reader should take it. ok only goes
// from true to false, and the text is still written to its end, so a refused chart stays valid
// JSON.
QByteArray generate(Generator &g, Expected &e)
{
    ObjectText top;
    bool ok = true;
    const uint layoutCount = g.rarely() ? 51 : g.small(4);
    QByteArray layouts = "[";
    quint64 capacity = 0;
    for (uint i = 0; i < layoutCount; ++i) {
        ObjectText o;
        AreaLayout layout;
        const bool big = g.rarely();
        // The call stands before ok: the other way round, a first failure would skip the later
        // calls and their keys.
        ok = numberMember(g, o, "row", big ? 2000 : 4, layout.row) && ok;
        ok = numberMember(g, o, "column", big ? 2000 : 4, layout.column) && ok;
        ok = numberMember(g, o, "patchCount", 20, layout.patchCount) && ok;
        top.repeated = top.repeated || o.repeated;
        layouts += (i ? ", " : "") + o.close();
        e.coordinate.areaLayout.append(layout);
        // In 64 bits, four layouts of 2147483647 by 2147483647 still fit. With 51 the sum may
        // wrap, but that many are refused anyway.
        capacity += quint64(layout.row) * layout.column;
    }
    top.member("areaLayout", layouts + "]");
    ok = numberMember(g, top, "sheetWidth", 100000, e.coordinate.sheetWidth) && ok;
    ok = numberMember(g, top, "sheetHeight", 100000, e.coordinate.sheetHeight) && ok;
    ok = numberMember(g, top, "allAreaCount", 60, e.coordinate.allAreaCount) && ok;
    // Mostly within the grids, so that the chart can pass the capacity test below; now and then up
    // to 2000000, to go past it.
    const uint patchLimit = g.rarely() ? 2000000 : uint(std::min<quint64>(capacity, 1000000));
    ok = numberMember(g, top, "allPatchCount", patchLimit, e.coordinate.allPatchCount) && ok;
    const uint positionCount = g.rarely() ? 51 : g.small(4);
    QByteArray positions = "[";
    for (uint i = 0; i < positionCount; ++i) {
        ObjectText o;
        AreaCoordinate p;
        ok = numberMember(g, o, "leftTopX", 5000, p.leftTopX) && ok;
        ok = numberMember(g, o, "leftTopY", 5000, p.leftTopY) && ok;
        ok = numberMember(g, o, "patchWidth", 100, p.patchWidth) && ok;
        ok = numberMember(g, o, "patchHeight", 100, p.patchHeight) && ok;
        ok = numberMember(g, o, "patchGapWidth", 10, p.patchGapWidth) && ok;
        ok = numberMember(g, o, "patchGapHeight", 10, p.patchGapHeight) && ok;
        top.repeated = top.repeated || o.repeated;
        positions += (i ? ", " : "") + o.close();
        e.coordinate.areaCoordinate.append(p);
    }
    top.member("areaCoordinate", positions + "]");
    ok = ok && layoutCount <= 50 && positionCount <= 50;
    // Both allPatchCount and the running sum of records are held to the smaller of the grids'
    // total and the reader's own ceiling.
    capacity = std::min<quint64>(capacity, ChartDefinitionReader::maxPatches);
    ok = ok && e.coordinate.allPatchCount <= capacity;

    const uint colorCount = g.rarely() ? layoutCount + 1 : g.small(layoutCount);
    ok = ok && colorCount <= layoutCount;
    QByteArray colors = "[";
    quint64 records = 0;
    for (uint k = 0; k < colorCount; ++k) {
        ObjectText o;
        Expected::Colors c;
        uint colorType = 0;
        // The limit of 8 lets 7 and 8 occur, which the agent's policy reads as 0 without failing.
        ok = numberMember(g, o, "colorType", 8, colorType) && ok;
        c.colorType = colorType >= 1 && colorType <= 6 ? int(colorType) : 0;
        // An entry beyond the layouts (refused) counts with an empty grid.
        const AreaLayout layout = k < layoutCount ? e.coordinate.areaLayout.at(int(k)) : AreaLayout{};
        const quint64 grid = quint64(layout.row) * layout.column;
        const uint wanted = g.rarely() ? uint(grid) + g.small(3) : uint(grid);
        // The count as given, or (now and then) one past the grid.
        Value count = g.count(0);
        // Only whether the value is odd matters here: an accepted one is replaced by the wanted
        // number in plain digits, or now and then by 0 for an entry without records.
        if (count.whole) {
            count.number = g.rarely() ? 0 : wanted;
            count.text = QByteArray::number(count.number);
        }
        o.member("patchCount", count.text);
        ok = count.whole && ok;
        c.patchCount = count.number;
        records += c.patchCount;
        // Layouts of 3 by 4 and 2 by 2 give a capacity of 16, if maxPatches is no lower: a first
        // entry of 13 records passes, 11 would not cover its 12 cells, and 13 followed by 4 fails
        // with a sum of 17.
        ok = ok && records <= capacity && (c.patchCount == 0 || grid <= c.patchCount);
        c.rows = layout.row;
        c.columns = layout.column;
        QByteArray patches = "[";
        bool patchesOk = true; // read only when the entry has records
        // The grid is written out only where it matters: an entry without records or a chart
        // already refused gets 0 to 2 patches. A grid over 4096 cells is cut short, which the test
        // after the loop counts as refused.
        const quint64 given = ok && c.patchCount != 0 ? std::min<quint64>(grid, 4096) : g.small(2);
        for (quint64 n = 0; n < given; ++n) {
            ObjectText p;
            std::array<float, 8> values{};
            for (int v = 0; v < 8; ++v) {
                const char key[] = {'p', 'a', 't', 'c', 'h', char('0' + v), 0};
                uint value = 0;
                patchesOk = numberMember(g, p, key, 100000, value) && patchesOk;
                // The text holds hundredths: 12345 stands for 123.45. compare() tests for
                // equality, so this has to give the very float that the reader stores.
                values[size_t(v)] = float(value) / 100.0f;
            }
            // A key written twice counts even in patches that are otherwise not read.
            top.repeated = top.repeated || p.repeated;
            patches += (n ? ", " : "") + p.close();
            c.values.push_back(values);
        }
        ok = ok && (c.patchCount == 0 || (given >= grid && patchesOk));
        o.member("patches", patches + "]");
        top.repeated = top.repeated || o.repeated;
        colors += (k ? ", " : "") + o.close();
        e.colors.push_back(c);
    }
    top.member("areaPatchColor", colors + "]");
    e.ok = ok && !top.repeated;
    e.repeated = top.repeated;
    return top.close();
}

// Runs only when the read succeeded and was expected to. fail() does not return, so the size tests
// guard the indexing that follows them.
void compare(const ChartCoordinate &c, const PatchColors &colors, const Expected &e, const QByteArray &text)
{
    const ChartCoordinate &x = e.coordinate;
    if (c.sheetWidth != x.sheetWidth || c.sheetHeight != x.sheetHeight || c.allAreaCount != x.allAreaCount
        || c.allPatchCount != x.allPatchCount)
        FuzzInput::fail("counts differ", text);
    if (c.areaLayout.size() != x.areaLayout.size() || c.areaCoordinate.size() != x.areaCoordinate.size())
        FuzzInput::fail("list sizes differ", text);
    for (int i = 0; i < c.areaLayout.size(); ++i) {
        const AreaLayout &a = c.areaLayout[i], &b = x.areaLayout[i];
        if (a.row != b.row || a.column != b.column || a.patchCount != b.patchCount)
            FuzzInput::fail("a layout differs", text);
    }
    for (int i = 0; i < c.areaCoordinate.size(); ++i) {
        const AreaCoordinate &a = c.areaCoordinate[i], &b = x.areaCoordinate[i];
        if (a.leftTopX != b.leftTopX || a.leftTopY != b.leftTopY || a.patchWidth != b.patchWidth
            || a.patchHeight != b.patchHeight || a.patchGapWidth != b.patchGapWidth
            || a.patchGapHeight != b.patchGapHeight)
            FuzzInput::fail("a position differs", text);
    }
    if (size_t(colors.size()) != e.colors.size())
        FuzzInput::fail("colour entry counts differ", text);
    for (size_t k = 0; k < e.colors.size(); ++k) {
        const tCOM_PatchColors &area = colors[int(k)];
        const Expected::Colors &want = e.colors[k];
        if (area.colorType != want.colorType || area.patchCount != want.patchCount
            || (area.patch == nullptr) != (want.patchCount == 0))
            FuzzInput::fail("a colour entry differs", text);
        const quint64 grid = quint64(want.rows) * want.columns;
        for (quint64 n = 0; n < want.patchCount; ++n) {
            const tCOM_PatchColor &record = area.patch[n];
            // Records past the grid must be all zero. With 3 rows, 4 columns and 13 records,
            // record 7 is row 1, column 3, and record 12 is zero throughout. An empty grid never
            // reaches the division by columns.
            const bool inGrid = n < grid;
            if (record.index != (inGrid ? n : 0) || record.row != (inGrid ? n / want.columns : 0)
                || record.column != (inGrid ? n % want.columns : 0))
                FuzzInput::fail("a record's place differs", text);
            for (int v = 0; v < 8; ++v) {
                const float value = inGrid ? want.values[size_t(n)][size_t(v)] : 0.0f;
                if (record.value[v] != value)
                    FuzzInput::fail("a record's value differs", text);
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    Generator generator(in);
    Expected expected;
    const QByteArray text = generate(generator, expected);
    const QString path = FuzzInput::scratchFile("generated.json", reinterpret_cast<const uint8_t *>(text.constData()),
                                                size_t(text.size()));
    ChartCoordinate coordinate;
    PatchColors colors;
    const bool read = ChartDefinitionReader::read(path, coordinate, colors, ChartPolicies::agent(colors));
    // The model must agree both ways, so from here on read also means that the expected fields are
    // complete.
    if (read != expected.ok)
        FuzzInput::fail(read ? "read a chart that should fail" : "refused a chart that should be read", text);
    if (read)
        compare(coordinate, colors, expected, text);
    ChartDefinitionReader::releasePatchColors(colors);
    return 0;
}
