#pragma once

// The terminal's rows drawn straight into the window by the software
// renderer. A painted item draws into a picture of its own, which the
// renderer then copies into the window whenever the item changed: in a
// stream, a copy of the whole view several times a second. This node draws
// the rows where they show instead. With any other renderer the item keeps
// its picture (a texture there).

#include "app/terminal/TerminalRowPainter.h"

#include <QColor>
#include <QList>
#include <QSGRenderNode>
#include <QSizeF>

class QQuickWindow;

class TerminalRowsNode : public QSGRenderNode
{
public:
    explicit TerminalRowsNode(QQuickWindow* window);

    // Called while the scene is synchronised with the item; marks the node
    // for drawing.
    void setContent(const TerminalRowPainter& painter, QList<TerminalRowPainter::Row> rows, qreal x, QSizeF size,
                    const QColor& fill);

    void render(const RenderState* state) override;
    StateFlags changedStates() const override { return {}; }
    RenderingFlags flags() const override;
    QRectF rect() const override { return QRectF(QPointF(0, 0), m_size); }

private:
    QQuickWindow* m_window;
    TerminalRowPainter m_painter;
    QList<TerminalRowPainter::Row> m_rows;
    qreal m_x = 0;
    QSizeF m_size;
    QColor m_fill;
};
