#include "traceswitch.h"

#include <QString>
#include <QtDebug>

namespace {

// The trace text of each name a thread has traced: names are mostly the same few literals, so the
// text is made once and shared. A name is looked up by its address in a small table of its own
// thread, in a few neighbouring slots, so that two names of one slot do not push each other out.
struct CachedTrace {
    const char *address = nullptr;
    QString text;
};

const int CacheSlots = 256;
const int CacheProbes = 4;

QString makeText(const char *name)
{
    return QStringLiteral("## ") + QString::fromUtf8(name) + QStringLiteral("().");
}

// Set when the thread's table is destroyed: a trace written later (from a static destructor) makes
// its text afresh.
thread_local bool cacheGone = false;

struct TraceCache {
    CachedTrace entries[CacheSlots];
    ~TraceCache() { cacheGone = true; }
};

QString traceText(const char *name)
{
    if (!name)
        name = "";
    if (cacheGone)
        return makeText(name);
    thread_local TraceCache cache;
    const quintptr home = reinterpret_cast<quintptr>(name) >> 3;
    for (int probe = 0; probe < CacheProbes; ++probe) {
        CachedTrace &entry = cache.entries[(home + quintptr(probe)) % CacheSlots];
        if (entry.address == name)
            return entry.text;
        if (!entry.address) {
            entry.address = name;
            entry.text = makeText(name);
            return entry.text;
        }
    }
    // Every slot near the name's is taken: the name replaces the first one's.
    CachedTrace &entry = cache.entries[home % CacheSlots];
    entry.address = name;
    entry.text = makeText(name);
    return entry.text;
}

} // namespace

void TraceSwitch::enter(const char *name) const
{
    if (!isEnabled())
        return;
    // What qDebug("## %s().", name) writes, without formatting the text each time.
    const QMessageLogContext context(QT_MESSAGELOG_FILE, QT_MESSAGELOG_LINE, QT_MESSAGELOG_FUNC, "default");
    qt_message_output(QtDebugMsg, context, traceText(name));
}
