#include "app/terminal/TerminalRowPainter.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>

#include <algorithm>

bool isPrintableAscii(const QString& text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; });
}

TerminalRowPainter::TerminalRowPainter() { setFont(m_font); }

void TerminalRowPainter::setFont(const QFont& font)
{
    m_font = font;
    const QFontMetricsF metrics(m_font);
    m_ascent = metrics.ascent();
    m_fixedAdvance = QFontInfo(m_font).fixedPitch() ? metrics.horizontalAdvance(QLatin1Char('0')) : 0;
    m_asciiGlyphsComplete = false;
    std::fill(std::begin(m_asciiGlyphs), std::end(m_asciiGlyphs), 0);
    m_glyphPlaces.clear();
    if (m_fixedAdvance <= 0)
        return;
    m_rawFont = QRawFont::fromFont(m_font);
    QString printable;
    for (char16_t c = 0x20; c < 0x7F; ++c)
        printable += QChar(c);
    const QList<quint32> glyphs = m_rawFont.glyphIndexesForString(printable);
    if (glyphs.size() != printable.size())
        return;
    m_asciiGlyphsComplete = true;
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        m_asciiGlyphs[0x20 + i] = glyphs.at(i);
        m_asciiGlyphsComplete = m_asciiGlyphsComplete && glyphs.at(i) != 0;
    }
}

void TerminalRowPainter::draw(QPainter* painter, const QList<Row>& rows, qreal x, qreal width) const
{
    painter->setFont(m_font);
    for (const Row& row : rows) {
        if (row.selected)
            painter->fillRect(QRectF(x, row.top, width, rowHeight), selectionColor);
        painter->setPen(row.selected ? selectedTextColor : textColor);
        drawText(painter, x, row.top + m_ascent, row.text);
    }
}

void TerminalRowPainter::drawText(QPainter* painter, qreal x, qreal y, const QString& text) const
{
    if (!m_asciiGlyphsComplete || !isPrintableAscii(text)) {
        painter->drawText(QPointF(x, y), text);
        return;
    }
    const qsizetype size = text.size();
    m_rowGlyphs.resize(size);
    for (qsizetype i = 0; i < size; ++i)
        m_rowGlyphs[i] = m_asciiGlyphs[text.at(i).unicode()];
    while (m_glyphPlaces.size() < size)
        m_glyphPlaces.append(QPointF(qreal(m_glyphPlaces.size()) * m_fixedAdvance, 0));
    QGlyphRun run;
    run.setRawFont(m_rawFont);
    run.setRawData(m_rowGlyphs.constData(), m_glyphPlaces.constData(), int(size));
    painter->drawGlyphRun(QPointF(x, y), run);
}
