/*
 * Supplies the fixed texts and the creation time of a result file, and hands a measurement to the
 * FileDataUtility writer that its output kind selects. write() adds maker and descriptor only for
 * the CGATS and CxF3 kinds; the tagged kinds differ from each other only in their separator. The
 * creation time is passed in by the caller, not taken inside write().
 */
#include "resultfilewriter.h"

#include "filedatautility.h"

#include <QDateTime>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex &writerLock()
{
    // Built on first use, which C++ keeps to one construction even when several threads arrive
    // together.
    static QMutex lock;
    return lock;
}

} // namespace

QString ResultFileWriter::makerName()
{
    return QStringLiteral("ORVELLE, INC.");
}

QString ResultFileWriter::fileDescriptor()
{
    return QStringLiteral("TQ-5 Terminal");
}

QString ResultFileWriter::creationTime()
{
    return creationTime(QDateTime::currentDateTime());
}

QString ResultFileWriter::creationTime(const QDateTime &time)
{
    // ASCII digits whatever the locale: the text goes into the files and the database.
    return QLocale::c().toString(time, QStringLiteral("yyyy/MM/dd hh:mm:ss.zzz"));
}

bool ResultFileWriter::hasWriter(uint32_ov kind)
{
    // One comparison is enough because the kinds with a writer run from 0 to 4 without a gap; a
    // new kind needs both this bound and a case in write().
    return kind <= OutputKindTaggedTab;
}

FuncRetCode ResultFileWriter::write(uint32_ov kind, const QString &path, const QString &created,
                                    const MeasureConditionSetting &setting, MeasureConditionIndex index,
                                    const MeasurementDataSheets &sheets, const QString &serial)
{
    FileDataUtility *files = FileDataUtility::instance();
    const QString maker = makerName();
    const QString descriptor = fileDescriptor();
    const QString reserved = QString();
    const QString tab = QStringLiteral("\t");
    // Held until the chosen writer has returned, since the return value is computed before locker
    // is destroyed.
    QMutexLocker locker(&writerLock());
    switch (kind) {
    case OutputKindCgatsXml:
        return files->OutputMeasurementXmlcgats(path, maker, descriptor, created, reserved, setting, index, sheets,
                                                serial);
    case OutputKindCgatsText:
        return files->OutputMeasurementFormatcgats(path, tab, maker, descriptor, created, reserved, setting, index,
                                                   sheets, serial);
    case OutputKindCxF3:
        return files->OutputMeasurementXmlCxF3(path, maker, descriptor, created, setting, index, sheets, serial);
    case OutputKindTaggedComma:
        return files->OutputMeasurementFormat(path, QStringLiteral(","), created, setting, index, sheets, serial);
    case OutputKindTaggedTab:
        return files->OutputMeasurementFormat(path, tab, created, setting, index, sheets, serial);
    default:
        return FuncRetFailure;
    }
}
