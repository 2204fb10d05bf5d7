// StationRoster's instrument list reader on any bytes: the file read gives the entries parsed,
// in file order, without separators; the list that the editor writes back reads as the same
// list (unless a field ends in "\r", which no line can hold); and the supervisor, reading the same file, sees the same entry for every target (the
// last line of a target).
#include "fuzzinput.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QLockFile>
#include <QString>
#include <QStringList>

// Both programs name their reader TerminalIniFile; the editor's is built here in a namespace of
// its own.
#include "../supervisor/terminalinifile.h"
#undef TERMINALINIFILE_H
namespace Roster {
#include "../roster/terminalinifile.cpp"
} // namespace Roster

namespace {

bool sameEntry(const Roster::TerminalIniEntry &a, const Roster::TerminalIniEntry &b)
{
    return a.connectionType == b.connectionType && a.target == b.target && a.connection == b.connection;
}

bool sameList(const QList<Roster::TerminalIniEntry> &a, const QList<Roster::TerminalIniEntry> &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (!sameEntry(a.at(i), b.at(i)))
            return false;
    }
    return true;
}

bool holdsSeparator(const QString &field)
{
    return field.contains(QLatin1Char(',')) || field.contains(QLatin1Char('\n'));
}

bool writable(const Roster::TerminalIniEntry &entry)
{
    const QLatin1Char carriageReturn('\r');
    return !entry.connectionType.endsWith(carriageReturn) && !entry.target.endsWith(carriageReturn)
           && !entry.connection.endsWith(carriageReturn);
}

void compareWithSupervisor(const QByteArray &content, const QList<Roster::TerminalIniEntry> &entries)
{
    QHash<QString, Roster::TerminalIniEntry> last;
    for (const Roster::TerminalIniEntry &entry : entries)
        last.insert(entry.target, entry);
    const TerminalIniTable table = TerminalIniFile::parse(content);
    if (table.size() != last.size())
        FuzzInput::fail("the supervisor reads another number of targets", content.toPercentEncoding());
    for (auto it = last.cbegin(); it != last.cend(); ++it) {
        const TerminalIniEntry seen = table.value(it.key());
        if (!table.contains(it.key()) || seen.connectionType != it->connectionType || seen.connection != it->connection)
            FuzzInput::fail("the supervisor reads another entry", it.key().toUtf8().toPercentEncoding());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray content(reinterpret_cast<const char *>(data), int(size));
    const QList<Roster::TerminalIniEntry> entries = Roster::TerminalIniFile::parse(content);
    bool allWritable = true;
    for (const Roster::TerminalIniEntry &entry : entries) {
        allWritable = allWritable && writable(entry);
        if (holdsSeparator(entry.connectionType) || holdsSeparator(entry.target) || holdsSeparator(entry.connection))
            FuzzInput::fail("a field holds a separator", entry.target.toUtf8());
    }
    compareWithSupervisor(content, entries);

    const Roster::TerminalIniFile file(FuzzInput::scratchFile("roster-Terminal.ini", data, size));
    if (!sameList(file.read(), entries))
        FuzzInput::fail("the file read differs from the content parsed");
    if (allWritable && !sameList(Roster::TerminalIniFile::parse(Roster::TerminalIniFile::format(entries)), entries))
        FuzzInput::fail("the list written back reads differently", Roster::TerminalIniFile::format(entries));
    return 0;
}
