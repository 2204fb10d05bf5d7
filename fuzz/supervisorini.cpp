// The supervisor's instrument list reader on any bytes: the file read gives the table parsed,
// every entry is keyed by its target and holds no separator, and the table that the supervisor
// writes reads as the same table (unless a field ends in "\r", which no line can hold: such
// a line ends in "\r\r\n" and the rewrite drops one "\r").
#include "fuzzinput.h"
#include "terminalinifile.h"

namespace {

bool sameEntry(const TerminalIniEntry &a, const TerminalIniEntry &b)
{
    return a.connectionType == b.connectionType && a.target == b.target && a.connection == b.connection;
}

bool sameTable(const TerminalIniTable &a, const TerminalIniTable &b)
{
    if (a.size() != b.size())
        return false;
    for (auto it = a.cbegin(); it != a.cend(); ++it) {
        if (!b.contains(it.key()) || !sameEntry(it.value(), b.value(it.key())))
            return false;
    }
    return true;
}

bool holdsSeparator(const QString &field)
{
    return field.contains(QLatin1Char(',')) || field.contains(QLatin1Char('\n'));
}

bool writable(const TerminalIniEntry &entry)
{
    const QLatin1Char carriageReturn('\r');
    return !entry.connectionType.endsWith(carriageReturn) && !entry.target.endsWith(carriageReturn)
           && !entry.connection.endsWith(carriageReturn);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray content(reinterpret_cast<const char *>(data), int(size));
    const TerminalIniTable table = TerminalIniFile::parse(content);
    bool allWritable = true;
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        const TerminalIniEntry &entry = it.value();
        allWritable = allWritable && writable(entry);
        if (it.key() != entry.target)
            FuzzInput::fail("an entry is not keyed by its target");
        if (holdsSeparator(entry.connectionType) || holdsSeparator(entry.target) || holdsSeparator(entry.connection))
            FuzzInput::fail("a field holds a separator", entry.target.toUtf8());
    }

    TerminalIniFile file(FuzzInput::scratchFile("Terminal.ini", data, size));
    TerminalIniTable read;
    if (!file.read(&read) || !sameTable(read, table))
        FuzzInput::fail("the file read differs from the content parsed");
    if (allWritable && !sameTable(TerminalIniFile::parse(TerminalIniFile::format(table)), table))
        FuzzInput::fail("the table written back reads differently", TerminalIniFile::format(table));
    return 0;
}
