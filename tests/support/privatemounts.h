// The test process moves into a mount namespace of its own, with every mount private to it, so
// the small file systems that a test mounts (a full disk, a directory to fill) never reach the
// machine. Call it first in main(), before any thread exists.
//   int main(...) { if (!enterPrivateMounts()) return 1; ... }
//
// A PrivateMount is a small tmpfs over a directory, unmounted again at its end:
//   PrivateMount full(directory, "64k");
//   QVERIFY2(full.isMounted(), full.error());
//   QVERIFY2(full.fill(room), full.error());   // a file "filler" leaves room bytes free
//   QVERIFY(full.freeSpace());                 // the filler removed
//   QVERIFY(full.unmount());
#ifndef PRIVATEMOUNTS_H
#define PRIVATEMOUNTS_H

#include <QByteArray>
#include <QString>

// False, with the reason on standard error, when the namespace cannot be made (not root).
bool enterPrivateMounts();

class PrivateMount
{
public:
    // size: tmpfs's size option ("16k", "16m").
    PrivateMount(const QString &path, const char *size);
    ~PrivateMount();
    PrivateMount(const PrivateMount &) = delete;
    PrivateMount &operator=(const PrivateMount &) = delete;

    bool isMounted() const { return mounted_; }
    // Why the last step failed.
    const char *error() const { return error_.constData(); }
    // Fills the file system, but for roomBytes, with a file named "filler".
    bool fill(qint64 roomBytes);
    // Removes the filler.
    bool freeSpace();
    bool unmount();

private:
    QString fillerPath() const;

    QByteArray path_;
    bool mounted_ = false;
    QByteArray error_;
};

// main() of a Qt Test class that runs in a mount namespace of its own.
#define TQ_PRIVATE_MOUNTS_TEST_MAIN(TestClass)                                                     \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        if (!enterPrivateMounts())                                                                 \
            return 1;                                                                              \
        QCoreApplication app(argc, argv);                                                          \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }

#endif // PRIVATEMOUNTS_H
