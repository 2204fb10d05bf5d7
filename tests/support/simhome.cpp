/*
 * Talks to the simulated instrument through files alone: the devices list and the feed and events
 * folders carry input to it, and the JSON logs bring back what it did. TQ5SIM_HOME leads this
 * process and its children to the temporary home. A test adds an instrument first, as this creates
 * the folders that feedSheet() and triggerEvent() move their files into, and then polls the logs,
 * because nothing signals a new entry.
 */
#include "simhome.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <QThread>

#include <atomic>

namespace {
// Shared by all homes of the process, and atomic so that threads never get the same number.
std::atomic<int> counter{0};

QString folderSafe(const QByteArray &text)
{
    QString out;
    for (unsigned char c : text) {
        // The bound of 0x80 matters: the byte 0xE9 alone would count as a letter. Other bytes
        // become a percent sign and two hex digits, so a colon gives %3A and a two-byte UTF-8
        // character gives two such groups.
        if (QChar::isLetterOrNumber(c) && c < 0x80)
            out += QChar(c);
        else if (c == '.' || c == '_' || c == '-')
            out += QChar(c);
        else
            out += QStringLiteral("%%1").arg(int(c), 2, 16, QChar('0')).toUpper();
    }
    return out;
}

// Names that sort in the order of writing.
QString orderedName(const QString &suffix)
{
    // Zero padding makes the order as text equal to the order as numbers: 1700000000000 with
    // counter 1 gives 01700000000000-000001. The counter separates names made within the same
    // millisecond.
    return QStringLiteral("%1-%2%3")
        .arg(QDateTime::currentMSecsSinceEpoch(), 14, 10, QChar('0'))
        .arg(++counter, 6, 10, QChar('0'))
        .arg(suffix);
}

// Writes beside the target, then renames into place.
bool moveInto(const QString &stagingDir, const QString &target, const QByteArray &content)
{
    // The staging file lies in the instrument's folder, outside feed and events, so a reader of
    // those never meets half a file. Being in the same tree also keeps the rename within one file
    // system.
    const QString staging = stagingDir + QStringLiteral("/.staging-") + orderedName(QString());
    QFile file(staging);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return false;
    file.close();
    return std::rename(QFile::encodeName(staging).constData(), QFile::encodeName(target).constData()) == 0;
}
} // namespace

// The old value is saved before the body replaces it, and hadPrevious_ tells an unset variable
// from an empty one. Without a temporary directory the variable stays untouched, so check
// isValid().
SimHome::SimHome()
    : previous_(qgetenv("TQ5SIM_HOME")), hadPrevious_(qEnvironmentVariableIsSet("TQ5SIM_HOME"))
{
    if (dir_.isValid()) {
        QFile devices(path() + QStringLiteral("/devices"));
        devices.open(QIODevice::WriteOnly);
        QDir().mkpath(path() + QStringLiteral("/instruments"));
        qputenv("TQ5SIM_HOME", QFile::encodeName(path()));
    }
}

// Puts back the value found at construction, so homes that overlap must be destroyed in reverse
// order. dir_ removes the files after this body.
SimHome::~SimHome()
{
    if (hadPrevious_)
        qputenv("TQ5SIM_HOME", previous_);
    else
        qunsetenv("TQ5SIM_HOME");
}

bool SimHome::isValid() const
{
    return dir_.isValid();
}

QString SimHome::path() const
{
    return dir_.path();
}

QProcessEnvironment SimHome::environment(const QProcessEnvironment &base) const
{
    QProcessEnvironment env = base;
    env.insert(QStringLiteral("TQ5SIM_HOME"), path());
    return env;
}

bool SimHome::addDeviceLine(const QByteArray &line)
{
    QFile devices(path() + QStringLiteral("/devices"));
    return devices.open(QIODevice::Append) && devices.write(line + '\n') == line.size() + 1;
}

QString SimHome::instrumentDir(const QString &address, const QString &serial) const
{
    // The cut counts UTF-8 bytes and comes before the escaping. SN0000012 is cut to SN000001 and
    // shares its folder, so serials have to differ within their first 8 bytes.
    const QString name = serial.isEmpty() ? QStringLiteral("ip-") + folderSafe(address.toUtf8().left(32))
                                          : QStringLiteral("sn-") + folderSafe(serial.toUtf8().left(8));
    return path() + QStringLiteral("/instruments/") + name;
}

QString SimHome::addInstrument(int connectionType, const QString &address, const QString &serial)
{
    // A failed append returns a null text before any folder is made. Adding the same instrument
    // again appends a second line but yields the same folder.
    if (!addDeviceLine(QByteArray::number(connectionType) + ',' + address.toUtf8() + ',' + serial.toUtf8()))
        return QString();
    const QString dir = instrumentDir(address, serial);
    for (const char *sub : {"/feed", "/events", "/display"})
        QDir().mkpath(dir + QLatin1String(sub));
    return dir;
}

bool SimHome::feedSheet(const QString &instrument, const QJsonObject &sheet) const
{
    return moveInto(instrument, instrument + QStringLiteral("/feed/") + orderedName(QStringLiteral(".json")),
                    QJsonDocument(sheet).toJson());
}

bool SimHome::triggerEvent(const QString &instrument, int code, int jobNumber, int value1, int value2) const
{
    // With the default values, event 103 is written as "103 0 0 0" and a newline.
    const QByteArray text = QByteArray::number(code) + ' ' + QByteArray::number(jobNumber) + ' '
                            + QByteArray::number(value1) + ' ' + QByteArray::number(value2) + '\n';
    return moveInto(instrument, instrument + QStringLiteral("/events/") + orderedName(QStringLiteral(".event")),
                    text);
}

bool SimHome::writeJobList(const QString &instrument, const QJsonArray &jobs) const
{
    // The list has one fixed name and is replaced as a whole: QSaveFile writes elsewhere and
    // renames in commit().
    QSaveFile file(instrument + QStringLiteral("/jobs.json"));
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(jobs).toJson()) >= 0 && file.commit();
}

QString SimHome::logPath(const QString &instrument, Log log) const
{
    const QString dir = instrument.isEmpty() ? path() : instrument;
    return dir + (log == Calls ? QStringLiteral("/calls.log") : QStringLiteral("/display.log"));
}

QList<QJsonObject> SimHome::readLog(const QString &instrument, Log log) const
{
    QList<QJsonObject> entries;
    QFile file(logPath(instrument, log));
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    // A last line that is still being written does not parse and is skipped; a later read picks it
    // up. Indexes therefore count parsed entries, not lines. A log that does not exist yet reads
    // as empty.
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        if (doc.isObject())
            entries.append(doc.object());
    }
    return entries;
}

// Positions in this filtered list are not log indexes. For from in the wait methods, take the size
// of readLog() before the action.
QList<QJsonObject> SimHome::calls(const QString &instrument, const QString &call) const
{
    QList<QJsonObject> out;
    for (const QJsonObject &e : readLog(instrument, Calls))
        if (e.value(QStringLiteral("call")).toString() == call)
            out.append(e);
    return out;
}

QJsonObject SimHome::waitForEntry(const QString &instrument, Log log,
                                  const std::function<bool(const QJsonObject &)> &match, int from,
                                  int timeoutMs) const
{
    QElapsedTimer timer;
    timer.start();
    // Each round reads the whole log again, so match can see the same entry many times and should
    // have no side effects. The time is checked after the search, so even a timeout of 0 gets one
    // look.
    for (;;) {
        const QList<QJsonObject> entries = readLog(instrument, log);
        for (int i = from; i < entries.size(); ++i)
            if (match(entries[i]))
                return entries[i];
        if (timer.elapsed() > timeoutMs)
            return QJsonObject();
        QThread::msleep(10);
    }
}

QJsonObject SimHome::waitForCall(const QString &instrument, const QString &call, int from, int code,
                                 int timeoutMs) const
{
    return waitForEntry(
        instrument, Calls,
        [&](const QJsonObject &e) {
            // An entry without "code" reads as 0 here, so asking for code 0 matches it as well.
            return e.value(QStringLiteral("call")).toString() == call
                   && (code == -1 || e.value(QStringLiteral("code")).toInt() == code);
        },
        from, timeoutMs);
}

QJsonObject SimHome::exampleSheet()
{
    QJsonArray patches;
    // Six colours fill the 2 rows of 3 patches below; change the two together. Three patches of 60
    // with two gaps of 5 take 190, which from 100 ends at 290 of the sheet's 400; downwards 125
    // from 200 ends at 325 of 500.
    const int rgb[6][3] = {{255, 255, 255}, {0, 0, 0}, {0, 160, 230}, {230, 0, 126}, {255, 240, 0}, {128, 128, 128}};
    for (const auto &c : rgb)
        patches.append(QJsonObject{{QStringLiteral("rgb"), QJsonArray{c[0], c[1], c[2]}}});
    const QJsonObject area{{QStringLiteral("row"), 2},          {QStringLiteral("column"), 3},
                           {QStringLiteral("leftTopX"), 100},   {QStringLiteral("leftTopY"), 200},
                           {QStringLiteral("patchWidth"), 60},  {QStringLiteral("patchHeight"), 60},
                           {QStringLiteral("patchGapWidth"), 5}, {QStringLiteral("patchGapHeight"), 5},
                           {QStringLiteral("patches"), patches}};
    const QJsonObject qr{{QStringLiteral("model"), QStringLiteral("TQ-5")},
                         {QStringLiteral("vendorID"), QStringLiteral("V001")},
                         {QStringLiteral("jobName"), QStringLiteral("JOB1")},
                         {QStringLiteral("chartSheets"), 1},
                         {QStringLiteral("chartCurrentSheet"), 1},
                         {QStringLiteral("measureCondition"), 1},
                         {QStringLiteral("illuminant"), 4},
                         {QStringLiteral("observer"), 1},
                         {QStringLiteral("dataKind"), 1},
                         {QStringLiteral("formatKind"), 0},
                         {QStringLiteral("uniqueData"), QStringLiteral("example")}};
    return QJsonObject{{QStringLiteral("qr"), qr},
                       {QStringLiteral("chart"), QJsonObject{{QStringLiteral("sheetWidth"), 400},
                                                             {QStringLiteral("sheetHeight"), 500},
                                                             {QStringLiteral("areas"), QJsonArray{area}}}}};
}
