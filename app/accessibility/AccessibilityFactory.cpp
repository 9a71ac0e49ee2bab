#include "app/accessibility/AccessibilityFactory.h"

#include "app/accessibility/AccessibleApplication.h"
#include "app/accessibility/AccessibleItem.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

// The object whose Qt Quick interface is being asked for: the factory
// steps aside for it.
QObject* innerRequestFor = nullptr;

// Qt asks the factories once per class of the object, most derived first;
// this one answers the first question, before any other factory is asked.
QAccessibleInterface* createInterface(const QString& className, QObject* object)
{
    if (!object || object == innerRequestFor || className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    if (object == QCoreApplication::instance())
        return new AccessibleApplication;
    if (!qobject_cast<QQuickItem*>(object) && !qobject_cast<QQuickWindow*>(object))
        return nullptr;
    // Qt Quick's own interface, none for an item it leaves out of the tree.
    // The cache keeps it under its own id, where only the wrapper reaches
    // it; the wrapper takes the object's place in the cache.
    QObject* outer = innerRequestFor;
    innerRequestFor = object;
    QAccessibleInterface* inner = QAccessible::queryAccessibleInterface(object);
    innerRequestFor = outer;
    if (!inner)
        return nullptr;
    return new AccessibleItem(inner, QAccessible::uniqueId(inner));
}

} // namespace

namespace AccessibilityFactory {

void install() { QAccessible::installFactory(createInterface); }

} // namespace AccessibilityFactory
