#include "languagesetting.h"
#include "mainwindow.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    if (argc == 2) {
        std::fputs(std::strcmp(argv[1], "--version") == 0 ? STATIONROSTER_VERSION "\n" : "Invalid argument.\n", stdout);
        std::fflush(stdout);
        return 0;
    }

    QApplication app(argc, argv);
    QTranslator translator;
    LanguageSetting::installCatalogue(translator, QCoreApplication::applicationDirPath());
    QTranslator qtTranslator;
    LanguageSetting::installQtCatalogue(qtTranslator, QCoreApplication::applicationDirPath(),
                                        QLibraryInfo::location(QLibraryInfo::TranslationsPath));

    MainWindow window;
    window.show();
    return app.exec();
}
