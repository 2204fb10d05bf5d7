/*
 * Fills a Qt Test table with pairs of raw file bytes and the entries a reader has to find in them.
 * addRows() declares the two columns first, since the row helpers stream their values in that
 * column order, and then adds rows on line structure, field content and encoding. byTarget() turns
 * the same expected entries into what a reader keyed by target would hold, so one table serves
 * both kinds of reader.
 */
#include "terminalinicases.h"

#include <QByteArray>
#include <QtTest>

namespace TerminalIniCases {

namespace {

const QChar replacement(QChar::ReplacementCharacter);
const QChar byteOrderMark(QChar::ByteOrderMark);

void addLineRows()
{
    const QStringList eth10{"0", "192.168.0.10", "0"};
    const QStringList usb{"1", "ABC12345", "1"};
    QTest::newRow("line end") << QByteArray("0,192.168.0.10,0\n") << Entries{eth10};
    QTest::newRow("CR LF") << QByteArray("0,192.168.0.10,0\r\n") << Entries{eth10};
    QTest::newRow("no last line end") << QByteArray("1,ABC12345,1") << Entries{usb};
    QTest::newRow("CR at the end of the file") << QByteArray("1,ABC12345,1\r") << Entries{usb};
    QTest::newRow("empty file") << QByteArray("") << Entries{};
    QTest::newRow("empty lines") << QByteArray("\n\r\n\n") << Entries{};
    QTest::newRow("two and four fields skipped") << QByteArray("0,192.168.0.10\n0,192.168.0.10,0,x\n1,ABC12345,1\n")
                                                 << Entries{usb};
    // Only LF ends a line. The lone CR joins both halves into one line of five fields ("1", "A",
    // "0\r1", "B", "0"), which is skipped.
    QTest::newRow("lone CR is part of the field") << QByteArray("1,A,0\r1,B,0\n") << Entries{};
    // One CR goes with the LF as the line end; the other stays in the third field.
    QTest::newRow("CR before CR LF kept") << QByteArray("1,ABC12345,1\r\r\n") << Entries{{"1", "ABC12345", "1\r"}};
    QTest::newRow("duplicates") << QByteArray("1,ABC12345,1\n1,ABC12345,0\n")
                                << Entries{usb, {"1", "ABC12345", "0"}};
    QTest::newRow("mixed") << QByteArray("0,192.168.0.10,0\r\ngarbage\n1,ABC12345,1\n\n0,10.0.0.5,0")
                           << Entries{eth10, usb, {"0", "10.0.0.5", "0"}};
}

void addFieldRows()
{
    QTest::newRow("blanks kept") << QByteArray(" 1 ,A B, 0 \n") << Entries{{" 1 ", "A B", " 0 "}};
    QTest::newRow("empty fields kept") << QByteArray(",,\n") << Entries{{"", "", ""}};
    QTest::newRow("any texts kept") << QByteArray("2,ABC12345,yes\n") << Entries{{"2", "ABC12345", "yes"}};
    QTest::newRow("CR inside a field kept") << QByteArray("1,AB\rC,0\n") << Entries{{"1", "AB\rC", "0"}};
    // The length 8 is needed because QByteArray would otherwise stop at the zero byte and the row
    // would hold just "1,A".
    QTest::newRow("zero byte kept") << QByteArray("1,A\0B,1\n", 8) << Entries{{"1", QString::fromUtf8("A\0B", 3), "1"}};
}

void addEncodingRows()
{
    const QString r(replacement);
    QTest::newRow("UTF-8") << QByteArray("1,\xe6\xa9\x9f\xe5\x99\xa8,0\n")
                           << Entries{{"1", QString::fromUtf8("\xe6\xa9\x9f\xe5\x99\xa8"), "0"}};
    // One replacement character stands for each undecodable byte: \xc0\xaf gives two, the encoded
    // surrogate \xed\xa0\x80 three. The literal is split before B because B is a hex digit and
    // would extend the \x80 escape.
    QTest::newRow("invalid UTF-8") << QByteArray("\xff,A\x80" "B,\xc0\xaf\n1,\xed\xa0\x80,0\n")
                                   << Entries{{r, "A" + r + "B", r + r}, {"1", r + r + r, "0"}};
    // A cut-off sequence must not swallow the separator after it: \xe6\xa9 gives two replacements
    // and the comma still ends the field, \xe5 gives one and the line still ends.
    QTest::newRow("invalid UTF-8 cut by a comma and a line end") << QByteArray("1,\xe6\xa9,\xe5\n0,10.0.0.1,0\n")
                                                                 << Entries{{"1", r + r, r}, {"0", "10.0.0.1", "0"}};
    // The mark is dropped on the second line too, not just at the start of the file.
    QTest::newRow("byte order mark at a line's start dropped")
        << QByteArray("\xef\xbb\xbf" "1,ABC12345,1\n\xef\xbb\xbf" "0,10.0.0.1,0\n")
        << Entries{{"1", "ABC12345", "1"}, {"0", "10.0.0.1", "0"}};
    QTest::newRow("byte order mark inside a line kept") << QByteArray("1,\xef\xbb\xbf" "ABC12345,\xef\xbb\xbf" "1\n")
                                                        << Entries{{"1", byteOrderMark + QStringLiteral("ABC12345"),
                                                                    byteOrderMark + QStringLiteral("1")}};
}

} // namespace

void addRows()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<Entries>("entries");
    addLineRows();
    addFieldRows();
    addEncodingRows();
}

QMap<QString, QStringList> byTarget(const Entries &entries)
{
    // insert() replaces an earlier value, so later lines win: ABC12345 with "1" and then "0" keeps
    // "0". The map is ordered by target, not by file position, and entries need at least two
    // fields for at(1).
    QMap<QString, QStringList> last;
    for (const QStringList &entry : entries)
        last.insert(entry.at(1), entry);
    return last;
}

} // namespace TerminalIniCases
