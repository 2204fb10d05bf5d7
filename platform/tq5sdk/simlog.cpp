/*
 * Stamps each entry with process id, sequence number and UTC time, then appends it as one line of
 * JSON, opening and closing the file on every call.
 */
#include "simlog.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {
std::atomic<qint64> sequence{0};
}

bool SimLog::append(const QString &path, QJsonObject entry)
{
    entry.insert(QStringLiteral("pid"), qint64(getpid()));
    entry.insert(QStringLiteral("seq"), ++sequence);
    entry.insert(QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    QByteArray line = QJsonDocument(entry).toJson(QJsonDocument::Compact);
    line.append('\n');
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const char *p = line.constData();
    qint64 left = line.size();
    // A write can take only part of the line or be interrupted by a signal, so the loop goes on
    // from p; another failure leaves bytes over and returns false.
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        p += n;
        left -= n;
    }
    ::close(fd);
    return left == 0;
}
