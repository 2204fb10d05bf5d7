// TerminalIniFile: the instrument list file Terminal.ini and its lock file, as TQ-MA1 reads and
// writes them. StationRoster keeps its own copy, roster/terminalinifile.h, line for line beside
// this one: it keeps the entries as a list and takes the lock itself.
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
// Entries are keyed by target, a later line replacing an earlier one.
//
// Lock: a QLockFile on the file's path + ".lock", with Qt's default stale-lock handling.
// read() and write() do not take it; the caller holds it around them (lock(), unlock()).
#ifndef TERMINALINIFILE_H
#define TERMINALINIFILE_H

#include <QByteArray>
#include <QHash>
#include <QLockFile>
#include <QString>

// One entry of the instrument list, each field as its text.
struct TerminalIniEntry {
    QString connectionType;
    QString target;
    QString connection;
};

typedef QHash<QString, TerminalIniEntry> TerminalIniTable;

class TerminalIniFile
{
public:
    explicit TerminalIniFile(const QString &path);
    TerminalIniFile(const TerminalIniFile &) = delete;
    TerminalIniFile &operator=(const TerminalIniFile &) = delete;

    QString path() const;
    QString lockPath() const;

    // Waits as long as another holder has the lock. False when the lock file cannot be created
    // (a directory without write permission, a missing directory).
    bool lock();
    void unlock();
    bool isLocked() const;

    // Replaces *table by the file's entries; false, with *table untouched, when the file cannot
    // be opened.
    bool read(TerminalIniTable *table) const;
    // Truncates or creates the file (never its directory) and writes every entry of table in
    // the table's order; false when the file cannot be opened or fully written.
    bool write(const TerminalIniTable &table) const;

    static TerminalIniTable parse(const QByteArray &content);
    static QByteArray format(const TerminalIniTable &table);

private:
    QString filePath;  // before lockFile, whose path is made from it
    QLockFile lockFile;
};

#endif // TERMINALINIFILE_H
