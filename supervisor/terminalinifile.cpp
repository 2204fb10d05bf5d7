/*
 * Converts between the bytes of the instrument list and a table keyed by target, and wraps the
 * lock meant to span a read and the rewrite that follows it. read() and write() handle the file
 * and leave the line format to the static parse() and format(), which touch no file. Neither looks
 * at the lock, so a caller that means to rewrite takes it before read() and releases it after
 * write().
 */
#include "terminalinifile.h"

#include <QFile>
#include <QList>

namespace {

const char FieldSeparator = ',';
const char LineEnd = '\n';
const char CarriageReturn = '\r';
const int FieldCount = 3;

} // namespace

TerminalIniFile::TerminalIniFile(const QString &path) : filePath(path), lockFile(lockPath())
{
}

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
    // QLockFile does not nest: a second lock() by the holder would wait for itself, so a held lock
    // answers true at once.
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
    const QByteArray content = file.readAll();
    file.close();
    *table = parse(content);
    return true;
}

bool TerminalIniFile::write(const TerminalIniTable &table) const
{
    QFile file(filePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray content = format(table);
    // The flush counts too, because a full disk may show only when the buffered bytes go out.
    const bool written = file.write(content) == content.size() && file.flush();
    file.close();
    return written;
}

TerminalIniTable TerminalIniFile::parse(const QByteArray &content)
{
    TerminalIniTable table;
    // The piece after the last line end is empty, has one field and is skipped below.
    const QList<QByteArray> lines = content.split(LineEnd);
    for (QByteArray line : lines) {
        if (line.endsWith(CarriageReturn))
            line.chop(1);
        const QStringList fields = QString::fromUtf8(line.constData(), line.size()).split(QLatin1Char(FieldSeparator));
        if (fields.size() != FieldCount)
            continue;
        table.insert(fields.at(1), TerminalIniEntry{fields.at(0), fields.at(1), fields.at(2)});
    }
    return table;
}

QByteArray TerminalIniFile::format(const TerminalIniTable &table)
{
    QByteArray content;
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        const TerminalIniEntry &entry = it.value();
        content += entry.connectionType.toUtf8() + FieldSeparator + entry.target.toUtf8() + FieldSeparator
                   + entry.connection.toUtf8() + LineEnd;
    }
    return content;
}
