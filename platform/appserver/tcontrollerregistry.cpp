/*
 * Maps registration names to a meta-object and a factory, so a class can be inspected before an
 * object is made. Lookups are case-sensitive and expect the lower-case name.
 */
#include "tcontrollerregistry.h"

#include "tactioncontroller.h"

#include <QHash>

namespace {

struct Entry
{
    const QMetaObject *meta;
    TControllerRegistry::Factory factory;
};

// Filled while libraries load (one thread), read-only afterwards.
QHash<QByteArray, Entry> &entries()
{
    // Built on first use, so registrations during static initialisation find it ready in whatever
    // order they run.
    static QHash<QByteArray, Entry> table;
    return table;
}

} // namespace

bool TControllerRegistry::addFactory(const QByteArray &name, const QMetaObject *meta, Factory factory)
{
    // A repeated name replaces the earlier entry.
    entries().insert(name, Entry{meta, factory});
    return true;
}

TActionController *TControllerRegistry::create(const QByteArray &name)
{
    const auto it = entries().constFind(name);
    return it == entries().constEnd() ? nullptr : it->factory();
}

const QMetaObject *TControllerRegistry::metaObject(const QByteArray &name)
{
    const auto it = entries().constFind(name);
    return it == entries().constEnd() ? nullptr : it->meta;
}

bool TControllerRegistry::contains(const QByteArray &name)
{
    return entries().contains(name);
}
