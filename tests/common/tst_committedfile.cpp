// Files written under a temporary name and renamed by a commit, a commit on a full file system
// (a small tmpfs in a mount namespace of this test), and the clean-up of temporary files that a
// killed writer left, which must spare those that a running writer holds.
#include "committedfile.h"
#include "privatemounts.h"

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

// A small tmpfs over a temporary directory, filled up to room bytes by a file named "filler".
class FullDirectory
{
public:
    explicit FullDirectory(qint64 room) : mount(dir.path(), "256k")
    {
        filled = mount.isMounted() && mount.fill(room);
    }

    QString filePath(const QString &name) const { return dir.filePath(name); }
    QStringList leftFiles() const { return others(QDir(dir.path()), QStringLiteral("filler")); }
    bool freeSpace() { return mount.freeSpace(); }
    const char *error() const { return filled ? nullptr : mount.error(); }

    QTemporaryDir dir;
    PrivateMount mount;
    bool filled = false;
};

} // namespace

class TestCommittedFile : public QObject
{
    Q_OBJECT

private slots:
    void linkIsReplaced_data();
    void linkIsReplaced();
    void commitGivesTheName();
    void uncommittedLeavesNothing();
    void deviceIsWrittenInPlace();
    void fullFileSystem_data();
    void fullFileSystem();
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

// A symbolic link under the name is replaced by the file, never written through, whether it was
// there when the file was opened or came while it was written.
void TestCommittedFile::linkIsReplaced_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("plantedWhileWriting");
    QTest::newRow("a file") << "outside/victim.xml" << false;
    QTest::newRow("a file, planted while writing") << "outside/victim.xml" << true;
    QTest::newRow("a missing file") << "outside/missing.xml" << false;
    QTest::newRow("a missing file, planted while writing") << "outside/missing.xml" << true;
    QTest::newRow("a device") << "/dev/null" << false;
    QTest::newRow("a directory") << "outside" << false;
}

void TestCommittedFile::linkIsReplaced()
{
    QFETCH(QString, target);
    QFETCH(bool, plantedWhileWriting);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("outside/"));
    QFile victim(dir.filePath("outside/victim.xml"));
    QVERIFY(victim.open(QIODevice::WriteOnly));
    QCOMPARE(victim.write("victim"), qint64(6));
    victim.close();
    const QString results = dir.filePath("results");
    QVERIFY(QDir().mkpath(results));
    const QString path = results + '/' + uuidName;
    const QString linkTarget = target.startsWith('/') ? target : dir.filePath(target);
    if (!plantedWhileWriting)
        QVERIFY(QFile::link(linkTarget, path));
    {
        CommittedFile file(path);
        QVERIFY(file.isOpen());
        QCOMPARE(file.device()->write("<whole/>\n"), qint64(9));
        if (plantedWhileWriting)
            QVERIFY(QFile::link(linkTarget, path));
        QVERIFY(file.commit());
    }
    QVERIFY(!QFileInfo(path).isSymLink());
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), QByteArray("<whole/>\n"));
    QCOMPARE(others(QDir(results), uuidName), QStringList());
    QVERIFY(victim.open(QIODevice::ReadOnly));
    QCOMPARE(victim.readAll(), QByteArray("victim"));
    QCOMPARE(others(QDir(dir.filePath("outside"))), QStringList{"victim.xml"});
    if (target.startsWith('/'))
        QVERIFY(!QFileInfo(target).isFile());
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

// The writer goes on and commits whatever its writes answered: a file system that holds only part
// of the bytes, or none, leaves no file, neither under the name nor a temporary one; once there is
// room again, the same file is written whole.
void TestCommittedFile::fullFileSystem_data()
{
    QTest::addColumn<qint64>("room");
    QTest::addColumn<int>("writeBytes");
    QTest::addColumn<int>("writes");
    QTest::newRow("kept in the buffer: fails at the commit") << qint64(0) << 100 << 3;
    QTest::newRow("one large write that fails") << qint64(0) << 100000 << 1;
    QTest::newRow("one large write cut short") << qint64(8192) << 100000 << 1;
    QTest::newRow("small writes, cut in the middle") << qint64(8192) << 5000 << 4;
    QTest::newRow("the last buffered bytes do not fit") << qint64(8192) << 4000 << 3;
}

void TestCommittedFile::fullFileSystem()
{
    QFETCH(qint64, room);
    QFETCH(int, writeBytes);
    QFETCH(int, writes);
    FullDirectory full(room);
    QVERIFY2(full.filled, full.error());
    const QString path = full.filePath(uuidName);
    QByteArray content;
    for (int i = 0; i < writes; ++i)
        content += QByteArray(writeBytes, char('a' + i));
    {
        CommittedFile file(path);
        QVERIFY(file.isOpen());
        for (int i = 0; i < writes; ++i)
            file.device()->write(content.constData() + i * writeBytes, writeBytes);
        QVERIFY(!file.commit());
        QCOMPARE(full.leftFiles(), QStringList());
    }
    QCOMPARE(full.leftFiles(), QStringList());

    QVERIFY(full.freeSpace());
    CommittedFile file(path);
    QVERIFY(file.isOpen());
    QCOMPARE(file.device()->write(content), qint64(content.size()));
    QVERIFY(file.commit());
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), content);
    QCOMPARE(full.leftFiles(), QStringList{uuidName});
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

TQ_PRIVATE_MOUNTS_TEST_MAIN(TestCommittedFile)
#include "tst_committedfile.moc"
