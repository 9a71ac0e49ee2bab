#include "app/TerminalHistoryRows.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

const QLatin1String kTimeSeparator(" | ");

bool isPrintableAscii(const QString& text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; });
}

} // namespace

TerminalHistoryRows::TerminalHistoryRows(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    // Every pixel is painted, on the fill colour: the picture is copied to
    // the window, not blended, and text is drawn onto opaque pixels.
    setOpaquePainting(true);
    measureFont();
}

void TerminalHistoryRows::setModel(TerminalLogModel* model)
{
    if (model == m_model)
        return;
    for (const QMetaObject::Connection& connection : std::as_const(m_modelConnections))
        disconnect(connection);
    m_modelConnections.clear();
    m_model = model;
    if (model) {
        m_modelConnections = {
            connect(model, &QAbstractItemModel::rowsInserted, this,
                    [this](const QModelIndex&, int first, int last) { rowsChanged(first, last); }),
            connect(model, &QAbstractItemModel::dataChanged, this,
                    [this](const QModelIndex& from, const QModelIndex& to) { rowsChanged(from.row(), to.row()); }),
            // Every row after those that went moves up.
            connect(model, &QAbstractItemModel::rowsRemoved, this,
                    [this](const QModelIndex&, int first, int) { rowsChanged(first, INT_MAX); }),
            connect(model, &QAbstractItemModel::modelReset, this, [this] { update(); }),
            connect(model, &QAbstractItemModel::layoutChanged, this, [this] { update(); }),
        };
    }
    update();
    emit modelChanged();
}

void TerminalHistoryRows::setScrollX(qreal x) { assign(m_scrollX, x, &TerminalHistoryRows::scrollXChanged); }

void TerminalHistoryRows::setScrollY(qreal y) { assign(m_scrollY, y, &TerminalHistoryRows::scrollYChanged); }

void TerminalHistoryRows::setRowHeight(qreal height)
{
    assign(m_rowHeight, height, &TerminalHistoryRows::rowHeightChanged);
}

void TerminalHistoryRows::setShowTimestamps(bool show)
{
    assign(m_showTimestamps, show, &TerminalHistoryRows::showTimestampsChanged);
}

void TerminalHistoryRows::setFont(const QFont& font)
{
    if (font == m_font)
        return;
    m_font = font;
    measureFont();
    update();
    emit fontChanged();
}

void TerminalHistoryRows::setTextColor(const QColor& color)
{
    assign(m_textColor, color, &TerminalHistoryRows::textColorChanged);
}

void TerminalHistoryRows::setSelectedTextColor(const QColor& color)
{
    assign(m_selectedTextColor, color, &TerminalHistoryRows::selectedTextColorChanged);
}

void TerminalHistoryRows::setSelectionColor(const QColor& color)
{
    assign(m_selectionColor, color, &TerminalHistoryRows::selectionColorChanged);
}

void TerminalHistoryRows::measureFont()
{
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

void TerminalHistoryRows::drawText(QPainter* painter, qreal x, qreal y, const QString& text) const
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

void TerminalHistoryRows::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        update();
}

void TerminalHistoryRows::rowsChanged(int first, int last)
{
    if (m_rowHeight <= 0) {
        update();
        return;
    }
    const double firstShown = std::floor(m_scrollY / m_rowHeight);
    const double lastShown = std::floor((m_scrollY + height()) / m_rowHeight);
    if (last >= firstShown && first <= lastShown)
        update();
}

QString TerminalHistoryRows::rowLine(int row) const
{
    const QByteArrayView bytes = TerminalLogModel::withoutLineEnd(m_model->lineAt(row).text);
    QString line;
    if (m_showTimestamps)
        line = m_model->timeTextAt(row) + kTimeSeparator;
    const qsizetype start = line.size();
    line += QString::fromUtf8(bytes);
    // Control bytes as the history counts them: a tab to the next stop,
    // the others in no column.
    for (qsizetype at = start; at < line.size();) {
        const char16_t c = line.at(at).unicode();
        if (c == u'\t') {
            const qsizetype spaces = kTabStop - (at - start) % kTabStop;
            line.replace(at, 1, QString(spaces, QLatin1Char(' ')));
            at += spaces;
        } else if (c < 0x20 || c == 0x7F) {
            line.remove(at, 1);
        } else {
            ++at;
        }
    }
    return line;
}

QString TerminalHistoryRows::fitted(const QString& text) const
{
    const qreal room = width();
    // A fixed-pitch font measures ASCII text by counting.
    if (m_fixedAdvance > 0 && qreal(text.size()) * m_fixedAdvance <= room && isPrintableAscii(text))
        return text;
    return QFontMetricsF(m_font).elidedText(text, Qt::ElideRight, room);
}

QString TerminalHistoryRows::shownText(int row) const
{
    if (!m_model || row < 0 || row >= m_model->rowCount())
        return {};
    return fitted(rowLine(row));
}

void TerminalHistoryRows::paint(QPainter* painter)
{
    if (!m_model || m_rowHeight <= 0)
        return;
    const int rows = m_model->rowCount();
    const int first = std::max(0, int(std::floor(m_scrollY / m_rowHeight)));
    painter->setFont(m_font);
    for (int row = first; row < rows; ++row) {
        // Rows sit on whole pixels, as the view places them.
        const qreal top = std::round(row * m_rowHeight - m_scrollY);
        if (top >= height())
            break;
        const bool selected = m_model->lineAt(row).selected;
        if (selected)
            painter->fillRect(QRectF(-m_scrollX, top, width(), m_rowHeight), m_selectionColor);
        painter->setPen(selected ? m_selectedTextColor : m_textColor);
        drawText(painter, -m_scrollX, top + m_ascent, shownText(row));
    }
}
