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

TerminalIniFile::TerminalIniFile(const QString &path) : filePath(path) {}

QString TerminalIniFile::lockPath() const
{
    return filePath + QStringLiteral(".lock");
}

TerminalIniList TerminalIniFile::read() const
{
    QLockFile lock(lockPath());
    lock.tryLock(lockWaitMs);  // without the lock the read goes on: the list is still shown
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parse(file.readAll());
}

TerminalIniFile::WriteResult TerminalIniFile::write(const TerminalIniList &list) const
{
    QLockFile lock(lockPath());
    if (!lock.tryLock(lockWaitMs))
        return WriteResult::LockFailed;
    QFile file(filePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return WriteResult::OpenFailed;
    const QByteArray content = format(list);
    bool written = file.write(content) == content.size() && file.flush();
    file.close();
    written = written && file.error() == QFileDevice::NoError;
    return written ? WriteResult::Written : WriteResult::WriteFailed;
}

TerminalIniList TerminalIniFile::parse(const QByteArray &content)
{
    TerminalIniList list;
    const QList<QByteArray> lines = content.split(lineEnd);
    for (QByteArray line : lines) {
        if (line.endsWith(carriageReturn))
            line.chop(1);
        const QStringList fields = lineText(line).split(QLatin1Char(fieldSeparator));
        if (fields.size() != fieldCount)
            continue;
        const TerminalIniEntry entry{fields.at(0), fields.at(1), fields.at(2)};
        list.append(entry);
    }
    return list;
}

QByteArray TerminalIniFile::format(const TerminalIniList &list)
{
    QByteArray content;
    for (const TerminalIniEntry &entry : list) {
        content += entry.connectionType.toUtf8() + fieldSeparator + entry.target.toUtf8() + fieldSeparator
                   + entry.connection.toUtf8() + lineEnd;
    }
    return content;
}
