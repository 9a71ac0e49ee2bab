#include "platform/PopupMenuPlacement.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QObject>
#include <QWindow>

namespace platform {

QRect fitMenuInside(const QRect& menu, const QRect& area, int flipRight, std::optional<int> flipBottom)
{
    QRect placed = menu;
    if (placed.right() > area.right()) {
        const int flipped = flipRight - placed.width();
        placed.moveLeft(flipped >= area.left() ? flipped : area.right() + 1 - placed.width());
    }
    if (placed.left() < area.left())
        placed.moveLeft(area.left());
    if (placed.bottom() > area.bottom()) {
        const bool flips = flipBottom && *flipBottom - placed.height() >= area.top();
        placed.moveTop(flips ? *flipBottom - placed.height() : area.bottom() + 1 - placed.height());
    }
    if (placed.top() < area.top())
        placed.moveTop(area.top());
    return placed;
}

namespace {

// The window a menu opens over: a window of the application that is no
// pop-up itself (a submenu opens over its parent menu, a pop-up too).
QWindow* windowUnder(const QMenu* menu)
{
    const auto isPopup = [](const QWindow* window) { return window->type() == Qt::Popup; };
    QWindow* window = menu->windowHandle() ? menu->windowHandle()->transientParent() : nullptr;
    if (!window)
        window = QGuiApplication::focusWindow();
    while (window && isPopup(window))
        window = window->transientParent();
    if (window && window->isVisible())
        return window;
    const QPoint corner = menu->geometry().topLeft();
    for (QWindow* candidate : QGuiApplication::topLevelWindows()) {
        if (candidate->isVisible() && !isPopup(candidate) && candidate->geometry().contains(corner))
            return candidate;
    }
    return nullptr;
}

// The shown menu a submenu belongs to; nullptr for a menu of its own.
const QMenu* parentMenu(const QMenu* menu)
{
    for (QObject* holder : menu->menuAction()->associatedObjects()) {
        const auto* parent = qobject_cast<const QMenu*>(holder);
        if (parent && parent != menu && parent->isVisible())
            return parent;
    }
    return nullptr;
}

// Moves each menu as it is about to show: a widget sends its show event
// before the window system maps it, so the menu never shows elsewhere.
class MenuPlacer : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show)
            return false;
        auto* menu = qobject_cast<QMenu*>(watched);
        if (!menu || !menu->isWindow())
            return false;
        const QWindow* window = windowUnder(menu);
        if (!window)
            return false;
        const QRect shown = menu->geometry();
        const QMenu* parent = parentMenu(menu);
        // A menu of its own opened at the pointer (its corner) flips round
        // it as at the screen's edges; a submenu goes to its parent's left.
        const QRect placed = parent ? fitMenuInside(shown, window->geometry(), parent->geometry().left(), std::nullopt)
                                    : fitMenuInside(shown, window->geometry(), shown.left(), shown.top());
        if (placed != shown)
            menu->move(placed.topLeft());
        return false;
    }
};

} // namespace

void keepPopupMenusInsideWindows(QCoreApplication* application)
{
    application->installEventFilter(new MenuPlacer(application));
}

} // namespace platform
