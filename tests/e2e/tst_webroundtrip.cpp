// The round trip of a user, end to end on one install: a chart definition stored and its QR code
// drawn over HTTP, sheets carrying that QR image fed to the installed TQ-MA2 on the simulated
// instrument, the sheet's results listed, downloaded, regenerated with other settings and deleted
// over HTTP. A regenerated file must hold what the agent writes for the same sheet with those
// settings: the same texts and layout, the same numbers to their printed precision (the raw
// measurement file keeps six significant digits), creation times and identifiers aside.
#include "agentrig.h"
#include "resultfiletext.h"
#include "webinstall.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

namespace {

// The chart path, the QR body and the list queries all carry this vendor, so it has to be the same
// value in each for the rows to be found again.
const QString vendor = QStringLiteral("WE2E");

// The one source of the sheet's geometry: chartDefinition() stores it over HTTP and measure()
// hands it to the rig. The areas hold 2 x 3 = 6 and 1 x 4 = 4 patches; the totals and the area
// layout written out in chartDefinition() and qrBody() must change along with them.
QJsonArray chartAreas()
{
    return QJsonArray{QJsonObject{{"row", 2}, {"column", 3}, {"leftTopX", 20}, {"leftTopY", 30}, {"patchWidth", 12},
                                  {"patchHeight", 12}, {"patchGapWidth", 2}, {"patchGapHeight", 2}},
                      QJsonObject{{"row", 1}, {"column", 4}, {"leftTopX", 20}, {"leftTopY", 80}, {"patchWidth", 12},
                                  {"patchHeight", 12}, {"patchGapWidth", 2}, {"patchGapHeight", 2}}};
}

// Splits each area over three parallel arrays (layout, coordinates, colours) that belong together
// by index, so each pass of the loop appends exactly one entry to each of them.
QJsonObject chartDefinition()
{
    QJsonArray layout;
    QJsonArray position;
    QJsonArray colors;
    for (const QJsonValue &value : chartAreas()) {
        const QJsonObject area = value.toObject();
        const int patches = area["row"].toInt() * area["column"].toInt();
        layout.append(QJsonObject{{"row", area["row"]}, {"column", area["column"]}, {"patchCount", patches}});
        QJsonObject where;
        // Only the position keys are copied; row and column already went into the layout entry.
        for (const char *key : {"leftTopX", "leftTopY", "patchWidth", "patchHeight", "patchGapWidth", "patchGapHeight"})
            where.insert(key, area[key]);
        position.append(where);
        QJsonArray records;
        // The first two values step with n so that the patches of an area differ: patch 0 gets
        // 2550 and 0, patch 5 gets 2050 and 1000.
        for (int n = 0; n < patches; ++n)
            records.append(QJsonObject{{"patch0", 2550 - n * 100}, {"patch1", n * 200}, {"patch2", 12750},
                                       {"patch3", 0}, {"patch4", 0}, {"patch5", 0}, {"patch6", 0}, {"patch7", 0}});
        colors.append(QJsonObject{{"colorType", 1}, {"patchCount", patches}, {"patches", records}});
    }
    return QJsonObject{{"sheetWidth", 200},  {"sheetHeight", 150},   {"allAreaCount", 2}, {"allPatchCount", 10},
                       {"areaLayout", layout}, {"areaCoordinate", position}, {"areaPatchColor", colors}};
}

// All four fields are bit masks. A single setting with index i is passed as 1u << i, so index 2
// becomes 0x4.
struct Settings {
    uint conditionBits, illuminantBits, observerBits, dataKind;
};

QJsonObject qrBody(const QString &job, const QString &unique, const Settings &s, int formatKind)
{
    // The masks are cast to qint64 because QJsonValue has no constructor for unsigned int and the
    // conversion would be ambiguous.
    return QJsonObject{{"vendorID", vendor},      {"jobName", job},          {"chartSheets", 1},
                       {"chartCurrentSheet", 1},  {"allPatchCount", 10},     {"allAreaCount", 2},
                       {"areaLayout", QJsonArray{QJsonObject{{"row", 2}, {"column", 3}, {"patchCount", 6}},
                                                 QJsonObject{{"row", 1}, {"column", 4}, {"patchCount", 4}}}},
                       {"measureCondition", qint64(s.conditionBits)}, {"illuminant", qint64(s.illuminantBits)},
                       {"observer", qint64(s.observerBits)},         {"dataKind", qint64(s.dataKind)},
                       {"formatKind", formatKind},                    {"uniqueData", unique},
                       {"errorLv", 1},                                {"magnification", 3}};
}

// Tokens of a result file with creation times and identifiers masked.
QStringList tokens(const QByteArray &file)
{
    // A run of separators splits once, so a="1.25" becomes the tokens a, 1.25 and an empty last
    // one. This frees the numbers from the markup around them and lets them be compared as numbers
    // in each format.
    static const QRegularExpression separators(QStringLiteral("([,\\t\\n\"<>= ]+)"));
    return QString::fromUtf8(ResultFileText::comparable(file)).split(separators);
}

// Equal texts, or numbers that differ by less than two units of the last printed decimal plus
// what six significant digits of the raw values may move a value that is linear in them.
QString compareResults(const QByteArray &regenerated, const QByteArray &agent)
{
    const QStringList a = tokens(regenerated);
    const QStringList b = tokens(agent);
    // Must come before the loop, which indexes b by the size of a.
    if (a.size() != b.size())
        return QStringLiteral("%1 tokens against %2").arg(a.size()).arg(b.size());
    // Group 2 holds the decimals and its length gives the printed precision. Numbers with an
    // exponent do not match and therefore have to be equal as text.
    static const QRegularExpression number(QStringLiteral("^-?\\d+(\\.(\\d+))?$"));
    for (int i = 0; i < a.size(); ++i) {
        if (a[i] == b[i])
            continue;
        const QRegularExpressionMatch ma = number.match(a[i]);
        const QRegularExpressionMatch mb = number.match(b[i]);
        const int decimals = ma.captured(2).size();
        // Both numbers must be printed with the same count of decimals, and integers must be
        // identical. For example 12.34 against 12.36 passes, as 0.02 is below 0.02 + 0.00012;
        // 12.34 against 12.37 fails, and so does 12.3 against 12.34.
        if (ma.hasMatch() && mb.hasMatch() && decimals == mb.captured(2).size() && decimals > 0
            && std::abs(a[i].toDouble() - b[i].toDouble())
                   < 2 * std::pow(10.0, -decimals) + 1e-5 * std::abs(b[i].toDouble()))
            continue;
        // The two tokens go in through one arg() call, so a percent sign followed by a digit in
        // the first is not taken for a placeholder.
        return QStringLiteral("token %1: %2 against %3").arg(i).arg(a[i], b[i]);
    }
    // An empty string means that the files agree; otherwise the text describes the first
    // difference.
    return QString();
}

} // namespace

class TestWebRoundTrip : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void roundTrip_data();
    void roundTrip();

private:
    // Draws the QR code over HTTP, feeds a sheet carrying its image and returns the listed rows.
    QJsonArray measure(const QString &job, const QString &unique, const Settings &settings, int formatKind);
    QByteArray download(const QString &id);

    WebInstall web;
    // Created only after the web install has started, because it needs that install's root. It
    // stays null if the start fails, and cleanupTestCase() still runs then.
    AgentRig *rig = nullptr;
};

void TestWebRoundTrip::initTestCase()
{
    QVERIFY2(web.start(), qPrintable(web.error()));
    rig = new AgentRig(QStringLiteral("SN0E2E01"), QString(), web.root());
    QVERIFY2(rig->start(), qPrintable(rig->error()));
}

void TestWebRoundTrip::cleanupTestCase()
{
    if (rig)
        QVERIFY(rig->stop());
    delete rig;
    QVERIFY2(web.stop(), qPrintable(web.error()));
}

// Any status but 200 gives an empty array, which makes the caller's comparison with a real result
// file fail.
QByteArray TestWebRoundTrip::download(const QString &id)
{
    const HttpReply reply = web.get("/measureresultfile/download?" + WebInstall::query({{"measureResultId", id}}));
    return reply.status == 200 ? reply.body : QByteArray();
}

QJsonArray TestWebRoundTrip::measure(const QString &job, const QString &unique, const Settings &settings, int formatKind)
{
    const HttpReply created = web.postJson("/qrcodeinfo/create",
                                           QJsonDocument(qrBody(job, unique, settings, formatKind)).toJson());
    // The location in the reply identifies the new QR code in the download and remove requests
    // below. Each failure in this method returns an empty array, which the caller detects by its
    // size.
    if (created.status != 201)
        return QJsonArray();
    const HttpReply image = web.get("/qrcodeinfo/download/" + created.location);
    QFile file(rig->home.path() + QStringLiteral("/qr-") + unique + QStringLiteral(".tif"));
    if (image.status != 200 || !file.open(QIODevice::WriteOnly) || file.write(image.body) != image.body.size())
        return QJsonArray();
    // Closing flushes the buffered bytes; the rig must find the whole image when it reads the
    // sheet.
    file.close();
    // The sheet needs just the saved image, so the stored QR code can go before the measurement.
    web.request("DELETE", "/qrcodeinfo/remove/" + created.location);

    QJsonArray areas = chartAreas();
    const QJsonObject sheet{{"qrImage", QFileInfo(file).fileName()},
                            {"chart", QJsonObject{{"sheetWidth", 200}, {"sheetHeight", 150}, {"areas", areas}}}};
    const SheetOutcome outcome = rig->measure(sheet);
    if (!outcome.ended || !outcome.line1.isEmpty()) {
        qWarning("measurement: %s %s", qPrintable(outcome.line1), qPrintable(rig->error()));
        return QJsonArray();
    }
    // Both sheets of a test share vendor and job, and uniqueData keeps their rows apart. A reply
    // that is not the expected JSON ends as an empty array.
    const HttpReply list = web.get("/measureresultfile/index?"
                                   + WebInstall::query({{"vendorID", vendor}, {"jobName", job}, {"uniqueData", unique}}));
    return QJsonDocument::fromJson(list.body).object().value("measurement").toArray();
}

// Condition, illuminant and observer are given as bit indexes, the data kind as a mask: 15 stands
// for the bit 0x8000, while 0x807 is used as it is.
void TestWebRoundTrip::roundTrip_data()
{
    QTest::addColumn<int>("formatKind");
    QTest::addColumn<uint>("toCondition");
    QTest::addColumn<uint>("toIlluminant");
    QTest::addColumn<uint>("toObserver");
    QTest::addColumn<uint>("toDataKind");
    QTest::newRow("CGATS.17 XML, to density T") << 0 << 2u << 3u << 1u << 0x8u;
    QTest::newRow("CGATS.17 text, to all colour kinds") << 1 << 15u << 15u << 1u << 0x807u;
    QTest::newRow("CxF3, to L*a*b* and spectrum") << 2 << 3u << 5u << 0u << 0x801u;
    QTest::newRow("tagged commas, to density DIN") << 3 << 0u << 0u << 1u << 0x80u;
    QTest::newRow("tagged tabs, to XYZ") << 4 << 4u << 13u << 0u << 0x4u;
}

void TestWebRoundTrip::roundTrip()
{
    QFETCH(int, formatKind);
    QFETCH(uint, toCondition);
    QFETCH(uint, toIlluminant);
    QFETCH(uint, toObserver);
    QFETCH(uint, toDataKind);
    const QString job = AgentRig::uniqueJob("E");
    // The chart is stored under the vendor, job and sheet number 1 that the QR body names.
    QCOMPARE(web.postJson("/chartinfo/create/" + vendor.toUtf8() + "/" + job.toUtf8() + "/1",
                          QJsonDocument(chartDefinition()).toJson())
                 .status,
             200);

    // The first sheet: M0, D50, 2 degree, L*a*b*.
    const QJsonArray first = measure(job, "first", Settings{0x1, 0x4, 0x1, 0x1}, formatKind);
    QCOMPARE(first.size(), 2);  // the L*a*b* file and the pass with the raw measurement file
    QString rawRow;
    for (const QJsonValue &value : first) {
        const QJsonObject entry = value.toObject();
        const QString id = entry.value("measureResultId").toString();
        // The row's identifier is also the name of its file in the result directory, so the
        // download can be checked byte for byte against the disk.
        QFile agentFile(web.resultDirectory() + QLatin1Char('/') + id);
        QVERIFY(agentFile.open(QIODevice::ReadOnly));
        QCOMPARE(download(id), agentFile.readAll());
        // This row has the raw measurement file, from which the regeneration below starts.
        if (entry.value("spectroscopy").toInt() == 1)
            rawRow = id;
    }
    QVERIFY(!rawRow.isEmpty());

    // The same sheet again with the other settings, measured by the agent.
    const QJsonArray second = measure(job, "second", Settings{1u << toCondition, 1u << toIlluminant, 1u << toObserver,
                                                             toDataKind},
                                      formatKind);
    QVERIFY(!second.isEmpty());
    QString agentId;
    for (const QJsonValue &value : second) {
        // The row without raw measurement data holds the file in the requested settings, the one
        // to compare with.
        if (value.toObject().value("spectroscopy").toInt() == 0)
            agentId = value.toObject().value("measureResultId").toString();
    }
    QVERIFY(!agentId.isEmpty());

    // Takes the indexes themselves, where the QR code took the shifted bits. The raw values come
    // from the first sheet and the expected file from the second, so the comparison relies on the
    // simulated instrument reading both alike.
    const HttpReply regenerated =
        web.get("/measureresultfile/redownload?"
                + WebInstall::query({{"measureResultId", rawRow},
                                     {"measureCondition", QString::number(toCondition)},
                                     {"illuminant", QString::number(toIlluminant)},
                                     {"observer", QString::number(toObserver)},
                                     {"dataKind", QString::number(toDataKind)}}));
    QCOMPARE(regenerated.status, 200);
    const QString difference = compareResults(regenerated.body, download(agentId));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));

    // Deleting the sheet's results: rows and result files go, raw and regenerated files stay.
    const QStringList before = QDir(web.resultDirectory()).entryList(QDir::Files);
    QJsonArray all = first;
    for (const QJsonValue &value : second)
        all.append(value);
    for (const QJsonValue &value : all) {
        const QString id = value.toObject().value("measureResultId").toString();
        // The identifier becomes part of the URL path, so reserved characters in it have to be
        // percent-encoded.
        QCOMPARE(web.request("DELETE", "/measureresultfile/remove/" + QUrl::toPercentEncoding(id)).status, 200);
        QVERIFY(!QFile::exists(web.resultDirectory() + QLatin1Char('/') + id));
    }
    // Without uniqueData the query covers both sheets of the job.
    const HttpReply list = web.get("/measureresultfile/index?" + WebInstall::query({{"vendorID", vendor}, {"jobName", job}}));
    QCOMPARE(QJsonDocument::fromJson(list.body).object().value("measurement").toArray().size(), 0);
    // The earlier listing was taken after the regeneration, so the count may fall by exactly one
    // file per deleted row: with two rows for each sheet, by four.
    QCOMPARE(QDir(web.resultDirectory()).entryList(QDir::Files).size(), before.size() - all.size());
    QCOMPARE(web.request("DELETE", "/chartinfo/remove/" + vendor.toUtf8() + "/" + job.toUtf8() + "/1").status, 200);
}

// Runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestWebRoundTrip)
#include "tst_webroundtrip.moc"
