// SDKWrapper's record conversions and expected-colour functions: no instrument involved.

#include "sdkwrapper.h"

#include <QThread>
#include <QtTest>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Checks how SDKWrapper moves data between Qt-side types and the library's fixed-size records, and
// how it computes expected colours. Most tests are pairs: a _data function lists the cases, and
// its partner builds an input with the helpers here, converts it and compares field by field.
// Records are often filled with a pattern or left unset beforehand, so that bytes the conversion
// fails to write can show. Everything goes through one wrapper instance fetched in initTestCase,
// or through static functions. Trace switch and message handler are process-wide, so the test that
// changes them puts them back.
struct Triple {
    float v[3];
};

// One area of a patch-colour case: its type, patch count, grid and per-patch values.
struct ColorArea {
    int colorType;
    uint32_ov patchCount;
    // The grid is given apart from patchCount so that a case can make them disagree, such as 7
    // patches in 2 x 3.
    uint32_ov rows;
    uint32_ov columns;
    QVector<QVector<float>> values;  // patchCount entries of up to 8 values; missing ones 0
};

// An expected entry of the library record: area, row, column, four values.
struct Entry {
    // Positions count from 0, and row and column start again in each area.
    uint32_ov area, row, column;
    float value[4];
};

QByteArray field(const char *data, int size)
{
    // The explicit size takes in zero bytes too; without it the copy would end at the first zero
    // or run past a full field.
    return QByteArray(data, size);
}

// Builds the expected content of a fixed field: cut to size, then filled with zeros. For size 4,
// "TQ-55" gives "TQ-5" with nothing added, while "JOB1" for size 16 gets 12 zeros.
QByteArray padded(const QByteArray &bytes, int size)
{
    QByteArray out = bytes.left(size);
    out.append(QByteArray(size - out.size(), '\0'));
    return out;
}

// Gives rows, columns and patch counts from separate ranges, so that swapped fields or shifted
// entries are noticed. With base 1, entry 0 is 1, 101, 201 and entry 2 is 3, 103, 203. No value is
// 0, which marks an unused slot in the tests.
QList<AreaLayout> layouts(int n, uint32_ov base = 1)
{
    QList<AreaLayout> out;
    for (int i = 0; i < n; ++i) {
        AreaLayout l;
        l.row = base + uint32_ov(i);
        l.column = base + uint32_ov(i) + 100;
        l.patchCount = base + uint32_ov(i) + 200;
        out.append(l);
    }
    return out;
}

// Entry i holds 10 * i + 1 to 10 * i + 6, so entry 1 is 11 to 16 and no number occurs twice.
QList<AreaCoordinate> coordinates(int n)
{
    QList<AreaCoordinate> out;
    for (int i = 0; i < n; ++i) {
        AreaCoordinate c;
        c.leftTopX = uint32_ov(10 * i + 1);
        c.leftTopY = uint32_ov(10 * i + 2);
        c.patchWidth = uint32_ov(10 * i + 3);
        c.patchHeight = uint32_ov(10 * i + 4);
        c.patchGapWidth = uint32_ov(10 * i + 5);
        c.patchGapHeight = uint32_ov(10 * i + 6);
        out.append(c);
    }
    return out;
}

// Compares bytes, not members, so padding counts as well and a float of -0.0 would not pass as
// zero.
bool isZero(const void *data, size_t size)
{
    const unsigned char *p = static_cast<const unsigned char *>(data);
    for (size_t i = 0; i < size; ++i)
        if (p[i])
            return false;
    return true;
}

// Owns the patch arrays of a PatchColors built for a test.
class ColorFixture
{
public:
    // Builds list and chart from the same areas, so that they agree unless a test changes the
    // chart afterwards.
    explicit ColorFixture(const QList<ColorArea> &areas)
    {
        for (const ColorArea &a : areas) {
            tCOM_PatchColors colors;
            colors.colorType = a.colorType;
            colors.patchCount = a.patchCount;
            // Growing the outer vector moves the inner ones, which keep their buffers. The patch
            // pointers stored for earlier areas therefore stay valid, but a reference to an inner
            // vector does not, so it is taken afresh in each round.
            storage_.emplace_back(a.patchCount);
            std::vector<tCOM_PatchColor> &patches = storage_.back();
            for (uint32_ov k = 0; k < a.patchCount; ++k) {
                std::memset(&patches[k], 0, sizeof(tCOM_PatchColor));
                // Stored positions that the conversion must not use.
                patches[k].index = 1000 + k;
                patches[k].row = 77;
                patches[k].column = 88;
                // A patch without an entry in values keeps the zeros from the memset.
                const QVector<float> v = k < uint32_ov(a.values.size()) ? a.values.at(int(k)) : QVector<float>();
                for (int i = 0; i < v.size() && i < 8; ++i)
                    patches[k].value[i] = v.at(i);
            }
            // data() of an empty vector may or may not be null; this makes an area without patches
            // null for certain.
            colors.patch = patches.empty() ? nullptr : patches.data();
            list.append(colors);
            AreaLayout layout;
            layout.row = a.rows;
            layout.column = a.columns;
            layout.patchCount = a.patchCount;
            chart.areaLayout.append(layout);
            // The sum over the areas decides how many entries the converted record gets.
            chart.allPatchCount += a.patchCount;
        }
        chart.allAreaCount = uint32_ov(areas.size());
    }

    // The patch pointers in here lead into storage_, so the list can be used only while this
    // fixture lives.
    PatchColors list;
    ChartCoordinate chart;

private:
    // One inner vector per area; it owns the patches that list points to.
    std::vector<std::vector<tCOM_PatchColor>> storage_;
};

class PatchPositionReceiver : public QObject
{
    Q_OBJECT
public:
    PatchPosition received;
    // Stays null until receive has run, then tells which thread ran it.
    QThread *thread = nullptr;
public slots:
    // Called by name through the meta-object system, so it has to remain a slot with exactly this
    // signature.
    void receive(PatchPosition position)
    {
        received = position;
        thread = QThread::currentThread();
    }
};

// Set by traces when it installs captureMessage; messages that are not captured are passed on to
// it.
QtMessageHandler previousHandler = nullptr;
// Points to a local list of the running test, so it must be null again before that test returns.
QStringList *capturedMessages = nullptr;

// Takes debug messages out of the stream while a list is set. Warnings and worse still reach the
// earlier handler, so QtTest goes on seeing them.
void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (capturedMessages && type == QtDebugMsg)
        capturedMessages->append(message);
    else if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

// These let the types travel through addColumn and QFETCH, also inside a QList. The macro must
// stand at global scope, hence after the unnamed namespace has closed.
Q_DECLARE_METATYPE(Triple)
Q_DECLARE_METATYPE(ColorArea)
Q_DECLARE_METATYPE(Entry)

class TestSdkConversions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // QtTest runs this before the other tests, which use w without checking it.
        w = SDKWrapper::getInstance();
    }

    // ---- texts into fixed fields and back ------------------------------------------------------
    void barcodeTexts_data()
    {
        // Selects the field under test. The lookups in barcodeTexts end in uniqueData, so a
        // misspelled name would test that field.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("readBack");

        QTest::newRow("jobName of 20 ASCII cut at 16")
            << "jobName" << "ABCDEFGHIJKLMNOPQRST" << "ABCDEFGHIJKLMNOP";
        QTest::newRow("jobName exactly 16") << "jobName" << "0123456789abcdef" << "0123456789abcdef";
        QTest::newRow("jobName short") << "jobName" << "JOB1" << "JOB1";
        QTest::newRow("model exactly 4") << "model" << "TQ-5" << "TQ-5";
        // Five bytes for a field of four: the last one is dropped, and no room is kept for a
        // terminating zero.
        QTest::newRow("model cut at 4") << "model" << "TQ-55" << "TQ-5";
        QTest::newRow("vendorID empty") << "vendorID" << "" << "";
        // Two characters, but four bytes in UTF-8, so they just fill the field. Lengths here count
        // bytes.
        QTest::newRow("vendorID two 2-byte characters") << "vendorID" << QString::fromUtf8("\xc3\x84\xc3\x96")
                                                       << QString::fromUtf8("\xc3\x84\xc3\x96");
        // 5 bytes: the field ends inside the second character, which reads back as a replacement.
        QTest::newRow("vendorID cut inside a character")
            << "vendorID" << QString::fromUtf8("ab\xc3\x84\xc3\x96") << QString::fromUtf8("ab\xc3\x84");
        QTest::newRow("uniqueData 512 bytes") << "uniqueData" << QString(512, QLatin1Char('u'))
                                              << QString(512, QLatin1Char('u'));
        QTest::newRow("uniqueData 600 bytes") << "uniqueData" << QString(600, QLatin1Char('v'))
                                              << QString(512, QLatin1Char('v'));
        // One byte short of full, so exactly one zero follows the text.
        QTest::newRow("uniqueData 511 bytes") << "uniqueData" << QString(511, QLatin1Char('w'))
                                              << QString(511, QLatin1Char('w'));
    }
    void barcodeTexts()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, readBack);

        BarcodeData in;
        // Only the chosen member is set; the same choice is repeated below for the record and for
        // the result.
        QString *target = name == "model" ? &in.model
                          : name == "vendorID" ? &in.vendorID
                          : name == "jobName" ? &in.jobName
                                              : &in.uniqueData;
        *target = text;
        tTQ5_BarcodeData record;
        // The pattern stands in for old content. A conversion that copied the text but did not
        // clear the rest of the field would leave 0x5a behind it.
        std::memset(&record, 0x5a, sizeof(record));
        w->convertBarcodeDataToTQ5_BarcodeData(in, &record);

        const char *f = name == "model" ? record.model
                        : name == "vendorID" ? record.vendorID
                        : name == "jobName" ? record.jobName
                                            : record.uniqueData;
        // These sizes repeat those of the record's fields and have to change with them.
        const int size = name == "model" || name == "vendorID" ? 4 : name == "jobName" ? 16 : 512;
        // Compares the whole field, so the zeros after a short text are checked along with the
        // text.
        QCOMPARE(field(f, size), padded(text.toUtf8(), size));

        PatchRecogResult result;
        w->setPatchRecogResult(result, record);
        QVERIFY(result.barcodeFound);
        const BarcodeData &out = result.barcodeData;
        const QString got = name == "model" ? out.model
                            : name == "vendorID" ? out.vendorID
                            : name == "jobName" ? out.jobName
                                                : out.uniqueData;
        if (name == "vendorID" && text.toUtf8().size() > 4) {
            // The broken character decodes to a replacement; the intact part comes back.
            QVERIFY2(got.startsWith(readBack), qPrintable(got));
            // Four bytes cannot decode to more than four QChars, whether or not some are
            // replacements.
            QVERIFY(got.size() <= 4);
        } else {
            QCOMPARE(got, readBack);
        }
    }

    // A full field read back without a terminating zero never runs into the next field.
    void fullFieldsStayInside()
    {
        tTQ5_BarcodeData record;
        std::memset(&record, 0, sizeof(record));
        // Each text field is filled to its last byte with its own letter, so a read that runs on
        // would pick up a foreign letter.
        std::memset(record.model, 'M', 4);
        std::memset(record.vendorID, 'V', 4);
        std::memset(record.jobName, 'J', 16);
        // Four equal bytes give the same number in either byte order, so the comparison at the end
        // holds on any platform.
        record.chartSheets = 0x41414141;  // "AAAA" behind the job name
        std::memset(record.uniqueData, 'U', 512);
        PatchRecogResult result;
        w->setPatchRecogResult(result, record);
        QCOMPARE(result.barcodeData.model, QString("MMMM"));
        QCOMPARE(result.barcodeData.vendorID, QString("VVVV"));
        QCOMPARE(result.barcodeData.jobName, QString(16, QLatin1Char('J')));
        QCOMPARE(result.barcodeData.uniqueData, QString(512, QLatin1Char('U')));
        QCOMPARE(result.barcodeData.chartSheets, 0x41414141u);
    }

    void barcodeNumbersAndLayouts_data()
    {
        QTest::addColumn<uint>("allAreaCount");
        QTest::addColumn<int>("listSize");
        // The number of slots expected to be filled: the smallest of the area count, the list's
        // length and the 50 slots of the record. A count of 2 with a list of 5 fills 2.
        QTest::addColumn<int>("filled");

        QTest::newRow("3 areas") << 3u << 3 << 3;
        QTest::newRow("count 60, list of 3") << 60u << 3 << 3;
        QTest::newRow("count 2, list of 5") << 2u << 5 << 2;
        QTest::newRow("count 60, list of 60") << 60u << 60 << 50;
        QTest::newRow("count 0") << 0u << 4 << 0;
    }
    void barcodeNumbersAndLayouts()
    {
        QFETCH(uint, allAreaCount);
        QFETCH(int, listSize);
        QFETCH(int, filled);

        BarcodeData in;
        in.chartSheets = 3;
        in.chartCurrentSheet = 2;
        in.allPatchCount = 1234;
        in.allAreaCount = allAreaCount;
        in.areaLayout = layouts(listSize);
        in.measureCondition = 0x8001;
        in.illuminant = 0x4010;
        // Needs more than 16 bits, so a conversion that narrowed or masked the value would be
        // caught.
        in.observer = 0x30002;
        in.dataKind = 0x801;
        in.formatKind = 4;
        // Left unset on purpose of the check below: the zeros expected in unused slots have to
        // come from the conversion itself.
        tTQ5_BarcodeData record;
        w->convertBarcodeDataToTQ5_BarcodeData(in, &record);

        QCOMPARE(record.chartSheets, 3u);
        QCOMPARE(record.chartCurrentSheet, 2u);
        QCOMPARE(record.allPatchCount, 1234u);
        // The count is passed on as it is, even when it is 60 and only 50 layouts fit.
        QCOMPARE(record.allAreaCount, allAreaCount);
        QCOMPARE(record.measureCondition, 0x8001u);
        QCOMPARE(record.illuminant, 0x4010u);
        QCOMPARE(record.observer, 0x30002u);
        QCOMPARE(record.dataKind, 0x801u);
        QCOMPARE(record.formatKind, 4u);
        for (int i = 0; i < TQ5_MAX_AREAS; ++i) {
            if (i < filled) {
                QCOMPARE(record.areaLayout[i].row, in.areaLayout.at(i).row);
                QCOMPARE(record.areaLayout[i].column, in.areaLayout.at(i).column);
                QCOMPARE(record.areaLayout[i].patchCount, in.areaLayout.at(i).patchCount);
            } else {
                QVERIFY2(isZero(&record.areaLayout[i], sizeof(tTQ5_AreaLayout)), qPrintable(QString::number(i)));
            }
        }

        // Back: all 50 slots behind what the list holds already.
        PatchRecogResult result;
        // Rows 900 and 901 are there first, to show that reading a record appends to this list and
        // does not replace it.
        result.barcodeData.areaLayout = layouts(2, 900);
        w->setPatchRecogResult(result, record);
        const BarcodeData &out = result.barcodeData;
        // The 2 entries from before plus 50 slots, unused ones included; the area count does not
        // limit them.
        QCOMPARE(out.areaLayout.size(), 52);
        QCOMPARE(out.areaLayout.at(0).row, 900u);
        for (int i = 0; i < TQ5_MAX_AREAS; ++i) {
            // Slot i of the record lands behind the two older entries, hence the offset.
            const AreaLayout &l = out.areaLayout.at(2 + i);
            QCOMPARE(l.row, record.areaLayout[i].row);
            QCOMPARE(l.column, record.areaLayout[i].column);
            QCOMPARE(l.patchCount, record.areaLayout[i].patchCount);
        }
        QCOMPARE(out.allAreaCount, allAreaCount);
        QCOMPARE(out.observer, 0x30002u);
        QCOMPARE(out.formatKind, 4u);
    }

    // ---- chart geometry -------------------------------------------------------------------------------
    void chartToRecord_data()
    {
        QTest::addColumn<uint>("allAreaCount");
        QTest::addColumn<int>("layoutCount");
        QTest::addColumn<int>("coordinateCount");

        QTest::newRow("60 layouts") << 60u << 60 << 60;
        // The area count is larger than the lists; the missing slots must come out as zeros
        // without reading past their end.
        QTest::newRow("2 layouts, count 5") << 5u << 2 << 2;
        // Here, unlike in the barcode record, the length of each list alone decides how many
        // entries are copied: a count of 1 still gives 3 layouts and 7 coordinates.
        QTest::newRow("lists independent of the count") << 1u << 3 << 7;
        QTest::newRow("empty") << 0u << 0 << 0;
    }
    void chartToRecord()
    {
        QFETCH(uint, allAreaCount);
        QFETCH(int, layoutCount);
        QFETCH(int, coordinateCount);

        ChartCoordinate in;
        in.sheetWidth = 400;
        in.sheetHeight = 500;
        in.allAreaCount = allAreaCount;
        in.allPatchCount = 77;
        in.areaLayout = layouts(layoutCount);
        in.areaCoordinate = coordinates(coordinateCount);
        // Set to true so that the zero expected in the record below is a real result: this flag is
        // not carried over.
        in.valid = true;
        tTQ5_ChartCoordinate record;
        // Old content again, so that unused slots and the fields after them are shown to be
        // cleared.
        std::memset(&record, 0x5a, sizeof(record));
        w->convertChartCoordinateToTQ5_ChartCoordinate(in, &record);

        QCOMPARE(record.sheetWidth, 400u);
        QCOMPARE(record.sheetHeight, 500u);
        QCOMPARE(record.allAreaCount, allAreaCount);
        QCOMPARE(record.allPatchCount, 77u);
        for (int i = 0; i < TQ5_MAX_AREAS; ++i) {
            // Layouts and coordinates have separate limits, each its own list's length but at most
            // 50. With 3 and 7, slot 5 has a zero layout and a filled coordinate.
            if (i < qMin(layoutCount, 50)) {
                QCOMPARE(record.areaLayout[i].row, in.areaLayout.at(i).row);
                QCOMPARE(record.areaLayout[i].patchCount, in.areaLayout.at(i).patchCount);
            } else {
                QVERIFY(isZero(&record.areaLayout[i], sizeof(tTQ5_AreaLayout)));
            }
            if (i < qMin(coordinateCount, 50)) {
                QCOMPARE(record.areaCoordinate[i].leftTopX, in.areaCoordinate.at(i).leftTopX);
                QCOMPARE(record.areaCoordinate[i].patchGapHeight, in.areaCoordinate.at(i).patchGapHeight);
            } else {
                QVERIFY(isZero(&record.areaCoordinate[i], sizeof(tTQ5_AreaCoordinate)));
            }
        }
        // The conversion fills in the geometry only; the flag, the rectangles and the image end up
        // zero.
        QCOMPARE(record.valid, 0u);
        QCOMPARE(record.rectCount, 0u);
        QVERIFY(isZero(record.rect, sizeof(record.rect)));
        QVERIFY(isZero(&record.image, sizeof(record.image)));
    }

    void chartFromRecord_data()
    {
        QTest::addColumn<uint>("validFlag");
        QTest::addColumn<bool>("valid");
        QTest::newRow("flag 1") << 1u << true;
        // Any value but 0 should count as valid; a comparison with 1 would fail this row.
        QTest::newRow("flag 2") << 2u << true;
        QTest::newRow("flag 0") << 0u << false;
    }
    void chartFromRecord()
    {
        QFETCH(uint, validFlag);
        QFETCH(bool, valid);

        tTQ5_ChartCoordinate record;
        std::memset(&record, 0, sizeof(record));
        record.sheetWidth = 11;
        record.sheetHeight = 12;
        record.allAreaCount = 2;
        record.allPatchCount = 13;
        record.areaLayout[0] = {2, 3, 6};
        // The last of the 50 slots is used though the area count is 2, which shows that reading
        // does not stop at the count.
        record.areaLayout[49] = {4, 5, 20};
        record.areaCoordinate[1] = {1, 2, 3, 4, 5, 6};
        record.valid = validFlag;

        ChartCoordinate out;
        // Entries from an earlier use. In contrast to the barcode layouts they must vanish, so
        // both lists end with 50 entries, not 53 and 54.
        out.areaLayout = layouts(3);
        out.areaCoordinate = coordinates(4);
        w->convertTQ5_ChartCoordinateToChartCoordinate(record, out);
        QCOMPARE(out.sheetWidth, 11u);
        QCOMPARE(out.sheetHeight, 12u);
        QCOMPARE(out.allAreaCount, 2u);
        QCOMPARE(out.allPatchCount, 13u);
        QCOMPARE(out.areaLayout.size(), 50);
        QCOMPARE(out.areaCoordinate.size(), 50);
        QCOMPARE(out.areaLayout.at(0).column, 3u);
        // Slot 1 is zero in the record, whereas the old entry in this place had row 2.
        QCOMPARE(out.areaLayout.at(1).row, 0u);
        QCOMPARE(out.areaLayout.at(49).patchCount, 20u);
        QCOMPARE(out.areaCoordinate.at(1).patchGapHeight, 6u);
        QCOMPARE(out.areaCoordinate.at(1).leftTopX, 1u);
        QCOMPARE(out.valid, valid);
    }

    // ---- images --------------------------------------------------------------------------------------------
    void imageFromRecord_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("format");
        // The depth in bits picks the format; depths without one, such as 32 and 0, must give a
        // null image.
        QTest::newRow("8") << 8 << int(QImage::Format_Indexed8);
        QTest::newRow("16") << 16 << int(QImage::Format_RGB16);
        QTest::newRow("24") << 24 << int(QImage::Format_RGB888);
        QTest::newRow("32") << 32 << int(QImage::Format_Invalid);
        QTest::newRow("0") << 0 << int(QImage::Format_Invalid);
    }
    void imageFromRecord()
    {
        QFETCH(int, depth);
        QFETCH(int, format);

        // 96 bytes are enough for each depth tried: even at 32 bits, 5 x 3 pixels take only 60.
        std::vector<unsigned char> pixels(4 * 3 * 8, 0x7f);
        tTQ5_Image record;
        std::memset(&record, 0, sizeof(record));
        record.width = 5;
        record.height = 3;
        record.depth = depth;
        record.pixels = pixels.data();
        // The image does not own its pixels, so the buffer has to outlive it, as it does here by
        // being declared first.
        const QImage image = w->convertTQ5_ImageToQImage(record);
        if (format == QImage::Format_Invalid) {
            QVERIFY(image.isNull());
            return;
        }
        QCOMPARE(int(image.format()), format);
        QCOMPARE(image.width(), 5);
        QCOMPARE(image.height(), 3);
        // The image wraps the library's pixels.
        QCOMPARE(static_cast<const void *>(image.constBits()), static_cast<const void *>(pixels.data()));
    }

    void imageWithoutPixelsIsNull()
    {
        // Size and depth are ones that otherwise work, so the null pixel pointer from the memset
        // is the only reason for a null image.
        tTQ5_Image record;
        std::memset(&record, 0, sizeof(record));
        record.width = 5;
        record.height = 3;
        record.depth = 24;
        QVERIFY(w->convertTQ5_ImageToQImage(record).isNull());
    }

    // ---- expected patch colours into the library record ---------------------------------------------
    void patchColors_data()
    {
        QTest::addColumn<QList<ColorArea>>("areas");
        // Types 1 and 3 become 1, type 2 becomes 0, and types without a conversion become -1.
        QTest::addColumn<int>("recordType");
        QTest::addColumn<QList<Entry>>("entries");  // the record's entries in order

        // RGB has three values; the 9 in fourth place must not reach the record.
        const QVector<QVector<float>> rgb6 = {{1, 2, 3, 9}, {4, 5, 6, 9}, {7, 8, 9, 9},
                                              {10, 11, 12, 9}, {13, 14, 15, 9}, {16, 17, 18, 9}};
        // Patches run along a row first: in 2 x 3, patch 3 becomes row 1, column 0. Area, row and
        // column come from this order, not from the positions stored in the patch.
        QTest::newRow("2 x 3 RGB")
            << QList<ColorArea>{{1, 6, 2, 3, rgb6}} << 1
            << QList<Entry>{{0, 0, 0, {1, 2, 3, 0}},    {0, 0, 1, {4, 5, 6, 0}},    {0, 0, 2, {7, 8, 9, 0}},
                            {0, 1, 0, {10, 11, 12, 0}}, {0, 1, 1, {13, 14, 15, 0}}, {0, 1, 2, {16, 17, 18, 0}}};

        // The seventh patch has no place in a grid of six. It ends the whole conversion, not just
        // its area, so its own entry and the two of the second area stay zero: 6 filled, 3 empty.
        QVector<QVector<float>> rgb7 = rgb6;
        rgb7.append({19, 20, 21});
        QTest::newRow("7 patches in 2 x 3 end the conversion")
            << QList<ColorArea>{{1, 7, 2, 3, rgb7}, {1, 2, 1, 2, {{50, 51, 52}, {53, 54, 55}}}} << 1
            << QList<Entry>{{0, 0, 0, {1, 2, 3, 0}},    {0, 0, 1, {4, 5, 6, 0}},    {0, 0, 2, {7, 8, 9, 0}},
                            {0, 1, 0, {10, 11, 12, 0}}, {0, 1, 1, {13, 14, 15, 0}}, {0, 1, 2, {16, 17, 18, 0}},
                            {0, 0, 0, {0, 0, 0, 0}},    {0, 0, 0, {0, 0, 0, 0}},    {0, 0, 0, {0, 0, 0, 0}}};

        // Entries of different areas lie one after another: four patches of area 0 take entries 0
        // to 3, so area 1 begins at 4 with row and column back at 0.
        QTest::newRow("second area starts at index 4")
            << QList<ColorArea>{{1, 4, 2, 2, {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}}},
                                {1, 2, 1, 2, {{5, 5, 5}, {6, 6, 6}}}}
            << 1
            << QList<Entry>{{0, 0, 0, {1, 1, 1, 0}}, {0, 0, 1, {2, 2, 2, 0}}, {0, 1, 0, {3, 3, 3, 0}},
                            {0, 1, 1, {4, 4, 4, 0}}, {1, 0, 0, {5, 5, 5, 0}}, {1, 0, 1, {6, 6, 6, 0}}};

        // The record has one type for all areas, taken from the first. With CMYK first, the RGB
        // area keeps its fourth value, 4.
        QTest::newRow("first type CMYK decides every area")
            << QList<ColorArea>{{2, 1, 1, 1, {{10, 20, 30, 40}}}, {1, 1, 1, 1, {{1, 2, 3, 4}}}} << 0
            << QList<Entry>{{0, 0, 0, {10, 20, 30, 40}}, {1, 0, 0, {1, 2, 3, 4}}};

        QTest::newRow("first type RGB drops a CMYK area's fourth value")
            << QList<ColorArea>{{1, 1, 1, 1, {{1, 2, 3, 4}}}, {2, 1, 1, 1, {{10, 20, 30, 40}}}} << 1
            << QList<Entry>{{0, 0, 0, {1, 2, 3, 0}}, {1, 0, 0, {10, 20, 30, 0}}};

        // Tones are turned into RGB by the conversion, so the record says type 1; no ink at all is
        // white.
        QTest::newRow("tone type 3, all tones 0")
            << QList<ColorArea>{{3, 1, 1, 1, {{0, 0, 0, 0, 0}}}} << 1
            << QList<Entry>{{0, 0, 0, {255, 255, 255, 0}}};

        QTest::newRow("tone type 3, first colorant full")
            << QList<ColorArea>{{3, 1, 1, 1, {{100, 0, 0, 0, 0}}}} << 1
            << QList<Entry>{{0, 0, 0, {0, 188.93f, 225.28f, 0}}};

        // The values are left out but the positions are still written: the second entry has column
        // 1.
        QTest::newRow("type 0 gives -1 and zeros")
            << QList<ColorArea>{{0, 2, 1, 2, {{1, 2, 3}, {4, 5, 6}}}} << -1
            << QList<Entry>{{0, 0, 0, {0, 0, 0, 0}}, {0, 0, 1, {0, 0, 0, 0}}};

        QTest::newRow("type 7 gives -1 and zeros")
            << QList<ColorArea>{{7, 1, 1, 1, {{1, 2, 3}}}} << -1 << QList<Entry>{{0, 0, 0, {0, 0, 0, 0}}};

        // The first patch is stored although the grid has no rows; the second one ends the
        // conversion and leaves its entry zero.
        QTest::newRow("area of zero rows ends at its second patch")
            << QList<ColorArea>{{1, 2, 0, 1, {{1, 1, 1}, {2, 2, 2}}}} << 1
            << QList<Entry>{{0, 0, 0, {1, 1, 1, 0}}, {0, 0, 0, {0, 0, 0, 0}}};
    }
    void patchColors()
    {
        QFETCH(QList<ColorArea>, areas);
        QFETCH(int, recordType);
        QFETCH(QList<Entry>, entries);

        ColorFixture fixture(areas);
        tTQ5_PatchColors record;
        w->convertPatchColorsToTQ5_PatchColors(fixture.list, fixture.chart, &record);
        QCOMPARE(record.colorType, recordType);
        // The count comes from the chart's allPatchCount, which the fixture summed over the areas.
        QCOMPARE(int(record.patchCount), entries.size());
        QVERIFY(record.entries);
        for (int i = 0; i < entries.size(); ++i) {
            const tTQ5_PatchColor &got = record.entries[i];
            const Entry &want = entries.at(i);
            const QByteArray where = "entry " + QByteArray::number(i);
            QVERIFY2(got.area == want.area && got.row == want.row && got.column == want.column, where);
            for (int v = 0; v < 4; ++v)
                QVERIFY2(qAbs(got.value[v] - want.value[v]) < 0.006f,
                         where + " value " + QByteArray::number(v) + ": " + QByteArray::number(got.value[v]));
        }
        // The conversion allocates the array and hands it over; the caller has to free it with
        // delete[].
        delete[] record.entries;
    }

    void patchColorsLimits_data()
    {
        QTest::addColumn<uint>("allPatchCount");
        QTest::addColumn<uint>("allAreaCount");
        QTest::addColumn<int>("written");  // entries that take a patch

        // Only the first 3 of 8 patches fit into the record; the conversion must stop there and
        // not write behind the array.
        QTest::newRow("record smaller than the patches") << 3u << 1u << 3;
        // An area count of 0 skips the one area in the list, but the 8 entries are still
        // allocated, as zeros.
        QTest::newRow("area count below the list") << 8u << 0u << 0;
        QTest::newRow("no patches in the record") << 0u << 1u << 0;
    }
    void patchColorsLimits()
    {
        QFETCH(uint, allPatchCount);
        QFETCH(uint, allAreaCount);
        QFETCH(int, written);

        // Patch k has the value k + 1, so a written entry can be told from an empty one and from
        // its neighbours.
        ColorFixture fixture({{1, 8, 2, 4, {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}, {5, 5, 5}}}});
        // Overrides the 8 patches and 1 area that the fixture counted, so that chart and list
        // disagree.
        fixture.chart.allPatchCount = allPatchCount;
        fixture.chart.allAreaCount = allAreaCount;
        tTQ5_PatchColors record;
        w->convertPatchColorsToTQ5_PatchColors(fixture.list, fixture.chart, &record);
        QCOMPARE(record.patchCount, allPatchCount);
        // The array is null exactly when the record has no patches; delete[] below accepts that.
        QCOMPARE(record.entries == nullptr, allPatchCount == 0);
        for (uint i = 0; i < allPatchCount; ++i) {
            if (int(i) < written)
                QCOMPARE(record.entries[i].value[0], float(i + 1));
            else
                QVERIFY(isZero(&record.entries[i], sizeof(tTQ5_PatchColor)));
        }
        delete[] record.entries;
    }

    void patchColorsEmptyList()
    {
        PatchColors none;
        ChartCoordinate chart;
        // Chart and list disagree here: the chart still promises two patches.
        chart.allPatchCount = 2;
        chart.allAreaCount = 1;
        chart.areaLayout = layouts(1);
        tTQ5_PatchColors record;
        w->convertPatchColorsToTQ5_PatchColors(none, chart, &record);
        // Without a first area there is no type to take over, so the result is the same -1 as for
        // an unknown type.
        QCOMPARE(record.colorType, -1);
        QCOMPARE(record.patchCount, 2u);
        QVERIFY(isZero(record.entries, 2 * sizeof(tTQ5_PatchColor)));
        delete[] record.entries;
    }

    // An area whose patch array is missing keeps zero values, but its positions.
    void patchColorsWithoutArray()
    {
        PatchColors list;
        tCOM_PatchColors area;
        area.colorType = 1;
        area.patchCount = 2;
        list.append(area);
        ChartCoordinate chart;
        chart.allPatchCount = 2;
        chart.allAreaCount = 1;
        AreaLayout layout;
        // One row of two columns puts the second patch at column 1, a position that differs from a
        // zeroed entry.
        layout.row = 1;
        layout.column = 2;
        chart.areaLayout.append(layout);
        tTQ5_PatchColors record;
        w->convertPatchColorsToTQ5_PatchColors(list, chart, &record);
        QCOMPARE(record.entries[1].column, 1u);
        QCOMPARE(record.entries[1].value[0], 0.0f);
        delete[] record.entries;
    }

    // ---- colour conversions ------------------------------------------------------------------------------
    void colorSteps_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<Triple>("in");
        QTest::addColumn<Triple>("expected");
        // Largest difference allowed per component. It may be 0, where the result must be exact,
        // so the comparison uses <=.
        QTest::addColumn<double>("tolerance");

        QTest::newRow("sRGB white to XYZ") << "SRGBtoXYZ" << Triple{{255, 255, 255}} << Triple{{95.047f, 100.0f, 108.883f}}
                                           << 0.001;
        QTest::newRow("sRGB black to XYZ") << "SRGBtoXYZ" << Triple{{0, 0, 0}} << Triple{{0, 0, 0}} << 0.0;
        // White does not come out neutral because L*a*b* refers to another white, 96.422, 100,
        // 82.521, with no adaptation between them: b* is 200 * (1 - cbrt(108.883 / 82.521)) =
        // -19.362.
        QTest::newRow("sRGB white to Lab") << "SRGBtoLAB" << Triple{{255, 255, 255}} << Triple{{100.0f, -2.388f, -19.362f}}
                                           << 0.002;
        QTest::newRow("reference white XYZ to Lab")
            << "XYZtoLAB" << Triple{{96.422f, 100.0f, 82.521f}} << Triple{{100, 0, 0}} << 0.001;
        // Y / 100 is 0.005, below the limit of about 0.008856 where the cube root gives way to a
        // line: 7.787 * 0.005 + 16 / 116 = 0.17687, and 116 times that less 16 is 4.5165.
        QTest::newRow("dark XYZ to Lab, linear branch")
            << "XYZtoLAB" << Triple{{0.5f, 0.5f, 0.5f}} << Triple{{4.5165f, 0.7224f, -1.6494f}} << 0.002;
        // The same difference in white makes a neutral L*a*b* grey slightly warm in sRGB, with red
        // above blue.
        QTest::newRow("Lab 50 grey to sRGB") << "LABtoSRGB" << Triple{{50, 0, 0}} << Triple{{128.20f, 117.56f, 102.05f}}
                                             << 0.0051;
        QTest::newRow("Lab 5 grey to sRGB") << "LABtoSRGB" << Triple{{5, 0, 0}} << Triple{{18.99f, 16.52f, 12.92f}}
                                            << 0.0051;
        QTest::newRow("Lab 100 to XYZ") << "LABtoXYZ" << Triple{{100, 0, 0}} << Triple{{96.422f, 100.0f, 82.521f}}
                                        << 0.001;
        QTest::newRow("Lab 0 to XYZ") << "LABtoXYZ" << Triple{{0, 0, 0}} << Triple{{0, 0, 0}} << 0.0001;
        QTest::newRow("XYZ far above gamut") << "XYZtoSRGB" << Triple{{500, 500, 500}} << Triple{{255, 255, 255}} << 0.0;
        QTest::newRow("XYZ far below gamut") << "XYZtoSRGB" << Triple{{-500, -500, -500}} << Triple{{0, 0, 0}} << 0.0;
        // Each component is clamped by itself: Y alone gives negative red and blue, which become
        // 0, and green above the range, which becomes 255.
        QTest::newRow("XYZ mixed out of gamut") << "XYZtoSRGB" << Triple{{0, 100, 0}} << Triple{{0, 255, 0}} << 0.0;
        // The wider tolerance allows one hundredth, the step to which sRGB results are rounded.
        QTest::newRow("sRGB white round trip") << "XYZtoSRGB" << Triple{{95.047f, 100.0f, 108.883f}}
                                               << Triple{{255, 255, 255}} << 0.011;
    }
    void colorSteps()
    {
        QFETCH(QString, function);
        QFETCH(Triple, in);
        QFETCH(Triple, expected);
        QFETCH(double, tolerance);

        // No case expects -1, so a component that the function leaves unwritten is noticed.
        float out[3] = {-1, -1, -1};
        // The last branch takes XYZtoSRGB and also a name that matches nothing.
        if (function == "SRGBtoXYZ")
            SDKWrapper::CalculateSRGBtoXYZ(out, in.v);
        else if (function == "SRGBtoLAB")
            SDKWrapper::CalculateSRGBtoLAB(out, in.v);
        else if (function == "XYZtoLAB")
            SDKWrapper::CalculateXYZtoLAB(out, in.v);
        else if (function == "LABtoXYZ")
            SDKWrapper::CalculateLABtoXYZ(out, in.v);
        else if (function == "LABtoSRGB")
            SDKWrapper::CalculateLABtoSRGB(out, in.v);
        else
            SDKWrapper::CalculateXYZtoSRGB(out, in.v);
        for (int i = 0; i < 3; ++i)
            QVERIFY2(qAbs(double(out[i]) - double(expected.v[i])) <= tolerance,
                     qPrintable(QStringLiteral("component %1: %2").arg(i).arg(double(out[i]), 0, 'f', 5)));
    }

    // sRGB components are hundredths: 255 v rounded to two decimals.
    void srgbHundredths()
    {
        const float lab[3] = {50, 0, 0};
        float out[3];
        SDKWrapper::CalculateLABtoSRGB(out, lab);
        for (float c : out) {
            // A float up to 255 is off by less than 0.00001, so after scaling by 100 the distance
            // to a whole number stays far below 0.01.
            const double scaled = double(c) * 100.0;
            QVERIFY2(qAbs(scaled - std::round(scaled)) < 0.01, qPrintable(QString::number(double(c), 'f', 6)));
        }
    }

    void srgbStaysInRange()
    {
        // The three different steps keep the components from moving together, so the grid meets
        // many mixtures inside and outside the range.
        for (int x = -200; x <= 400; x += 37)
            for (int y = -200; y <= 400; y += 41)
                for (int z = -200; z <= 400; z += 43) {
                    const float xyz[3] = {float(x), float(y), float(z)};
                    float out[3];
                    SDKWrapper::CalculateXYZtoSRGB(out, xyz);
                    for (float c : out)
                        QVERIFY2(c >= 0.0f && c <= 255.0f, qPrintable(QStringLiteral("%1 %2 %3").arg(x).arg(y).arg(z)));
                }
        // NaN fails both comparisons below, so the function has to turn it into a real number; a
        // clamp made of plain < and > tests would let it through.
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float bad[3] = {nan, nan, nan};
        float out[3];
        SDKWrapper::CalculateXYZtoSRGB(out, bad);
        for (float c : out)
            QVERIFY(c >= 0.0f && c <= 255.0f);
    }

    void nullPointers()
    {
        const float in[3] = {10, 20, 30};
        // A value that shows whether a call wrote anything: with a null input the five calls below
        // must leave the output alone.
        float out[3] = {-7, -7, -7};
        SDKWrapper::CalculateSRGBtoXYZ(out, nullptr);
        SDKWrapper::CalculateXYZtoLAB(out, nullptr);
        SDKWrapper::CalculateLABtoXYZ(out, nullptr);
        SDKWrapper::CalculateXYZtoSRGB(out, nullptr);
        SDKWrapper::CalculateTONEtoSRGB(out, 3u, nullptr);
        QCOMPARE(out[0], -7.0f);
        QCOMPARE(out[2], -7.0f);
        // With a null output there is nothing to compare; the calls pass by returning.
        SDKWrapper::CalculateSRGBtoXYZ(nullptr, in);
        SDKWrapper::CalculateXYZtoLAB(nullptr, in);
        SDKWrapper::CalculateLABtoXYZ(nullptr, in);
        SDKWrapper::CalculateXYZtoSRGB(nullptr, in);
        SDKWrapper::CalculateSRGBtoLAB(nullptr, in);
        SDKWrapper::CalculateLABtoSRGB(nullptr, in);
        SDKWrapper::CalculateTONEtoSRGB(nullptr, 3u, in);
        SDKWrapper::CalculateTONEtoSRGB(nullptr, 50.0f, 1, 2, 3);
        // A missing L*a*b* counts as XYZ (0, 0, 0): black.
        SDKWrapper::CalculateLABtoSRGB(out, nullptr);
        QCOMPARE(out[0], 0.0f);
        QCOMPARE(out[1], 0.0f);
        QCOMPARE(out[2], 0.0f);
    }

    void tones_data()
    {
        QTest::addColumn<uint>("colorType");
        QTest::addColumn<QVector<float>>("tones");
        QTest::addColumn<Triple>("expected");

        QTest::newRow("type 3, all 0") << 3u << QVector<float>{0, 0, 0, 0, 0} << Triple{{255, 255, 255}};
        // The same numbers as for the first colorant in patchColors_data, where the tones pass
        // through the record conversion.
        QTest::newRow("type 3, first 100") << 3u << QVector<float>{100, 0, 0, 0, 0} << Triple{{0, 188.93f, 225.28f}};
        QTest::newRow("type 3, fifth 100") << 3u << QVector<float>{0, 0, 0, 0, 100} << Triple{{255, 105.34f, 0}};
        // Type 6 does read the eighth tone, which the next row shows type 3 ignoring.
        QTest::newRow("type 6, eighth 100") << 6u << QVector<float>{0, 0, 0, 0, 0, 0, 0, 100}
                                            << Triple{{44.36f, 48.64f, 240.15f}};
        // Type 3 mixes five colorants: the sixth tone is not read.
        QTest::newRow("type 3 ignores the sixth") << 3u << QVector<float>{0, 0, 0, 0, 0, 100, 100, 100}
                                                  << Triple{{255, 255, 255}};
    }
    void tones()
    {
        QFETCH(uint, colorType);
        QFETCH(QVector<float>, tones);
        QFETCH(Triple, expected);

        // Eight zeroed values whatever the row supplies, so a type that reads more tones than are
        // listed finds 0.
        float values[8] = {};
        for (int i = 0; i < tones.size(); ++i)
            values[i] = tones.at(i);
        float out[3] = {-1, -1, -1};
        SDKWrapper::CalculateTONEtoSRGB(out, colorType, values);
        for (int i = 0; i < 3; ++i)
            QVERIFY2(qAbs(out[i] - expected.v[i]) < 0.006f,
                     qPrintable(QStringLiteral("component %1: %2").arg(i).arg(double(out[i]), 0, 'f', 4)));
    }

    // The one-colorant form gives the colorant's own colour at 100 and white at 0.
    void oneColorant()
    {
        float full[3];
        // The tone comes first, then the three numbers of the colorant. These belong to the first
        // colorant of type 3, so green and blue must match its row in tones_data.
        SDKWrapper::CalculateTONEtoSRGB(full, 100.0f, 6800, -4600, -5100);
        QVERIFY(qAbs(full[1] - 188.93f) < 0.006f);
        QVERIFY(qAbs(full[2] - 225.28f) < 0.006f);
        float none[3];
        SDKWrapper::CalculateTONEtoSRGB(none, 0.0f, 6800, -4600, -5100);
        for (float c : none)
            QVERIFY(qAbs(c - 255.0f) < 0.006f);
    }

    void convertData_data()
    {
        QTest::addColumn<double>("value");
        // Number of decimal places to keep: the value is multiplied by 10 to this power and then
        // rounded, so 0.126 at 2 is 12.6 and becomes 13.
        QTest::addColumn<int>("power");
        QTest::addColumn<int>("expected");
        QTest::newRow("2.5") << 2.5 << 0 << 3;
        QTest::newRow("2.49") << 2.49 << 0 << 2;
        QTest::newRow("0.126 at 2") << 0.126 << 2 << 13;
        QTest::newRow("-2.3") << -2.3 << 0 << -2;
        // Halves go up, not away from zero, in line with floor(v + 0.5): -2.5 gives floor(-2.0) =
        // -2, while -2.7 gives floor(-2.2) = -3.
        QTest::newRow("-2.5 rounds up") << -2.5 << 0 << -2;
        QTest::newRow("-2.7") << -2.7 << 0 << -3;
        QTest::newRow("-0.4") << -0.4 << 0 << 0;
        // A result that does not fit is held at the largest int.
        QTest::newRow("beyond int") << 1e30 << 0 << INT_MAX;
    }
    void convertData()
    {
        QFETCH(double, value);
        QFETCH(int, power);
        QFETCH(int, expected);
        QCOMPARE(SDKWrapper::ConvertData(value, power), expected);
    }

    void convertDataInt()
    {
        // An int as first argument selects the opposite overload, which divides by the power of
        // ten and returns a double.
        QCOMPARE(SDKWrapper::ConvertData(12345, 2), 123.45);
        QCOMPARE(SDKWrapper::ConvertData(-5, 1), -0.5);
        QCOMPARE(SDKWrapper::ConvertData(7, 0), 7.0);
    }

    // ---- the patch position meta-type and the traces ---------------------------------------------------
    void patchPositionQueued()
    {
        // A queued call stores a copy of its argument and needs the type to be known by name.
        QCOMPARE(QMetaType::type("PatchPosition"), qMetaTypeId<PatchPosition>());
        QThread thread;
        PatchPositionReceiver receiver;
        // Must happen before the call: a blocking queued call to an object in the caller's own
        // thread would deadlock.
        receiver.moveToThread(&thread);
        thread.start();
        PatchPosition p;
        p.area = 3;
        p.row = 4;
        p.column = 5;
        // Returns only after the slot has finished in the other thread, so reading the receiver
        // afterwards needs no lock.
        QVERIFY(QMetaObject::invokeMethod(&receiver, "receive", Qt::BlockingQueuedConnection, Q_ARG(PatchPosition, p)));
        thread.quit();
        // The thread must have ended before the locals are destroyed, because destroying a running
        // QThread aborts the program.
        thread.wait();
        QCOMPARE(receiver.thread, &thread);
        QCOMPARE(receiver.received.area, 3u);
        QCOMPARE(receiver.received.row, 4u);
        QCOMPARE(receiver.received.column, 5u);
    }

    void traces_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }
    void traces()
    {
        QFETCH(bool, enabled);
        QStringList messages;
        // Set before the handler is installed, so that the first message already finds its list.
        capturedMessages = &messages;
        previousHandler = qInstallMessageHandler(captureMessage);
        SDKWrapper::setTraceEnabled(enabled);
        ChartCoordinate chart;
        tTQ5_ChartCoordinate record;
        w->convertChartCoordinateToTQ5_ChartCoordinate(chart, &record);
        float out[3];
        const float in[3] = {1, 2, 3};
        // This call is expected to leave no trace, which is why the list below has a single line.
        SDKWrapper::CalculateSRGBtoLAB(out, in);
        // Switch, handler and pointer are restored before the first comparison, since a failing
        // QCOMPARE returns at once and would leave later tests with changed global state.
        SDKWrapper::setTraceEnabled(true);
        qInstallMessageHandler(previousHandler);
        capturedMessages = nullptr;
        QCOMPARE(SDKWrapper::isTraceEnabled(), true);
        if (enabled)
            QCOMPARE(messages, QStringList{"## convertChartCoordinateToTQ5_ChartCoordinate()."});
        else
            QCOMPARE(messages, QStringList());
    }

private:
    // Null until initTestCase has run; the instance is shared and is not deleted here.
    SDKWrapper *w = nullptr;
};

// No window system is needed: QImage, the one graphics type used, works without a GUI application.
QTEST_GUILESS_MAIN(TestSdkConversions)
#include "tst_sdkconversions.moc"
