// ReadPortNo: the discovery port from the port file, the application directory +
// "/settings/ovtq-5ma_r_port_no.ini": lines "KEY:VALUE", the key "portnum" (exactly) with the port
// in decimal. The last "portnum" line wins; no file, no such line or no number gives 0.
#ifndef READPORTNO_H
#define READPORTNO_H

#include <QObject>
#include <QString>

class ReadPortNo : public QObject
{
    Q_OBJECT

public:
    explicit ReadPortNo(QObject *parent = nullptr);

    int portNo = 0;

    // The port in the file at path (the rule of StartRead); 0 when it cannot be opened.
    static int readFile(const QString &path);
    // The port in a file of that content.
    static int parse(const QString &content);

public slots:
    void StartRead();
};

#endif // READPORTNO_H
