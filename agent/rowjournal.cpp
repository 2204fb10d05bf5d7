/*
 * Turns waiting rows into checksummed text lines and appends them through one descriptor, kept
 * from the first append until destruction. open() comes before the first append: it cuts a torn
 * tail that O_APPEND would otherwise write behind, and sets empty_ from what the file holds.
 * append() and clear() keep that flag current, so clearing an empty journal touches no file.
 */
#include "rowjournal.h"

#include "bufferedwriter.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <fcntl.h>
#include <unistd.h>

namespace {

const int ChecksumDigits = 8;
// Shared by encode() and decode(): a stream read with another version than it was written with may
// not give the same values.
const QDataStream::Version RecordVersion = QDataStream::Qt_5_15;

QByteArray checksumOf(const QByteArray &payload)
{
    return QCryptographicHash::hash(payload, QCryptographicHash::Sha1).toHex().left(ChecksumDigits);
}

// A stream can carry other QVariant types, but decode() refuses them: a record holding a double,
// say, counts as damaged at the next open().
bool isBoundValue(const QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::QString:
    case QMetaType::Int:
    case QMetaType::LongLong:
        return true;
    default:
        return false;
    }
}

// A plain file name: no directory part, not "." or "..".
bool isPlainName(const QString &name)
{
    // RowStore joins this name to the result directory: "a.xml" passes, "../a.xml" does not.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".") &&
           name != QLatin1String("..") && !name.contains(QChar(0));
}

// The directory's entry of a new file is synced with it.
void syncDirectoryOf(const QString &path)
{
    const int directory = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_CLOEXEC);
    if (directory < 0)
        return;
    ::fsync(directory);
    ::close(directory);
}

} // namespace

QString RowJournal::pathOf(const QString &dataDirectory, const QString &address, const QString &serial)
{
    // '~' and '.' are listed because the encoding leaves them as they are by default. '@' becomes
    // %40, so the serial "@5" gives "%405" and cannot meet the name of the address "5".
    const auto encoded = [](const QString &text) {
        return QString::fromLatin1(text.toUtf8().toPercentEncoding(QByteArray(), QByteArray("~.")));
    };
    const QString name = serial.isEmpty() ? QStringLiteral("@") + encoded(address) : encoded(serial);
    return dataDirectory + QStringLiteral("/waiting_rows_") + name + QStringLiteral(".journal");
}

RowJournal::RowJournal(const QString &path) : path_(path) {}

RowJournal::~RowJournal()
{
    if (fd_ >= 0)
        ::close(fd_);
}

QByteArray RowJournal::encode(const Record &record)
{
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    stream.setVersion(RecordVersion);
    stream << record.fileName << record.values;
    return checksumOf(payload) + ' ' + payload.toBase64() + '\n';
}

bool RowJournal::decode(const QByteArray &line, Record &record)
{
    // The space is at index 8 and the base64 text starts at index 9.
    if (line.size() < ChecksumDigits + 1 || line.at(ChecksumDigits) != ' ')
        return false;
    const QByteArray payload = QByteArray::fromBase64(line.mid(ChecksumDigits + 1), QByteArray::AbortOnBase64DecodingErrors);
    if (payload.isEmpty() || checksumOf(payload) != line.left(ChecksumDigits))
        return false;
    QDataStream stream(payload);
    stream.setVersion(RecordVersion);
    Record read;
    stream >> read.fileName >> read.values;
    if (stream.status() != QDataStream::Ok || !stream.atEnd() || !isPlainName(read.fileName))
        return false;
    for (const QVariant &value : qAsConst(read.values)) {
        if (!isBoundValue(value))
            return false;
    }
    record = read;
    return true;
}

RowJournal::Contents RowJournal::open()
{
    Contents contents;
    QFile file(path_);
    // Never created here: a read-write open would.
    if (!file.exists() || !file.open(QIODevice::ReadWrite))
        return contents;
    const QByteArray text = file.readAll();
    // For "abc\nde" whole is 4 and the file is cut from 6 bytes to 4; without a line feed
    // lastIndexOf gives -1, whole is 0 and everything is cut.
    const int whole = text.lastIndexOf('\n') + 1;
    if (whole < text.size()) {
        ++contents.damaged;
        file.resize(whole);
        ::fdatasync(file.handle());
    }
    for (const QByteArray &line : text.left(whole).split('\n')) {
        if (line.isEmpty())
            continue;
        Record record;
        if (decode(line, record))
            contents.records.append(record);
        else
            ++contents.damaged;
    }
    // Damaged whole lines count as content, so a later clear() still removes them.
    empty_ = whole == 0;
    return contents;
}

bool RowJournal::openForAppend()
{
    if (fd_ >= 0)
        return true;
    // Asked before the open, since O_CREAT would make the answer true either way.
    const bool existed = QFileInfo::exists(path_);
    fd_ = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ >= 0 && !existed)
        syncDirectoryOf(path_);
    return fd_ >= 0;
}

bool RowJournal::append(const Record &record)
{
    if (!openForAppend())
        return false;
    // The length to cut back to when the write or the sync fails.
    const off_t before = ::lseek(fd_, 0, SEEK_END);
    if (before < 0)
        return false;
    const QByteArray bytes = encode(record);
    if (BufferedWriter::writeFully(fd_, bytes.constData(), bytes.size()) != bytes.size() ||
        ::fdatasync(fd_) != 0) {
        // A part of the record would join the next one's line.
        [[maybe_unused]] const int cut = ::ftruncate(fd_, before);
        return false;
    }
    empty_ = false;
    return true;
}

bool RowJournal::clear()
{
    if (empty_)
        return true;
    // With O_APPEND the next record then starts at offset 0. A failure leaves empty_ false, so the
    // next call tries again.
    if (!openForAppend() || ::ftruncate(fd_, 0) != 0 || ::fdatasync(fd_) != 0)
        return false;
    empty_ = true;
    return true;
}
