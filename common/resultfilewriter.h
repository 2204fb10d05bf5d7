// ResultFileWriter: the result-file writer of each output kind with the texts that every result
// file of this terminal carries (maker, file descriptor, empty reserved text).
//
// The value calculations set the instrument library's options, which are one state for the whole
// process, so write() holds one process-wide lock for the whole writer call: writers of several
// threads (concurrent web requests) run one at a time and never interleave their option settings.
#ifndef RESULTFILEWRITER_H
#define RESULTFILEWRITER_H

#include "measurementdata.h"

#include <QDateTime>
#include <QString>

class ResultFileWriter
{
public:
    // Originator (CGATS.17) and creator (CxF3) of every result file.
    static QString makerName();
    // File descriptor (CGATS.17) and description (CxF3) of every result file.
    static QString fileDescriptor();
    // The current local date and time in the creation-time form "yyyy/MM/dd hh:mm:ss.zzz".
    static QString creationTime();
    // time in that form.
    static QString creationTime(const QDateTime &time);

    // True for the output kinds 0 to 4, which have a writer.
    static bool hasWriter(uint32_ov kind);

    // Writes the result file of the output kind at path with the writers of FileDataUtility:
    // CGATS.17 XML (0), CGATS.17 text with tabs (1), CxF3 (2), tagged text with "," (3) or tabs (4).
    // 0 when the writer succeeded; -1 when it failed or the kind has no writer (nothing written).
    static FuncRetCode write(uint32_ov kind, const QString &path, const QString &created,
                             const MeasureConditionSetting &setting, MeasureConditionIndex index,
                             const MeasurementDataSheets &sheets, const QString &serial);
};

#endif // RESULTFILEWRITER_H
