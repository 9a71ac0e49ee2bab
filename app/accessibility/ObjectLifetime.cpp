#include "app/accessibility/ObjectLifetime.h"

#include <QMetaObject>
#include <QMetaType>
#include <QObject>

namespace ObjectLifetime {

bool isBeingDestroyed(const QObject* object)
{
    if (!object)
        return false;
    // The meta-object chain names the class the object was made as: a QML
    // type's meta-objects (a document, a component, an item given
    // properties of its own) come first and have no meta type; the first
    // with one is the C++ class. qt_metacast is virtual, so it answers for
    // the classes whose destructors have not run yet: it no longer knows
    // that class once its destructor has run.
    for (const QMetaObject* meta = object->metaObject(); meta; meta = meta->superClass()) {
        if (meta->metaType().isValid())
            return const_cast<QObject*>(object)->qt_metacast(meta->className()) == nullptr;
    }
    return false;
}

} // namespace ObjectLifetime
