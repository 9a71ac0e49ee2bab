#pragma once

// Keeps the program's native pop-up menus (the widget menus of a
// `Qt.labs.platform` Menu: bit lists, the tools' "more" list, the status
// bar's choices) inside the window they open over. A menu places itself
// within the screen only, so one opened near the window's bottom or right
// edge ran past it, over whatever lies beyond the window.

#include <QRect>

#include <optional>

class QCoreApplication;

namespace platform {

// Where a menu placed at `menu` goes so that it lies within `area` (screen
// coordinates). Past the right edge it opens to the left of `flipRight`
// instead (its right edge there: the pointer, or a submenu's parent menu),
// where that fits; past the bottom it opens above `flipBottom` (the
// pointer) where that fits, or is moved up. Where neither fits it is moved
// just inside; a menu larger than the area keeps its top left corner in it.
QRect fitMenuInside(const QRect& menu, const QRect& area, int flipRight, std::optional<int> flipBottom);

// From now on every pop-up menu of the application is placed with
// fitMenuInside() within the window it opens over, before it shows.
void keepPopupMenusInsideWindows(QCoreApplication* application);

} // namespace platform
