#include "traceswitch.h"

#include <QByteArray>
#include <QString>
#include <QVector>
#include <QtDebug>

#include <cstring>

namespace {

// The trace text of each name a thread has traced: names are mostly the same few literals, so the
// text is made once and shared. A name is matched by its address and its characters.
struct CachedTrace {
    const char *address;
    QByteArray name;
    QString text;
};

QString traceText(const char *name)
{
    if (!name)
        name = "";
    thread_local QVector<CachedTrace> cache;
    for (const CachedTrace &entry : qAsConst(cache)) {
        if (entry.address == name && std::strcmp(entry.name.constData(), name) == 0)
            return entry.text;
    }
    const QString text = QStringLiteral("## ") + QString::fromUtf8(name) + QStringLiteral("().");
    const int maxCached = 256;
    if (cache.size() >= maxCached)
        cache.removeFirst();
    cache.append({name, QByteArray(name), text});
    return text;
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
