#ifndef QRCODEINFO_H
#define QRCODEINFO_H

#include <tabstractmodel.h>

#include <QJsonArray>
#include <QList>
#include <QSharedDataPointer>
#include <QVariantMap>

class QrCodeInfoObject;

// The model of one row of qr_code_info. Copies as MeasureResultFile does: the copy constructor copies,
// operator= shares until modelData() detaches. The identifier is the database's (no setter).
class QrCodeInfo : public TAbstractModel
{
public:
    QrCodeInfo();
    QrCodeInfo(const QrCodeInfo &other);
    QrCodeInfo(const QrCodeInfoObject &object);
    ~QrCodeInfo() override;

    int id() const;
    QrCodeInfo &operator=(const QrCodeInfo &other);

    bool create() override;
    bool save() override;
    bool update() override;
    bool remove() override;

    // Inserts a record with the map's values; the record is cleared when the insert fails.
    static QrCodeInfo create(const QVariantMap &values);
    // The row with that identifier; a model of an empty record when there is none.
    static QrCodeInfo get(int id);
    static int count();
    static QList<QrCodeInfo> getAll();
    static QJsonArray getAllJson();

private:
    QSharedDataPointer<QrCodeInfoObject> d;

    TSqlObject *modelData() override;
    const TSqlObject *modelData() const override;
};

#endif // QRCODEINFO_H
