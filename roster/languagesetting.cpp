#include "languagesetting.h"

#include <QCoreApplication>
#include <QFile>
#include <QTranslator>

namespace {

const int decimal = 10;

} // namespace

QString LanguageSetting::path(const QString &applicationDir)
{
    return applicationDir + QStringLiteral("/settings/Language.ini");
}

int LanguageSetting::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return English;
    bool ok = false;
    // An empty file gives an empty line, which is no number, and so reads as English.
    const int value = QString::fromUtf8(file.readLine()).trimmed().toInt(&ok, decimal);
    return ok ? value : English;
}

void LanguageSetting::write(const QString &path, int language)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write(QByteArray::number(language));
}

bool LanguageSetting::installCatalogue(QTranslator &translator, const QString &applicationDir)
{
    return installWhenJapan(translator, applicationDir, QStringLiteral("StationRoster"), applicationDir);
}

bool LanguageSetting::installQtCatalogue(QTranslator &translator, const QString &applicationDir,
                                         const QString &translationsDir)
{
    return installWhenJapan(translator, applicationDir, QStringLiteral("qtbase_ja"), translationsDir);
}

bool LanguageSetting::installWhenJapan(QTranslator &translator, const QString &applicationDir,
                                       const QString &catalogue, const QString &directory)
{
    if (read(path(applicationDir)) != Japan)
        return false;
    if (!translator.load(catalogue, directory))
        return false;
    return QCoreApplication::installTranslator(&translator);
}
