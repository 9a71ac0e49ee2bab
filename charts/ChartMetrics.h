#pragma once

// Numbers about the selected stretch of a plotted series (average,
// deviation, slope, extremes, the values at both selection edges) and the
// small overlay drawn for each. ChartMetrics follows one plot and the
// selection; each calculator computes one metric over the selection window
// while enabled. Series coordinates: x in seconds since the series' start,
// y in display units. The overlays reach QML in view-normalised
// coordinates: 0 at the view's left (bottom) edge, 1 at its right (top).
// GUI thread only.

#include <QObject>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QVariant>

class ChartPlot;
class TelemetrySeries;
Q_MOC_INCLUDE("charts/ChartPlot.h")

class ChartMetrics : public QObject
{
    Q_OBJECT
    Q_PROPERTY(ChartPlot* plot READ plot WRITE setPlot NOTIFY plotChanged)
    Q_PROPERTY(QRectF selectedData READ selectedData WRITE setSelectedData NOTIFY selectedDataChanged)
    Q_PROPERTY(double y1 READ y1 NOTIFY y1Changed)
    Q_PROPERTY(double y2 READ y2 NOTIFY y2Changed)
    Q_PROPERTY(QPointF p1 READ p1 NOTIFY p1Changed)
    Q_PROPERTY(QPointF p2 READ p2 NOTIFY p2Changed)

public:
    explicit ChartMetrics(QObject* parent = nullptr);

    ChartPlot* plot() const { return m_plot; }
    void setPlot(ChartPlot* plot);
    TelemetrySeries* series() const { return m_series; }
    QRectF selectedData() const { return m_selectedData; }
    // Only a change of the left edge or the width counts.
    void setSelectedData(const QRectF& selection);
    QRectF view() const { return m_view; }
    double y1() const { return m_edge1.y(); }
    double y2() const { return m_edge2.y(); }
    // The selection edges in the view, each coordinate kept within -3..4.
    QPointF p1() const;
    QPointF p2() const;

    // The sample-and-hold value of the series at x in display units; 0
    // without points.
    Q_INVOKABLE double valueAt(double x) const;
    // 0 on an axis whose view extent is not above 0.
    Q_INVOKABLE QPointF mapToView(double x, double y) const;

signals:
    void plotChanged();
    void selectedDataChanged();
    void p1Changed();
    void p2Changed();
    void y1Changed();
    void y2Changed();
    // The calculators recompute.
    void refresh();
    void viewRangeChanged();
    void transformXChanged();

private:
    void updateEdges();
    void computeEdges();
    void takeView();
    void onPlotSeriesChanged();
    void onPlotViewRangeXChanged();
    void onPlotViewRangeYChanged();

    ChartPlot* m_plot = nullptr;
    TelemetrySeries* m_series = nullptr;
    QRectF m_selectedData;
    QRectF m_view;
    QPointF m_edge1;
    QPointF m_edge2;
};

class ChartMetricsCalculator : public QObject
{
    Q_OBJECT
    Q_PROPERTY(ChartMetrics* metrics READ metrics WRITE setMetrics NOTIFY metricsChanged)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(QVariant path READ pathVariant NOTIFY pathChanged)

public:
    ChartMetrics* metrics() const { return m_metrics; }
    void setMetrics(ChartMetrics* metrics);
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    // The overlay in series coordinates.
    const QPolygonF& seriesPath() const { return m_path; }
    // The overlay in view-normalised coordinates with y pointing up; a path
    // reaching far outside is clipped to -3..4.
    QPolygonF mapPathToView() const;

public slots:
    void recalculate();

signals:
    void enabledChanged();
    void metricsChanged();
    void pathChanged();

protected:
    explicit ChartMetricsCalculator(QObject* parent);
    // window: the selection's left and right, the plot's Y view's top and
    // height.
    virtual void calculate(TelemetrySeries* series, const QRectF& window) = 0;
    virtual void onViewRangeChanged();
    virtual void onTransformXChanged();

    QPolygonF m_path;

private:
    QVariant pathVariant() const { return QVariant::fromValue(mapPathToView()); }

    ChartMetrics* m_metrics = nullptr;
    bool m_enabled = false;
};

// The time-weighted mean of the held signal over the window.
class ChartMetricsAverage : public ChartMetricsCalculator
{
    Q_OBJECT
    Q_PROPERTY(double average READ average NOTIFY averageChanged)

public:
    explicit ChartMetricsAverage(QObject* parent = nullptr);
    double average() const { return m_average; }

signals:
    void averageChanged();

protected:
    void calculate(TelemetrySeries* series, const QRectF& window) override;

private:
    double m_average = 0.0;
};

// The time-weighted mean and deviation, the latter scaled by N / (N - 1)
// for the N samples involved.
class ChartMetricsStdDev : public ChartMetricsCalculator
{
    Q_OBJECT
    Q_PROPERTY(double average READ average NOTIFY averageChanged)
    Q_PROPERTY(double deviation READ deviation NOTIFY deviationChanged)

public:
    explicit ChartMetricsStdDev(QObject* parent = nullptr);
    double average() const { return m_average; }
    double deviation() const { return m_deviation; }

signals:
    void averageChanged();
    void deviationChanged();

protected:
    void calculate(TelemetrySeries* series, const QRectF& window) override;

private:
    double m_average = 0.0;
    double m_deviation = 0.0;
};

// The least-squares line through the samples in the window. The slope reads
// per axis unit: per second times the chart's X divisor.
class ChartMetricsSlope : public ChartMetricsCalculator
{
    Q_OBJECT
    Q_PROPERTY(double slope READ slope NOTIFY slopeChanged)

public:
    explicit ChartMetricsSlope(QObject* parent = nullptr);
    double slope() const;
    double slopePerSecond() const { return m_slope; }
    // In series coordinates.
    double intercept() const { return m_intercept; }

signals:
    void slopeChanged();

protected:
    void calculate(TelemetrySeries* series, const QRectF& window) override;
    void onTransformXChanged() override;

private:
    double m_slope = 0.0;
    double m_intercept = 0.0;
};

// The extremes share their walk and their overlay: a vertical line at the
// extreme across the plot's Y view.
class ChartMetricsExtreme : public ChartMetricsCalculator
{
    Q_OBJECT

protected:
    ChartMetricsExtreme(bool maximum, QObject* parent);
    void calculate(TelemetrySeries* series, const QRectF& window) override;
    void onViewRangeChanged() override;
    virtual void store(const QPointF& extreme) = 0;

private:
    bool m_maximum;
};

class ChartMetricsMin : public ChartMetricsExtreme
{
    Q_OBJECT
    Q_PROPERTY(QPointF minimum READ minimum NOTIFY minimumChanged)

public:
    explicit ChartMetricsMin(QObject* parent = nullptr);
    QPointF minimum() const { return m_minimum; }

signals:
    void minimumChanged();

protected:
    void store(const QPointF& extreme) override;

private:
    QPointF m_minimum;
};

class ChartMetricsMax : public ChartMetricsExtreme
{
    Q_OBJECT
    Q_PROPERTY(QPointF maximum READ maximum NOTIFY maximumChanged)

public:
    explicit ChartMetricsMax(QObject* parent = nullptr);
    QPointF maximum() const { return m_maximum; }

signals:
    void maximumChanged();

protected:
    void store(const QPointF& extreme) override;

private:
    QPointF m_maximum;
};
