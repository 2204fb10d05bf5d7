// TerminalIniFile: the instrument list file Terminal.ini and its lock file, as StationRoster reads
// and writes them. TQ-MA1 keeps its own copy, supervisor/terminalinifile.h, line for line beside
// this one: it keys the entries by target and leaves the lock to its caller.
//
// Format: one entry per line, "TYPE,TARGET,CONNECTION" and "\n"; UTF-8; nothing before the first
// line and nothing after the last line end. TYPE "0" Ethernet, "1" USB; TARGET the IPv4 address
// or the serial number; CONNECTION "0" allowed, "1" prohibited (each program judges other texts).
//
// Reading: a line ends at "\n" or, the last line, at the end of the file (a "\r" just before
// either goes with it), decoded and split at every comma. A line with exactly three fields is an
// entry, taken as it stands (no trimming, no validation, every byte kept, a zero byte too, but a
// byte order mark at the line's start; each byte that is no UTF-8 reads as U+FFFD); every other
// line is skipped.
// Entries are kept in file order, duplicates included.
//
// Lock: a QLockFile on the file's path + ".lock", with Qt's default stale-lock handling.
// read() and write() take it themselves and release it before they return.
#ifndef TERMINALINIFILE_H
#define TERMINALINIFILE_H

#include <QByteArray>
#include <QList>
#include <QString>

// One entry of the instrument list, each field as its text.
struct TerminalIniEntry {
    QString connectionType;
    QString target;
    QString connection;
};

typedef QList<TerminalIniEntry> TerminalIniList;

class TerminalIniFile
{
public:
    explicit TerminalIniFile(const QString &path);

    QString lockPath() const;

    // Taking the lock waits for another holder (the supervisor holds it for one short read or
    // rewrite) and gives up at the first retry after lockWaitMs. A read that cannot take it (a
    // holder that keeps it, a lock file that cannot be created) reads without it.
    static constexpr int lockWaitMs = 2000;
    enum class WriteResult {
        Written,
        LockFailed,   // the lock was not obtained; the file is untouched
        OpenFailed,   // the file did not open for writing; the file is untouched
        WriteFailed,  // the file was opened (so truncated) but not completely written
    };

    // The file's entries; an empty list when the file cannot be opened.
    TerminalIniList read() const;
    // Truncates or creates the file (never its directory) and writes every entry of list in
    // the list's order.
    WriteResult write(const TerminalIniList &list) const;

    static TerminalIniList parse(const QByteArray &content);
    static QByteArray format(const TerminalIniList &list);

private:
    QString filePath;
};

#endif // TERMINALINIFILE_H
