// Holds the lock file named by its first argument as another program would: takes it, prints
// "locked", and releases it when its standard input ends, or, with a second argument, after that
// many milliseconds.
#include <QLockFile>
#include <QString>
#include <QThread>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 2 && argc != 3)
        return 2;
    QLockFile lock(QString::fromLocal8Bit(argv[1]));
    if (!lock.tryLock(30000))
        return 1;
    std::puts("locked");
    std::fflush(stdout);
    if (argc == 3) {
        QThread::msleep(QString::fromLocal8Bit(argv[2]).toULong());
        return 0;
    }
    while (std::getchar() != EOF) {
    }
    return 0;
}
