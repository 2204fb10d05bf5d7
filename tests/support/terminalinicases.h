// The line format of the instrument list file Terminal.ini as one Qt Test table, run against each
// of its readers (TQ-MA1's and StationRoster's, which share no code): the file's bytes and the
// entries they hold in file order, each as its three field texts. A reader that keys the entries
// by target keeps the last line of each target (byTarget()).
//
//   void ReaderTest::format_data() { TerminalIniCases::addRows(); }
//   void ReaderTest::format()
//   {
//       QFETCH(QByteArray, content);
//       QFETCH(TerminalIniCases::Entries, entries);
//       QCOMPARE(entriesReadFrom(content), entries);
//   }
#ifndef TERMINALINICASES_H
#define TERMINALINICASES_H

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace TerminalIniCases {

typedef QList<QStringList> Entries;

// Adds the columns "content" (QByteArray) and "entries" (Entries) and the rows.
void addRows();

// The last entry of each target, keyed by it.
QMap<QString, QStringList> byTarget(const Entries &entries);

} // namespace TerminalIniCases

#endif // TERMINALINICASES_H
