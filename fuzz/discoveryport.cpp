// The discovery port file reader on any bytes: reading never fails, and a "portnum" line added
// at the end of any content wins (but after a UTF-16 or UTF-32 byte order mark, which makes the
// whole file read in that encoding).
#include "fuzzinput.h"
#include "readportno.h"

#include <QByteArray>

namespace {

const int AddedPort = 4242;

bool hasWideByteOrderMark(const QByteArray &content)
{
    return content.startsWith("\xfe\xff") || content.startsWith("\xff\xfe") || content.startsWith(QByteArray("\0\0\xfe\xff", 4));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray content(reinterpret_cast<const char *>(data), int(size));
    ReadPortNo::readFile(FuzzInput::scratchFile("port.ini", data, size));
    if (hasWideByteOrderMark(content))
        return 0;
    const QByteArray added = content + "\nportnum:" + QByteArray::number(AddedPort) + "\n";
    const QString path = FuzzInput::scratchFile("port-added.ini", reinterpret_cast<const uint8_t *>(added.constData()),
                                                size_t(added.size()));
    if (ReadPortNo::readFile(path) != AddedPort)
        FuzzInput::fail("a last portnum line does not win", content.toPercentEncoding());
    return 0;
}
