// The CGATS.17 text result file.

#include "filedatautility.h"

#include "filedatautility_p.h"

using namespace FileDataPrivate;

// Writes one measured sheet as line-based text: header lines, a list of field names, then one line
// for each patch. The sheet is checked first, the column names follow from the settings and the
// first patch's colour type, and a shared row helper appends the values straight to the output
// buffer. Once the output is open, every return goes through its finish step, which is handed the
// result so far.
FuncRetCode FileDataUtility::OutputMeasurementFormatcgats(const QString &path, const QString &separator,
                                                          const QString &originator, const QString &fileDescriptor,
                                                          const QString &created, const QString &,
                                                          const MeasureConditionSetting &setting,
                                                          MeasureConditionIndex index,
                                                          const MeasurementDataSheets &sheets, const QString &serial)
{
    TQ_TRACE_ENTRY(trace);
    // Comes before the output is constructed, so a sheet that is not valid fails without path
    // being opened.
    const SheetPatches sheet = firstSheet(sheets);
    if (!sheet.valid)
        return FuncRetFailure;
    TextOutput out(path);
    if (!out.isOpen())
        return FuncRetFailure;

    auto quoted = [](const QString &text) { return QLatin1Char('"') + text + QLatin1Char('"'); };
    out.line("CGATS.17");
    out.line("ORIGINATOR" + separator + quoted(originator));
    out.line("FILE_DESCRIPTOR" + separator + quoted(fileDescriptor));
    out.line("CREATED" + separator + quoted(createdText(parseCreated(created), QStringLiteral("yyyy/MM/ddThh:mm:ss"))));
    out.line("INSTRUMENTATION" + separator + quoted("ORVELLE, INC., TQ-5"));
    out.line("SERIAL" + separator + quoted(serial));
    out.line("MEASUREMENT_GEOMETRY" + separator + quoted("45/0"));
    out.line(QString());
    out.line("MEASUREMENT_SOURCE" + separator + quoted(tableText(StringsMeasureCondition, index)));
    // Illuminant and observer matter only to the colorimetric columns, so a file with just density
    // or spectrum carries neither line.
    if (setting.colorLab || setting.colorLCh || setting.colorXYZ) {
        out.line("WEIGHTING_FUNCTION" + separator +
                 quoted("ILLUMINANT," + tableText(StringsObserverIlluminant, setting.illuminant)));
        out.line("WEIGHTING_FUNCTION" + separator +
                 quoted("OBSERVER," + tableText(StringsColorView, setting.observer) + " degree"));
    }
    out.line("KEYWORD" + separator + quoted("SAMPLE_LOC") + " #Patch location in printing form");

    const uint32_ov colorType = firstColorType(sheet);
    // The order of the tests matters: sheetCount is compared with zero before element 0 of
    // measurementData is read.
    if (setting.processColorId == 1 && sheets.sheetCount != 0 && sheets.measurementData[0].patchCount2 > 0 &&
        sheet.count > 0 && isColorantType(colorType)) {
        const uint32_ov n = colorantCount(colorType);
        // The first arg call fills both %1 places and the second fills %2, so with n = 6 and i = 2
        // the text is "6 2 6Color".
        for (uint32_ov i = 1; i <= n; ++i)
            out.line("PROCESSCOLOR_ID" + separator + quoted(QStringLiteral("%1 %2 %1Color").arg(n).arg(i)));
    }

    // The declared field count and the format line both come from this one list, so they cannot
    // disagree.
    const QStringList names = cgatsFieldNames(*this, setting, colorType);
    out.line("NUMBER_OF_FIELDS" + separator + quoted(QString::number(names.size())));
    out.line("BEGIN_DATA_FORMAT");
    out.line(names.join(separator));
    out.line("END_DATA_FORMAT");
    out.line("NUMBER_OF_SETS" + separator + quoted(QString::number(sheets.patchCount)));
    out.line("BEGIN_DATA");

    const QByteArray separatorBytes = separator.toUtf8();
    for (int32_ov j = 0; j < sheet.count; ++j) {
        const MeasurementData::MeasureData &patch = sheet.patches[j];
        const FuncRetCode result = appendPatchRow(*this, out.bytes(), setting, index, patch, false, QByteArray(),
                                                  separatorBytes, patch.colorType);
        // A failed row ends the output before END_DATA, and its code goes to finish in place of
        // success.
        if (result != FuncRetSuccess)
            return out.finish(result);
        out.endLine();
    }
    out.line("END_DATA");
    return out.finish(FuncRetSuccess);
}
