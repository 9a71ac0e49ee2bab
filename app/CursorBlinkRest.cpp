#include "app/CursorBlinkRest.h"

#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>

#include <utility>

CursorBlinkRest::CursorBlinkRest(int restAfterMs, QObject* parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(restAfterMs);
    connect(&m_timer, &QTimer::timeout, this, &CursorBlinkRest::rest);
    qApp->installEventFilter(this);
    m_timer.start();
}

CursorBlinkRest::~CursorBlinkRest() { wake(); }

bool CursorBlinkRest::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::InputMethod:
    case QEvent::FocusIn:
        wake();
        m_timer.start();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void CursorBlinkRest::rest()
{
    QStyleHints* hints = QGuiApplication::styleHints();
    if (m_flashTime > 0 || hints->cursorFlashTime() <= 0)
        return;
    m_flashTime = hints->cursorFlashTime();
    // A flash time of 0 shows the cursor steadily.
    hints->setCursorFlashTime(0);
}

void CursorBlinkRest::wake()
{
    if (m_flashTime <= 0)
        return;
    QGuiApplication::styleHints()->setCursorFlashTime(std::exchange(m_flashTime, 0));
}
