#pragma once

// The link between one chart, the series it shows and a chart group. The
// view takes part in its group while group, series and a chart with data are
// all set, and then relays the chart's signals the group reacts to. It
// forgets each object it refers to when that object is destroyed. GUI
// thread only.

#include <QObject>
#include <QPointer>
#include <QString>

class ChartGroup;
class ChartModel;
class TelemetrySeries;
Q_MOC_INCLUDE("charts/ChartGroup.h")
Q_MOC_INCLUDE("charts/ChartModel.h")
Q_MOC_INCLUDE("session/TelemetrySeries.h")

class ChartGroupView : public QObject
{
    Q_OBJECT
    Q_PROPERTY(ChartGroup* group READ group WRITE setGroup NOTIFY groupChanged)
    Q_PROPERTY(ChartModel* chart READ chart WRITE setChart NOTIFY chartChanged)
    Q_PROPERTY(TelemetrySeries* series READ series WRITE setSeries NOTIFY seriesChanged)
    Q_PROPERTY(bool synchronized READ synchronized WRITE setSynchronized NOTIFY synchronizedChanged)
    Q_PROPERTY(QString rangeMetric READ rangeMetric WRITE setRangeMetric NOTIFY rangeMetricChanged)
    Q_PROPERTY(
        QString defaultRangeMetric READ defaultRangeMetric WRITE setDefaultRangeMetric NOTIFY defaultRangeMetricChanged)

public:
    explicit ChartGroupView(QObject* parent = nullptr);
    ~ChartGroupView() override;

    ChartGroup* group() const { return m_group; }
    void setGroup(ChartGroup* group);
    ChartModel* chart() const { return m_chart; }
    void setChart(ChartModel* chart);
    TelemetrySeries* series() const { return m_series; }
    void setSeries(TelemetrySeries* series);
    bool synchronized() const { return m_synchronized; }
    void setSynchronized(bool synchronized);
    QString rangeMetric() const { return m_rangeMetric; }
    void setRangeMetric(const QString& metric);
    QString defaultRangeMetric() const { return m_defaultRangeMetric; }
    void setDefaultRangeMetric(const QString& metric);

signals:
    void groupChanged();
    void chartChanged();
    void seriesChanged();
    void synchronizedChanged();
    void rangeMetricChanged();
    void defaultRangeMetricChanged();
    // Relayed from the chart while the view takes part.
    void scalingModeXChanged();
    void rangeModeY0Changed();
    void selectionActiveChanged();
    void selectedDataChanged();
    void trackingChanged();
    void trackingWidthChanged();
    void viewRangeXChanged();

private:
    bool canTakePart() const;
    void leaveGroup();
    void onChartEmptyChanged();
    void relayChart();
    void stopRelaying();

    ChartGroup* m_group = nullptr;
    TelemetrySeries* m_series = nullptr;
    ChartModel* m_chart = nullptr;
    QString m_defaultRangeMetric;
    bool m_synchronized = true;
    QString m_rangeMetric;
};
