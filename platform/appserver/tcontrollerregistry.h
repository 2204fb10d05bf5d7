#ifndef TCONTROLLERREGISTRY_H
#define TCONTROLLERREGISTRY_H

#include <QByteArray>
#include <QMetaType>
#include <QString>

class TActionController;
struct QMetaObject;

// Controller classes by registration name: the class name in lower case ("VersionController"
// is "versioncontroller"). A controller library registers each class when it is loaded:
//
//   // versioncontroller.cpp
//   T_REGISTER_CONTROLLER(VersionController)
//
// which also registers the class with Qt's type system under that name, so it needs a public
// default constructor, copy constructor and destructor. Registration happens while libraries are
// loaded; lookups afterwards may come from any thread.
class TControllerRegistry
{
public:
    using Factory = TActionController *(*)();

    template <class T>
    static bool add(const char *className)
    {
        const QByteArray name = QByteArray(className).toLower();
        qRegisterMetaType<T>(name.constData());
        return addFactory(name, &T::staticMetaObject, &create<T>);
    }

    // The controller registered under name, new, owned by the caller; null when none is.
    static TActionController *create(const QByteArray &name);
    // The class's meta-object, or null.
    static const QMetaObject *metaObject(const QByteArray &name);
    static bool contains(const QByteArray &name);

private:
    template <class T>
    static TActionController *create() { return new T(); }
    static bool addFactory(const QByteArray &name, const QMetaObject *meta, Factory factory);
};

#define T_REGISTER_CONTROLLER(TYPE)                                                                \
    namespace {                                                                                    \
    [[maybe_unused]] const bool TYPE##Registered = TControllerRegistry::add<TYPE>(#TYPE);                           \
    }

#endif // TCONTROLLERREGISTRY_H
