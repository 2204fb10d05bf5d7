/*
 * Works on the text with regular expressions, without an XML parser, so text that has no tags with
 * attributes gets only the masks. Masking comes first, and the tag positions used afterwards refer
 * to the masked text.
 */
#include "resultfiletext.h"

#include <QList>
#include <QRegularExpression>
#include <QStringList>

QByteArray ResultFileText::comparable(const QByteArray &file)
{
    static const QRegularExpression times(
        QStringLiteral("\\d{4}[/-]\\d\\d[/-]\\d\\d[ T]\\d\\d:\\d\\d:\\d\\d(\\.\\d+)?([+-]\\d\\d:\\d\\d|Z)?"));
    static const QRegularExpression compactTimes(QStringLiteral("\\b\\d{14}\\b"));
    static const QRegularExpression uuids(
        QStringLiteral("[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}"));
    static const QRegularExpression tag(QStringLiteral("<([\\w:.-]+)((?:\\s+[\\w:.-]+=\"[^\"]*\")+)(\\s*/?)>"));
    static const QRegularExpression attribute(QStringLiteral("[\\w:.-]+=\"[^\"]*\""));
    QString text = QString::fromUtf8(file);
    text.replace(times, QStringLiteral("TIME"));
    text.replace(compactTimes, QStringLiteral("TIME"));
    text.replace(uuids, QStringLiteral("UUID"));
    QString out;
    int last = 0;
    QRegularExpressionMatchIterator tags = tag.globalMatch(text);
    // Text between matches is copied as it is, which includes tags without attributes, since the
    // pattern needs at least one. A tag with y="1" x="2" comes out with x="2" y="1"; line breaks
    // between attributes become single spaces, and a closing slash is kept.
    while (tags.hasNext()) {
        const QRegularExpressionMatch match = tags.next();
        QStringList attributes;
        QRegularExpressionMatchIterator each = attribute.globalMatch(match.captured(2));
        while (each.hasNext())
            attributes << each.next().captured(0);
        attributes.sort();
        out += text.mid(last, match.capturedStart() - last);
        out += QLatin1Char('<') + match.captured(1) + QLatin1Char(' ') + attributes.join(QLatin1Char(' '))
               + match.captured(3) + QLatin1Char('>');
        last = match.capturedEnd();
    }
    out += text.mid(last);
    return out.toUtf8();
}

QString ResultFileText::firstDifference(const QByteArray &actual, const QByteArray &expected)
{
    const QList<QByteArray> a = actual.split('\n');
    const QList<QByteArray> b = expected.split('\n');
    for (int i = 0; i < qMax(a.size(), b.size()); ++i) {
        if (a.value(i) != b.value(i))
            return QStringLiteral("line %1: \"%2\" against \"%3\"")
                .arg(i + 1)
                .arg(QString::fromUtf8(a.value(i)), QString::fromUtf8(b.value(i)));
    }
    return QString();
}
