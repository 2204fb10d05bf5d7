// QR-code actions over HTTP on the installed application server: the fifteen keys in order, the
// drawing by the instrument library in the server, download and removal by UUID, arguments that
// would lead outside the QR-code directory, symbolic links planted in it.
#include "webinstall.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <zbar.h>

namespace {

// The row is a QJsonValue, not an int, so that a case can pass a value of the wrong type, such as
// the text "2". The default is consistent in itself: 2 rows of 3 columns make the 6 patches given.
QJsonObject layout(const QJsonValue &row = 2)
{
    return QJsonObject{{"row", row}, {"column", 3}, {"patchCount", 6}};
}

// A body that the server accepts, holding all fifteen keys. The cases start from it and spoil one
// thing, so the answer can be traced to that change. Its counts agree with each other: one area
// and 6 patches, as in layout().
QJsonObject validBody()
{
    return QJsonObject{{"vendorID", "V001"},    {"jobName", "JOB1"},      {"chartSheets", 1},
                       {"chartCurrentSheet", 1}, {"allPatchCount", 6},    {"allAreaCount", 1},
                       {"areaLayout", QJsonArray{layout()}},
                       {"measureCondition", 1}, {"illuminant", 4},        {"observer", 1},
                       {"dataKind", 1},          {"formatKind", 0},       {"uniqueData", "text"},
                       {"errorLv", 1},           {"magnification", 4}};
}

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The text of the QR code in an image file, read with zbar; empty when none is found.
QByteArray decode(const QString &path)
{
    // Converting a null image gives a null image again, so the check after it also covers a file
    // that is missing or cannot be read as an image.
    const QImage image = QImage(path).convertToFormat(QImage::Format_Grayscale8);
    if (image.isNull())
        return QByteArray();
    // QImage pads each scan line to a multiple of four bytes, while the Y800 format wants rows of
    // exactly the image's width. Copying row by row drops the padding: a row of 90 pixels takes 92
    // bytes in the QImage and 90 here.
    QByteArray pixels;
    for (int y = 0; y < image.height(); ++y)
        pixels.append(reinterpret_cast<const char *>(image.constScanLine(y)), image.width());
    zbar::zbar_image_scanner_t *scanner = zbar::zbar_image_scanner_create();
    zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 1);
    zbar::zbar_image_t *zimage = zbar::zbar_image_create();
    zbar::zbar_image_set_format(zimage, zbar_fourcc('Y', '8', '0', '0'));
    zbar::zbar_image_set_size(zimage, unsigned(image.width()), unsigned(image.height()));
    // The null handler leaves the buffer with the caller: zbar neither copies nor frees it. The
    // array must therefore stay unchanged until the zbar image is destroyed below.
    zbar::zbar_image_set_data(zimage, pixels.constData(), unsigned(pixels.size()), nullptr);
    QByteArray text;
    // The scan returns the number of symbols, 0 for none and a negative value on error, so the
    // last two both leave the text empty. The symbol belongs to the zbar image; its text is copied
    // into the QByteArray before the image goes.
    if (zbar::zbar_scan_image(scanner, zimage) > 0)
        text = zbar::zbar_symbol_get_data(zbar::zbar_image_first_symbol(zimage));
    zbar::zbar_image_destroy(zimage);
    zbar::zbar_image_scanner_destroy(scanner);
    return text;
}

} // namespace

// All tests share one server, started before the first and stopped after the last. They do not
// rely on an empty QR-code directory: the tests of refused requests compare its listing before and
// after, and those that create an image remove it again.
class TestQrCodeActions : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void refused_data();
    void refused();
    void roundTrip();
    void negativeWholeNumbers();
    void libraryRefusal_data();
    void libraryRefusal();
    void methods();
    void arguments_data();
    void arguments();
    void plantedLink_data();
    void plantedLink();

private:
    // Hidden files are listed too, so a partly written file under a dot name would show up in the
    // comparisons. QDir sorts by name, which lets two listings be compared directly.
    QStringList images() const { return QDir(web.qrDirectory()).entryList(QDir::Files | QDir::Hidden); }
    WebInstall web;
};

void TestQrCodeActions::initTestCase()
{
    QVERIFY2(web.start(), qPrintable(web.error()));
}

void TestQrCodeActions::cleanupTestCase()
{
    QVERIFY2(web.stop(), qPrintable(web.error()));
}

// One row is a request body and the exact text of the refusal. Rows with two wrong keys fix the
// order of the checks, because the answer names the key that is checked first.
void TestQrCodeActions::refused_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");
    // Inserting under an existing key replaces its value, so the body keeps its fifteen keys and
    // one of them is wrong.
    const auto with = [](const QString &key, const QJsonValue &value) {
        QJsonObject body = validBody();
        body.insert(key, value);
        return json(body);
    };
    const auto without = [](const QString &key) {
        QJsonObject body = validBody();
        body.remove(key);
        return json(body);
    };
    QTest::newRow("not JSON") << QByteArray("vendorID=V001") << "json:not json data";
    QTest::newRow("array") << QByteArray("[]") << "json:fail to parse json";
    QTest::newRow("vendor empty") << with("vendorID", "") << "json:vendorID";
    QTest::newRow("vendor number") << with("vendorID", 1) << "json:vendorID";
    QTest::newRow("vendor missing") << without("vendorID") << "json:vendorID";
    // Both values are numbers where texts are wanted; the answer names vendorID, so that key has
    // to be checked before jobName.
    QTest::newRow("job and vendor wrong") << [&] {
        QJsonObject body = validBody();
        body.insert("vendorID", 1);
        body.insert("jobName", 1);
        return json(body);
    }() << "json:vendorID";
    QTest::newRow("job missing") << without("jobName") << "json:jobName";
    const char *numbers[] = {"chartSheets", "chartCurrentSheet", "allPatchCount", "allAreaCount"};
    // 1.5 is a valid JSON number but not a whole one. The server must refuse it and not round it
    // or cut it to 1.
    for (const char *key : numbers)
        QTest::addRow("%s fraction", key) << with(key, 1.5) << QStringLiteral("json:%1").arg(key);
    QTest::newRow("layout not array") << with("areaLayout", layout()) << "json:areaLayout not array";
    QTest::newRow("layout empty") << with("areaLayout", QJsonArray()) << "json:count of areaLayout is invaild";
    // Each of the 51 entries is valid by itself, so the number of entries is the only reason left
    // for the refusal.
    QJsonArray many;
    for (int i = 0; i < 51; ++i)
        many.append(layout());
    QTest::newRow("layout 51") << with("areaLayout", many) << "json:count of areaLayout is invaild";
    // The index in the answer counts from 0: the first entry is valid and the second is at fault,
    // which gives areaLayout[1].
    QTest::newRow("layout second text") << with("areaLayout", QJsonArray{layout(), "x"}) << "json:areaLayout[1]";
    QTest::newRow("layout row") << with("areaLayout", QJsonArray{layout(), layout("2")}) << "json:areaLayout[1] row";
    QTest::newRow("layout column") << [&] {
        QJsonObject second = layout();
        second.remove("column");
        return with("areaLayout", QJsonArray{layout(), second});
    }() << "json:areaLayout[1] column";
    // 4294967296 is 2 to the power 32, one more than an unsigned 32-bit number can hold. Cut to 32
    // bits it would become 0, so the server has to check the range before it converts.
    QTest::newRow("layout patch count") << [&] {
        QJsonObject first = layout();
        first.insert("patchCount", 4294967296.0);
        return with("areaLayout", QJsonArray{first});
    }() << "json:areaLayout[0] patchCount";
    // The empty layout list is reported although measureCondition is wrong as well, so the layouts
    // come earlier in the order of checks.
    QTest::newRow("layout before condition") << [&] {
        QJsonObject body = validBody();
        body.insert("areaLayout", QJsonArray());
        body.insert("measureCondition", "x");
        return json(body);
    }() << "json:count of areaLayout is invaild";
    // Digits in quotes are text: "1" must not be taken for the number 1.
    for (const char *key : {"measureCondition", "illuminant", "observer", "dataKind", "formatKind"})
        QTest::addRow("%s text", key) << with(key, "1") << QStringLiteral("json:%1").arg(key);
    QTest::newRow("unique data empty") << with("uniqueData", "") << "json:uniqueData";
    QTest::newRow("error level fraction") << with("errorLv", 2.5) << "json:errorLv";
    QTest::newRow("magnification missing") << without("magnification") << "json:magnification";
}

void TestQrCodeActions::refused()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    // Taken before the request, so that the last comparison shows that a refused request leaves no
    // image behind, not even an unfinished one.
    const QStringList before = images();
    const HttpReply reply = web.request("POST", "/qrcodeinfo/create", body,
                                        body.startsWith("vendorID=") ? "application/x-www-form-urlencoded"
                                                                     : "application/json");
    QCOMPARE(reply.status, 400);
    QCOMPARE(QString::fromUtf8(reply.body), text);
    QVERIFY(reply.contentType.startsWith("text/plain"));
    QCOMPARE(images(), before);
}

// Follows one image through its life: created, read back with zbar, downloaded, removed, and
// removed once more.
void TestQrCodeActions::roundTrip()
{
    QJsonObject body = validBody();
    body.insert("ignored", "keys beyond the fifteen");
    const HttpReply created = web.postJson("/qrcodeinfo/create", json(body));
    QCOMPARE(created.status, 201);
    const QByteArray uuid = created.location;
    // 36 characters are 32 hexadecimal digits and 4 hyphens. The size is checked apart from the
    // pattern because $ in the pattern would also match before a newline at the end.
    QCOMPARE(uuid.size(), 36);
    QVERIFY(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
                .match(QString::fromLatin1(uuid))
                .hasMatch());
    const QString path = web.qrDirectory() + QLatin1Char('/') + QString::fromLatin1(uuid);
    QVERIFY(QFile::exists(path));
    // After the two fixed fields come the values in the order of validBody(), up to formatKind 0.
    // The layout follows as row.column.patchCount, here 2.3.6, and uniqueData ends the text. The
    // error level and the magnification are not part of it.
    QCOMPARE(decode(path), QByteArray("TQ5QR1|TQ-5|V001|JOB1|1|1|6|1|1|4|1|1|0|2.3.6|text"));

    const HttpReply image = web.get("/qrcodeinfo/download/" + uuid);
    QCOMPARE(image.status, 200);
    QCOMPARE(image.contentType, QByteArray("image/tiff"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(image.body, file.readAll());

    HttpReply removed = web.request("DELETE", "/qrcodeinfo/remove/" + uuid);
    QCOMPARE(removed.status, 200);
    QCOMPARE(removed.body, QByteArray());
    QVERIFY(!QFile::exists(path));
    // Removing an image that is already gone succeeds as well, so a client can repeat the request.
    removed = web.request("DELETE", "/qrcodeinfo/remove/" + uuid);
    QCOMPARE(removed.status, 200);
}

// Negative whole numbers are accepted and appear in the code as unsigned 32-bit values: -1 becomes
// 4294967295, and -2147483648 becomes 2147483648.
void TestQrCodeActions::negativeWholeNumbers()
{
    QJsonObject body = validBody();
    body.insert("measureCondition", -1);
    body.insert("dataKind", -2147483648.0);
    const HttpReply created = web.postJson("/qrcodeinfo/create", json(body));
    QCOMPARE(created.status, 201);
    const QString path = web.qrDirectory() + QLatin1Char('/') + QString::fromLatin1(created.location);
    QCOMPARE(decode(path), QByteArray("TQ5QR1|TQ-5|V001|JOB1|1|1|6|1|4294967295|4|1|2147483648|0|2.3.6|text"));
    QCOMPARE(web.request("DELETE", "/qrcodeinfo/remove/" + created.location).status, 200);
}

// These values are whole numbers and pass the checks of the JSON body, so the refusal comes from
// the drawing library. Its status is expected in the text of the answer.
void TestQrCodeActions::libraryRefusal_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("status");
    QTest::newRow("error level 4") << "errorLv" << 4 << 1001;
    QTest::newRow("magnification 0") << "magnification" << 0 << 1001;
    QTest::newRow("negative magnification") << "magnification" << -3 << 1001;
}

void TestQrCodeActions::libraryRefusal()
{
    QFETCH(QString, key);
    QFETCH(int, value);
    QFETCH(int, status);
    QJsonObject body = validBody();
    body.insert(key, value);
    const QStringList before = images();
    const HttpReply reply = web.postJson("/qrcodeinfo/create", json(body));
    // A refusal by the library is answered with 500, unlike the 400 for a body that fails the
    // server's own checks.
    QCOMPARE(reply.status, 500);
    QCOMPARE(QString::fromUtf8(reply.body), QStringLiteral("file:fail to create barcode file(%1)").arg(status));
    QCOMPARE(images(), before);
}

void TestQrCodeActions::methods()
{
    // The body is valid, so the method alone can be the reason for the refusal.
    HttpReply reply = web.request("GET", "/qrcodeinfo/create", json(validBody()), "application/json");
    QCOMPARE(reply.status, 400);
    QCOMPARE(reply.body, QByteArray("method:not post"));
    const HttpReply created = web.postJson("/qrcodeinfo/create", json(validBody()));
    QCOMPARE(created.status, 201);
    reply = web.request("POST", "/qrcodeinfo/download/" + created.location);
    QCOMPARE(reply.status, 400);
    QCOMPARE(reply.body, QByteArray("method:not get"));
    reply = web.request("GET", "/qrcodeinfo/remove/" + created.location);
    QCOMPARE(reply.status, 400);
    QCOMPARE(reply.body, QByteArray("method:not delete"));
    // The image must have outlived the GET on the remove address: a refused method may not carry
    // out the action.
    QVERIFY(images().contains(QString::fromLatin1(created.location)));
    QCOMPARE(web.request("DELETE", "/qrcodeinfo/remove/" + created.location).status, 200);
}

// %2E is a dot, %2F a slash and %00 a NUL byte. Encoded in this way the whole path is one
// argument, and it turns into a path when the server decodes it. In the last row a C string would
// end after the x, while the full text goes on to climb out of the directory.
void TestQrCodeActions::arguments_data()
{
    QTest::addColumn<QByteArray>("argument");
    QTest::addColumn<bool>("refused");
    QTest::newRow("empty") << QByteArray("") << true;
    QTest::newRow("dot") << QByteArray(".") << true;
    QTest::newRow("encoded dot dot") << QByteArray("%2E%2E") << true;
    QTest::newRow("slash") << QByteArray("..%2Fchart_file") << true;
    QTest::newRow("climbing") << QByteArray("..%2F..%2F..%2FTQ-MA1.app%2FContents%2Fdata%2FTerminal.ini") << true;
    QTest::newRow("NUL") << QByteArray("x%00%2F..%2F..%2Fdata%2FTerminal.ini") << true;
}

void TestQrCodeActions::arguments()
{
    QFETCH(QByteArray, argument);
    QFETCH(bool, refused);
    // The file must be there beforehand, or finding it after the removal request would prove
    // nothing.
    QVERIFY(QFile::exists(web.dataDirectory() + "/Terminal.ini"));
    HttpReply reply = web.get("/qrcodeinfo/download/" + argument);
    if (refused) {
        QCOMPARE(reply.status, 400);
        QVERIFY2(reply.body.startsWith("parameter:"), reply.body.constData());
    } else {
        QCOMPARE(reply.status, 404);
    }
    reply = web.request("DELETE", "/qrcodeinfo/remove/" + argument);
    QCOMPARE(reply.status, refused ? 400 : 200);
    QVERIFY(QFile::exists(web.dataDirectory() + "/Terminal.ini"));
    QVERIFY(QDir(web.chartDirectory()).exists());
}

// A link under an image's name is not followed: its download is a missing image, its removal
// removes the link alone.
void TestQrCodeActions::plantedLink_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("the terminal's settings") << "../Terminal.ini";
    QTest::newRow("by its absolute path") << "DATA/Terminal.ini";
    QTest::newRow("an image beside the directory") << "../image.tiff";
}

void TestQrCodeActions::plantedLink()
{
    QFETCH(QString, target);
    // replace() changes the string it is called on, hence the copy of the fetched value. DATA
    // stands for the data directory.
    const QString linkTarget = QString(target).replace("DATA", web.dataDirectory());
    // A relative target is resolved from the directory that holds the link, as the system does it;
    // an absolute path comes back unchanged.
    const QString outside = QDir(web.qrDirectory()).absoluteFilePath(linkTarget);
    if (!QFile::exists(outside)) {
        // The content is the four-byte signature of a little-endian TIFF file. The length is given
        // because the last byte is a NUL, at which a plain C string would end.
        QFile image(outside);
        QVERIFY(image.open(QIODevice::WriteOnly));
        QCOMPARE(image.write(QByteArray("II*\0", 4)), qint64(4));
    }
    // A missing file gives a text of its own, so the comparison at the end notices a deleted
    // target as well as a changed one.
    const auto contentOutside = [&] {
        QFile file(outside);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    };
    const QByteArray content = contentOutside();
    // A well-formed UUID, so the name passes the argument check and the link itself is what gets
    // tested. All rows use the same name: a link left behind by one would make QFile::link fail in
    // the next.
    const QString uuid = QStringLiteral("0b7c1f0e-3b4c-4b8e-9a51-5b8d6c7a9e10");
    const QString link = web.qrDirectory() + '/' + uuid;
    QVERIFY(QFile::link(linkTarget, link));

    HttpReply reply = web.get("/qrcodeinfo/download/" + uuid.toLatin1());
    QCOMPARE(reply.status, 404);
    QCOMPARE(reply.body, QByteArray("Not Found\n"));
    reply = web.request("DELETE", "/qrcodeinfo/remove/" + uuid.toLatin1());
    QCOMPARE(reply.status, 200);
    // isSymLink looks at the entry itself. QFile::exists would follow the link and say nothing
    // about a link whose target is gone.
    QVERIFY(!QFileInfo(link).isSymLink());
    QCOMPARE(contentOutside(), content);
}

QTEST_GUILESS_MAIN(TestQrCodeActions)
#include "tst_qrcodeactions.moc"
