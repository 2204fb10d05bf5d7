#include "traceswitch.h"

#include <QString>
#include <QtDebug>

namespace {

// The trace text of each name a thread has traced: names are mostly the same few literals, so the
// text is made once and shared. A name is looked up by its address in a small table of its own
// thread.
struct CachedTrace {
    const char *address = nullptr;
    QString text;
};

const int CacheSlots = 64;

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
    CachedTrace &entry = cache.entries[(reinterpret_cast<quintptr>(name) >> 3) % CacheSlots];
    if (entry.address != name) {
        entry.address = name;
        entry.text = makeText(name);
    }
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
