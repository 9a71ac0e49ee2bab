#include "charts/DataRange.h"
#include "charts/ChartAxis.h"

#include "charts/AxisTicks.h"
#include "charts/ChartAxes.h"
#include "charts/ChartModel.h"
#include "charts/ChartPlot.h"
#include "session/TelemetrySeries.h"

#include <QAbstractAxis>
#include <QCategoryAxis>
#include <QChart>
#include <QLogValueAxis>
#include <QValueAxis>
#include <QXYSeries>

#include <algorithm>
#include <cmath>

namespace {

constexpr char kDefaultLabelFormat[] = "%.7g";

} // namespace

ChartAxis::ChartAxis(QObject* parent) : QAbstractListModel(parent) { m_axisY = createAxisY(false); }

ChartAxis::~ChartAxis()
{
    // The chart would otherwise keep drawing, and later delete, our axis.
    leaveChart();
    delete m_axisY;
}

// ---- the list ---------------------------------------------------------------------

QQmlListProperty<ChartPlot> ChartAxis::plotList()
{
    return QQmlListProperty<ChartPlot>(this, nullptr, &ChartAxis::appendPlot, &ChartAxis::countPlots,
                                       &ChartAxis::plotAt, &ChartAxis::clearPlots, &ChartAxis::replacePlot,
                                       &ChartAxis::removeLastPlot);
}

void ChartAxis::appendPlot(QQmlListProperty<ChartPlot>* list, ChartPlot* plot)
{
    static_cast<ChartAxis*>(list->object)->addPlot(plot);
}

qsizetype ChartAxis::countPlots(QQmlListProperty<ChartPlot>* list)
{
    return static_cast<ChartAxis*>(list->object)->m_plots.size();
}

ChartPlot* ChartAxis::plotAt(QQmlListProperty<ChartPlot>* list, qsizetype index)
{
    return static_cast<ChartAxis*>(list->object)->getPlot(int(index));
}

void ChartAxis::clearPlots(QQmlListProperty<ChartPlot>* list)
{
    auto* self = static_cast<ChartAxis*>(list->object);
    while (!self->m_plots.isEmpty())
        self->removePlotAtIndex(int(self->m_plots.size()) - 1);
}

void ChartAxis::replacePlot(QQmlListProperty<ChartPlot>* list, qsizetype index, ChartPlot* plot)
{
    auto* self = static_cast<ChartAxis*>(list->object);
    if (index < 0 || index >= self->m_plots.size() || plot == nullptr || self->m_plots.contains(plot))
        return;
    self->retirePlot(self->m_plots.at(index));
    self->setUpPlot(plot);
    self->m_plots[index] = plot;
    const QModelIndex row = self->index(int(index), 0);
    emit self->dataChanged(row, row, {kPlotRole});
    self->addPlotToChart(plot);
    if (plot->series() != nullptr)
        emit self->seriesDataAdded(plot->series());
    self->updateDataRangeX();
    self->updateRangeY();
    emit self->plotsChanged();
}

void ChartAxis::removeLastPlot(QQmlListProperty<ChartPlot>* list)
{
    auto* self = static_cast<ChartAxis*>(list->object);
    self->removePlotAtIndex(int(self->m_plots.size()) - 1);
}

bool ChartAxis::addPlot(ChartPlot* plot)
{
    if (plot == nullptr || m_plots.contains(plot))
        return false;
    setUpPlot(plot);
    const int row = int(m_plots.size());
    beginInsertRows(QModelIndex(), row, row);
    m_plots.append(plot);
    endInsertRows();
    addPlotToChart(plot);
    if (plot->series() != nullptr)
        emit seriesDataAdded(plot->series());
    updateDataRangeX();
    updateRangeY();
    emit plotsChanged();
    emit plotCountChanged();
    return true;
}

ChartPlot* ChartAxis::createPlot(TelemetrySeries* data)
{
    auto* plot = new ChartPlot(this);
    plot->setSeries(data);
    addPlot(plot);
    return plot;
}

ChartPlot* ChartAxis::getPlot(int index) const
{
    return index >= 0 && index < m_plots.size() ? m_plots.at(index) : nullptr;
}

bool ChartAxis::removePlot(ChartPlot* plot)
{
    const qsizetype i = m_plots.indexOf(plot);
    return i >= 0 && removePlotAtIndex(int(i));
}

bool ChartAxis::removePlotAtIndex(int index)
{
    if (index < 0 || index >= m_plots.size())
        return false;
    beginRemoveRows(QModelIndex(), index, index);
    ChartPlot* plot = m_plots.takeAt(index);
    retirePlot(plot);
    endRemoveRows();
    emit plotsChanged();
    emit plotCountChanged();
    return true;
}

void ChartAxis::setUpPlot(ChartPlot* plot)
{
    plot->setParent(this);
    if (m_model != nullptr) {
        plot->setViewRangeX(m_model->viewRangeX());
        plot->setTransformX(m_model->divisor(), m_model->offset(), m_model->scale());
    }
    plot->setRangeModeY(m_rangeModeY);
    connect(plot, &ChartPlot::seriesChanged, this, [this, plot] {
        if (plot->series() != nullptr)
            emit seriesDataAdded(plot->series());
    });
    connect(plot, &ChartPlot::dataRangeXChanged, this, &ChartAxis::updateDataRangeX);
    connect(plot, &ChartPlot::plotRangeYChanged, this, &ChartAxis::updateRangeY);
}

void ChartAxis::retirePlot(ChartPlot* plot)
{
    // Emptying the plot lets the ranges follow through its signals; once it
    // has left the list it no longer counts.
    plot->setSeries(nullptr);
    disconnect(plot, nullptr, this, nullptr);
    plot->deleteLater();
    updateDataRangeX();
    updateRangeY();
}

int ChartAxis::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_plots.size()); }

QVariant ChartAxis::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_plots.size() || index.column() != 0)
        return {};
    if (role == kPlotRole || role == Qt::DisplayRole || role == Qt::EditRole)
        return QVariant::fromValue(m_plots.at(index.row()));
    return {};
}

QVariant ChartAxis::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section == 0 && orientation == Qt::Horizontal &&
        (role == Qt::DisplayRole || role == Qt::EditRole || role == kPlotRole))
        return QStringLiteral("ChartPlot");
    return {};
}

QHash<int, QByteArray> ChartAxis::roleNames() const { return {{kPlotRole, "plot"}}; }

// ---- the chart model ------------------------------------------------------------------

void ChartAxis::attach(ChartModel* model)
{
    if (m_model != nullptr)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    if (model == nullptr)
        return;
    connect(model, &ChartModel::axisLabelFontChanged, this, &ChartAxis::copyFonts);
    connect(model, &ChartModel::axisTitleFontChanged, this, &ChartAxis::copyFonts);
    connect(model, &ChartModel::viewRangeXChanged, this, &ChartAxis::relayViewRangeX);
    connect(model, &ChartModel::transformXChanged, this, &ChartAxis::relayTransformX);
    connect(model, &ChartModel::axisXChanged, this, &ChartAxis::relayAxisX);
    connect(model, &ChartModel::chartChanged, this, &ChartAxis::addToChart);
    copyFonts();
    relayViewRangeX();
    relayTransformX();
    if (model->chart() != nullptr)
        addToChart();
}

void ChartAxis::detach()
{
    if (m_model != nullptr)
        disconnect(m_model, nullptr, this, nullptr);
    leaveChart();
}

void ChartAxis::leaveChart()
{
    // A chart refuses to let an axis it still holds be deleted.
    if (m_chart == nullptr)
        return;
    for (ChartPlot* plot : std::as_const(m_plots))
        if (plot->chartSeries()->chart() == m_chart)
            m_chart->removeSeries(plot->chartSeries());
    if (m_axisY != nullptr && m_chart->axes().contains(m_axisY)) {
        m_chart->removeAxis(m_axisY);
        m_axisY->setParent(this);
    }
    m_chart = nullptr;
}

void ChartAxis::copyFonts()
{
    if (m_model == nullptr || m_axisY == nullptr)
        return;
    m_axisY->setLabelsFont(m_model->axisLabelFont());
    m_axisY->setTitleFont(m_model->axisTitleFont());
}

void ChartAxis::relayViewRangeX()
{
    for (ChartPlot* plot : std::as_const(m_plots))
        plot->setViewRangeX(m_model->viewRangeX());
}

void ChartAxis::relayTransformX()
{
    for (ChartPlot* plot : std::as_const(m_plots))
        plot->setTransformX(m_model->divisor(), m_model->offset(), m_model->scale());
}

void ChartAxis::relayAxisX()
{
    for (ChartPlot* plot : std::as_const(m_plots))
        plot->attachAxis(m_model->axisX());
}

QAbstractAxis* ChartAxis::axisY() const { return m_axisY; }

QChart* ChartAxis::shownOn() const { return m_model != nullptr ? m_model->chart() : nullptr; }

void ChartAxis::addToChart()
{
    QChart* chart = shownOn();
    if (chart == nullptr || m_axisY == nullptr)
        return;
    m_chart = chart;
    connect(chart, &QObject::destroyed, this, &ChartAxis::onChartDestroyed, Qt::UniqueConnection);
    if (!chart->axes().contains(m_axisY))
        chart->addAxis(m_axisY, m_alignmentY);
    for (ChartPlot* plot : std::as_const(m_plots))
        addPlotToChart(plot);
}

void ChartAxis::onChartDestroyed()
{
    // The chart deletes the axes it holds; a later chart gets a new one.
    if (m_axisY != nullptr)
        return;
    m_axisY = createAxisY(m_rangeModeY == RANGE_Y_LOG);
    copyFonts();
    if (!(m_rangeY.min == 0.0 && m_rangeY.max == 0.0))
        layAxis(m_rangeY.min, m_rangeY.max);
}

void ChartAxis::addPlotToChart(ChartPlot* plot)
{
    QChart* chart = shownOn();
    if (chart == nullptr)
        return;
    if (plot->chartSeries()->chart() != chart)
        chart->addSeries(plot->chartSeries());
    plot->attachAxis(m_model->axisX());
    plot->attachAxis(m_axisY);
}

// ---- ranges ---------------------------------------------------------------------------

void ChartAxis::updateDataRangeX()
{
    DataRange sum;
    for (const ChartPlot* plot : std::as_const(m_plots))
        sum = uniteRanges(sum, plot->dataRangeXRange());
    if (sum.min == m_dataRangeX.min && sum.max == m_dataRangeX.max)
        return;
    m_dataRangeX = sum;
    emit dataRangeXChanged();
}

DataRange ChartAxis::plotsRangeY() const
{
    DataRange sum;
    for (const ChartPlot* plot : std::as_const(m_plots))
        sum = uniteRanges(sum, plot->rangeY());
    return sum;
}

void ChartAxis::updateRangeY()
{
    if (m_suspended)
        return;
    const DataRange sum = plotsRangeY();
    if (sum.min == m_rangeY.min && sum.max == m_rangeY.max)
        return;
    showRangeY(sum);
}

void ChartAxis::showRangeY(DataRange sum)
{
    if (sum.isEmpty()) {
        sum = {0.0, 1.0, 1.0};
    } else if (sum.width < kMinimumSpan) {
        sum.min -= (kMinimumSpan - sum.width) / 2.0;
        sum.max = sum.min + kMinimumSpan;
        sum.width = kMinimumSpan;
    }
    sum = wholeNumberRange(sum);
    if (sum.min == m_rangeY.min && sum.max == m_rangeY.max)
        return;
    m_rangeY = sum;
    layAxis(sum.min, sum.max);
    for (ChartPlot* plot : std::as_const(m_plots))
        plot->setViewRangeY(QRectF(0.0, sum.min, 1.0, sum.width));
    emit viewRangeYChanged();
}

DataRange ChartAxis::wholeNumberRange(const DataRange& range) const
{
    // Integer labels tick whole numbers only: a range with fewer than two of
    // them inside would show one label or none. The log axis ticks decades.
    if (m_rangeModeY == RANGE_Y_LOG || !isIntegerLabelFormat(shownLabelFormat()))
        return range;
    if (std::ceil(range.min) < std::floor(range.max))
        return range;
    const double min = std::floor(range.min);
    const double max = std::max(std::ceil(range.max), min + 1.0);
    return {min, max, max - min};
}

void ChartAxis::layAxis(double a, double b)
{
    m_layingAxis = true;
    layTicks(a, b);
    m_layingAxis = false;
    relabel();
}

void ChartAxis::layTicks(double a, double b)
{
    if (auto* log = qobject_cast<QLogValueAxis*>(m_axisY.data())) {
        const double low = std::max(a, 1.0);
        log->setRange(low, std::max(b, low));
        return;
    }
    auto* axis = qobject_cast<QValueAxis*>(m_axisY.data());
    if (axis == nullptr)
        return;
    const double width = b - a;
    // A view without width has no tick layout: log10(0) would give a zero
    // interval and a NaN anchor.
    if (!(width > 0) || !std::isfinite(width)) {
        axis->setRange(a, b);
        return;
    }
    double interval = tickStepFor(width / m_tickCountY).step;
    // An integer label cannot tell fractional ticks apart.
    if (isIntegerLabelFormat(shownLabelFormat()))
        interval = std::max(interval, 1.0);
    const double anchor = std::floor(a / interval) * interval;
    const bool anchorMoves = a > axis->min();
    if (width > 2.0 * (axis->max() - axis->min())) {
        axis->setTickInterval(interval);
        if (anchorMoves)
            axis->setTickAnchor(anchor);
        axis->setRange(a, b);
    } else {
        if (anchorMoves)
            axis->setTickAnchor(anchor);
        axis->setRange(a, b);
        axis->setTickInterval(interval);
    }
    axis->setTickAnchor(anchor);
}

// The categories of the labelled axis end at the ticks, each named by its
// label; a category axis draws labels and grid lines only there.
void ChartAxis::relabel()
{
    AxisTicks ticks;
    if (auto* labelled = qobject_cast<QCategoryAxis*>(m_axisY.data())) {
        ticks = valueAxisTicks(labelled->min(), labelled->max(), labelled->tickInterval(), labelled->tickAnchor(),
                               shownLabelFormat());
        QList<double> ends;
        const QStringList names = labelled->categoriesLabels();
        for (const QString& name : names)
            ends << labelled->endValue(name);
        if (names != ticks.labels || ends != ticks.values) {
            for (const QString& name : names)
                labelled->remove(name);
            if (!ticks.values.isEmpty())
                labelled->setStartValue(ticks.values.first());
            for (qsizetype i = 0; i < ticks.values.size(); ++i)
                labelled->append(ticks.labels[i], ticks.values[i]);
        }
    } else if (auto* log = qobject_cast<QLogValueAxis*>(m_axisY.data())) {
        ticks = logAxisTicks(log->min(), log->max(), shownLabelFormat());
    }
    if (ticks.labels == m_labelsY)
        return;
    m_labelsY = ticks.labels;
    emit labelsYChanged();
}

// ---- range mode and axis objects ------------------------------------------------------

void ChartAxis::setRangeModeY(int mode)
{
    if (mode == m_rangeModeY || unsigned(mode) > unsigned(RANGE_Y_LOG))
        return;
    const int old = m_rangeModeY;
    m_rangeModeY = mode;
    m_suspended = true;
    for (ChartPlot* plot : std::as_const(m_plots))
        plot->setRangeModeY(mode);
    m_suspended = false;
    const bool replaced = mode == RANGE_Y_LOG || old == RANGE_Y_LOG;
    if (replaced)
        putAxisInPlace(createAxisY(mode == RANGE_Y_LOG));
    const DataRange before = m_rangeY;
    updateRangeY();
    // A new axis object needs laying even when the union stayed; one that
    // never had a range keeps its look as created.
    const bool unchanged = m_rangeY.min == before.min && m_rangeY.max == before.max;
    if (replaced && unchanged && !(before.min == 0.0 && before.max == 0.0))
        layAxis(m_rangeY.min, m_rangeY.max);
    else if (replaced)
        relabel();
    emit rangeModeYChanged();
}

QString ChartAxis::shownLabelFormat() const
{
    return m_labelFormatY.isEmpty() ? QString::fromLatin1(kDefaultLabelFormat) : m_labelFormatY;
}

QAbstractAxis* ChartAxis::createAxisY(bool log)
{
    QAbstractAxis* axis =
        makeChartAxis(log ? ChartAxisKind::Log : ChartAxisKind::Labelled, shownLabelFormat(), m_axisY, false, this);
    // A range set from elsewhere (the chart, when a series joins) still
    // gets its labels.
    const auto follow = [this] {
        if (!m_layingAxis)
            relabel();
    };
    if (auto* value = qobject_cast<QValueAxis*>(axis))
        connect(value, &QValueAxis::rangeChanged, this, follow);
    else if (auto* logAxis = qobject_cast<QLogValueAxis*>(axis))
        connect(logAxis, &QLogValueAxis::rangeChanged, this, follow);
    return axis;
}

void ChartAxis::putAxisInPlace(QAbstractAxis* axis)
{
    if (QChart* chart = shownOn()) {
        if (m_axisY != nullptr && chart->axes().contains(m_axisY)) {
            chart->removeAxis(m_axisY);
            m_axisY->setParent(this);
        }
        chart->addAxis(axis, m_alignmentY);
        for (ChartPlot* plot : std::as_const(m_plots))
            plot->attachAxis(axis);
    }
    if (axis != m_axisY) {
        if (m_axisY != nullptr)
            m_axisY->deleteLater();
        m_axisY = axis;
    }
}

// ---- look -----------------------------------------------------------------------------

void ChartAxis::setAlignmentY(Qt::Alignment alignment)
{
    alignment &= Qt::AlignLeft | Qt::AlignRight;
    if (alignment == 0 || alignment == m_alignmentY)
        return;
    m_alignmentY = alignment;
    putAxisInPlace(m_axisY);
    emit alignmentYChanged();
}

void ChartAxis::setTickCountY(int count)
{
    if (count == m_tickCountY || count < 2)
        return;
    m_tickCountY = count;
    if (auto* axis = qobject_cast<QValueAxis*>(m_axisY.data()))
        layAxis(axis->min(), axis->max());
    emit tickCountYChanged();
}

void ChartAxis::setLabelFormatY(const QString& format)
{
    if (format == m_labelFormatY)
        return;
    m_labelFormatY = format;
    const QString shown = shownLabelFormat();
    if (auto* value = qobject_cast<QValueAxis*>(m_axisY.data())) {
        value->setLabelFormat(shown);
        // An integer format may need whole numbers around the range, and
        // another interval.
        const DataRange before = m_rangeY;
        if (!m_plots.isEmpty() && !m_suspended)
            showRangeY(plotsRangeY());
        const bool laid = m_rangeY.min != before.min || m_rangeY.max != before.max;
        if (!laid && value->max() > value->min())
            layAxis(value->min(), value->max());
        else if (!laid)
            relabel();
    } else if (auto* log = qobject_cast<QLogValueAxis*>(m_axisY.data())) {
        log->setLabelFormat(shown);
        relabel();
    }
    emit labelFormatYChanged();
}

QString ChartAxis::titleY() const { return m_axisY != nullptr ? m_axisY->titleText() : QString(); }

void ChartAxis::setTitleY(const QString& title)
{
    if (m_axisY == nullptr || title == m_axisY->titleText())
        return;
    m_axisY->setTitleText(title);
    emit titleYChanged();
}

QColor ChartAxis::gridColorY() const { return m_axisY != nullptr ? m_axisY->gridLineColor() : QColor(); }

void ChartAxis::setGridColorY(const QColor& color)
{
    if (m_axisY == nullptr || color == m_axisY->gridLineColor())
        return;
    m_axisY->setGridLineColor(color);
    emit gridColorYChanged();
}

QColor ChartAxis::minorGridColorY() const { return m_axisY != nullptr ? m_axisY->minorGridLineColor() : QColor(); }

void ChartAxis::setMinorGridColorY(const QColor& color)
{
    if (m_axisY == nullptr || color == m_axisY->minorGridLineColor())
        return;
    m_axisY->setMinorGridLineColor(color);
    emit minorGridColorYChanged();
}

QColor ChartAxis::labelColorY() const { return m_axisY != nullptr ? m_axisY->labelsColor() : QColor(); }

void ChartAxis::setLabelColorY(const QColor& color)
{
    if (m_axisY == nullptr || color == m_axisY->labelsColor())
        return;
    m_axisY->setLabelsColor(color);
    m_axisY->setTitleBrush(QBrush(color));
    emit labelColorYChanged();
}

QColor ChartAxis::lineColorY() const { return m_axisY != nullptr ? m_axisY->linePenColor() : QColor(); }

void ChartAxis::setLineColorY(const QColor& color)
{
    if (m_axisY == nullptr || color == m_axisY->linePenColor())
        return;
    m_axisY->setLinePenColor(color);
    emit lineColorYChanged();
}
