#pragma once

// The rows of a terminal history, drawn by one item over the view that
// places them. A stream replaces every row on display several times a
// second; rows that were items of their own were each laid out, synced and
// walked by the renderer, every frame. Here the rows in view are painted
// together when something they show changes, and a frame in between costs
// one node.
//
//     TerminalHistoryRows {
//         model: terminalLog
//         scrollX: logView.contentX + logView.leftMargin
//         scrollY: logView.contentY - logView.originY + logView.topMargin
//         rowHeight: logView.lineHeight
//     }
//
// A row shows its line without the line end, after its start time when
// timestamps are shown, cut short with an ellipsis where it is wider than
// the item; a tab goes to the next of the history's tab stops, other
// control bytes take no room. A selected row is drawn on the selection
// colour. With the software renderer the rows are drawn straight into the
// window (TerminalRowsNode); with any other, into the item's picture.

#include "app/terminal/TerminalRowPainter.h"
#include "session/Session.h" // TerminalLogModel.h uses it whole
#include "session/TerminalLogModel.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class TerminalHistoryRows : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(TerminalLogModel* model READ model WRITE setModel NOTIFY modelChanged FINAL)
    Q_PROPERTY(qreal scrollX READ scrollX WRITE setScrollX NOTIFY scrollXChanged FINAL)
    Q_PROPERTY(qreal scrollY READ scrollY WRITE setScrollY NOTIFY scrollYChanged FINAL)
    Q_PROPERTY(qreal rowHeight READ rowHeight WRITE setRowHeight NOTIFY rowHeightChanged FINAL)
    Q_PROPERTY(bool showTimestamps READ showTimestamps WRITE setShowTimestamps NOTIFY showTimestampsChanged FINAL)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY fontChanged FINAL)
    Q_PROPERTY(QColor textColor READ textColor WRITE setTextColor NOTIFY textColorChanged FINAL)
    Q_PROPERTY(QColor selectedTextColor READ selectedTextColor WRITE setSelectedTextColor NOTIFY
                   selectedTextColorChanged FINAL)
    Q_PROPERTY(QColor selectionColor READ selectionColor WRITE setSelectionColor NOTIFY selectionColorChanged FINAL)

public:
    // The history's tab stops, in columns.
    static constexpr int kTabStop = 8;

    explicit TerminalHistoryRows(QQuickItem* parent = nullptr);

    TerminalLogModel* model() const { return m_model; }
    void setModel(TerminalLogModel* model);
    qreal scrollX() const { return m_scrollX; }
    void setScrollX(qreal x);
    qreal scrollY() const { return m_scrollY; }
    void setScrollY(qreal y);
    qreal rowHeight() const { return m_painter.rowHeight; }
    void setRowHeight(qreal height);
    bool showTimestamps() const { return m_showTimestamps; }
    void setShowTimestamps(bool show);
    QFont font() const { return m_painter.font(); }
    void setFont(const QFont& font);
    QColor textColor() const { return m_painter.textColor; }
    void setTextColor(const QColor& color);
    QColor selectedTextColor() const { return m_painter.selectedTextColor; }
    void setSelectedTextColor(const QColor& color);
    QColor selectionColor() const { return m_painter.selectionColor; }
    void setSelectionColor(const QColor& color);

    // The text drawn for row at the item's width; empty for a row out of
    // range.
    Q_INVOKABLE QString shownText(int row) const;

    void paint(QPainter* painter) override;

signals:
    void modelChanged();
    void scrollXChanged();
    void scrollYChanged();
    void rowHeightChanged();
    void showTimestampsChanged();
    void fontChanged();
    void textColorChanged();
    void selectedTextColorChanged();
    void selectionColorChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;

private:
    // Sets a property that changes the picture.
    template <typename T>
    void assign(T& field, const T& value, void (TerminalHistoryRows::*changed)())
    {
        if (field == value)
            return;
        field = value;
        update();
        emit(this->*changed)();
    }
    // The line of row as shown before it is cut to the width.
    QString rowLine(int row) const;
    QString fitted(const QString& text) const;
    // The rows in view, as they are drawn.
    QList<TerminalRowPainter::Row> rowsInView() const;
    // Draws anew when rows first to last (after a change of the model) can
    // be in view.
    void rowsChanged(int first, int last);

    QPointer<TerminalLogModel> m_model;
    QList<QMetaObject::Connection> m_modelConnections;
    qreal m_scrollX = 0;
    qreal m_scrollY = 0;
    bool m_showTimestamps = false;
    TerminalRowPainter m_painter; // the font, the colours and the row height
};
