#include "app/terminal/TerminalRowsNode.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGRendererInterface>

TerminalRowsNode::TerminalRowsNode(QQuickWindow* window) : m_window(window) {}

void TerminalRowsNode::setContent(const TerminalRowPainter& painter, QList<TerminalRowPainter::Row> rows, qreal x,
                                  QSizeF size, const QColor& fill)
{
    m_painter = painter;
    m_rows = std::move(rows);
    m_x = x;
    m_size = size;
    m_fill = fill;
    markDirty(QSGNode::DirtyMaterial);
}

QSGRenderNode::RenderingFlags TerminalRowsNode::flags() const
{
    // Every pixel is filled: what lies beneath need not be drawn.
    RenderingFlags flags = BoundedRectRendering;
    if (m_fill.alpha() == 255)
        flags |= OpaqueRendering;
    return flags;
}

void TerminalRowsNode::render(const RenderState* state)
{
    QSGRendererInterface* renderer = m_window->rendererInterface();
    auto* painter = static_cast<QPainter*>(renderer->getResource(m_window, QSGRendererInterface::PainterResource));
    if (!painter)
        return;
    // The clip is in window coordinates: set before the node's transform.
    const QRegion* clip = state->clipRegion();
    if (clip && !clip->isEmpty())
        painter->setClipRegion(*clip, Qt::ReplaceClip);
    painter->setTransform(matrix()->toTransform());
    painter->setOpacity(inheritedOpacity());
    painter->setClipRect(rect(), Qt::IntersectClip);
    // As an item's picture is painted: shapes without antialiasing, text
    // with it.
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setRenderHint(QPainter::TextAntialiasing, true);
    painter->fillRect(rect(), m_fill);
    m_painter.draw(painter, m_rows, m_x, m_size.width());
}
