// QR-code images of the simulated instrument: drawn by TQ5_CreateBarcodeImage, read back by a capture.
#include <QtTest>
#include <QImageReader>

#include "TQ5SDK.h"
#include "simevents.h"
#include "simhome.h"
#include "simenvironment.h"
#include "simqrcode.h"

#include <cstring>
#include <mutex>
#include <qrencode.h>

namespace {
// Filled by captureOnly on the event thread and read by the tests after captureSheet has returned;
// both sides take the mutex. There is one instance, so one capture at a time.
struct Capture
{
    std::mutex mutex;
    // The value -1 means that no result was fetched, as opposed to 0 for a successful fetch.
    int status = -1;
    TQ5_eBarcodeResult result = TQ5_BARCODE_PARAMETER_ERROR;
    tTQ5_BarcodeData record;
    uint32_ov imageSize = 0;
    QImage image; // a copy of the captured image
};
Capture capture;

// Takes a sheet no further than the capture: event 3 starts it, event 5 fetches the result and
// stops the sheet. The stop brings the measurement-end event that captureSheet waits for, with no
// recognition or measurement in between.
void captureOnly(int code, int)
{
    if (code == TQ5_STATUS_FEED_COMPLETE) {
        TQ5_StartCapture();
    } else if (code == TQ5_STATUS_CAPTURE_COMPLETE) {
        // The results are stored before the stop is requested, so whoever has seen the end event
        // finds them complete.
        std::lock_guard<std::mutex> lock(capture.mutex);
        tTQ5_Image image;
        std::memset(&image, 0, sizeof image);
        capture.status = TQ5_GetCaptureResult(&capture.result, &capture.record, &capture.imageSize, &image);
        // Rows are padded to a multiple of 4 bytes: 400 pixels need 1200 bytes and stay so, while
        // 5 pixels would need 15 and take 16. The pixels come with red and blue exchanged, which
        // the swap turns back.
        if (image.pixels && image.depth == 24)
            capture.image = QImage(image.pixels, image.width, image.height, (image.width * 3 + 3) & ~3,
                                   QImage::Format_RGB888)
                                .rgbSwapped();
        const unsigned char zero = 0;
        TQ5_StopMeasurement(&zero);
    }
}

// Writes no terminator and leaves the rest of the field alone, so the field must have been zeroed
// before. Text longer than the field is cut.
void putText(char *field, int size, const QByteArray &text)
{
    std::memcpy(field, text.constData(), size_t(qMin(size, text.size())));
}

// Builds a record in which every byte is defined, since the round trip compares whole records byte
// by byte. The number of areas must fit the layout array; the tests go up to 50.
tTQ5_BarcodeData record(const QByteArray &vendor, const QByteArray &job, const QByteArray &unique, int areas)
{
    tTQ5_BarcodeData r;
    std::memset(&r, 0, sizeof r);
    putText(r.model, 4, "TQ-5");
    putText(r.vendorID, 4, vendor);
    putText(r.jobName, 16, job);
    putText(r.uniqueData, 512, unique);
    r.chartSheets = 3;
    r.chartCurrentSheet = 2;
    r.allAreaCount = uint32_ov(areas);
    // The largest 32-bit value; it would come back changed if the text form went through a signed
    // number.
    r.allPatchCount = 4294967295u;
    // The numbers differ from slot to slot, so exchanged areas or columns are noticed: the third
    // area, with a = 2, gets 3, 5 and 15.
    for (int a = 0; a < areas; ++a)
        r.areaLayout[a] = {uint32_ov(a + 1), uint32_ov(2 * a + 1), uint32_ov((a + 1) * (2 * a + 1))};
    r.measureCondition = 0x8001;
    r.illuminant = 0x4004;
    r.observer = 0x20003;
    r.dataKind = 0x8ff;
    r.formatKind = 4;
    return r;
}

// The UTF-8 path is kept in a variable because the pointer passed on is valid only as long as that
// array lives.
int draw(const QString &path, const tTQ5_BarcodeData &r, int level, int magnification)
{
    const QByteArray p = path.toUtf8();
    return TQ5_CreateBarcodeImage(p.constData(), &r, &level, &magnification);
}
} // namespace

// Lets the record be stored in a QVariant, which the data columns and QFETCH need.
Q_DECLARE_METATYPE(tTQ5_BarcodeData)

class TestSimQrCode : public QObject
{
    Q_OBJECT

    SimHome *home = nullptr;
    // The path of the instrument's folder; it also selects the instrument when a sheet is fed or
    // its log is read.
    QString usb;

    // Runs one sheet through a connection of its own: connect, feed, wait for the end, exit,
    // disconnect. The results are then in the shared capture object.
    void captureSheet(const QJsonObject &sheet)
    {
        {
            // The old results are cleared under the lock, and the block ends before the sheet is
            // fed. Keeping the lock would hold up the callback, and the wait below would not
            // succeed.
            std::lock_guard<std::mutex> lock(capture.mutex);
            capture.status = -1;
            capture.image = QImage();
        }
        SimEvents::instance().reset(&captureOnly);
        TQ5_RegisterDeviceEventHandler(&SimEvents::handler);
        tTQ5_DeviceInfo d;
        std::memset(&d, 0, sizeof d);
        d.connectionType = 1;
        std::memcpy(d.serialNumber, "SN000001", 8);
        QCOMPARE(TQ5_MAConnect(&d, "qr"), 0);
        QVERIFY(home->feedSheet(usb, sheet));
        // This event follows from the stop in captureOnly, so by now the result has been fetched
        // and stored.
        QVERIFY(SimEvents::instance().waitFor(TQ5_STATUS_MEASUREMENT_END));
        const tTQ5_DisplayData display = {};
        const uint32_ov valid = 1;
        QCOMPARE(TQ5_ExitMeasurement(&valid, &display), 0);
        QCOMPARE(TQ5_Disconnect(), 0);
    }

private slots:
    // A new home for each row, so image files and logged calls of one row cannot affect the next.
    void init()
    {
        home = new SimHome;
        usb = home->addInstrument(1, QString(), QStringLiteral("SN000001"));
    }
    // Disconnects before the home is deleted, so the connection does not outlive the folder it
    // works with.
    void cleanup()
    {
        TQ5_Disconnect();
        delete home;
        home = nullptr;
    }

    void roundTrip_data()
    {
        QTest::addColumn<tTQ5_BarcodeData>("drawn");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("magnification");
        QTest::newRow("plain") << record("V001", "JOB1", "unique", 1) << 1 << 4;
        // Each text fills its field to the last byte, so the encoder has to stop at the field size
        // and not look for a terminator.
        QTest::newRow("full fields") << record("ABCD", "ABCDEFGHIJKLMNOP", QByteArray(512, 'u'), 3) << 0 << 3;
        // The vertical bar and the percent sign have a meaning in the encoded text, so they only
        // survive if they are escaped.
        QTest::newRow("utf-8 and separators") << record("\xc3\xa9", "a|b%c;d.e", "\xe6\x97\xa5\xe6\x9c\xac|%41", 2)
                                              << 2 << 2;
        QTest::newRow("50 areas, level H") << record("V", "J", "", 50) << 3 << 2;
        // The count says 60 while a single slot, the eighth, is filled. The layout must therefore
        // be stored by slot and the count as it stands, not derived from each other.
        tTQ5_BarcodeData gaps = record("V", "J", "x", 0);
        gaps.allAreaCount = 60;
        gaps.areaLayout[7] = {1, 2, 3};
        QTest::newRow("empty slots and odd counts") << gaps << 1 << 5;
        QTest::newRow("empty record") << tTQ5_BarcodeData{} << 0 << 2;
    }
    void roundTrip()
    {
        QFETCH(tTQ5_BarcodeData, drawn);
        QFETCH(int, level);
        QFETCH(int, magnification);
        // The name has no extension, so the reader below has to recognise the format from the
        // content.
        const QString path = home->path() + "/qr/0b7c1f0e-3b4c-4b8e-9a51-5b8d6c7a9e10";
        QVERIFY(QDir().mkpath(home->path() + "/qr"));
        QCOMPARE(draw(path, drawn, level, magnification), 0); // no instrument connected
        QImageReader reader(path);
        QCOMPARE(reader.format(), QByteArray("tiff"));
        // Each module is a square of magnification pixels, so the width divides without remainder.
        QVERIFY(reader.size().width() % magnification == 0);

        QJsonObject sheet = SimHome::exampleSheet();
        // A description may hold either job data or an image, not both, so the example's own data
        // is removed first.
        sheet.remove("qr");
        sheet.insert("qrImage", "qr/0b7c1f0e-3b4c-4b8e-9a51-5b8d6c7a9e10"); // relative to the home
        captureSheet(sheet);
        std::lock_guard<std::mutex> lock(capture.mutex);
        QCOMPARE(capture.status, 0);
        QCOMPARE(int(capture.result), 0);
        // Compares the complete records, including the bytes behind short texts and the unused
        // layout slots.
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(&capture.record), sizeof capture.record),
                 QByteArray(reinterpret_cast<const char *>(&drawn), sizeof drawn));
    }

    // Texts read as job data exactly when the encoder could have written them.
    void decodedTexts_data()
    {
        QTest::addColumn<QByteArray>("unique"); // the last field of an otherwise valid text
        QTest::addColumn<bool>("read");
        QTest::addColumn<QByteArray>("field");  // the unique data read
        // The space and the tilde are the first and the last printable ASCII character, the two
        // ends of what may stand unescaped.
        QTest::newRow("printable") << QByteArray("abc ~") << true << QByteArray("abc ~");
        // The escapes give a vertical bar, a percent sign and the three bytes of one UTF-8
        // character; hex digits are accepted in both cases.
        QTest::newRow("escapes") << QByteArray("%7C%25%E6%97%a5") << true << QByteArray("|%\xe6\x97\xa5");
        // The length is given because a plain literal would end at the zero byte and leave just
        // "a".
        QTest::newRow("raw NUL") << QByteArray("a\0b", 3) << false << QByteArray();
        QTest::newRow("escaped NUL") << QByteArray("a%00b") << false << QByteArray();
        QTest::newRow("raw control byte") << QByteArray("a\x01") << false << QByteArray();
        QTest::newRow("raw DEL") << QByteArray("a\x7f") << false << QByteArray();
        QTest::newRow("raw UTF-8") << QByteArray("\xc3\xa9") << false << QByteArray();
        QTest::newRow("escape cut short") << QByteArray("a%4") << false << QByteArray();
        QTest::newRow("escape of no hex digits") << QByteArray("%G1") << false << QByteArray();
        // Common number parsers accept a sign or a leading space, so this row and the next pass
        // only if both characters are checked as hex digits.
        QTest::newRow("escape with a sign") << QByteArray("%-1") << false << QByteArray();
        QTest::newRow("escape with a space") << QByteArray("% A") << false << QByteArray();
    }
    void decodedTexts()
    {
        QFETCH(QByteArray, unique);
        QFETCH(bool, read);
        QFETCH(QByteArray, field);
        // The unique data is the last field, so encoding a record without it gives a valid text to
        // which the row's bytes can be appended as they are.
        const QByteArray text = SimQrCode::encodeText(record("V001", "JOB1", "", 1)) + unique;
        tTQ5_BarcodeData decoded;
        QCOMPARE(SimQrCode::decodeText(text, &decoded), read);
        // The record was not initialised, so an empty field after a refusal shows that the decoder
        // cleared it. The vendor stands earlier in the text and is valid in each row; finding it
        // empty too rules out a half-filled result.
        QCOMPARE(SimEnvironment::fieldText(decoded.uniqueData, sizeof decoded.uniqueData), field);
        QCOMPARE(SimEnvironment::fieldText(decoded.vendorID, sizeof decoded.vendorID),
                 read ? QByteArray("V001") : QByteArray());
        if (read) {
            // What was read can be written and read again without a change, byte for byte.
            tTQ5_BarcodeData again;
            QVERIFY(SimQrCode::decodeText(SimQrCode::encodeText(decoded), &again));
            QVERIFY(std::memcmp(&again, &decoded, sizeof again) == 0);
        }
    }

    // The first four rows lie just outside the accepted ranges, which are 0 to 3 for the level and
    // 1 to 32 for the magnification.
    void drawErrors_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<tTQ5_BarcodeData>("drawn");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("magnification");
        QTest::addColumn<int>("status");
        const tTQ5_BarcodeData ok = record("V001", "JOB1", "u", 1);
        QTest::newRow("level -1") << "qr.tif" << ok << -1 << 4 << int(TQ5_ERR_PARAMETER);
        QTest::newRow("level 4") << "qr.tif" << ok << 4 << 4 << int(TQ5_ERR_PARAMETER);
        QTest::newRow("magnification 0") << "qr.tif" << ok << 1 << 0 << int(TQ5_ERR_PARAMETER);
        QTest::newRow("magnification 33") << "qr.tif" << ok << 1 << 33 << int(TQ5_ERR_PARAMETER);
        QTest::newRow("empty path") << "" << ok << 1 << 4 << int(TQ5_ERR_PARAMETER);
        QTest::newRow("missing folder") << "no/such/dir/qr.tif" << ok << 1 << 4 << int(TQ5_ERR_IO);
        // A byte outside printable ASCII takes three characters once escaped, so the unique data
        // alone needs 512 * 3 = 1536. The largest QR code holds 1273 bytes at level H.
        QTest::newRow("too much for level H")
            << "qr.tif" << record("V001", "JOB1", QByteArray(512, '\xff'), 50) << 3 << 4 << int(TQ5_ERR_ENCODE);
    }
    void drawErrors()
    {
        QFETCH(QString, path);
        QFETCH(tTQ5_BarcodeData, drawn);
        QFETCH(int, level);
        QFETCH(int, magnification);
        // The empty path is passed on as it is; with the home in front it would name a folder and
        // test something else.
        const QString full = path.isEmpty() ? path : home->path() + "/" + path;
        QTEST(draw(full, drawn, level, magnification), "status");
        if (!path.isEmpty())
            QVERIFY(!QFile::exists(full));
    }

    void drawNullArguments()
    {
        const tTQ5_BarcodeData r = record("V", "J", "", 1);
        int level = 1, magnification = 4;
        const QByteArray path = (home->path() + "/x.tif").toUtf8();
        QCOMPARE(TQ5_CreateBarcodeImage(nullptr, &r, &level, &magnification), int(TQ5_ERR_PARAMETER));
        QCOMPARE(TQ5_CreateBarcodeImage(path.constData(), nullptr, &level, &magnification), int(TQ5_ERR_PARAMETER));
        QCOMPARE(TQ5_CreateBarcodeImage(path.constData(), &r, nullptr, &magnification), int(TQ5_ERR_PARAMETER));
        QCOMPARE(TQ5_CreateBarcodeImage(path.constData(), &r, &level, nullptr), int(TQ5_ERR_PARAMETER));
        // Refused calls are logged too. No instrument is connected, so they are found under the
        // empty instrument name.
        QCOMPARE(home->calls(QString(), "TQ5_CreateBarcodeImage").size(), 4);
    }

    void imagesWithoutJobData_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("missing file") << "absent.tif";
        QTest::newRow("blank image") << "blank.png";
    }
    // A missing or blank image is no failed capture: the call succeeds and the barcode result
    // tells that no code was found.
    void imagesWithoutJobData()
    {
        QFETCH(QString, file);
        QImage blank(200, 200, QImage::Format_Grayscale8);
        blank.fill(255);
        QVERIFY(blank.save(home->path() + "/blank.png"));
        QJsonObject sheet = SimHome::exampleSheet();
        sheet.remove("qr");
        sheet.insert("qrImage", file);
        captureSheet(sheet);
        std::lock_guard<std::mutex> lock(capture.mutex);
        QCOMPARE(capture.status, 0);
        QCOMPARE(int(capture.result), int(TQ5_BARCODE_NOT_FOUND));
    }

    void codeWithoutJobData()
    {
        // Version 0 leaves the size to the library, so the width has to be read from the result.
        QRcode *code = QRcode_encodeString8bit("https://example.org/not-job-data", 0, QR_ECLEVEL_M);
        QVERIFY(code);
        // Leaves four light modules on each side, the quiet zone a QR reader expects. A code 29
        // modules wide gives (29 + 8) * 4 = 148 pixels.
        const int scale = 4, side = (code->width + 8) * scale;
        QImage image(side, side, QImage::Format_Grayscale8);
        image.fill(255);
        // The lowest bit of a module's byte is its colour, with 1 for dark; the other bits must be
        // masked out.
        for (int y = 0; y < code->width; ++y)
            for (int x = 0; x < code->width; ++x)
                if (code->data[y * code->width + x] & 1)
                    for (int dy = 0; dy < scale; ++dy)
                        for (int dx = 0; dx < scale; ++dx)
                            image.setPixel((x + 4) * scale + dx, (y + 4) * scale + dy, 0);
        // The image holds its own pixels by now, so the code can be released.
        QRcode_free(code);
        QVERIFY(image.save(home->path() + "/foreign.png"));
        QJsonObject sheet = SimHome::exampleSheet();
        sheet.remove("qr");
        sheet.insert("qrImage", home->path() + "/foreign.png"); // an absolute name
        captureSheet(sheet);
        std::lock_guard<std::mutex> lock(capture.mutex);
        QCOMPARE(capture.status, 0);
        // The code was found but its text is no job data, so the result differs from that of an
        // image without a code.
        QCOMPARE(int(capture.result), int(TQ5_BARCODE_PARAMETER_ERROR));
        const tTQ5_BarcodeData zero = {};
        // The record is zeroed, so nothing of the previous capture can be taken for this one.
        QVERIFY(std::memcmp(&capture.record, &zero, sizeof zero) == 0);
    }

    void capturedImage()
    {
        captureSheet(SimHome::exampleSheet());
        std::lock_guard<std::mutex> lock(capture.mutex);
        // 400 pixels of 3 bytes make a row of 1200 bytes, which needs no padding.
        QCOMPARE(capture.imageSize, 1200u * 500u);
        QCOMPARE(capture.image.size(), QSize(400, 500));
        QCOMPARE(capture.image.pixelColor(10, 10), QColor(Qt::white));
        // Patches are 60 pixels wide with gaps of 5, so the second one starts 65 pixels to the
        // right; 30 more in both directions reach its middle.
        QCOMPARE(capture.image.pixelColor(100 + 65 + 30, 200 + 30), QColor(0, 0, 0)); // second patch
        // The very last pixel of the third patch in the second row, at 289, 324; one step further
        // would be outside the patch.
        QCOMPARE(capture.image.pixelColor(100 + 130 + 59, 200 + 65 + 59), QColor(128, 128, 128)); // last
    }
};

QTEST_GUILESS_MAIN(TestSimQrCode)
#include "tst_simqrcode.moc"
