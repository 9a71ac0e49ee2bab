#pragma once

// One telemetry series drawn as a line or scatter series of a chart. The
// chart never gets the whole series: for the current view the plot keeps
// about one point per horizontal bucket (the one farthest in y from the point
// kept before it, plus both edges of every gap; a NaN or infinite y is never
// kept), and keeps that copy up to date incrementally as the view pans and
// points arrive. Buckets are counted from x = 0, so at a constant view width
// only the buckets at the edges are walked again. GUI thread only.

#include "charts/DataRange.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>

class QAbstractAxis;
class QXYSeries;
class TelemetrySeries;
Q_MOC_INCLUDE("session/TelemetrySeries.h")

class ChartPlot : public QObject
{
    Q_OBJECT
    Q_PROPERTY(TelemetrySeries* series READ series WRITE setSeries NOTIFY seriesChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(double markerSize READ markerSize WRITE setMarkerSize NOTIFY markerSizeChanged)
    Q_PROPERTY(double opacity READ opacity WRITE setOpacity NOTIFY opacityChanged)
    Q_PROPERTY(double penWidth READ penWidth WRITE setPenWidth NOTIFY penWidthChanged)
    Q_PROPERTY(int plotType READ plotType WRITE setPlotType NOTIFY plotTypeChanged)
    Q_PROPERTY(int pointLimit READ pointLimit WRITE setPointLimit NOTIFY pointLimitChanged)
    Q_PROPERTY(QRectF dataRangeX READ dataRangeX NOTIFY dataRangeXChanged)
    Q_PROPERTY(QRectF viewRangeX READ viewRangeX NOTIFY viewRangeXChanged)
    Q_PROPERTY(QRectF viewRangeY READ viewRangeY NOTIFY viewRangeYChanged)
    Q_PROPERTY(bool visible READ visible WRITE setVisible NOTIFY visibleChanged)
    Q_PROPERTY(int PLOT_LINE READ plotLine CONSTANT)
    Q_PROPERTY(int PLOT_SCATTER READ plotScatter CONSTANT)

public:
    // Qt Charts' numbers of the two series types.
    static constexpr int PLOT_LINE = 0;
    static constexpr int PLOT_SCATTER = 6;
    static constexpr int kDefaultPointLimit = 1000;

    explicit ChartPlot(QObject* parent = nullptr);
    ~ChartPlot() override;

    TelemetrySeries* series() const { return m_series; }
    void setSeries(TelemetrySeries* series);
    QColor color() const;
    void setColor(const QColor& color);
    double markerSize() const;
    void setMarkerSize(double size);
    double opacity() const;
    void setOpacity(double opacity);
    double penWidth() const;
    void setPenWidth(double width);
    int plotType() const;
    void setPlotType(int type);
    int pointLimit() const { return m_pointLimit; }
    // Below 3 counts as 2 buckets; any negative value is stored as -1.
    void setPointLimit(int limit);
    // (minX, 0, maxX - minX, 0) of the series; a null rectangle without one.
    QRectF dataRangeX() const;
    QRectF viewRangeX() const { return m_viewRangeX; }
    QRectF viewRangeY() const { return m_viewRangeY; }
    bool visible() const { return m_visible; }
    void setVisible(bool visible);
    int plotLine() const { return PLOT_LINE; }
    int plotScatter() const { return PLOT_SCATTER; }

    // For the owning axis: the view in data units (x and width only).
    void setViewRangeX(const QRectF& range);
    // y and height only.
    void setViewRangeY(const QRectF& range);
    // A data x is drawn at x * scale + offset.
    void setTransformX(double divisor, double offset, double scale);
    double transformDivisor() const { return m_divisor; }
    double transformOffset() const { return m_offset; }
    double transformScale() const { return m_scale; }
    void setRangeModeY(int mode);
    int rangeModeY() const { return m_rangeMode; }
    void attachAxis(QAbstractAxis* axis);
    // The series' X extent, or for a single point a range around it (as
    // rangeAround gives it); zeros without a series.
    DataRange dataRangeXRange() const;
    // Of the kept points under the range mode.
    DataRange rangeY() const { return m_rangeY; }
    QXYSeries* chartSeries() const { return m_chartSeries; }

    // The decimated points (x in data units, y in display units) and their
    // indices in the series.
    const QList<QPointF>& keptPoints() const { return m_kept; }
    const QList<int>& keptIndices() const { return m_keptIndices; }
    // Series points looked at by the decimation walks so far.
    qint64 visitedPoints() const { return m_visited; }

    // The range an axis needs for these points: min and max y widened by the
    // mode, a flat set widened about its value, at least 1.0625e-12 wide.
    // Non-finite values are left out.
    static DataRange computeRangeY(const QList<QPointF>& points, int mode);

signals:
    void seriesChanged();
    void colorChanged();
    void markerSizeChanged();
    void opacityChanged();
    void penWidthChanged();
    void plotTypeChanged();
    void pointLimitChanged();
    void dataRangeXChanged();
    void viewRangeXChanged();
    void viewRangeYChanged();
    void visibleChanged();
    void plotRangeYChanged();
    void transformXChanged();

private:
    void onPointsAdded(int first, int last);
    void onPointChanged(int index);
    void onSeriesDestroyed();

    void makeDefaultChartSeries(int type);
    void watchChartSeries();
    void clearKept();
    void updatePoints(bool changed);
    void decimate(int direction, double from, double to);
    void applyTransformX();
    void updateVisibility();
    // floor(x / bucket width), kept within 64 bits.
    qint64 bucketOf(double x) const;
    int buckets() const { return m_pointLimit >= 3 ? m_pointLimit : 2; }

    // Null as soon as the series begins to go: another plot of the same
    // series that is told first asks this one for its range.
    QPointer<TelemetrySeries> m_series;
    QRectF m_viewRangeX;
    QRectF m_viewRangeY;
    QXYSeries* m_chartSeries = nullptr;
    QList<QPointF> m_kept;
    QList<int> m_keptIndices;
    QList<QPointF> m_working;
    QList<int> m_workingIndices;
    int m_pointLimit = kDefaultPointLimit;
    double m_divisor = 1.0;
    double m_offset = 0.0;
    double m_scale = 1.0;
    int m_rangeMode = RANGE_Y_ALL;
    DataRange m_rangeY{0.0, 1.0, 1.0};
    bool m_visible = true;
    bool m_logX = false;
    bool m_logY = false;
    double m_bucketWidth = 0.0;
    qint64 m_visited = 0;
};
