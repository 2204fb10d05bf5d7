// Files written under a temporary name and renamed by a commit, and the clean-up of temporary files
// that a killed writer left, which must spare those that a running writer holds.
#include "committedfile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const QString uuidName = QStringLiteral("0b7c1f0e-3b4c-4b8e-9a51-5b8d6c7a9e10.xml");

bool makeFile(const QString &path, qint64 ageSeconds)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("<partial") != 8 || !file.flush())
        return false;
    return file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-ageSeconds), QFileDevice::FileModificationTime);
}

// The temporary files in a directory (every name but the final ones).
QStringList others(const QDir &dir, const QString &except = QString())
{
    QStringList names = dir.entryList(QDir::Files | QDir::Hidden);
    names.removeAll(except);
    return names;
}

} // namespace

class TestCommittedFile : public QObject
{
    Q_OBJECT

private slots:
    void commitGivesTheName();
    void uncommittedLeavesNothing();
    void deviceIsWrittenInPlace();
    void abandoned_data();
    void abandoned();
    void heldByARunningWriter();
};

void TestCommittedFile::commitGivesTheName()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(uuidName);
    CommittedFile file(path);
    QVERIFY(file.isOpen());
    QCOMPARE(file.device()->write("<whole/>\n"), qint64(9));
    QVERIFY(!QFile::exists(path));
    QVERIFY(file.commit());
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), QByteArray("<whole/>\n"));
    QCOMPARE(others(QDir(dir.path()), uuidName), QStringList());
}

void TestCommittedFile::uncommittedLeavesNothing()
{
    QTemporaryDir dir;
    {
        CommittedFile file(dir.filePath(uuidName));
        QVERIFY(file.isOpen());
        file.device()->write("<cut");
    }
    QCOMPARE(others(QDir(dir.path())), QStringList());
}

// A rename over an existing device would replace the device with a regular file.
void TestCommittedFile::deviceIsWrittenInPlace()
{
    CommittedFile file(QStringLiteral("/dev/null"));
    QVERIFY(file.isOpen());
    QCOMPARE(file.device()->write("x"), qint64(1));
    QVERIFY(file.commit());
    QVERIFY(!QFileInfo(QStringLiteral("/dev/null")).isFile());
    CommittedFile full(QStringLiteral("/dev/full"));
    QVERIFY(full.isOpen());
    full.device()->write(QByteArray(100000, 'x'));
    QVERIFY(!full.commit());
    QVERIFY(!QFileInfo(QStringLiteral("/dev/full")).isFile());
}

void TestCommittedFile::abandoned_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("ageSeconds");
    QTest::addColumn<bool>("removed");
    QTest::newRow("left by a killed writer") << uuidName + ".aB3xZ9" << 60 << true;
    QTest::newRow("text kind") << "0b7c1f0e-3b4c-4b8e-9a51-5b8d6c7a9e10.tsv.000000" << 60 << true;
    QTest::newRow("young: maybe not locked yet") << uuidName + ".aB3xZ9" << 0 << false;
    QTest::newRow("a result name") << uuidName << 60 << false;
    QTest::newRow("not a result name") << "notes.xml.aB3xZ9" << 60 << false;
    QTest::newRow("other extension") << "0b7c1f0e-3b4c-4b8e-9a51-5b8d6c7a9e10.json.aB3xZ9" << 60 << false;
    QTest::newRow("suffix of five") << uuidName + ".aB3xZ" << 60 << false;
}

void TestCommittedFile::abandoned()
{
    QFETCH(QString, name);
    QFETCH(int, ageSeconds);
    QFETCH(bool, removed);
    QTemporaryDir dir;
    QVERIFY(makeFile(dir.filePath(name), ageSeconds));
    QCOMPARE(CommittedFile::removeAbandoned(dir.path()), removed ? 1 : 0);
    QCOMPARE(QFile::exists(dir.filePath(name)), !removed);
}

// Another agent in the same directory is still writing: its temporary file (where the file
// system gives it a name) is locked, and stays until the lock is gone.
void TestCommittedFile::heldByARunningWriter()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(uuidName + QStringLiteral(".Qx7Tmp"));
    QVERIFY(makeFile(path, 60));
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    QCOMPARE(::flock(fd, LOCK_EX), 0);
    QCOMPARE(CommittedFile::removeAbandoned(dir.path()), 0);
    QVERIFY(QFile::exists(path));
    ::close(fd);
    QCOMPARE(CommittedFile::removeAbandoned(dir.path()), 1);
    QVERIFY(!QFile::exists(path));
}

QTEST_GUILESS_MAIN(TestCommittedFile)
#include "tst_committedfile.moc"
