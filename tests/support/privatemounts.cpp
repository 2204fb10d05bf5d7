/*
 * Gives the process its own mount namespace and puts a small tmpfs on a directory, which can be
 * filled up to a chosen remainder, emptied again or unmounted. enterPrivateMounts() comes first,
 * so that the mounts stay invisible to the rest of the system.
 */
#include "privatemounts.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

bool enterPrivateMounts()
{
    // Without MS_PRIVATE on the whole tree, mounts below a shared "/" would propagate back to the
    // original namespace.
    if (::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0)
        return true;
    std::fprintf(stderr, "mount namespace: %s\n", std::strerror(errno));
    return false;
}

PrivateMount::PrivateMount(const QString &path, const char *size) : path_(QFile::encodeName(path))
{
    const QByteArray options = QByteArrayLiteral("size=") + size;
    mounted_ = ::mount("tq5private", path_.constData(), "tmpfs", 0, options.constData()) == 0;
    if (!mounted_)
        error_ = std::strerror(errno);
}

PrivateMount::~PrivateMount()
{
    if (mounted_)
        ::umount(path_.constData());
}

QString PrivateMount::fillerPath() const
{
    return QFile::decodeName(path_) + QStringLiteral("/filler");
}

bool PrivateMount::fill(qint64 roomBytes)
{
    struct statvfs disk {};
    if (::statvfs(path_.constData(), &disk) != 0) {
        error_ = std::strerror(errno);
        return false;
    }
    // With 1048576 bytes available and roomBytes 4096, the filler takes 1044480. A negative result
    // means less is available than should remain, and fill() fails.
    const qint64 filler = qint64(disk.f_bavail) * qint64(disk.f_bsize) - roomBytes;
    QFile file(fillerPath());
    if (filler >= 0 && file.open(QIODevice::WriteOnly) && file.write(QByteArray(int(filler), 'f')) == filler
        && file.flush())
        return true;
    error_ = "the filler does not fit";
    return false;
}

bool PrivateMount::freeSpace()
{
    return QFile::remove(fillerPath());
}

bool PrivateMount::unmount()
{
    if (!mounted_) {
        error_ = "not mounted";
        return false;
    }
    // Fails while a file on the mount is open; mounted_ then stays true and the destructor tries
    // again.
    if (::umount(path_.constData()) != 0) {
        error_ = std::strerror(errno);
        return false;
    }
    mounted_ = false;
    return true;
}
