#pragma once

// Whether a Qt Quick item shows to the user, and where, as the program's
// accessibility tree reports it. Qt Quick's own answers look at the item
// alone: an item inside a transparent or zero-sized clipping parent counts
// as shown, and an item without a size of its own is given its parent's.

#include <QRect>

class QQuickItem;

namespace ItemVisibility {

// Draws nothing the user could see: the item or an ancestor is invisible or
// fully transparent, a clipping ancestor has no area, or neither the item
// nor its children have one. An item outside a window is hidden too.
bool isHidden(const QQuickItem* item);

// Shown, but outside what its window and its clipping ancestors let through
// (a row scrolled away).
bool isOutOfView(const QQuickItem* item);

// The item's box on the screen: its own, or its children's where it has no
// size of its own. Null for a hidden item.
QRect screenRect(const QQuickItem* item);

} // namespace ItemVisibility
