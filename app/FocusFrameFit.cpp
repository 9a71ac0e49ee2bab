#include "FocusFrameFit.h"

FocusFrameFit::FocusFrameFit(QObject* parent) : QObject(parent) {}

void FocusFrameFit::setWindow(QQuickWindow* window)
{
    if (window == m_window)
        return;
    if (m_window)
        disconnect(m_window, nullptr, this, nullptr);
    if (m_frame)
        disconnect(m_frame, nullptr, this, nullptr);
    m_frame = nullptr;
    m_window = window;
    if (m_window)
        connect(m_window, &QQuickWindow::activeFocusItemChanged, this, &FocusFrameFit::findFrame);
    findFrame();
    emit windowChanged();
}

void FocusFrameFit::findFrame()
{
    if (m_frame || !m_window)
        return;
    for (QQuickItem* item : m_window->findChildren<QQuickItem*>()) {
        if (item->inherits(kFrameClass)) {
            m_frame = item;
            break;
        }
    }
    if (!m_frame)
        return;
    disconnect(m_window, &QQuickWindow::activeFocusItemChanged, this, &FocusFrameFit::findFrame);
    connect(m_frame, &QQuickItem::parentChanged, this, &FocusFrameFit::followControl);
    connect(m_frame, &QQuickItem::visibleChanged, this, &FocusFrameFit::fit);
    connect(m_frame, &QQuickItem::widthChanged, this, &FocusFrameFit::fit);
    connect(m_frame, &QQuickItem::heightChanged, this, &FocusFrameFit::fit);
    followControl();
}

void FocusFrameFit::followControl()
{
    if (m_control)
        disconnect(m_control, nullptr, this, nullptr);
    m_control = m_frame ? m_frame->parentItem() : nullptr;
    if (m_control) {
        connect(m_control, &QQuickItem::widthChanged, this, &FocusFrameFit::fit);
        connect(m_control, &QQuickItem::heightChanged, this, &FocusFrameFit::fit);
    }
    fit();
}

void FocusFrameFit::fit()
{
    if (!m_frame)
        return;
    const QSizeF size = m_frame->isVisible() && m_control ? m_control->size() : QSizeF(0, 0);
    if (m_frame->size() != size)
        m_frame->setSize(size);
}
