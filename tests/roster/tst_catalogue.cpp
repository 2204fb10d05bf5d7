// The installed program and its Japanese catalogue: every translated text of the window and of
// its messages has its Japanese text, and the window still reads its codes back from translated
// rows. The build's translation check refuses a catalogue with a text left untranslated.
#include "languagesetting.h"
#include "messageboxanswerer.h"
#include "rosterwindow.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTranslator>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Catalogue entries are filed under a context; a lookup with another context name finds nothing,
// even for a text that is translated.
const char *const context = "MainWindow";

// The texts of the messages, and the connection states that the rows show.
const QStringList messageTexts = {
    "Succeeded.", "Lock Error", "Open Error", "Select a list", "Connection Type\nCan't be Changed ",
    "The input IP address is wrong.", "Target\nCan't be Changed ", "Registered already.",
    "Connection prohibited state.", "Delete?", "Quit?", "0:valid", "1:invalid",
};

// Every translated text the window shows, by place.
QMap<QString, QString> windowTexts(RosterWindow &roster)
{
    // The map sorts its places, so the key lists of an English and a Japanese window can be
    // compared directly.
    QMap<QString, QString> texts;
    MainWindow &window = roster.window();
    texts[QStringLiteral("title")] = window.windowTitle();
    for (int column = 0; column < 3; ++column)
        texts[QStringLiteral("header %1").arg(column)] = roster.list()->headerItem()->text(column);
    for (const char *name : {"btnChange", "btnReload", "btnDelete", "btnAdd", "btnEnd"})
        texts[QLatin1String(name)] = roster.button(name)->text();
    for (const char *name : {"label1", "label2", "label3", "label4"})
        texts[QLatin1String(name)] = window.findChild<QLabel *>(QLatin1String(name))->text();
    // Each entry gets its own place, such as "cmbConnect 0" and "cmbConnect 1". The entries of
    // cmbConnectionState are left out because they stay the same in both languages.
    for (const char *name : {"cmbConnect", "cmbLanguageState"}) {
        for (int i = 0; i < roster.combo(name)->count(); ++i)
            texts[QStringLiteral("%1 %2").arg(QLatin1String(name)).arg(i)] = roster.combo(name)->itemText(i);
    }
    return texts;
}

// Runs the build's translation check on the catalogue ts and returns true when it exits normally
// with code 0. Whatever it printed goes to output, whether it passed or not.
bool runCheck(const QString &ts, QString *output)
{
    QTemporaryDir work;
    QProcess check;
    // Errors go to the same channel as normal output, so the caller can search one text for the
    // name of a refused message.
    check.setProcessChannelMode(QProcess::MergedChannels);
    // In script mode cmake sees only the definitions given before -P, so the -D arguments have to
    // come first. Both source paths travel in one argument, separated by "|".
    check.start(QStringLiteral("cmake"),
                {QStringLiteral("-DLUPDATE=" ROSTER_LUPDATE), QStringLiteral("-DTS=") + ts,
                 QStringLiteral("-DWORK=") + work.path() + QStringLiteral("/check.ts"),
                 QStringLiteral("-DSOURCES=" TQ_SOURCE_DIR "/roster/mainwindow.cpp|"
                                TQ_SOURCE_DIR "/roster/mainwindow.ui"),
                 QStringLiteral("-P"), QStringLiteral(TQ_SOURCE_DIR "/roster/checktranslations.cmake")});
    check.waitForFinished(120000);
    *output = QString::fromUtf8(check.readAll());
    return check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0;
}

} // namespace

class TestCatalogue : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this once before the other tests and skips them all when it fails, so they can
    // rely on a finished installation.
    void initTestCase();
    void installedBesideTheSupervisor();
    void everyTextTranslated();
    void translatedRowsReadBack();
    void buildCheck_data();
    void buildCheck();

private:
    // Lives as long as the test object, so the tests share one installation; the directory is
    // removed with it.
    QTemporaryDir prefix;
    // Empty until initTestCase has installed the program.
    QString applicationDir;
};

void TestCatalogue::initTestCase()
{
    QVERIFY(prefix.isValid());
    QProcess install;
    install.start(QStringLiteral("cmake"), {"--install", TQ_BINARY_DIR, "--prefix", prefix.path()});
    QVERIFY(install.waitForFinished(120000));
    // On failure the report shows what the install step wrote to its error channel.
    QVERIFY2(install.exitCode() == 0, install.readAllStandardError().constData());
    applicationDir = prefix.path() + QStringLiteral("/TQ-MA1.app/Contents/MacOS");
}

void TestCatalogue::installedBesideTheSupervisor()
{
    QVERIFY(QFileInfo(applicationDir + QStringLiteral("/StationRoster")).isExecutable());
    QVERIFY(QFileInfo::exists(applicationDir + QStringLiteral("/StationRoster.qm")));
    QVERIFY(QFileInfo::exists(LanguageSetting::path(applicationDir)));
    QVERIFY(QFileInfo::exists(applicationDir + QStringLiteral("/../data/Terminal.ini")));

    QProcess roster;
    roster.start(applicationDir + QStringLiteral("/StationRoster"), {"--version"});
    QVERIFY(roster.waitForFinished(60000));
    QCOMPARE(roster.exitCode(), 0);
    // The output is compared byte for byte: the version and one line end, with nothing else
    // printed.
    QCOMPARE(roster.readAllStandardOutput(), QByteArray("1.1.1.3\n"));
}

void TestCatalogue::everyTextTranslated()
{
    MessageBoxAnswerer boxes;
    // Declared outside the block so that the English texts outlive their window, which is gone
    // before the language changes.
    QMap<QString, QString> english;
    {
        RosterWindow roster(applicationDir);
        english = windowTexts(roster);
    }
    QFile setting(LanguageSetting::path(applicationDir));
    QVERIFY(setting.open(QIODevice::WriteOnly | QIODevice::Truncate));
    setting.write("1");
    setting.close();
    QTranslator translator;
    // The catalogue has to be in place before the second window is built, because a window takes
    // its texts while it is being set up.
    QVERIFY(LanguageSetting::installCatalogue(translator, applicationDir));
    RosterWindow roster(applicationDir);
    const QMap<QString, QString> japanese = windowTexts(roster);

    // With equal places on both sides, the loop below can't miss a text that only one of the
    // windows has.
    QCOMPARE(japanese.keys(), english.keys());
    // Three Latin letters in a row count as untranslated text. Shorter runs pass, so "IP" may stay
    // inside a Japanese label.
    const QRegularExpression latinLetters(QStringLiteral("[A-Za-z]{3,}"));
    for (const QString &place : english.keys()) {
        const QString text = japanese[place];
        QVERIFY2(!text.isEmpty() && text != english[place], qPrintable(place));
        if (place != QLatin1String("title"))  // the title keeps the product name
            QVERIFY2(!latinLetters.match(text).hasMatch(), qPrintable(place + QStringLiteral(": ") + text));
    }
    // The code digit has to stay in front of the translated word, as in "0:valid", for a row's
    // state to be recognised by its code.
    QVERIFY(japanese[QStringLiteral("cmbConnect 0")].startsWith(QLatin1Char('0')));
    QVERIFY(japanese[QStringLiteral("cmbConnect 1")].startsWith(QLatin1Char('1')));
    // The connection types are never translated.
    QCOMPARE(roster.combo("cmbConnectionState")->itemText(0), QStringLiteral("0:Ethernet"));
    QCOMPARE(roster.combo("cmbConnectionState")->itemText(1), QStringLiteral("1:USB"));

    // These texts appear only in message boxes or rows, so they are looked up in the catalogue
    // directly. A text without an entry comes back empty.
    for (const QString &text : messageTexts) {
        const QString translated = translator.translate(context, text.toUtf8().constData());
        QVERIFY2(!translated.isEmpty() && translated != text, qPrintable(text));
    }
    QCOMPARE(boxes.texts(), QStringList());
    QCoreApplication::removeTranslator(&translator);
}

void TestCatalogue::translatedRowsReadBack()
{
    // A separate tree keeps this test's list and language setting out of the shared installation;
    // only the catalogue is copied from there.
    QTemporaryDir root;
    const QString dir = root.path() + QStringLiteral("/TQ-MA1.app/Contents/MacOS");
    // Opening a file for writing doesn't create its directory, so both directories must exist
    // before the files below are written.
    QVERIFY(QDir().mkpath(dir + QStringLiteral("/settings")));
    QVERIFY(QDir().mkpath(root.path() + QStringLiteral("/TQ-MA1.app/Contents/data")));
    QVERIFY(QFile::copy(applicationDir + QStringLiteral("/StationRoster.qm"),
                        dir + QStringLiteral("/StationRoster.qm")));
    QFile setting(LanguageSetting::path(dir));
    QVERIFY(setting.open(QIODevice::WriteOnly));
    setting.write("1");
    setting.close();
    QFile list(dir + QStringLiteral("/../data/Terminal.ini"));
    QVERIFY(list.open(QIODevice::WriteOnly));
    // The rows are Ethernet invalid, USB valid and Ethernet valid, so both states appear in
    // translated form.
    list.write("0,10.0.0.1,1\n1,SN000001,0\n0,10.0.0.2,0\n");
    list.close();

    QTranslator translator;
    QVERIFY(LanguageSetting::installCatalogue(translator, dir));
    MessageBoxAnswerer boxes;
    RosterWindow roster(dir);
    const QString valid = translator.translate(context, "0:valid");
    const QString invalid = translator.translate(context, "1:invalid");
    QCOMPARE(roster.rows(), QList<QStringList>({{"0:Ethernet", "10.0.0.1", invalid},
                                                {"1:USB", "SN000001", valid},
                                                {"0:Ethernet", "10.0.0.2", valid}}));
    roster.clickRow(0);
    // Row 0 has code 1 and shows the Japanese text for "1:invalid"; the click must still select
    // entry 1.
    QCOMPARE(roster.combo("cmbConnect")->currentIndex(), 1);
    roster.clickRow(2);
    QCOMPARE(roster.combo("cmbConnect")->currentIndex(), 0);
    roster.choose("cmbConnect", 1);
    roster.click("btnChange");
    QCOMPARE(boxes.texts(), QStringList({translator.translate(context, "Succeeded.")}));
    QVERIFY(list.open(QIODevice::ReadOnly));
    // Only the last code of the third line goes from 0 to 1. The first line keeps its 1, which
    // shows that translated states of untouched rows are also written back as codes.
    QCOMPARE(list.readAll(), QByteArray("0,10.0.0.1,1\n1,SN000001,0\n0,10.0.0.2,1\n"));
    QCoreApplication::removeTranslator(&translator);
}

void TestCatalogue::buildCheck_data()
{
    QTest::addColumn<QString>("from");  // a translation to leave unfinished; empty: none
    // True removes the whole message from the catalogue; false keeps it with an empty, unfinished
    // translation.
    QTest::addColumn<bool>("removeMessage");
    QTest::addColumn<bool>("passes");
    QTest::newRow("the catalogue") << QString() << false << true;
    QTest::newRow("a message unfinished") << "Quit?" << false << false;
    // This text comes from the form, while the row above uses one from the code, so both sources
    // given to the check are covered.
    QTest::newRow("a form text unfinished") << "Serial number" << false << false;
    QTest::newRow("a message missing") << "Lock Error" << true << false;
}

void TestCatalogue::buildCheck()
{
    QFETCH(QString, from);
    QFETCH(bool, removeMessage);
    QFETCH(bool, passes);
    QFile source(QStringLiteral(TQ_SOURCE_DIR "/roster/StationRoster_ja.ts"));
    QVERIFY(source.open(QIODevice::ReadOnly));
    QString ts = QString::fromUtf8(source.readAll());
    if (!from.isEmpty()) {
        // The text is escaped because "Quit?" holds a pattern character: unescaped, the "?" would
        // make the "t" optional and the message would not be found.
        const QRegularExpression message(
            QStringLiteral("<message>\\s*<source>") + QRegularExpression::escape(from)
            + QStringLiteral("</source>\\s*<translation>[^<]*</translation>\\s*</message>"));
        // Without a match the replacement would change nothing, and the check would run on the
        // complete catalogue.
        QVERIFY(message.match(ts).hasMatch());
        const QString unfinished = QStringLiteral(
            "<message><source>%1</source><translation type=\"unfinished\"></translation></message>");
        const QString replacement = removeMessage ? QString() : unfinished.arg(from);
        ts.replace(message, replacement);
    }
    // The altered catalogue goes into a temporary directory, so the one in the source tree is
    // never written.
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/StationRoster_ja.ts");
    QFile copy(path);
    QVERIFY(copy.open(QIODevice::WriteOnly));
    copy.write(ts.toUtf8());
    copy.close();

    QString output;
    QCOMPARE(runCheck(path, &output), passes);
    // A refusal must name the text concerned; otherwise a check that failed for some unrelated
    // reason would pass as the expected one.
    if (!passes)
        QVERIFY2(output.contains(from), qPrintable(output));
}

QTEST_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
