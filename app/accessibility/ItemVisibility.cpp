#include "app/accessibility/ItemVisibility.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace {

// The item's own box in its coordinates, or its children's where it has
// no area of its own; empty when neither has one.
QRectF drawnBox(const QQuickItem* item)
{
    const QRectF own(0, 0, item->width(), item->height());
    if (own.width() > 0 && own.height() > 0)
        return own;
    // childrenRect() reads only, but is not declared const.
    const QRectF children = const_cast<QQuickItem*>(item)->childrenRect();
    if (children.width() > 0 && children.height() > 0)
        return children;
    return {};
}

} // namespace

namespace ItemVisibility {

bool isHidden(const QQuickItem* item)
{
    if (!item || !item->window())
        return true;
    for (const QQuickItem* level = item; level; level = level->parentItem()) {
        if (!level->isVisible() || qFuzzyIsNull(level->opacity()))
            return true;
        if (level != item && level->clip() && (level->width() <= 0 || level->height() <= 0))
            return true;
    }
    return drawnBox(item).isEmpty();
}

bool isOutOfView(const QQuickItem* item)
{
    if (isHidden(item))
        return false;
    QRectF seen = item->mapRectToScene(drawnBox(item));
    for (const QQuickItem* level = item->parentItem(); level; level = level->parentItem()) {
        if (level->clip())
            seen &= level->mapRectToScene(QRectF(0, 0, level->width(), level->height()));
    }
    const QQuickWindow* window = item->window();
    seen &= QRectF(0, 0, window->width(), window->height());
    return seen.isEmpty();
}

QRect screenRect(const QQuickItem* item)
{
    if (isHidden(item))
        return {};
    const QRectF scene = item->mapRectToScene(drawnBox(item));
    const QPoint topLeft = item->window()->mapToGlobal(scene.topLeft().toPoint());
    return QRect(topLeft, scene.size().toSize());
}

} // namespace ItemVisibility
