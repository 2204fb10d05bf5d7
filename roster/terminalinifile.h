#ifndef TERMINALINIFILE_H
#define TERMINALINIFILE_H

#include <QByteArray>
#include <QList>
#include <QString>

// One line of the instrument list: three texts in file order, as read or as written.
struct TerminalIniEntry {
    QString connectionType;  // "0" Ethernet, "1" USB
    QString target;          // IP address or serial number
    QString connection;      // "0" allowed (valid), "1" prohibited (invalid)
};

// The instrument list file Terminal.ini and its lock file, as the editor reads and rewrites them.
// The terminal supervisor reads and rewrites the same file under the same lock.
//
// Format: UTF-8 text, one entry per line: connection type, ",", target, ",", connection, "\n";
// nothing before the first line and nothing after the last line end. A reader drops a "\r" just
// before a line end and accepts a last line without one; a line with exactly three comma-separated
// fields is an entry, taken as it stands (nothing trimmed or validated, every byte kept, a zero byte
// too); any other line is skipped.
//
// Lock: a QLockFile at the file's path followed by ".lock", held for the whole of a read and of a
// rewrite. Taking it waits for another holder (the supervisor holds it for one short read or
// rewrite) and gives up at the first retry after lockWaitMs. A read that cannot take it (a holder
// that keeps it, or a lock file that cannot be created) reads without it; a rewrite that cannot
// take it writes nothing. A lock whose holder has ended is taken over.
class TerminalIniFile
{
public:
    enum class WriteResult {
        Written,
        LockFailed,   // the lock was not obtained; the file is untouched
        OpenFailed,   // the file did not open for writing; the file is untouched
        WriteFailed,  // the file was opened (so truncated) but not completely written
    };

    static constexpr int lockWaitMs = 2000;

    explicit TerminalIniFile(const QString &path);

    // The lock file's path: the file's path followed by ".lock".
    QString lockPath() const;

    // The entries in file order, duplicates and unusual values included; empty when the file
    // is missing or unreadable.
    QList<TerminalIniEntry> read() const;
    // Replaces the file's content by the entries in order, creating the file when it is missing
    // (never its directory).
    WriteResult write(const QList<TerminalIniEntry> &entries) const;

    static QList<TerminalIniEntry> parse(const QByteArray &content);
    static QByteArray format(const QList<TerminalIniEntry> &entries);

private:
    QString path;
};

#endif // TERMINALINIFILE_H
