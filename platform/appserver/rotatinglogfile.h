// RotatingLogFile: a log file that is moved aside before it grows past a size limit.
//
// Contract:
// - open() opens PATH for appending (created when missing); write() appends whole lines.
// - With a limit above 0, no file grows past it: when the next lines do not fit, PATH becomes
//   PATH.1 (PATH.1 becomes PATH.2, and so on; the oldest of `kept` old files is removed) and a new
//   PATH is begun. Text is split only after a line end; a single line longer than the limit gets
//   a file of its own. With kept 0 the full file is removed. Limit 0: the file is never rotated.
// - A rotation that fails (a rename refused) leaves the text in PATH, past the limit.
// - Safe from any thread; one write at a time (an internal lock).
#ifndef ROTATINGLOGFILE_H
#define ROTATINGLOGFILE_H

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <mutex>

class RotatingLogFile
{
public:
    RotatingLogFile() = default;
    ~RotatingLogFile();
    RotatingLogFile(const RotatingLogFile &) = delete;
    RotatingLogFile &operator=(const RotatingLogFile &) = delete;

    bool open(const QString &path);
    void close();
    void setRotation(qint64 limit, int kept);
    // The bytes written, from the start of data: fewer than size when the file is not open, a
    // write fails or a rotation cannot open the new file (the rest is not written then).
    qsizetype write(const char *data, qsizetype size);

private:
    bool openLocked();
    bool rotateLocked();
    // The bytes written, fewer than size on an error.
    qsizetype appendLocked(const char *data, qsizetype size);
    QByteArray oldFile(int number) const;

    std::mutex lock;
    QByteArray path;
    int fd = -1;
    qint64 size = 0;
    qint64 limit = 0;
    int kept = 0;
};

#endif // ROTATINGLOGFILE_H
