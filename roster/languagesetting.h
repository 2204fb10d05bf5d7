#ifndef LANGUAGESETTING_H
#define LANGUAGESETTING_H

#include <QString>

class QTranslator;

// The editor's language: settings/Language.ini beside the executable, the translation catalogue
// StationRoster (.qm) there, and Qt's own catalogue for the standard buttons.
//
// Language.ini holds one decimal integer on its first line, written as the bare number without a
// line end: 0 English (no translation), 1 Japan (the catalogue is installed). A missing file or a
// first line that is no integer reads as 0; any other number is kept as it is.
class LanguageSetting
{
public:
    enum Language {
        English = 0,
        Japan = 1,
    };

    static QString path(const QString &applicationDir);
    static int read(const QString &path);
    // Errors are silent: when the file does not open, nothing is written.
    static void write(const QString &path, int language);

    // When Language.ini under applicationDir holds Japan, loads the catalogue from applicationDir
    // into translator and installs it in the application. False when the setting is another value
    // or the catalogue does not load: the window then shows its built-in English texts.
    static bool installCatalogue(QTranslator &translator, const QString &applicationDir);
    // When Language.ini under applicationDir holds Japan, loads Qt's own Japanese catalogue
    // qtbase_ja (the standard buttons' texts, Yes and No among them) from translationsDir into
    // translator and installs it in the application. False when the setting is another value or
    // the catalogue does not load: the message boxes then keep Qt's English buttons.
    static bool installQtCatalogue(QTranslator &translator, const QString &applicationDir,
                                   const QString &translationsDir);

private:
    // Loads catalogue from directory into translator and installs it, when Language.ini under
    // applicationDir holds Japan.
    static bool installWhenJapan(QTranslator &translator, const QString &applicationDir,
                                 const QString &catalogue, const QString &directory);
};

#endif // LANGUAGESETTING_H
