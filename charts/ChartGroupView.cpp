#include "charts/ChartGroupView.h"

#include "charts/ChartGroup.h"
#include "charts/ChartModel.h"
#include "session/TelemetrySeries.h"

ChartGroupView::ChartGroupView(QObject* parent) : QObject(parent) {}

ChartGroupView::~ChartGroupView()
{
    if (m_group != nullptr) {
        m_group->detachView(this);
        disconnect(m_group, nullptr, this, nullptr);
        m_group = nullptr;
        emit groupChanged();
    }
}

bool ChartGroupView::canTakePart() const
{
    return m_group != nullptr && m_series != nullptr && m_chart != nullptr && !m_chart->empty();
}

void ChartGroupView::leaveGroup()
{
    if (m_group != nullptr)
        m_group->detachView(this);
}

void ChartGroupView::setGroup(ChartGroup* group)
{
    if (group == m_group)
        return;
    if (m_group != nullptr) {
        disconnect(m_group, nullptr, this, nullptr);
        m_group->detachView(this);
    }
    m_group = group;
    if (canTakePart())
        m_group->attachView(this);
    if (group != nullptr) {
        connect(group, &QObject::destroyed, this, [this] {
            m_group = nullptr;
            emit groupChanged();
        });
    }
    emit groupChanged();
}

void ChartGroupView::setSeries(TelemetrySeries* series)
{
    if (series == m_series)
        return;
    if (m_series != nullptr)
        disconnect(m_series, nullptr, this, nullptr);
    leaveGroup();
    m_series = series;
    // A restore that follows announces the saved value when it differs.
    m_synchronized = true;
    if (canTakePart())
        m_group->attachView(this);
    if (series != nullptr) {
        connect(series, &QObject::destroyed, this, [this] {
            m_series = nullptr;
            leaveGroup();
            emit seriesChanged();
        });
    }
    emit seriesChanged();
}

void ChartGroupView::setChart(ChartModel* chart)
{
    if (chart == m_chart)
        return;
    if (m_chart != nullptr) {
        stopRelaying();
        disconnect(m_chart, nullptr, this, nullptr);
    }
    leaveGroup();
    m_chart = chart;
    if (canTakePart())
        m_group->attachView(this);
    if (chart != nullptr) {
        connect(chart, &QObject::destroyed, this, [this] {
            m_chart = nullptr;
            leaveGroup();
            emit chartChanged();
        });
        connect(chart, &ChartModel::emptyChanged, this, &ChartGroupView::onChartEmptyChanged);
        if (!chart->empty())
            onChartEmptyChanged();
    }
    emit chartChanged();
}

void ChartGroupView::onChartEmptyChanged()
{
    if (m_chart == nullptr)
        return;
    if (!m_chart->empty()) {
        if (m_group != nullptr && m_series != nullptr)
            m_group->attachView(this);
        relayChart();
    } else {
        stopRelaying();
        leaveGroup();
    }
}

void ChartGroupView::relayChart()
{
    connect(m_chart, &ChartModel::scalingModeXChanged, this, &ChartGroupView::scalingModeXChanged,
            Qt::UniqueConnection);
    connect(m_chart, &ChartModel::rangeModeY0Changed, this, &ChartGroupView::rangeModeY0Changed, Qt::UniqueConnection);
    connect(m_chart, &ChartModel::selectionActiveChanged, this, &ChartGroupView::selectionActiveChanged,
            Qt::UniqueConnection);
    connect(m_chart, &ChartModel::selectedDataChanged, this, &ChartGroupView::selectedDataChanged,
            Qt::UniqueConnection);
    connect(m_chart, &ChartModel::trackingChanged, this, &ChartGroupView::trackingChanged, Qt::UniqueConnection);
    connect(m_chart, &ChartModel::trackingWidthChanged, this, &ChartGroupView::trackingWidthChanged,
            Qt::UniqueConnection);
    connect(m_chart, &ChartModel::viewRangeXChanged, this, &ChartGroupView::viewRangeXChanged, Qt::UniqueConnection);
}

void ChartGroupView::stopRelaying()
{
    disconnect(m_chart, &ChartModel::scalingModeXChanged, this, &ChartGroupView::scalingModeXChanged);
    disconnect(m_chart, &ChartModel::rangeModeY0Changed, this, &ChartGroupView::rangeModeY0Changed);
    disconnect(m_chart, &ChartModel::selectionActiveChanged, this, &ChartGroupView::selectionActiveChanged);
    disconnect(m_chart, &ChartModel::selectedDataChanged, this, &ChartGroupView::selectedDataChanged);
    disconnect(m_chart, &ChartModel::trackingChanged, this, &ChartGroupView::trackingChanged);
    disconnect(m_chart, &ChartModel::trackingWidthChanged, this, &ChartGroupView::trackingWidthChanged);
    disconnect(m_chart, &ChartModel::viewRangeXChanged, this, &ChartGroupView::viewRangeXChanged);
}

void ChartGroupView::setSynchronized(bool synchronized)
{
    if (synchronized == m_synchronized)
        return;
    m_synchronized = synchronized;
    emit synchronizedChanged();
}

void ChartGroupView::setRangeMetric(const QString& metric)
{
    if (metric == m_rangeMetric)
        return;
    m_rangeMetric = metric;
    emit rangeMetricChanged();
}

void ChartGroupView::setDefaultRangeMetric(const QString& metric)
{
    if (metric == m_defaultRangeMetric)
        return;
    m_defaultRangeMetric = metric;
    if (!metric.isEmpty() && m_rangeMetric.isEmpty() && m_series != nullptr && m_rangeMetric != metric) {
        m_rangeMetric = metric;
        emit rangeMetricChanged();
    }
    emit defaultRangeMetricChanged();
}
