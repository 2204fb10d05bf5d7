#include "committedfile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// A temporary file that QSaveFile made for a result name ("UUID.xml" and the like).
const QRegularExpression temporaryName(QStringLiteral(
    "^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\.(xml|tsv|csv)\\.[A-Za-z0-9]{6}$"));

// A writer creates its temporary file and locks it at once; a file younger than this may be one
// that is not locked yet.
constexpr qint64 lockWindowMs = 2000;

// True when no process holds the file's lock, so no writer will commit it.
bool abandoned(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

// True when the file system holds the file's bytes, or cannot sync this file (not supported).
bool synced(int handle)
{
    return ::fdatasync(handle) == 0 || errno == EINVAL || errno == EROFS;
}

} // namespace

CommittedFile::CommittedFile(const QString &path) : file_(path), device_(path)
{
    const QFileInfo target(path);
    // QSaveFile would write a link's target, wherever it leads; the link goes instead.
    if (target.isSymLink() && !QFile::remove(path))
        return;
    direct_ = !target.isSymLink() && target.exists() && !target.isFile();
    if (direct_) {
        opened_ = device_.open(QIODevice::WriteOnly | QIODevice::Text);
        return;
    }
    opened_ = file_.open(QIODevice::WriteOnly | QIODevice::Text) && ::flock(file_.handle(), LOCK_EX) == 0;
    if (!opened_ && file_.isOpen())
        file_.cancelWriting();
}

CommittedFile::~CommittedFile()
{
    if (file_.isOpen())
        file_.cancelWriting(); // QSaveFile's own destructor then removes the temporary file
}

bool CommittedFile::commit()
{
    if (!opened_)
        return false;
    if (!direct_)
        return commitTemporary();
    const bool written = device_.whole();
    device_.close();
    return written && device_.error() == QFileDevice::NoError;
}

bool CommittedFile::commitTemporary()
{
    // QSaveFile's commit would rename a file whose flush failed, and ignores a failed sync.
    if (!file_.whole() || !synced(file_.handle())) {
        file_.cancelWriting();
        file_.commit(); // a cancelled commit removes the temporary file
        return false;
    }
    if (!file_.commit())
        return false;
    // The close at the commit failed after the rename: the bytes under the name may not be whole.
    if (file_.error() != QFileDevice::NoError) {
        QFile::remove(file_.fileName());
        return false;
    }
    return true;
}

int CommittedFile::removeAbandoned(const QString &directory)
{
    const QDir dir(directory);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    int removed = 0;
    for (const QFileInfo &entry : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
        if (!temporaryName.match(entry.fileName()).hasMatch()
            || entry.lastModified().toUTC().msecsTo(now) < lockWindowMs || !abandoned(entry.filePath()))
            continue;
        if (QFile::remove(entry.filePath()))
            ++removed;
    }
    return removed;
}
