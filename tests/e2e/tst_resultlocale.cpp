// The same sheets measured by an agent under the C locale and by one under a locale whose decimal
// separator is a comma or whose digits are not ASCII: every result file and raw measurement file
// is the same byte for byte and every row the same, creation times, UUIDs and job names aside; a
// regeneration by the web application under that locale writes the same file and updates its row.

#include "agentrig.h"
#include "webinstall.h"

#include <QDateTime>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <clocale>

namespace {

struct SheetKind {
    uint dataKind;
    uint formatKind;
};

// L*a*b*, L*C*h, XYZ, densities T and DIN, spectrum; every output kind; both observers.
const SheetKind kinds[] = {{0x88f, 0}, {0x88f, 1}, {0x88f, 2}, {0x88f, 3}, {0x88f, 4}};

// What one agent and one web application under a locale made of the sheets, in row order, with
// what differs from run to run masked.
struct LocaleRun {
    QList<QByteArray> files;
    QStringList rows;
};

QByteArray masked(QByteArray content, const QString &job)
{
    content.replace(job.toUtf8(), "JOB");
    static const QRegularExpression varying(QStringLiteral(
        "\\d{4}/\\d\\d/\\d\\dT\\d\\d:\\d\\d:\\d\\d|\\d{14}|[A-Z][a-z]+ \\d{1,2}, \\d{4}"
        "|[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}"));
    return QString::fromUtf8(content).replace(varying, QStringLiteral("*")).toUtf8();
}

// A row's columns but its names and creation time, which must be one that the database took.
QString rowText(const ResultRow &row)
{
    const bool created = QDateTime::fromString(row.filecreatedate, QStringLiteral("yyyy/MM/dd hh:mm:ss.zzz")).isValid();
    return QStringLiteral("%1 created:%2 sheets:%3/%4 condition:%5 illuminant:%6 observer:%7 density:%8 unique:%9 "
                          "kind:%10 raw:%11 regenerated:%12 null:%13")
        .arg(row.vendorid)
        .arg(created)
        .arg(row.chartcurrentsheet)
        .arg(row.chartsheets)
        .arg(row.measurecondition)
        .arg(row.illuminant)
        .arg(row.observer)
        .arg(row.densityvalue)
        .arg(row.uniquedata)
        .arg(row.kind)
        .arg(!row.filepath2.isEmpty())
        .arg(!row.filepath3.isEmpty())
        .arg(row.nullText);
}

// Regenerates a sheet's raw-data row with other settings: the file sent, which must be the one
// that the row then names, with a later creation time.
QByteArray regenerate(const WebInstall &web, AgentRig &rig, const ResultRow &row, const QString &job, QString *error)
{
    const HttpReply reply = web.get("/measureresultfile/redownload?"
                                    + WebInstall::query({{"measureResultId", row.filepath},
                                                         {"measureCondition", "0"},
                                                         {"illuminant", "2"},
                                                         {"observer", "0"},
                                                         {"dataKind", "1"}}));
    ResultRow updated;
    for (const ResultRow &now : rig.rows(job)) {
        if (now.filepath == row.filepath)
            updated = now;
    }
    if (reply.status != 200 || updated.filepath3.isEmpty() || rig.readResult(updated.filepath3) != reply.body
        || updated.filecreatedate <= row.filecreatedate)
        *error = QStringLiteral("regeneration of %1: %2 %3").arg(row.filepath).arg(reply.status).arg(QString::fromUtf8(reply.body.left(200)));
    return masked(reply.body, job);
}

LocaleRun measureAll(const QByteArray &locale, QString *error)
{
    const QByteArray previous = qgetenv("LC_ALL");
    qputenv("LC_ALL", locale);
    // XML attributes in the same order in both runs.
    qputenv("QT_HASH_SEED", "0");
    WebInstall web;
    AgentRig rig(QStringLiteral("SN000001"), QString(), web.root());
    qputenv("LC_ALL", previous);
    qunsetenv("QT_HASH_SEED");
    LocaleRun run;
    if (!web.start() || !rig.start()) {
        *error = web.error() + rig.error();
        return run;
    }
    for (const SheetKind &kind : kinds) {
        const QString job = AgentRig::uniqueJob("LOC");
        const SheetOutcome outcome =
            rig.measure(AgentRig::sheet(job, 0x9, 0x4, 0x3, kind.dataKind, kind.formatKind, {{2, 3}, {1, 4}}));
        if (!outcome.ended || !outcome.line1.isEmpty()) {
            *error = QStringLiteral("sheet of kind %1 failed: %2 %3").arg(kind.formatKind).arg(outcome.line1, rig.error());
            return run;
        }
        const QList<ResultRow> rows = rig.rows(job);
        for (const ResultRow &row : rows) {
            run.rows << rowText(row);
            for (const QString &name : {row.filepath, row.filepath2, row.filepath3}) {
                if (name.isEmpty())
                    continue;
                const QByteArray content = rig.readResult(name);
                if (content.isEmpty())
                    *error = QStringLiteral("%1 is empty or missing").arg(name);
                run.files << masked(content, job);
            }
        }
        if (rows.isEmpty() || rows.last().filepath2.isEmpty()) {
            *error = QStringLiteral("no raw-data row of kind %1").arg(kind.formatKind);
            return run;
        }
        run.files << regenerate(web, rig, rows.last(), job, error);
        run.rows << rowText(rig.rows(job).last());
    }
    if (!rig.stop())
        *error = QStringLiteral("the agent did not stop");
    return run;
}

} // namespace

class TestResultLocale : public QObject
{
    Q_OBJECT

private slots:
    void localeWritesTheSameFiles_data();
    void localeWritesTheSameFiles();

private:
    LocaleRun plain;
};

void TestResultLocale::localeWritesTheSameFiles_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QString>("decimalPoint"); // the C library's
    QTest::addColumn<QChar>("zeroDigit");      // Qt's
    QTest::newRow("comma as decimal separator") << QByteArray("de_DE.UTF-8") << "," << QChar('0');
    QTest::newRow("Arabic-Indic digits") << QByteArray("ar_EG.UTF-8") << "." << QChar(0x0660);
}

void TestResultLocale::localeWritesTheSameFiles()
{
    QFETCH(QByteArray, locale);
    QFETCH(QString, decimalPoint);
    QFETCH(QChar, zeroDigit);
    // The locale must exist, or the run would silently be another C-locale run.
    QVERIFY2(std::setlocale(LC_NUMERIC, locale.constData()), "scripts/setup generates the test locales");
    QCOMPARE(QString::fromUtf8(std::localeconv()->decimal_point), decimalPoint);
    std::setlocale(LC_NUMERIC, "C");
    QCOMPARE(QLocale(QString::fromLatin1(locale.left(locale.indexOf('.')))).zeroDigit(), zeroDigit);

    QString error;
    if (plain.files.isEmpty()) {
        plain = measureAll("C", &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    const LocaleRun other = measureAll(locale, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(plain.files.size() >= int(std::size(kinds)) * 3);
    QCOMPARE(other.rows, plain.rows);
    QCOMPARE(other.files.size(), plain.files.size());
    for (int i = 0; i < plain.files.size(); ++i) {
        if (other.files[i] != plain.files[i]) {
            // Where the two first differ, with some context.
            int at = 0;
            while (at < plain.files[i].size() && at < other.files[i].size() && plain.files[i][at] == other.files[i][at])
                ++at;
            const int from = qMax(0, at - 120);
            QFAIL(qPrintable(QStringLiteral("file %1 differs at byte %2:\nC:     %3\nother: %4")
                                 .arg(i)
                                 .arg(at)
                                 .arg(QString::fromUtf8(plain.files[i].mid(from, 240)),
                                      QString::fromUtf8(other.files[i].mid(from, 240)))));
        }
    }
}

QTEST_GUILESS_MAIN(TestResultLocale)
#include "tst_resultlocale.moc"
