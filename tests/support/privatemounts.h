// The test process moves into a mount namespace of its own, with every mount private to it, so
// the small file systems that a test mounts (a full disk, a directory to fill) never reach the
// machine. Call it first in main(), before any thread exists.
//   int main(...) { if (!enterPrivateMounts()) return 1; ... }
#ifndef PRIVATEMOUNTS_H
#define PRIVATEMOUNTS_H

// False, with the reason on standard error, when the namespace cannot be made (not root).
bool enterPrivateMounts();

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
