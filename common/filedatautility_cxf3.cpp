// The CxF3 result file.

#include "filedatautility.h"

#include "filedatautility_p.h"

using namespace FileDataPrivate;

// Builds a CxF3 document in memory: file information, one object for each patch, then the colour
// specification those objects refer to. The values of a patch come from CreateMeasurementDatas as
// a flat list of texts, which a running index hands out to the elements in column order. Device
// colours are taken directly from the patch instead. The document is saved only after all patches
// succeed, so an earlier failure writes nothing to path.
FuncRetCode FileDataUtility::OutputMeasurementXmlCxF3(const QString &path, const QString &creator,
                                                      const QString &description, const QString &created,
                                                      const MeasureConditionSetting &setting,
                                                      MeasureConditionIndex index,
                                                      const MeasurementDataSheets &sheets, const QString &serial)
{
    TQ_TRACE_ENTRY(trace);
    const SheetPatches sheet = firstSheet(sheets);
    if (!sheet.valid)
        return FuncRetFailure;

    QDomDocument document;
    QDomElement root = OutputXml(document, QStringLiteral("cc:CxF"), QString());
    // The cc: prefix is plain text in the element names here, so this attribute is what binds it
    // to the CxF3 namespace for a reader of the file.
    root.setAttribute("xmlns:cc", "http://colorexchangeformat.com/CxF3-core");
    root.setAttribute("xmlns:xsi", "http://www.w3.org/2001/XMLSchema-instance");

    // Made once, because the same text goes into the file information and into each patch object.
    const QString creationDate = createdText(parseCreated(created), QStringLiteral("yyyy/MM/ddThh:mm:ss"));
    QDomElement information = OutputXml(root, "cc:FileInformation", QString());
    OutputXml(information, "cc:Creator", creator);
    OutputXml(information, "cc:Description", description);
    OutputXml(information, "cc:CreationDate", creationDate);
    QDomElement tag = OutputXml(information, "cc:Tag", QString());
    tag.setAttribute("Name", "28178_TargetType");
    tag.setAttribute("Value", "CGATS.17");

    QDomElement resources = OutputXml(root, "cc:Resources", QString());
    QDomElement objects = OutputXml(resources, "cc:ObjectCollection", QString());
    // Literal names and values throughout the patch loop: no text is converted, and every node
    // shares the same few strings.
    auto colorElement = [this](QDomNode parent, const QString &name) {
        QDomElement element = OutputXml(parent, name, QString());
        // CS1 is a reference to the Id of the colour specification added after the loop. Change
        // one and the other must follow, or the values lose their illuminant, observer and
        // geometry.
        element.setAttribute(QStringLiteral("ColorSpecification"), QStringLiteral("CS1"));
        return element;
    };
    const QString densityStatus = GetDensityStatusString(setting.densityStatus);

    for (int32_ov j = 0; j < sheet.count; ++j) {
        const MeasurementData::MeasureData &patch = sheet.patches[j];
        QStringList row;
        // The first two entries of the row are the object's Id and Name; the measured values
        // follow in the order of the columns. The blocks below must therefore consume them in that
        // same order: density, Lab, LCh, XYZ, spectrum.
        const FuncRetCode result = CreateMeasurementDatas(row, setting, index, 0, patch, false, QStringLiteral("-"));
        if (result != FuncRetSuccess)
            return result;
        QDomElement object = OutputXml(objects, QStringLiteral("cc:Object"), QString());
        object.setAttribute(QStringLiteral("ObjectType"), QStringLiteral("Target"));
        object.setAttribute(QStringLiteral("Id"), row.at(0));
        object.setAttribute(QStringLiteral("Name"), row.at(1));
        OutputXml(object, QStringLiteral("cc:CreationDate"), creationDate);

        QDomElement values = OutputXml(object, QStringLiteral("cc:ColorValues"), QString());
        if (patch.colorType == 1) {
            QDomElement srgb = colorElement(values, QStringLiteral("cc:ColorSRGB"));
            OutputXml(srgb, QStringLiteral("cc:R"), twoDecimals(patch.colorValues[0]));
            OutputXml(srgb, QStringLiteral("cc:G"), twoDecimals(patch.colorValues[1]));
            OutputXml(srgb, QStringLiteral("cc:B"), twoDecimals(patch.colorValues[2]));
        }
        // Index of the next unread entry, starting after Id and Name. With density and Lab on,
        // density takes entries 2 to 5, Lab takes 6 to 8, and a spectrum would start at 9.
        int next = 2;
        // Captures next by reference, so each call moves the shared index on by three. value()
        // gives an empty text past the end of the row, where at() would require the entry to
        // exist.
        auto triple = [&](const QString &name, const QString (&children)[3]) {
            QDomElement element = colorElement(values, name);
            for (const QString &child : children)
                OutputXml(element, child, row.value(next++));
        };
        if (setting.density) {
            const QString filters[] = {QStringLiteral("Red"), QStringLiteral("Green"), QStringLiteral("Blue"),
                                       QStringLiteral("Black")};
            // The order of the filter names decides which density gets which label: the first
            // density entry is marked Red, the fourth Black.
            for (const QString &filter : filters) {
                QDomElement density = colorElement(values, QStringLiteral("cc:ColorDensity"));
                OutputXml(density, QStringLiteral("cc:Density"), row.value(next++));
                OutputXml(density, QStringLiteral("cc:Status"), densityStatus);
                OutputXml(density, QStringLiteral("cc:Filter"), filter);
            }
        }
        if (setting.colorLab)
            triple(QStringLiteral("cc:ColorCIELab"),
                   {QStringLiteral("cc:L"), QStringLiteral("cc:A"), QStringLiteral("cc:B")});
        if (setting.colorLCh)
            triple(QStringLiteral("cc:ColorCIELch"),
                   {QStringLiteral("cc:L"), QStringLiteral("cc:C"), QStringLiteral("cc:H")});
        if (setting.colorXYZ)
            triple(QStringLiteral("cc:ColorCIEXYZ"),
                   {QStringLiteral("cc:X"), QStringLiteral("cc:Y"), QStringLiteral("cc:Z")});
        if (setting.spectrum) {
            // Takes everything left in the row as one space-separated text, so this block has to
            // stay last among those that read the row.
            QDomElement spectrum = OutputXml(values, QStringLiteral("cc:ReflectanceSpectrum"), row.mid(next).join(' '));
            spectrum.setAttribute(QStringLiteral("StartWL"), QStringLiteral("380"));
            spectrum.setAttribute(QStringLiteral("ColorSpecification"), QStringLiteral("CS1"));
        }

        // Type 2 has just the four process colours. The colorant types start with the same four,
        // so both share this branch and differ in the element name and the spot colours.
        if (patch.colorType == 2 || isColorantType(patch.colorType)) {
            QDomElement device = OutputXml(object, QStringLiteral("cc:DeviceColorValues"), QString());
            QDomElement cmyk = colorElement(device, patch.colorType == 2 ? QStringLiteral("cc:ColorCMYK")
                                                                         : QStringLiteral("cc:ColorCMYKPlusN"));
            OutputXml(cmyk, QStringLiteral("cc:Cyan"), twoDecimals(patch.colorValues[0]));
            OutputXml(cmyk, QStringLiteral("cc:Magenta"), twoDecimals(patch.colorValues[1]));
            OutputXml(cmyk, QStringLiteral("cc:Yellow"), twoDecimals(patch.colorValues[2]));
            OutputXml(cmyk, QStringLiteral("cc:Black"), twoDecimals(patch.colorValues[3]));
            if (patch.colorType != 2) {
                // Every spot colour of a patch carries the same name, built from the colorant
                // count: a count of 6 gives "6Color".
                const QString spotName = QString::number(colorantCount(patch.colorType)) + QStringLiteral("Color");
                for (int k = 1; k <= 4; ++k) {
                    QDomElement spot = OutputXml(cmyk, QStringLiteral("cc:SpotColor"), QString());
                    OutputXml(spot, QStringLiteral("cc:Name"), spotName);
                    // The four process colours occupy colorValues 0 to 3, so k = 1 reads index 4
                    // and k = 4 reads index 7.
                    OutputXml(spot, QStringLiteral("cc:Percentage"), twoDecimals(patch.colorValues[3 + k]));
                }
            }
        }
    }

    QDomElement specifications = OutputXml(resources, "cc:ColorSpecificationCollection", QString());
    QDomElement colorSpecification = OutputXml(specifications, "cc:ColorSpecification", QString());
    // This Id is the target of every ColorSpecification attribute written in the patch loop.
    colorSpecification.setAttribute("Id", "CS1");
    QDomElement tristimulus = OutputXml(colorSpecification, "cc:TristimulusSpec", QString());
    OutputXml(tristimulus, "cc:Illuminant", tableText(StringsObserverIlluminant, setting.illuminant));
    OutputXml(tristimulus, "cc:Observer", tableText(StringsColorView, setting.observer));
    OutputXml(tristimulus, "cc:Method", "E308_Table5");
    QDomElement measurement = OutputXml(colorSpecification, "cc:MeasurementSpec", QString());
    OutputXml(measurement, "cc:MeasurementType", "Spectrum_Reflectance");
    QDomElement geometry = OutputXml(measurement, "cc:GeometryChoice", QString());
    QDomElement angle = OutputXml(geometry, "cc:SingleAngle", QString());
    OutputXml(angle, "cc:SingleAngleConfiguration", "Annular");
    OutputXml(angle, "cc:IlluminationAngle", "45");
    OutputXml(angle, "cc:MeasurementAngle", "0.0");
    QDomElement range = OutputXml(measurement, "cc:WavelengthRange", QString());
    // Together with the increment this gives each spectrum value its wavelength: the first is at
    // 380 nm, the third at 380 + 2 * 10 = 400 nm. The start must agree with the StartWL on each
    // patch's spectrum.
    range.setAttribute("StartWL", "380");
    range.setAttribute("Increment", "10");
    QDomElement device = OutputXml(measurement, "cc:Device", QString());
    OutputXml(device, "cc:Manufacture", "ORVELLE, INC.");
    OutputXml(device, "cc:Model", "TQ-5");
    OutputXml(device, "cc:SerialNumber", serial);

    return OutputXml(path, document);
}
