#ifndef COMMITTEDFILE_H
#define COMMITTEDFILE_H

#include <QFile>
#include <QSaveFile>
#include <QString>

// A result file or raw measurement file written as a temporary file beside its own name
// (QSaveFile: an unnamed file where the file system has them, else the name, ".", six letters or
// digits); only commit() gives it its name, so a file under a result name is always whole,
// whatever ends the process. The temporary file is locked while it is
// open, so that an agent starting up removes only the temporary files that no running writer
// (another agent in the same directory) holds. A name that is already something other than a
// regular file (a device such as /dev/full) is written directly: a rename would replace it. A name
// that is a symbolic link is never written through: the link is removed when the file is opened,
// and the commit puts the file in its place.
class CommittedFile
{
public:
    // Opens path's temporary file for writing in text mode; isOpen() tells whether it worked.
    explicit CommittedFile(const QString &path);
    // An uncommitted file is discarded.
    ~CommittedFile();
    CommittedFile(const CommittedFile &) = delete;
    CommittedFile &operator=(const CommittedFile &) = delete;

    bool isOpen() const { return opened_; }
    QIODevice *device() { return direct_ ? static_cast<QIODevice *>(&device_) : &file_; }
    // Flushes the file and syncs it to the disk, then renames the temporary file to its name. False
    // when a write did not take all its bytes or a write, the flush, the sync, the rename or the
    // close failed (a full disk): then neither a file under the name nor a temporary file is left.
    bool commit();

    // Removes the temporary files of result names in directory that no writer holds: those left
    // by a process that was killed while writing. Gives how many were removed.
    static int removeAbandoned(const QString &directory);

private:
    // A file that remembers a write which did not take all its bytes: a full disk can take part of
    // a write and report no error.
    template <class File>
    class Tracked : public File
    {
    public:
        using File::File;
        // Every write took all its bytes and the flush worked.
        bool whole() { return !shortWrite && this->flush() && this->error() == QFileDevice::NoError; }

    protected:
        qint64 writeData(const char *data, qint64 size) override
        {
            const qint64 written = File::writeData(data, size);
            if (written != size)
                shortWrite = true;
            return written;
        }

    private:
        bool shortWrite = false;
    };

    bool commitTemporary();

    Tracked<QSaveFile> file_;
    Tracked<QFile> device_;
    bool direct_ = false;
    bool opened_ = false;
};

#endif // COMMITTEDFILE_H
