#include "terminalappcommunication.h"

#include <QByteArray>
#include <QDebug>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// Longest line kept for the trace and the comparison; the rest of a longer line is dropped.
constexpr int maxLineLength = 4096;

} // namespace

TerminalAppCommunication::TerminalAppCommunication(QObject *parent) : QThread(parent)
{
    if (::pipe2(wakeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        wakeFds[0] = -1;
        wakeFds[1] = -1;
    }
}

TerminalAppCommunication::~TerminalAppCommunication()
{
    stopReading();
    for (int fd : wakeFds) {
        if (fd >= 0)
            ::close(fd);
    }
}

void TerminalAppCommunication::stopReading()
{
    if (wakeFds[1] >= 0) {
        const char byte = 0;
        while (::write(wakeFds[1], &byte, 1) < 0 && errno == EINTR) {
        }
    }
    wait();
}

void TerminalAppCommunication::run()
{
    qDebug("TerminalApp communication started.");

    QByteArray line;
    bool lineTooLong = false;
    bool stop = false;
    // True when the line is the stop command; every line is traced.
    auto takeLine = [&]() {
        if (line.endsWith('\r'))
            line.chop(1);
        qDebug("%s", line.constData());
        const bool isStop = !lineTooLong && line == QByteArrayLiteral("STOP");
        line.clear();
        lineTooLong = false;
        return isStop;
    };

    while (!stop) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wakeFds[0], POLLIN, 0}};
        const int ready = ::poll(fds, 2, -1); // a negative descriptor is ignored
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[1].revents & POLLIN)
            return; // asked to stop at shut-down: the agent is ending already
        if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)))
            continue;
        if (fds[0].revents & POLLNVAL)
            break;

        char buffer[4096];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            break;
        }
        if (count == 0)
            break; // end of input
        for (ssize_t i = 0; i < count && !stop; ++i) {
            if (buffer[i] == '\n') {
                stop = takeLine();
            } else if (line.size() < maxLineLength + 1) { // room for a carriage return
                line.append(buffer[i]);
            } else {
                lineTooLong = true;
            }
        }
    }
    if (!stop && !line.isEmpty())
        takeLine(); // the last line, without its line feed
    emit notifyTerminate();
}
