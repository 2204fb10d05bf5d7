/*
 * Converts the list file to entries and back, the whole file at a time. read and write do the
 * locking and file handling, while parse and format only convert between bytes and entries and
 * touch no file. Each QLockFile is local to its call, so every return path gives the lock up, and
 * the lock spans one call, not a read followed by a write.
 */
#include "terminalinifile.h"

#include <QFile>
#include <QLockFile>

namespace {

const char fieldSeparator = ',';
const char lineEnd = '\n';
const char carriageReturn = '\r';
const int fieldCount = 3;

// Every byte of the field, a zero byte too.
QString fieldText(const QByteArray &field)
{
    return QString::fromUtf8(field.constData(), field.size());
}

} // namespace

TerminalIniFile::TerminalIniFile(const QString &path) : path(path) {}

QString TerminalIniFile::lockPath() const
{
    return path + QStringLiteral(".lock");
}

QList<TerminalIniEntry> TerminalIniFile::read() const
{
    QLockFile lock(lockPath());
    lock.tryLock(lockWaitMs);  // without the lock the read goes on: the list is still shown
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parse(file.readAll());
}

TerminalIniFile::WriteResult TerminalIniFile::write(const QList<TerminalIniEntry> &entries) const
{
    QLockFile lock(lockPath());
    if (!lock.tryLock(lockWaitMs))
        return WriteResult::LockFailed;
    QFile file(path);
    // Truncation happens at this open, so the lock must already be held; once it succeeds, the old
    // content is gone whatever follows.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return WriteResult::OpenFailed;
    const QByteArray content = format(entries);
    // write may only fill QFile's buffer, so the flush is needed for a device error to show up in
    // the result.
    bool written = file.write(content) == content.size() && file.flush();
    file.close();
    written = written && file.error() == QFileDevice::NoError;
    return written ? WriteResult::Written : WriteResult::WriteFailed;
}

QList<TerminalIniEntry> TerminalIniFile::parse(const QByteArray &content)
{
    QList<TerminalIniEntry> entries;
    QList<QByteArray> lines = content.split(lineEnd);
    if (content.endsWith(lineEnd))
        lines.removeLast();  // the empty text after the last line end is no line
    for (QByteArray line : lines) {
        if (line.endsWith(carriageReturn))
            line.chop(1);
        const QList<QByteArray> fields = line.split(fieldSeparator);
        if (fields.size() != fieldCount)
            continue;
        entries.append({fieldText(fields[0]), fieldText(fields[1]), fieldText(fields[2])});
    }
    return entries;
}

QByteArray TerminalIniFile::format(const QList<TerminalIniEntry> &entries)
{
    QByteArray content;
    for (const TerminalIniEntry &entry : entries) {
        // Nothing is escaped: a field holding a comma or a line end would not read back as the
        // same entry.
        content += entry.connectionType.toUtf8() + fieldSeparator + entry.target.toUtf8() + fieldSeparator
                   + entry.connection.toUtf8() + lineEnd;
    }
    return content;
}
