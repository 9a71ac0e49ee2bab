#include "app/MenuKeys.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>

// The application's filter, not the window's: a key that completes a
// shortcut (Alt+F) never reaches the window as a key press, only its
// shortcut override reaches the item with the focus.
MenuKeys::MenuKeys(QObject* parent) : QObject(parent) { QCoreApplication::instance()->installEventFilter(this); }

void MenuKeys::setWindow(QQuickWindow* window)
{
    if (window == m_window)
        return;
    m_window = window;
    m_altAlone = false;
    setAltHeld(false);
    emit windowChanged();
}

bool MenuKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_window)
        return false;
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Every key press offers itself as a shortcut first, Alt's own too.
        if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Alt)
            m_altAlone = false;
        break;
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
        m_altAlone = false;
        break;
    case QEvent::KeyPress:
        // Each item a key travels through sees it again: the window alone counts.
        if (watched != m_window)
            break;
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Alt) {
            if (!static_cast<QKeyEvent*>(event)->isAutoRepeat()) {
                m_altAlone = true;
                setAltHeld(true);
            }
        } else {
            m_altAlone = false;
        }
        break;
    case QEvent::KeyRelease:
        if (watched != m_window || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Alt ||
            static_cast<QKeyEvent*>(event)->isAutoRepeat())
            break;
        setAltHeld(false);
        if (m_altAlone) {
            m_altAlone = false;
            emit altTapped();
        }
        break;
    case QEvent::FocusOut:
    case QEvent::WindowDeactivate:
        // Let go elsewhere: the window never hears the release.
        if (watched == m_window) {
            m_altAlone = false;
            setAltHeld(false);
        }
        break;
    default:
        break;
    }
    return false;
}

void MenuKeys::setAltHeld(bool held)
{
    if (held == m_altHeld)
        return;
    m_altHeld = held;
    emit altHeldChanged();
}
