#include "app/accessibility/AccessibleApplication.h"

#include <QGuiApplication>
#include <QWindow>

QObjectList AccessibleApplication::windowObjects()
{
    QObjectList out;
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (QWindow* window : windows) {
        if (window->type() == Qt::Desktop || !window->isVisible())
            continue;
        if (QAccessibleInterface* root = window->accessibleRoot()) {
            if (root->object())
                out.append(root->object());
        }
    }
    return out;
}

int AccessibleApplication::childCount() const { return int(windowObjects().size()); }

int AccessibleApplication::indexOfChild(const QAccessibleInterface* child) const
{
    return child ? int(windowObjects().indexOf(child->object())) : -1;
}

QAccessibleInterface* AccessibleApplication::child(int index) const
{
    const QObjectList objects = windowObjects();
    return index >= 0 && index < objects.size() ? QAccessible::queryAccessibleInterface(objects.at(index)) : nullptr;
}
