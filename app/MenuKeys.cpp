#include "app/MenuKeys.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>

namespace {

// The letter (or digit) a menu item's mnemonic answers to, in upper case;
// "" for any other key. Alt and Shift may come with it: with Ctrl or Meta
// it is a shortcut.
QString mnemonicLetter(const QKeyEvent* event)
{
    if (event->modifiers() & ~(Qt::AltModifier | Qt::ShiftModifier | Qt::KeypadModifier))
        return {};
    const int key = event->key();
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return QString(QChar(key));
    const QString text = event->text();
    if (text.size() == 1 && text.at(0).isLetterOrNumber())
        return text.toUpper();
    return {};
}

} // namespace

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
            // A menu closes on Alt, before Alt and an item's letter reach it.
            return m_menuShown;
        }
        m_altAlone = false;
        if (m_menuShown) {
            const QString letter = mnemonicLetter(static_cast<QKeyEvent*>(event));
            if (!letter.isEmpty()) {
                emit letterPressed(letter);
                return true;
            }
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

void MenuKeys::setMenuShown(bool shown)
{
    if (shown == m_menuShown)
        return;
    m_menuShown = shown;
    emit menuShownChanged();
}

void MenuKeys::setAltHeld(bool held)
{
    if (held == m_altHeld)
        return;
    m_altHeld = held;
    emit altHeldChanged();
}
