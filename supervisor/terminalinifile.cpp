/*
 * Keeps the instrument list as a hash keyed by target: read() loads the bytes and parse() turns
 * them into entries, while write() puts back the bytes that format() builds. The text conversion
 * touches no file and the file access takes no lock. A caller that changes the list therefore
 * holds lock() from the read to the end of the write, or another program's change in between is
 * lost.
 */
#include "terminalinifile.h"

#include <QFile>
#include <QList>
#include <QLockFile>
#include <QStringList>

namespace {

const char fieldSeparator = ',';
const char lineEnd = '\n';
const char carriageReturn = '\r';
const int fieldCount = 3;

// Every byte of the line, a zero byte too; a byte order mark at its start is dropped.
QString lineText(const QByteArray &line)
{
    return QString::fromUtf8(line.constData(), line.size());
}

} // namespace

TerminalIniFile::TerminalIniFile(const QString &path) : filePath(path), lockFile(lockPath()) {}

QString TerminalIniFile::path() const
{
    return filePath;
}

QString TerminalIniFile::lockPath() const
{
    return filePath + QStringLiteral(".lock");
}

bool TerminalIniFile::lock()
{
    // A repeated call succeeds at once; QLockFile::lock() on a lock this object already holds
    // would wait for itself.
    return lockFile.isLocked() || lockFile.lock();
}

void TerminalIniFile::unlock()
{
    if (lockFile.isLocked())
        lockFile.unlock();
}

bool TerminalIniFile::isLocked() const
{
    return lockFile.isLocked();
}

bool TerminalIniFile::read(TerminalIniTable *table) const
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *table = parse(file.readAll());
    return true;
}

bool TerminalIniFile::write(const TerminalIniTable &table) const
{
    QFile file(filePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray content = format(table);
    // flush() brings a full disk to light, which a buffered write() alone can miss.
    bool written = file.write(content) == content.size() && file.flush();
    file.close();
    written = written && file.error() == QFileDevice::NoError;
    return written;
}

TerminalIniTable TerminalIniFile::parse(const QByteArray &content)
{
    TerminalIniTable table;
    const QList<QByteArray> lines = content.split(lineEnd);
    for (QByteArray line : lines) {
        if (line.endsWith(carriageReturn))
            line.chop(1);
        const QStringList fields = lineText(line).split(QLatin1Char(fieldSeparator));
        // The empty piece after the last line end splits into one field and drops out here.
        if (fields.size() != fieldCount)
            continue;
        const TerminalIniEntry entry{fields.at(0), fields.at(1), fields.at(2)};
        table.insert(entry.target, entry);
    }
    return table;
}

QByteArray TerminalIniFile::format(const TerminalIniTable &table)
{
    QByteArray content;
    // QHash order is arbitrary, so a rewrite can reorder the lines.
    for (const TerminalIniEntry &entry : table) {
        content += entry.connectionType.toUtf8() + fieldSeparator + entry.target.toUtf8() + fieldSeparator
                   + entry.connection.toUtf8() + lineEnd;
    }
    return content;
}
