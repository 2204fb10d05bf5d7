// The program's entry and its language: the version answer, Language.ini and the catalogue at
// start, and what quitting saves.
#include "languagesetting.h"
#include "messageboxanswerer.h"
#include "rosterlayout.h"
#include "rosterwindow.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

namespace {

// What the window shows without a translator. language() only asks whether the title differs from
// this text, so the wording of the Japanese title may change without touching the test.
const QString englishTitle = QStringLiteral("TQ5 Station Roster");

} // namespace

// QtTest runs the private slots in declaration order and feeds each one with the rows of the slot
// that has the same name plus _data. All of them share one QApplication, so a translator left
// installed would carry over into the next row.
class TestEntry : public QObject
{
    Q_OBJECT

private slots:
    void singleArgument_data();
    void singleArgument();
    void twoArgumentsOpenTheWindow();
    void language_data();
    void language();
    void qtCatalogue_data();
    void qtCatalogue();
    void closeSavesTheLanguage_data();
    void closeSavesTheLanguage();
    void closeAnsweredNo();
    void titleBarCloseSavesNothing();
};

void TestEntry::singleArgument_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QByteArray>("output");
    // The output is compared byte for byte, so the line end belongs to the answer.
    QTest::newRow("version") << "--version" << QByteArray("1.1.1.3\n");
    QTest::newRow("upper case") << "--VERSION" << QByteArray("Invalid argument.\n");
    QTest::newRow("short option") << "-v" << QByteArray("Invalid argument.\n");
    // The argument has to match as a whole: neither the case nor a blank at the end is forgiven.
    QTest::newRow("trailing blank") << "--version " << QByteArray("Invalid argument.\n");
    QTest::newRow("empty") << "" << QByteArray("Invalid argument.\n");
}

// Runs a copy of the program as a process of its own. An accepted and a refused argument both end
// with exit code 0, so the printed line alone tells them apart.
void TestEntry::singleArgument()
{
    QFETCH(QString, argument);
    QFETCH(QByteArray, output);
    RosterLayout layout;
    const QString program = layout.copyProgram();
    QVERIFY(!program.isEmpty());
    QProcess roster;
    roster.start(program, {argument});
    QVERIFY(roster.waitForFinished(60000));
    // An exit code means something only after a normal exit, so the status is checked first.
    QCOMPARE(roster.exitStatus(), QProcess::NormalExit);
    QCOMPARE(roster.exitCode(), 0);
    QCOMPARE(roster.readAllStandardOutput(), output);
    // No window: nothing read Terminal.ini under its lock, nothing was written.
    QVERIFY(!QFile::exists(layout.terminalIniPath()));
}

// The version answer is given to a lone argument: with a second one beside it, --version opens the
// window like any other start.
void TestEntry::twoArgumentsOpenTheWindow()
{
    RosterLayout layout;
    const QString program = layout.copyProgram();
    QVERIFY(!program.isEmpty());
    QProcess roster;
    roster.start(program, {"--version", "x"});
    QVERIFY(roster.waitForStarted(60000));
    // The window's event loop runs until it is ended; the version answer would have ended it.
    QVERIFY(!roster.waitForFinished(1500));
    QCOMPARE(roster.readAllStandardOutput(), QByteArray());
    // An ended window is no normal quit, so the exit code is not compared.
    roster.terminate();
    QVERIFY(roster.waitForFinished(60000));
}

void TestEntry::language_data()
{
    QTest::addColumn<QByteArray>("setting");  // null: no Language.ini
    QTest::addColumn<bool>("catalogue");
    QTest::addColumn<bool>("translated");
    QTest::addColumn<int>("languageIndex");
    QTest::newRow("1") << QByteArray("1") << true << true << 1;
    QTest::newRow("1 with line end") << QByteArray("1\n") << true << true << 1;
    QTest::newRow("0") << QByteArray("0") << true << false << 0;
    QTest::newRow("abc") << QByteArray("abc") << true << false << 0;
    QTest::newRow("missing") << QByteArray() << true << false << 0;
    // The box has two items, 0 and 1. A 3 selects neither, and currentIndex() is then -1.
    QTest::newRow("3") << QByteArray("3") << true << false << -1;
    // The box follows the setting and not the catalogue: the texts stay English while Japan is
    // selected.
    QTest::newRow("1 without catalogue") << QByteArray("1") << false << false << 1;
}

void TestEntry::language()
{
    QFETCH(QByteArray, setting);
    QFETCH(bool, catalogue);
    QFETCH(bool, translated);
    QFETCH(int, languageIndex);
    RosterLayout layout;
    if (!setting.isNull())
        QVERIFY(layout.writeLanguageIni(setting));
    if (catalogue)
        QVERIFY(layout.copyCatalogue());

    QTranslator translator;
    // The catalogue goes in before the window is built, as at a real start, so the texts below are
    // those the window opened with.
    QCOMPARE(LanguageSetting::installCatalogue(translator, layout.applicationDir()), translated);
    MessageBoxAnswerer boxes;
    RosterWindow roster(layout);
    QCOMPARE(roster.window().windowTitle() != englishTitle, translated);
    QCOMPARE(roster.button("btnAdd")->text() != QLatin1String("Add"), translated);
    QCOMPARE(roster.combo("cmbLanguageState")->currentIndex(), languageIndex);
    // Opening the window leaves Language.ini as it was, even where the setting is abc or 3.
    QCOMPARE(layout.languageIni(), setting);
    // The translator is installed for the whole application; without its removal the next row
    // could start in Japanese.
    QCoreApplication::removeTranslator(&translator);
}

void TestEntry::qtCatalogue_data()
{
    QTest::addColumn<QByteArray>("setting");
    QTest::addColumn<bool>("qtCatalogueThere");  // false: a translations directory without it
    QTest::addColumn<QStringList>("buttons");    // the quit question's
    const QStringList english{"&Yes", "&No"};
    QTest::newRow("1") << QByteArray("1") << true << QStringList({"はい(&Y)", "いいえ(&N)"});
    // The two catalogues are independent: here the question is Japanese and its buttons stay
    // English.
    QTest::newRow("1 without Qt's catalogue") << QByteArray("1") << false << english;
    QTest::newRow("0") << QByteArray("0") << true << english;
}

// Qt's own catalogue beside the editor's, as the program installs them at start: the standard
// buttons of the message boxes speak the window's language.
void TestEntry::qtCatalogue()
{
    QFETCH(QByteArray, setting);
    QFETCH(bool, qtCatalogueThere);
    QFETCH(QStringList, buttons);
    RosterLayout layout;
    QVERIFY(layout.writeLanguageIni(setting));
    QVERIFY(layout.copyCatalogue());
    // An existing but empty directory stands for a Qt installation that lacks the catalogue.
    QTemporaryDir withoutCatalogue;
    // The first row reads the catalogue of the Qt installation in use, so it passes only where
    // Qt's Japanese translations are installed.
    const QString translations =
        qtCatalogueThere ? QLibraryInfo::location(QLibraryInfo::TranslationsPath) : withoutCatalogue.path();
    const bool japanese = setting == "1";

    QTranslator translator;
    QCOMPARE(LanguageSetting::installCatalogue(translator, layout.applicationDir()), japanese);
    QTranslator qtTranslator;
    // With setting 0 the catalogue can be found but is not installed, so the result is false there
    // too.
    QCOMPARE(LanguageSetting::installQtCatalogue(qtTranslator, layout.applicationDir(), translations),
             japanese && qtCatalogueThere);
    MessageBoxAnswerer boxes;
    // The answer is queued before the click, because the question opens and closes within the
    // click. No keeps the window open, so no event loop is needed.
    boxes.queue(QMessageBox::No);
    RosterWindow roster(layout);
    roster.click("btnEnd");
    QCOMPARE(boxes.shown().size(), 1);
    QCOMPARE(boxes.shown().first().text != QLatin1String("Quit?"), japanese);
    QCOMPARE(boxes.shown().first().buttonTexts, buttons);
    QVERIFY(roster.window().isVisible());
}

void TestEntry::closeSavesTheLanguage_data()
{
    QTest::addColumn<QByteArray>("setting");
    QTest::addColumn<int>("chosen");  // -1: no choice
    QTest::addColumn<QByteArray>("saved");
    QTest::newRow("kept") << QByteArray("0") << -1 << QByteArray("0");
    QTest::newRow("Japan chosen") << QByteArray("0") << 1 << QByteArray("1");
    QTest::newRow("English chosen") << QByteArray("1") << 0 << QByteArray("0");
    QTest::newRow("abc") << QByteArray("abc") << -1 << QByteArray("0");
    // The index of the box is what gets saved. A 3 left the box without a selection, so -1 is
    // written and not the old 3.
    QTest::newRow("3") << QByteArray("3") << -1 << QByteArray("-1");
    // Quitting creates the file when there was none.
    QTest::newRow("missing") << QByteArray() << -1 << QByteArray("0");
}

void TestEntry::closeSavesTheLanguage()
{
    QFETCH(QByteArray, setting);
    QFETCH(int, chosen);
    QFETCH(QByteArray, saved);
    RosterLayout layout;
    if (!setting.isNull())
        QVERIFY(layout.writeLanguageIni(setting));
    MessageBoxAnswerer boxes;
    boxes.queue(QMessageBox::Yes);
    RosterWindow roster(layout);
    if (chosen != -1)
        roster.choose("cmbLanguageState", chosen);
    // Choosing a language writes nothing yet; the file changes when the quit question is answered
    // with Yes.
    QCOMPARE(layout.languageIni(), setting);

    // Close ends the application's event loop.
    QTimer::singleShot(0, &roster.window(), [&roster] { roster.click("btnEnd"); });
    // If the click does not end the loop, the guard ends it with 1 after a minute, and the
    // comparison of exec() fails instead of the test hanging.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(60000);
    // A request to quit has no effect before exec() runs, which is why the click waits in a zero
    // timer for the loop's first pass.
    QCOMPARE(QCoreApplication::exec(), 0);
    guard.stop();

    QCOMPARE(boxes.texts(), QStringList({"Quit?"}));
    QVERIFY(boxes.shown().first().isQuestion());
    QCOMPARE(layout.languageIni(), saved);
}

void TestEntry::closeAnsweredNo()
{
    RosterLayout layout;
    QVERIFY(layout.writeLanguageIni("0"));
    MessageBoxAnswerer boxes;
    boxes.queue(QMessageBox::No);
    RosterWindow roster(layout);
    // The choice differs from the file, so a save despite the No would show up as 1 in the last
    // check.
    roster.choose("cmbLanguageState", 1);
    roster.click("btnEnd");
    QCOMPARE(boxes.texts(), QStringList({"Quit?"}));
    QVERIFY(roster.window().isVisible());
    QCOMPARE(layout.languageIni(), QByteArray("0"));
}

// Closing the window by its title bar asks no question and drops the chosen language, unlike
// btnEnd. No answer is queued, and the empty list of boxes confirms that none was needed.
void TestEntry::titleBarCloseSavesNothing()
{
    RosterLayout layout;
    QVERIFY(layout.writeLanguageIni("0"));
    MessageBoxAnswerer boxes;
    RosterWindow roster(layout);
    roster.choose("cmbLanguageState", 1);
    QVERIFY(roster.window().close());
    QVERIFY(!roster.window().isVisible());
    // Gives anything the close has posted a chance to run before the checks.
    QCoreApplication::processEvents();
    QCOMPARE(boxes.texts(), QStringList());
    QCOMPARE(layout.languageIni(), QByteArray("0"));
}

QTEST_MAIN(TestEntry)
#include "tst_entry.moc"
