/*
 * Builds the directory tree inside a temporary directory and gives tests the paths and raw bytes
 * of the two ini files in it. The constructor makes the directories, the path methods derive each
 * location from the temporary root, and the write and read methods hand those paths to two file
 * helpers. Opening a file does not create its directory, so writing depends on the constructor's
 * success, which isValid() reports. The tree goes when the object does.
 */
#include "rosterlayout.h"

#include <QDir>
#include <QFile>

namespace {

// A short write counts as a failure too, because the written byte count must equal the content's
// size.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray content = file.readAll();
    // An empty file must not look unreadable, so a null result of a successful read becomes an
    // empty, non-null array.
    return content.isNull() ? QByteArray("") : content;
}

} // namespace

RosterLayout::RosterLayout()
{
    if (root.isValid()) {
        QDir().mkpath(applicationDir() + QStringLiteral("/settings"));
        QDir().mkpath(dataDir());
    }
}

bool RosterLayout::isValid() const
{
    return root.isValid() && QDir(applicationDir() + QStringLiteral("/settings")).exists() && QDir(dataDir()).exists();
}

QString RosterLayout::applicationDir() const
{
    return root.path() + QStringLiteral("/TQ-MA1.app/Contents/MacOS");
}

QString RosterLayout::dataDir() const
{
    return root.path() + QStringLiteral("/TQ-MA1.app/Contents/data");
}

QString RosterLayout::terminalIniPath() const
{
    return dataDir() + QStringLiteral("/Terminal.ini");
}

QString RosterLayout::languageIniPath() const
{
    return applicationDir() + QStringLiteral("/settings/Language.ini");
}

bool RosterLayout::writeTerminalIni(const QByteArray &content) const
{
    return writeFile(terminalIniPath(), content);
}

QByteArray RosterLayout::terminalIni() const
{
    return readFile(terminalIniPath());
}

bool RosterLayout::writeLanguageIni(const QByteArray &content) const
{
    return writeFile(languageIniPath(), content);
}

QByteArray RosterLayout::languageIni() const
{
    return readFile(languageIniPath());
}

bool RosterLayout::copyCatalogue() const
{
    // QFile::copy() does not overwrite, so a second call on the same layout returns false.
    return QFile::copy(builtCatalogue(), applicationDir() + QStringLiteral("/StationRoster.qm"));
}

QString RosterLayout::copyProgram() const
{
    const QString path = applicationDir() + QStringLiteral("/StationRoster");
    return QFile::copy(builtProgram(), path) ? path : QString();
}

QString RosterLayout::builtCatalogue()
{
    return QStringLiteral(TQ_BINARY_DIR "/roster/StationRoster.qm");
}

QString RosterLayout::builtProgram()
{
    return QStringLiteral(TQ_BINARY_DIR "/roster/StationRoster");
}
