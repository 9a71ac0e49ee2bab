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
// colour.

#include "session/Session.h" // TerminalLogModel.h uses it whole
#include "session/TerminalLogModel.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRawFont>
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
    qreal rowHeight() const { return m_rowHeight; }
    void setRowHeight(qreal height);
    bool showTimestamps() const { return m_showTimestamps; }
    void setShowTimestamps(bool show);
    QFont font() const { return m_font; }
    void setFont(const QFont& font);
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor& color);
    QColor selectedTextColor() const { return m_selectedTextColor; }
    void setSelectedTextColor(const QColor& color);
    QColor selectionColor() const { return m_selectionColor; }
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
    // Draws anew when rows first to last (after a change of the model) can
    // be in view.
    void rowsChanged(int first, int last);
    void measureFont();
    // Draws text, its first character at x, its baseline at y.
    void drawText(QPainter* painter, qreal x, qreal y, const QString& text) const;

    QPointer<TerminalLogModel> m_model;
    QList<QMetaObject::Connection> m_modelConnections;
    qreal m_scrollX = 0;
    qreal m_scrollY = 0;
    qreal m_rowHeight = 0;
    bool m_showTimestamps = false;
    QFont m_font;
    QColor m_textColor = Qt::black;
    QColor m_selectedTextColor = Qt::white;
    QColor m_selectionColor = Qt::blue;
    qreal m_ascent = 0;
    // The advance of every glyph of the font when it is of fixed pitch (the
    // rows' characters are all ASCII then), else 0.
    qreal m_fixedAdvance = 0;
    // With a fixed advance, the glyphs of printable ASCII (0 where the font
    // has none) and the places of a row's glyphs: such text is drawn as
    // glyphs, without being shaped again for every row.
    QRawFont m_rawFont;
    quint32 m_asciiGlyphs[128] = {};
    bool m_asciiGlyphsComplete = false;
    mutable QList<quint32> m_rowGlyphs;
    mutable QList<QPointF> m_glyphPlaces;
};
