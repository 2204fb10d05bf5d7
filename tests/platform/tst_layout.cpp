// The library records as seen from C++: sizes and field offsets callers depend on.
#include <QtTest>
#include <cstring>
#include "TQ5SDK.h"

// Fills zeroed records through named fields, then reads raw bytes at fixed offsets, so a change in
// packing or field order fails here.
class TestLayout : public QObject
{
    Q_OBJECT
private slots:
    // Sixteen characters starting at offset 8 end at 23; byte 24 still holds the zero from memset.
    void textFieldsAreNotTerminated()
    {
        tTQ5_BarcodeData rec;
        std::memset(&rec, 0, sizeof rec);
        std::memcpy(rec.jobName, "ABCDEFGHIJKLMNOP", 16);
        const unsigned char *bytes = reinterpret_cast<const unsigned char *>(&rec);
        QCOMPARE(bytes[8], static_cast<unsigned char>('A'));
        QCOMPARE(bytes[23], static_cast<unsigned char>('P'));
        QCOMPARE(bytes[24], static_cast<unsigned char>(0));
    }
    // Expects image.width at byte 56; copying the bytes out avoids an aliased or misaligned read.
    void displayImageFollowsReservedBytes()
    {
        tTQ5_DisplayData d;
        std::memset(&d, 0, sizeof d);
        d.image.width = 7;
        int32_ov width;
        std::memcpy(&width, reinterpret_cast<const char *>(&d) + 56, 4);
        QCOMPARE(width, 7);
    }
};

QTEST_GUILESS_MAIN(TestLayout)
#include "tst_layout.moc"
