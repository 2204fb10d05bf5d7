// The CGATS.17 XML result file.

#include "filedatautility.h"

#include "filedatautility_p.h"

using namespace FileDataPrivate;

// Builds the result as a DOM tree in memory and saves it to path as the last step. A preamble
// describes the file, a section header holds the instrument and measuring conditions, and a data
// part holds the field list and a table with one row for each patch. Because saving comes last, a
// sheet that is not valid or a row that cannot be calculated returns its failure with nothing
// written to path.
FuncRetCode FileDataUtility::OutputMeasurementXmlcgats(const QString &path, const QString &originator,
                                                       const QString &fileDescriptor, const QString &created,
                                                       const QString &, const MeasureConditionSetting &setting,
                                                       MeasureConditionIndex index,
                                                       const MeasurementDataSheets &sheets, const QString &serial)
{
    TQ_TRACE_ENTRY(trace);
    const SheetPatches sheet = firstSheet(sheets);
    if (!sheet.valid)
        return FuncRetFailure;

    // QDomDocument takes this string as the name of the document type, so the system identifier
    // and the empty internal subset travel inside the name and come out together in the DOCTYPE
    // line.
    QDomDocument document(QStringLiteral("cgats17 SYSTEM \"cgats_data.dtd\" []"));
    QDomElement root = OutputXml(document, QStringLiteral("cgats17"), QStringLiteral(" standalone=\"yes\""));
    root.setAttribute("std_version", "1.0");
    root.setAttribute("dtd_version", "1.0");

    const QDateTime createdTime = parseCreated(created);
    // The returned element is a handle to the node inside the document, not a detached copy.
    // Children and attributes added through it later therefore end up in the saved tree.
    QDomElement preamble = OutputXml(root, "cgats17.preamble", QString());
    OutputXml(preamble, "standard", "CGATS.17");
    OutputXml(preamble, "originator", originator);
    OutputXml(preamble, "file_descriptor", fileDescriptor);
    // One parsed time is written in two forms: a readable date as the element text, and a sortable
    // date with the time as the attribute.
    OutputXml(preamble, "created", createdText(createdTime, QStringLiteral("MMMM d, yyyy")))
        .setAttribute("date", createdText(createdTime, QStringLiteral("yyyy/MM/ddThh:mm:ss")));

    QDomElement section = OutputXml(root, "cgats17.data_section", QString());
    QDomElement header = OutputXml(section, "cgats17.data_section_header", QString());
    QDomElement instrumentation = OutputXml(header, "instrumentation", "Orvelle Inc., TQ-5");
    instrumentation.setAttribute("manufacturer", "ORVELLE, INC.");
    instrumentation.setAttribute("model", "TQ-5");
    instrumentation.setAttribute("serial_number", serial);
    OutputXml(header, "measurement_geometry", "45/0");
    OutputXml(header, "measurement_source", tableText(StringsMeasureCondition, index));
    // Any one of the three colorimetric outputs is enough to need both weighting functions;
    // density and spectrum alone add neither.
    if (setting.colorLab || setting.colorLCh || setting.colorXYZ) {
        QDomElement illuminant = OutputXml(header, "weighting_function", QString());
        illuminant.setAttribute("name", "illuminant");
        illuminant.setAttribute("value", tableText(StringsObserverIlluminant, setting.illuminant));
        QDomElement observer = OutputXml(header, "weighting_function", QString());
        observer.setAttribute("name", "observer");
        observer.setAttribute("value", QStringLiteral("%1 %2").arg(tableText(StringsColorView, setting.observer),
                                                                    QStringLiteral("degree")));
    }
    QDomElement keyword = OutputXml(header, "keyword", QString());
    keyword.setAttribute("name", "SAMPLE_LOC");
    keyword.setAttribute("comment", "Patch location in printing form");
    const uint32_ov colorType = firstColorType(sheet);
    if (isColorantType(colorType)) {
        // The colorant count serves twice: with a count of 6, colors_in_set is "6" and color is
        // "6Color" on each element, and only color_number changes.
        const QString n = QString::number(colorantCount(colorType));
        for (int i = 1; i <= 8; ++i) {
            QDomElement processColor = OutputXml(header, "processcolor_id", QString());
            processColor.setAttribute("colors_in_set", n);
            processColor.setAttribute("color_number", QString::number(i));
            processColor.setAttribute("color", n + "Color");
        }
    }

    // The same settings and colour type are passed to the row helper below, so that the cells of a
    // row line up with these names.
    const QStringList names = cgatsFieldNames(*this, setting, colorType);
    QDomElement data = OutputXml(section, "cgats17.data_section_data", QString());
    OutputXml(data, "number_of_fields", QString::number(names.size()));
    QDomElement format = OutputXml(data, "data_format", QString());
    for (int p = 0; p < names.size(); ++p) {
        QDomElement field = OutputXml(format, "field_info", QString());
        // Positions count from 1 while the list counts from 0: the name at index 0 gets pos "1".
        field.setAttribute("pos", QString::number(p + 1));
        field.setAttribute("name", names.at(p));
    }
    OutputXml(data, "number_of_sets", QString::number(sheets.patchCount));
    QDomElement table = OutputXml(data, "table", QString());

    // Names made once: every element of the table shares them.
    const QString rowName = QStringLiteral("tr");
    const QString cellName = QStringLiteral("td");
    for (int32_ov j = 0; j < sheet.count; ++j) {
        const MeasurementData::MeasureData &patch = sheet.patches[j];
        QStringList items;
        const FuncRetCode result = patchRow(*this, items, setting, index, patch, false, QString(), colorType);
        // Tested before the row element is made, so a failed patch leaves no partial row, and the
        // unsaved document is simply dropped.
        if (result != FuncRetSuccess)
            return result;
        QDomElement tr = OutputXml(table, rowName, QString());
        for (const QString &item : qAsConst(items))
            OutputXml(tr, cellName, item);
    }
    // The outcome of saving becomes the result of the whole call.
    return OutputXml(path, document);
}
