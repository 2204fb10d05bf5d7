/*
 * Appends log text through one descriptor and keeps a running byte count, from which write()
 * decides whether the next text fits. It cuts the text at line ends, hands the pieces to
 * appendLocked() and calls rotateLocked() when nothing more fits. The methods ending in Locked
 * need the mutex held; it is not recursive, so they must not call the public ones.
 */
#include "rotatinglogfile.h"

#include "bufferedwriter.h"

#include <QFile>

#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const mode_t CreatedFileMode = 0666; // less the umask, as for every file the server creates

} // namespace

RotatingLogFile::~RotatingLogFile()
{
    close();
}

bool RotatingLogFile::open(const QString &name)
{
    std::lock_guard<std::mutex> guard(lock);
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    path = QFile::encodeName(name);
    return openLocked();
}

bool RotatingLogFile::openLocked()
{
    fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, CreatedFileMode);
    struct stat status = {};
    size = fd >= 0 && ::fstat(fd, &status) == 0 ? qint64(status.st_size) : 0;
    return fd >= 0;
}

void RotatingLogFile::close()
{
    std::lock_guard<std::mutex> guard(lock);
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

void RotatingLogFile::setRotation(qint64 sizeLimit, int oldFiles)
{
    std::lock_guard<std::mutex> guard(lock);
    limit = sizeLimit;
    kept = oldFiles;
}

QByteArray RotatingLogFile::oldFile(int number) const
{
    return path + '.' + QByteArray::number(number);
}

bool RotatingLogFile::rotateLocked()
{
    ::close(fd);
    fd = -1;
    bool moved = true;
    if (kept == 0) {
        moved = ::unlink(path.constData()) == 0;
    } else {
        ::unlink(oldFile(kept).constData());
        // From the highest number down, so that each target name is already free: with kept 3, .2
        // becomes .3, then .1 becomes .2.
        for (int number = kept - 1; number >= 1; --number)
            ::rename(oldFile(number).constData(), oldFile(number + 1).constData());
        moved = ::rename(path.constData(), oldFile(1).constData()) == 0;
    }
    // Reopens first, whether or not the move worked, so that logging can go on; false makes
    // write() stop rotating and append the rest.
    return openLocked() && moved && size == 0;
}

qsizetype RotatingLogFile::appendLocked(const char *data, qsizetype count)
{
    const qsizetype written = BufferedWriter::writeFully(fd, data, count);
    size += written;
    return written;
}

qsizetype RotatingLogFile::write(const char *data, qsizetype count)
{
    std::lock_guard<std::mutex> guard(lock);
    qsizetype done = 0;
    bool rotating = limit > 0;
    while (done < count && fd >= 0) {
        const char *rest = data + done;
        const qsizetype left = count - done;
        // Negative when the file is already past the limit. With limit 100, size 90 and three
        // 8-byte lines, room is 10: one line is written, the next does not fit in 2 bytes, and the
        // last two follow the rotation.
        const qint64 room = limit - size;
        if (!rotating || room >= left)
            return done + appendLocked(rest, left);
        // The whole lines that fit, else a new file, else one line alone in a new file.
        const void *lineEnd = room > 0 ? ::memrchr(rest, '\n', size_t(room)) : nullptr;
        qsizetype piece = 0;
        if (lineEnd) {
            piece = static_cast<const char *>(lineEnd) - rest + 1;
        } else if (size > 0) {
            rotating = rotateLocked();
            continue;
        } else {
            lineEnd = ::memchr(rest, '\n', size_t(left));
            piece = lineEnd ? static_cast<const char *>(lineEnd) - rest + 1 : left;
        }
        const qsizetype written = appendLocked(rest, piece);
        done += written;
        if (written < piece)
            break;
    }
    return done;
}
