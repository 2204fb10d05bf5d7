// A second holder of the instrument list lock, as the editor would be: tq5inilocker INI_PATH.
// Commands on standard input, one per line, each answered by a line on standard output:
//   lock            takes the lock (waits for it), answers "locked"
//   release         releases it, answers "released"
//   slowwrite TEXT  takes the lock and rewrites the file from TEXT ("\n" written as \n), the first
//                   half, a pause, the rest; releases it and answers "written"
// The end of the input ends the program.
#include "terminalinifile.h"

#include <QByteArray>
#include <QFile>
#include <QThread>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

const int HalfWritePauseMs = 150;

void answer(const char *text)
{
    std::printf("%s\n", text);
    std::fflush(stdout);
}

bool slowWrite(const QString &path, QByteArray text)
{
    text.replace("\\n", "\n");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const int half = text.size() / 2;
    file.write(text.left(half));
    file.flush();
    QThread::msleep(HalfWritePauseMs);
    file.write(text.mid(half));
    return file.flush();
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2)
        return 2;
    TerminalIniFile ini(QString::fromLocal8Bit(argv[1]));
    std::string line;
    while (std::getline(std::cin, line)) {
        const QByteArray command = QByteArray::fromStdString(line);
        if (command == "lock") {
            answer(ini.lock() ? "locked" : "lock failed");
        } else if (command == "release") {
            ini.unlock();
            answer("released");
        } else if (command.startsWith("slowwrite ")) {
            const bool locked = ini.lock();
            const bool written = slowWrite(ini.path(), command.mid(10));
            ini.unlock();
            answer(locked && written ? "written" : "write failed");
        } else {
            answer("unknown");
        }
    }
    return 0;
}
