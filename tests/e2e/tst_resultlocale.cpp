// The same sheets measured by an agent under the C locale and by one under a locale whose decimal
// separator is a comma: every result file and raw measurement file is the same byte for byte,
// creation times, UUIDs and job names aside.

#include "agentrig.h"

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <clocale>

namespace {

const QByteArray commaLocale = "de_DE.UTF-8";

struct SheetKind {
    uint dataKind;
    uint formatKind;
};

// L*a*b*, L*C*h, XYZ, densities T and DIN, spectrum; every output kind; both observers.
const SheetKind kinds[] = {{0x88f, 0}, {0x88f, 1}, {0x88f, 2}, {0x88f, 3}, {0x88f, 4}};

// The files of one agent's sheets, in row order, with what differs from run to run masked.
QList<QByteArray> measureAll(const QByteArray &locale, QString *error)
{
    const QByteArray previous = qgetenv("LC_ALL");
    qputenv("LC_ALL", locale);
    // XML attributes in the same order in both runs.
    qputenv("QT_HASH_SEED", "0");
    AgentRig rig;
    qputenv("LC_ALL", previous);
    qunsetenv("QT_HASH_SEED");
    QList<QByteArray> files;
    if (!rig.start()) {
        *error = rig.error();
        return files;
    }
    for (const SheetKind &kind : kinds) {
        const QString job = AgentRig::uniqueJob("LOC");
        const SheetOutcome outcome =
            rig.measure(AgentRig::sheet(job, 0x9, 0x4, 0x3, kind.dataKind, kind.formatKind, {{2, 3}, {1, 4}}));
        if (!outcome.ended || !outcome.line1.isEmpty()) {
            *error = QStringLiteral("sheet of kind %1 failed: %2 %3").arg(kind.formatKind).arg(outcome.line1, rig.error());
            return files;
        }
        for (const ResultRow &row : rig.rows(job)) {
            for (const QString &name : {row.filepath, row.filepath2, row.filepath3}) {
                if (name.isEmpty())
                    continue;
                QByteArray content = rig.readResult(name);
                if (content.isEmpty())
                    *error = QStringLiteral("%1 is empty or missing").arg(name);
                content.replace(job.toUtf8(), "JOB");
                static const QRegularExpression varying(QStringLiteral(
                    "\\d{4}/\\d\\d/\\d\\dT\\d\\d:\\d\\d:\\d\\d|\\d{14}|[A-Z][a-z]+ \\d{1,2}, \\d{4}"
                    "|[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}"));
                files << QString::fromUtf8(content).replace(varying, QStringLiteral("*")).toUtf8();
            }
        }
    }
    if (!rig.stop())
        *error = QStringLiteral("the agent did not stop");
    return files;
}

} // namespace

class TestResultLocale : public QObject
{
    Q_OBJECT

private slots:
    void commaLocaleWritesTheSameFiles();
};

void TestResultLocale::commaLocaleWritesTheSameFiles()
{
    // The locale must exist, or the run would silently be another C-locale run.
    QVERIFY2(std::setlocale(LC_NUMERIC, commaLocale.constData()), "scripts/setup generates de_DE.UTF-8");
    QCOMPARE(std::localeconv()->decimal_point, ",");
    std::setlocale(LC_NUMERIC, "C");

    QString error;
    const QList<QByteArray> plain = measureAll("C", &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QList<QByteArray> comma = measureAll(commaLocale, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(plain.size() >= int(std::size(kinds)) * 2);
    QCOMPARE(comma.size(), plain.size());
    for (int i = 0; i < plain.size(); ++i) {
        if (comma[i] != plain[i]) {
            // Where the two first differ, with some context.
            int at = 0;
            while (at < plain[i].size() && at < comma[i].size() && plain[i][at] == comma[i][at])
                ++at;
            const int from = qMax(0, at - 120);
            QFAIL(qPrintable(QStringLiteral("file %1 differs at byte %2:\nC:     %3\ncomma: %4")
                                 .arg(i)
                                 .arg(at)
                                 .arg(QString::fromUtf8(plain[i].mid(from, 240)),
                                      QString::fromUtf8(comma[i].mid(from, 240)))));
        }
    }
}

QTEST_GUILESS_MAIN(TestResultLocale)
#include "tst_resultlocale.moc"
