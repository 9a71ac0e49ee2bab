#pragma once

// How the rows of a terminal history are drawn: each row's text in the
// history's font, a selected row on the selection colour. Printable ASCII in
// a font of fixed pitch is drawn as glyphs placed one advance apart, without
// being shaped again for every row.
//
// A value: the scene's render node draws with a copy of it, and of the
// rows, taken while the item's thread waits for the scene.

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QString>

class QPainter;

class TerminalRowPainter
{
public:
    // A row as it is drawn: its top edge in the item, its text as shown.
    struct Row {
        qreal top = 0;
        QString text;
        bool selected = false;
    };

    TerminalRowPainter();

    const QFont& font() const { return m_font; }
    void setFont(const QFont& font);
    qreal fixedAdvance() const { return m_fixedAdvance; }

    QColor textColor = Qt::black;
    QColor selectedTextColor = Qt::white;
    QColor selectionColor = Qt::blue;
    qreal rowHeight = 0;

    // Draws rows, their text starting at x, a selection band width wide.
    void draw(QPainter* painter, const QList<Row>& rows, qreal x, qreal width) const;

private:
    // Draws text, its first character at x, its baseline at y.
    void drawText(QPainter* painter, qreal x, qreal y, const QString& text) const;

    QFont m_font;
    qreal m_ascent = 0;
    // The advance of every glyph of the font when it is of fixed pitch (the
    // rows' characters are all ASCII then), else 0.
    qreal m_fixedAdvance = 0;
    // With a fixed advance, the glyphs of printable ASCII (0 where the font
    // has none), and the places of a row's glyphs.
    QRawFont m_rawFont;
    quint32 m_asciiGlyphs[128] = {};
    bool m_asciiGlyphsComplete = false;
    mutable QList<quint32> m_rowGlyphs;
    mutable QList<QPointF> m_glyphPlaces;
};

// Whether every character of text is printable ASCII.
bool isPrintableAscii(const QString& text);
