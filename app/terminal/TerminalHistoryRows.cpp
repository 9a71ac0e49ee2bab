#include "app/terminal/TerminalHistoryRows.h"

#include "app/terminal/TerminalRowsNode.h"

#include <QFontMetricsF>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <algorithm>
#include <cmath>

namespace {

const QLatin1String kTimeSeparator(" | ");

} // namespace

TerminalHistoryRows::TerminalHistoryRows(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    // Every pixel is painted, on the fill colour: the picture is copied to
    // the window, not blended, and text is drawn onto opaque pixels.
    setOpaquePainting(true);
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
    assign(m_painter.rowHeight, height, &TerminalHistoryRows::rowHeightChanged);
}

void TerminalHistoryRows::setShowTimestamps(bool show)
{
    assign(m_showTimestamps, show, &TerminalHistoryRows::showTimestampsChanged);
}

void TerminalHistoryRows::setFont(const QFont& font)
{
    if (font == m_painter.font())
        return;
    m_painter.setFont(font);
    update();
    emit fontChanged();
}

void TerminalHistoryRows::setTextColor(const QColor& color)
{
    assign(m_painter.textColor, color, &TerminalHistoryRows::textColorChanged);
}

void TerminalHistoryRows::setSelectedTextColor(const QColor& color)
{
    assign(m_painter.selectedTextColor, color, &TerminalHistoryRows::selectedTextColorChanged);
}

void TerminalHistoryRows::setSelectionColor(const QColor& color)
{
    assign(m_painter.selectionColor, color, &TerminalHistoryRows::selectionColorChanged);
}

void TerminalHistoryRows::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        update();
}

void TerminalHistoryRows::rowsChanged(int first, int last)
{
    if (m_painter.rowHeight <= 0) {
        update();
        return;
    }
    const double firstShown = std::floor(m_scrollY / m_painter.rowHeight);
    const double lastShown = std::floor((m_scrollY + height()) / m_painter.rowHeight);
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
    const qreal advance = m_painter.fixedAdvance();
    if (advance > 0 && qreal(text.size()) * advance <= room && isPrintableAscii(text))
        return text;
    return QFontMetricsF(m_painter.font()).elidedText(text, Qt::ElideRight, room);
}

QString TerminalHistoryRows::shownText(int row) const
{
    if (!m_model || row < 0 || row >= m_model->rowCount())
        return {};
    return fitted(rowLine(row));
}

QList<TerminalRowPainter::Row> TerminalHistoryRows::rowsInView() const
{
    QList<TerminalRowPainter::Row> shown;
    const qreal rowHeight = m_painter.rowHeight;
    if (!m_model || rowHeight <= 0)
        return shown;
    const int rows = m_model->rowCount();
    const int first = std::max(0, int(std::floor(m_scrollY / rowHeight)));
    for (int row = first; row < rows; ++row) {
        // Rows sit on whole pixels, as the view places them.
        const qreal top = std::round(row * rowHeight - m_scrollY);
        if (top >= height())
            break;
        shown.append({top, shownText(row), m_model->lineAt(row).selected});
    }
    return shown;
}

void TerminalHistoryRows::paint(QPainter* painter) { m_painter.draw(painter, rowsInView(), -m_scrollX, width()); }

QSGNode* TerminalHistoryRows::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data)
{
    if (window()->rendererInterface()->graphicsApi() != QSGRendererInterface::Software)
        return QQuickPaintedItem::updatePaintNode(oldNode, data);
    auto* node = static_cast<TerminalRowsNode*>(oldNode);
    if (width() <= 0 || height() <= 0) {
        delete node;
        return nullptr;
    }
    if (!node)
        node = new TerminalRowsNode(window());
    node->setContent(m_painter, rowsInView(), -m_scrollX, size(), fillColor());
    return node;
}
