// RowJournal: the result rows that wait for the database, kept in a file of the instrument so
// that they outlive the agent.
//
// One record per line: the first eight hexadecimal digits of the record's SHA-1, a space, the row
// (its file name and bound values) in base64, a line feed. append() writes one record and syncs
// it before it returns. A last record without its line feed (the agent was killed while
// appending) is cut off when the journal is opened, so the next record starts on a line of its
// own; a line whose checksum or content does not hold is skipped, the others stay. clear()
// empties the file once no row waits. The file is created by the first append: an agent whose
// rows never wait leaves no file.
//
//   RowJournal journal(RowJournal::pathOf("../data", address, serial));
//   RowJournal::Contents kept = journal.open();   // an earlier agent's rows, oldest first
//   journal.append(row);  ...  journal.clear();
#ifndef ROWJOURNAL_H
#define ROWJOURNAL_H

#include <QString>
#include <QVariantList>
#include <QVector>

class RowJournal
{
public:
    struct Record {
        QString fileName;
        QVariantList values;
    };
    struct Contents {
        QVector<Record> records;
        int damaged = 0; // lines skipped, the cut-off last record included
    };

    // The journal of an instrument in the data directory: named by its serial number, or by "@"
    // and its address when it has none; characters other than letters, digits, '-' and '_' are
    // written as %XX, so that no serial or address names another place or another instrument's
    // journal.
    static QString pathOf(const QString &dataDirectory, const QString &address, const QString &serial);

    explicit RowJournal(const QString &path);
    ~RowJournal();
    RowJournal(const RowJournal &) = delete;
    RowJournal &operator=(const RowJournal &) = delete;

    QString path() const { return path_; }

    // Reads the records in the file (none when there is no file) and cuts off a torn last record.
    Contents open();
    // False when the record could not be written and synced.
    bool append(const Record &record);
    bool clear();

    // One record's line and back; false for a line that does not hold a record.
    static QByteArray encode(const Record &record);
    static bool decode(const QByteArray &line, Record &record);

private:
    bool openForAppend();

    QString path_;
    int fd_ = -1;
    bool empty_ = true;
};

#endif // ROWJOURNAL_H
