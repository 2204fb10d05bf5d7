// Result files made comparable across processes: creation times and UUIDs masked, and the
// attributes of every XML start tag put in name order (Qt's DOM writes attributes in an order
// that differs from process to process).
#ifndef RESULTFILETEXT_H
#define RESULTFILETEXT_H

#include <QByteArray>
#include <QString>

class ResultFileText
{
public:
    static QByteArray comparable(const QByteArray &file);
    // The first line in which two texts differ ("line N: A against B"), or the empty text.
    static QString firstDifference(const QByteArray &actual, const QByteArray &expected);
};

#endif // RESULTFILETEXT_H
