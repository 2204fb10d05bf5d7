// A temporary copy of the editor's part of the install layout:
//
//   ROOT/TQ-MA1.app/Contents/MacOS/            the application directory, with settings/
//   ROOT/TQ-MA1.app/Contents/data/             Terminal.ini and its lock file
//
//   RosterLayout layout;
//   layout.writeTerminalIni("0,192.168.0.10,0\n");
//   MainWindow window(layout.applicationDir(), nullptr);
#ifndef ROSTERLAYOUT_H
#define ROSTERLAYOUT_H

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

class RosterLayout
{
public:
    RosterLayout();

    bool isValid() const;
    QString applicationDir() const;
    QString dataDir() const;
    QString terminalIniPath() const;
    QString lockPath() const { return terminalIniPath() + QStringLiteral(".lock"); }
    QString languageIniPath() const;

    bool writeTerminalIni(const QByteArray &content) const;
    // The file's bytes; a null array when it cannot be read.
    QByteArray terminalIni() const;
    bool writeLanguageIni(const QByteArray &content) const;
    QByteArray languageIni() const;
    // Copies the built catalogue StationRoster.qm into the application directory.
    bool copyCatalogue() const;
    // Copies the built program into the application directory; returns its path.
    QString copyProgram() const;

    static QString builtCatalogue();
    static QString builtProgram();

private:
    QTemporaryDir root;
};

#endif // ROSTERLAYOUT_H
