#include "app/ToolTipGuard.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMetaObject>
#include <QMouseEvent>
#include <QQuickWindow>
#include <QStyleHints>

// The application's filter, not the window's: a shown popup's overlay
// filters the window's presses before filters installed earlier see them.
ToolTipGuard::ToolTipGuard(QObject* parent) : QObject(parent)
{
    QCoreApplication::instance()->installEventFilter(this);
}

void ToolTipGuard::setWindow(QQuickWindow* window)
{
    if (window == m_window)
        return;
    m_window = window;
    setQuiet(false);
    emit windowChanged();
}

void ToolTipGuard::setToolTip(QObject* toolTip)
{
    if (toolTip == m_toolTip)
        return;
    if (m_toolTip)
        disconnect(m_toolTip, nullptr, this, nullptr);
    m_toolTip = toolTip;
    // A popup's signal, reached by name: the type is not public.
    if (m_toolTip && m_toolTip->metaObject()->indexOfSignal("aboutToShow()") >= 0)
        connect(m_toolTip, SIGNAL(aboutToShow()), this, SLOT(toolTipAboutToShow()));
    emit toolTipChanged();
}

bool ToolTipGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_window || watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        m_pointer = static_cast<QMouseEvent*>(event)->scenePosition();
        [[fallthrough]];
    case QEvent::Wheel:
    case QEvent::KeyPress:
        m_quietAt = m_pointer;
        setQuiet(true);
        closeToolTip();
        break;
    case QEvent::MouseMove:
        m_pointer = static_cast<QMouseEvent*>(event)->scenePosition();
        if (m_quiet && (m_pointer - m_quietAt).manhattanLength() >= QGuiApplication::styleHints()->startDragDistance())
            setQuiet(false);
        break;
    default:
        break;
    }
    return false;
}

void ToolTipGuard::toolTipAboutToShow()
{
    // Closed once it has finished opening: a popup closed from within its
    // own opening is left half open.
    if (m_quiet)
        QMetaObject::invokeMethod(this, &ToolTipGuard::closeToolTip, Qt::QueuedConnection);
}

void ToolTipGuard::setQuiet(bool quiet)
{
    if (quiet == m_quiet)
        return;
    m_quiet = quiet;
    emit quietChanged();
}

void ToolTipGuard::closeToolTip()
{
    if (m_toolTip)
        QMetaObject::invokeMethod(m_toolTip, "close");
}
