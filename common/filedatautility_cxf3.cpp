// The CxF3 result file.

#include "filedatautility.h"

#include "filedatautility_p.h"

using namespace FileDataPrivate;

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
    root.setAttribute("xmlns:cc", "http://colorexchangeformat.com/CxF3-core");
    root.setAttribute("xmlns:xsi", "http://www.w3.org/2001/XMLSchema-instance");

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
    auto colorElement = [this](QDomNode parent, const QString &name) {
        QDomElement element = OutputXml(parent, name, QString());
        element.setAttribute("ColorSpecification", "CS1");
        return element;
    };
    const QString densityStatus = GetDensityStatusString(setting.densityStatus);

    for (int32_ov j = 0; j < sheet.count; ++j) {
        const MeasurementData::MeasureData &patch = sheet.patches[j];
        QStringList row;
        const FuncRetCode result = CreateMeasurementDatas(row, setting, index, 0, patch, false, QStringLiteral("-"));
        if (result != FuncRetSuccess)
            return result;
        QDomElement object = OutputXml(objects, "cc:Object", QString());
        object.setAttribute("ObjectType", "Target");
        object.setAttribute("Id", row.at(0));
        object.setAttribute("Name", row.at(1));
        OutputXml(object, "cc:CreationDate", creationDate);

        QDomElement values = OutputXml(object, "cc:ColorValues", QString());
        if (patch.colorType == 1) {
            QDomElement srgb = colorElement(values, "cc:ColorSRGB");
            OutputXml(srgb, "cc:R", twoDecimals(patch.colorValues[0]));
            OutputXml(srgb, "cc:G", twoDecimals(patch.colorValues[1]));
            OutputXml(srgb, "cc:B", twoDecimals(patch.colorValues[2]));
        }
        int next = 2;
        auto triple = [&](const QString &name, const char *const (&children)[3]) {
            QDomElement element = colorElement(values, name);
            for (const char *child : children)
                OutputXml(element, child, row.value(next++));
        };
        if (setting.density) {
            static const char *const filters[] = {"Red", "Green", "Blue", "Black"};
            for (const char *filter : filters) {
                QDomElement density = colorElement(values, "cc:ColorDensity");
                OutputXml(density, "cc:Density", row.value(next++));
                OutputXml(density, "cc:Status", densityStatus);
                OutputXml(density, "cc:Filter", filter);
            }
        }
        if (setting.colorLab)
            triple("cc:ColorCIELab", {"cc:L", "cc:A", "cc:B"});
        if (setting.colorLCh)
            triple("cc:ColorCIELch", {"cc:L", "cc:C", "cc:H"});
        if (setting.colorXYZ)
            triple("cc:ColorCIEXYZ", {"cc:X", "cc:Y", "cc:Z"});
        if (setting.spectrum) {
            QDomElement spectrum = OutputXml(values, "cc:ReflectanceSpectrum", row.mid(next).join(' '));
            spectrum.setAttribute("StartWL", "380");
            spectrum.setAttribute("ColorSpecification", "CS1");
        }

        if (patch.colorType == 2 || isColorantType(patch.colorType)) {
            QDomElement device = OutputXml(object, "cc:DeviceColorValues", QString());
            QDomElement cmyk = colorElement(device, patch.colorType == 2 ? "cc:ColorCMYK" : "cc:ColorCMYKPlusN");
            OutputXml(cmyk, "cc:Cyan", twoDecimals(patch.colorValues[0]));
            OutputXml(cmyk, "cc:Magenta", twoDecimals(patch.colorValues[1]));
            OutputXml(cmyk, "cc:Yellow", twoDecimals(patch.colorValues[2]));
            OutputXml(cmyk, "cc:Black", twoDecimals(patch.colorValues[3]));
            if (patch.colorType != 2) {
                const QString spotName = QString::number(colorantCount(patch.colorType)) + "Color";
                for (int k = 1; k <= 4; ++k) {
                    QDomElement spot = OutputXml(cmyk, "cc:SpotColor", QString());
                    OutputXml(spot, "cc:Name", spotName);
                    OutputXml(spot, "cc:Percentage", twoDecimals(patch.colorValues[3 + k]));
                }
            }
        }
    }

    QDomElement specifications = OutputXml(resources, "cc:ColorSpecificationCollection", QString());
    QDomElement colorSpecification = OutputXml(specifications, "cc:ColorSpecification", QString());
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
    range.setAttribute("StartWL", "380");
    range.setAttribute("Increment", "10");
    QDomElement device = OutputXml(measurement, "cc:Device", QString());
    OutputXml(device, "cc:Manufacture", "ORVELLE, INC.");
    OutputXml(device, "cc:Model", "TQ-5");
    OutputXml(device, "cc:SerialNumber", serial);

    return OutputXml(path, document);
}
