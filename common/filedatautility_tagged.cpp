// The tagged text result file ("#DATA_IDENTIFIER" to "#END_MEASUREMENT_DATA"), comma or tab separated.

#include "filedatautility.h"

#include "filedatautility_p.h"

using namespace FileDataPrivate;

// Writes the first sheet as header lines, a column line and one line per patch. The sheet is
// checked before the output is opened, so an unusable record creates no file. From then on each
// exit goes through finish().
FuncRetCode FileDataUtility::OutputMeasurementFormat(const QString &path, const QString &separator,
                                                     const QString &created, const MeasureConditionSetting &setting,
                                                     MeasureConditionIndex index, const MeasurementDataSheets &sheets,
                                                     const QString &serial)
{
    TQ_TRACE_ENTRY(trace);
    const SheetPatches sheet = firstSheet(sheets);
    if (!sheet.valid)
        return FuncRetFailure;
    TextOutput out(path);
    if (!out.isOpen())
        return FuncRetFailure;

    // Each header line is followed by an empty line.
    auto header = [&out](const QString &text) {
        out.line(text);
        out.line(QString());
    };
    header("#DATA_IDENTIFIER" + separator + "MEASUREMENT_DATA");
    header("#FORMAT_VERSION" + separator + "00.00");
    // A creation time that cannot be parsed leaves the field empty; the line itself is still
    // written.
    header("#CREATE_TIME" + separator + createdText(parseCreated(created), QStringLiteral("yyyyMMddhhmmss")));
    header("#INSTRUMENTATION" + separator + "\"ORVELLE, INC. TQ-5\"");
    header("#SERIAL" + separator + serial);
    header("#GEOMETRY" + separator + "\"45/0\"");
    // The statuses start at 3, the table at 0: status 7 gives index 4, DIN. A status below 3 wraps
    // round to a huge index, for which tableText gives an empty text.
    if (setting.density)
        header("#CONCENTRATION" + separator + tableText(StringsDensityWhiteBase, setting.densityWhiteBase) +
               separator + tableText(StringsDensityStatus, setting.densityStatus - 3));
    QStringList kinds;
    if (setting.colorLab)
        kinds << "L*a*b*";
    if (setting.colorLCh)
        kinds << "L*C*h";
    if (setting.colorXYZ)
        kinds << "XYZ";
    header("#COLOR" + separator + kinds.join('/') + separator + tableText(StringsColorView, setting.observer) +
           separator + tableText(StringsObserverIlluminant, setting.illuminant));
    if (setting.spectrum)
        header("#SPECTRUM");
    header("#CONDITION" + separator + tableText(StringsMeasureCondition, index));
    header("#MEASUREMENT_PATCH_COUNT" + separator + QString::number(sheets.patchCount));
    out.line("#BEGIN_MEASUREMENT_DATA");

    // The last four names match the long location that appendPatchRow writes.
    QStringList columns{"ID", "sheet", "area", "row", "column"};
    columns << colorColumnNames(firstColorType(sheet)) << measuredColumnNames(setting, QStringLiteral("SPECTRAL_NM"));
    out.line(columns.join(separator));

    const QByteArray separatorBytes = separator.toUtf8();
    for (int32_ov j = 0; j < sheet.count; ++j) {
        const MeasurementData::MeasureData &patch = sheet.patches[j];
        // The row goes straight into the output's buffer. Passing the same separator twice makes
        // the location's fields columns of their own.
        const FuncRetCode result = appendPatchRow(*this, out.bytes(), setting, index, patch, true, separatorBytes,
                                                  separatorBytes, patch.colorType);
        // The rows before the failed one are kept, without the end line, and the caller gets the
        // failure.
        if (result != FuncRetSuccess)
            return out.finish(result);
        out.endLine();
    }
    out.line("#END_MEASUREMENT_DATA");
    return out.finish(FuncRetSuccess);
}
