#include "charts/ChartMetrics.h"

#include "charts/ChartPlot.h"
#include "session/TelemetrySeries.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// How far outside the view an overlay coordinate may reach.
constexpr double kViewLow = -3.0;
constexpr double kViewHigh = 4.0;

constexpr double kNotANumber = std::numeric_limits<double>::quiet_NaN();

double clampToView(double v) { return std::isnan(v) ? kViewLow : std::clamp(v, kViewLow, kViewHigh); }

// A metric is a number or NaN, never infinite.
double finiteOrNaN(double v) { return std::isfinite(v) ? v : kNotANumber; }

// The right edge of a selection that travels as left edge and width. left +
// width may round below the x the user chose (0.2 + (0.9 - 0.2) is just under
// 0.9), and a sample on that edge would be missed: the edge is the largest x
// whose distance from left rounds to at most width, the very test the width
// passed when it was made.
double selectionRight(double left, double width)
{
    double right = left + width;
    if (!std::isfinite(right))
        return right;
    const auto within = [left, width](double x) { return x - left <= width; };
    // A rounded sum lies at most a step or two beyond.
    for (int k = 0; k < 4 && !within(right); ++k)
        right = std::nextafter(right, -std::numeric_limits<double>::infinity());
    // Upwards in growing steps: next to a far larger left many doubles share
    // one distance.
    double step = std::nextafter(right, std::numeric_limits<double>::infinity()) - right;
    while (std::isfinite(step) && step >= std::nextafter(right, std::numeric_limits<double>::infinity()) - right) {
        if (within(right + step) && right + step > right) {
            right += step;
            step *= 2.0;
        } else {
            step /= 2.0;
        }
    }
    return right;
}

double windowRight(const QRectF& window) { return selectionRight(window.x(), window.width()); }

// The series' points with y in display units.
class Samples
{
public:
    explicit Samples(const TelemetrySeries& series)
        : m_series(series)
        , m_points(series.points())
        , m_scale(series.scale())
    {}
    int count() const { return int(m_points.size()); }
    double x(int k) const { return m_points.at(k).x(); }
    double y(int k) const { return m_points.at(k).y() * m_scale; }
    // A NaN or infinite y counts in no metric.
    bool counts(int k) const { return std::isfinite(y(k)); }
    int lowerBound(double at, int lo, int hi) const { return m_series.lowerBound(at, lo, hi); }
    // The sample in force at x: the last at or before it, the first before
    // all of them.
    int inForceAt(double at) const
    {
        const int g = std::min(lowerBound(at, 0, count() - 1), count() - 1);
        return at < x(g) ? std::max(g - 1, 0) : g;
    }
    // Calls piece(y, length) for each stretch of the held signal from left
    // to right, from sample g on; the last value holds to the right edge.
    template <class Piece>
    void forEachHeld(int g, double left, double right, Piece piece) const
    {
        double r = left;
        for (int k = g; k < count() && r < right; ++k) {
            const double t = k + 1 < count() ? std::min(x(k + 1), right) : right;
            if (t > r) {
                piece(y(k), t - r);
                r = t;
            }
        }
    }

private:
    const TelemetrySeries& m_series;
    const QList<QPointF>& m_points;
    double m_scale;
};

// The mean of the held signal over [left, right] from sample g. Stretches
// held at a NaN or infinite value are left out, and the mean is taken over
// the rest (NaN when nothing is left); the length of the counted stretches
// goes to `counted`.
double heldAverage(const Samples& s, int g, double left, double right, double* counted = nullptr)
{
    double sum = 0.0;
    double length = 0.0;
    bool skipped = false;
    s.forEachHeld(g, left, right, [&](double y, double stretch) {
        if (!std::isfinite(y)) {
            skipped = true;
            return;
        }
        sum += y * stretch;
        length += stretch;
    });
    if (!skipped)
        length = right - left;
    if (counted != nullptr)
        *counted = length;
    return length > 0 ? sum / length : kNotANumber;
}

bool differs(double a, double b) { return !(a == b); }

// The part of the segment from a to b inside the overlay square; empty when
// none is. A polygon intersection would lose a segment: it has no area.
QPolygonF clipSegment(QPointF a, QPointF b)
{
    double t0 = 0.0;
    double t1 = 1.0;
    const double d[2] = {b.x() - a.x(), b.y() - a.y()};
    const double start[2] = {a.x(), a.y()};
    for (int axis = 0; axis < 2; ++axis) {
        // p * t <= q for both edges of the axis.
        const double p[2] = {-d[axis], d[axis]};
        const double q[2] = {start[axis] - kViewLow, kViewHigh - start[axis]};
        for (int edge = 0; edge < 2; ++edge) {
            if (p[edge] == 0.0) {
                if (!(q[edge] >= 0.0))
                    return {};
                continue;
            }
            const double t = q[edge] / p[edge];
            if (p[edge] < 0.0)
                t0 = std::max(t0, t);
            else
                t1 = std::min(t1, t);
        }
    }
    if (!(t0 <= t1))
        return {};
    return QPolygonF({a + t0 * (b - a), a + t1 * (b - a)});
}

} // namespace

// ---- ChartMetrics -------------------------------------------------------------------

ChartMetrics::ChartMetrics(QObject* parent) : QObject(parent) {}

void ChartMetrics::setPlot(ChartPlot* plot)
{
    if (plot == m_plot)
        return;
    if (m_plot != nullptr)
        disconnect(m_plot, nullptr, this, nullptr);
    m_plot = plot;
    m_series = nullptr;
    m_view = QRectF();
    if (plot != nullptr) {
        connect(plot, &QObject::destroyed, this, [this](QObject* gone) {
            if (gone != m_plot)
                return;
            m_plot = nullptr;
            m_series = nullptr;
            updateEdges();
            emit plotChanged();
        });
        connect(plot, &ChartPlot::seriesChanged, this, &ChartMetrics::onPlotSeriesChanged);
        connect(plot, &ChartPlot::transformXChanged, this, [this] {
            if (m_series != nullptr)
                emit transformXChanged();
        });
        connect(plot, &ChartPlot::viewRangeXChanged, this, &ChartMetrics::onPlotViewRangeXChanged);
        connect(plot, &ChartPlot::viewRangeYChanged, this, &ChartMetrics::onPlotViewRangeYChanged);
        m_series = plot->series();
        takeView();
    }
    updateEdges();
    emit plotChanged();
}

void ChartMetrics::setSelectedData(const QRectF& selection)
{
    if (selection.x() == m_selectedData.x() && selection.width() == m_selectedData.width())
        return;
    m_selectedData = selection;
    updateEdges();
    emit selectedDataChanged();
}

void ChartMetrics::takeView()
{
    const QRectF x = m_plot->viewRangeX();
    const QRectF y = m_plot->viewRangeY();
    m_view = QRectF(x.x(), y.y(), x.width(), y.height());
}

void ChartMetrics::computeEdges()
{
    const double right = selectionRight(m_selectedData.x(), m_selectedData.width());
    m_edge1 = QPointF(m_selectedData.left(), 0.0);
    m_edge2 = QPointF(right, 0.0);
    if (m_series == nullptr)
        return;
    m_edge1.setY(valueAt(m_selectedData.left()));
    m_edge2.setY(m_selectedData.width() > 0 ? valueAt(right) : m_edge1.y());
}

void ChartMetrics::updateEdges()
{
    const QPointF old1 = m_edge1;
    const QPointF old2 = m_edge2;
    computeEdges();
    if (differs(m_edge1.y(), old1.y()))
        emit y1Changed();
    if (differs(m_edge2.y(), old2.y()))
        emit y2Changed();
    if (m_edge1 != old1)
        emit p1Changed();
    if (m_edge2 != old2)
        emit p2Changed();
    if (m_series != nullptr)
        emit refresh();
}

void ChartMetrics::onPlotSeriesChanged()
{
    m_series = m_plot->series();
    const QRectF old = m_view;
    takeView();
    computeEdges();
    if (m_view.topLeft() != old.topLeft() || m_view.size() != old.size())
        emit viewRangeChanged();
    emit y1Changed();
    emit y2Changed();
    emit p1Changed();
    emit p2Changed();
    if (m_series != nullptr)
        emit refresh();
}

void ChartMetrics::onPlotViewRangeXChanged()
{
    const QRectF x = m_plot->viewRangeX();
    m_view.setLeft(x.x());
    m_view.setWidth(x.width());
    if (x.width() > 0) {
        emit p1Changed();
        emit p2Changed();
    }
    if (m_series != nullptr)
        emit viewRangeChanged();
}

void ChartMetrics::onPlotViewRangeYChanged()
{
    const QRectF y = m_plot->viewRangeY();
    m_view.setTop(y.y());
    m_view.setHeight(y.height());
    if (y.height() > 0) {
        emit p1Changed();
        emit p2Changed();
    }
    if (m_series != nullptr)
        emit viewRangeChanged();
}

QPointF ChartMetrics::p1() const
{
    const QPointF p = mapToView(m_edge1.x(), m_edge1.y());
    return QPointF(clampToView(p.x()), clampToView(p.y()));
}

QPointF ChartMetrics::p2() const
{
    const QPointF p = mapToView(m_edge2.x(), m_edge2.y());
    return QPointF(clampToView(p.x()), clampToView(p.y()));
}

double ChartMetrics::valueAt(double x) const
{
    if (m_series == nullptr || m_series->points().isEmpty())
        return 0.0;
    const Samples s(*m_series);
    const int i = s.lowerBound(x, 0, s.count() - 1);
    return i < s.count() && s.x(i) == x ? s.y(i) : s.y(std::max(i - 1, 0));
}

QPointF ChartMetrics::mapToView(double x, double y) const
{
    return QPointF(m_view.width() > 0 ? (x - m_view.x()) / m_view.width() : 0.0,
                   m_view.height() > 0 ? (y - m_view.y()) / m_view.height() : 0.0);
}

// ---- ChartMetricsCalculator ------------------------------------------------------------

ChartMetricsCalculator::ChartMetricsCalculator(QObject* parent) : QObject(parent) {}

void ChartMetricsCalculator::setMetrics(ChartMetrics* metrics)
{
    if (metrics == m_metrics)
        return;
    if (m_metrics != nullptr)
        disconnect(m_metrics, nullptr, this, nullptr);
    m_metrics = metrics;
    // Without a metrics object the line reads empty: bindings on it hear so.
    if (metrics == nullptr) {
        emit metricsChanged();
        emit pathChanged();
        return;
    }
    connect(metrics, &QObject::destroyed, this, [this](QObject* gone) {
        if (gone != m_metrics)
            return;
        m_metrics = nullptr;
        emit metricsChanged();
        emit pathChanged();
    });
    connect(metrics, &ChartMetrics::refresh, this, &ChartMetricsCalculator::recalculate);
    connect(metrics, &ChartMetrics::viewRangeChanged, this, [this] {
        if (!m_enabled)
            return;
        onViewRangeChanged();
        emit pathChanged();
    });
    connect(metrics, &ChartMetrics::transformXChanged, this, [this] {
        if (m_enabled)
            onTransformXChanged();
    });
    recalculate();
    emit metricsChanged();
}

void ChartMetricsCalculator::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    recalculate();
    if (enabled) {
        onViewRangeChanged();
        emit pathChanged();
        onTransformXChanged();
    }
    emit enabledChanged();
}

void ChartMetricsCalculator::recalculate()
{
    if (!m_enabled || m_metrics == nullptr || m_metrics->plot() == nullptr)
        return;
    TelemetrySeries* series = m_metrics->plot()->series();
    const QRectF selection = m_metrics->selectedData();
    if (series == nullptr || series->points().size() < 2 || !(selection.width() > 0))
        return;
    const QRectF view = m_metrics->plot()->viewRangeY();
    const QRectF window(selection.x(), view.y(), selection.width(), view.height());
    m_path.clear();
    calculate(series, window);
    emit pathChanged();
}

void ChartMetricsCalculator::onViewRangeChanged() { emit pathChanged(); }

void ChartMetricsCalculator::onTransformXChanged() {}

QPolygonF ChartMetricsCalculator::mapPathToView() const
{
    if (m_metrics == nullptr)
        return {};
    QPolygonF mapped;
    mapped.reserve(m_path.size() + 1);
    bool outside = false;
    for (const QPointF& p : m_path) {
        const QPointF v = m_metrics->mapToView(p.x(), p.y());
        // A metric without a number has no overlay.
        if (std::isnan(v.x()) || std::isnan(v.y()))
            return {};
        outside = outside || !(v.x() >= kViewLow && v.x() <= kViewHigh && v.y() >= kViewLow && v.y() <= kViewHigh);
        mapped.append(QPointF(v.x(), 1.0 - v.y()));
    }
    if (!outside)
        return mapped;
    if (mapped.size() == 2)
        return clipSegment(mapped.first(), mapped.last());
    return mapped.intersected(QPolygonF(QRectF(kViewLow, kViewLow, kViewHigh - kViewLow, kViewHigh - kViewLow)));
}

// ---- the calculators ------------------------------------------------------------------

ChartMetricsAverage::ChartMetricsAverage(QObject* parent) : ChartMetricsCalculator(parent) {}

void ChartMetricsAverage::calculate(TelemetrySeries* series, const QRectF& window)
{
    const Samples s(*series);
    const double left = window.left();
    const double right = windowRight(window);
    const int g = s.inForceAt(left);
    const int m = s.lowerBound(right, g, s.count() - 1) - 1;
    const double old = m_average;
    m_average = g >= m || left >= right ? finiteOrNaN(s.y(g)) : heldAverage(s, g, left, right);
    m_path << QPointF(left, m_average) << QPointF(right, m_average);
    if (differs(m_average, old))
        emit averageChanged();
}

ChartMetricsStdDev::ChartMetricsStdDev(QObject* parent) : ChartMetricsCalculator(parent) {}

void ChartMetricsStdDev::calculate(TelemetrySeries* series, const QRectF& window)
{
    const Samples s(*series);
    const double left = window.left();
    const double right = windowRight(window);
    const int g = s.inForceAt(left);
    const int m = s.lowerBound(right, g, s.count() - 1) - 1;
    const double oldAverage = m_average;
    const double oldDeviation = m_deviation;
    if (g >= m || left >= right) {
        m_average = finiteOrNaN(s.y(g));
        m_deviation = 0.0;
    } else {
        double length = 0.0;
        const double a = heldAverage(s, g, left, right, &length);
        // The samples involved, g to m, less those without a number.
        int involved = 0;
        for (int k = g; k <= m; ++k)
            involved += s.counts(k) ? 1 : 0;
        double total = 0.0;
        s.forEachHeld(g, left, right, [&total, a](double y, double stretch) {
            if (std::isfinite(y))
                total += (y - a) * (y - a) * stretch;
        });
        m_average = a;
        if (involved > 1) {
            total /= (double(involved - 1) / double(involved)) * length;
            m_deviation = std::sqrt(total);
        } else {
            m_deviation = 0.0;
        }
    }
    const double a = m_average;
    const double d = m_deviation;
    m_path << QPointF(left, a) << QPointF(right, a);
    if (d > 0) {
        m_path << QPointF(right, a + d) << QPointF(left, a + d) << QPointF(left, a - d) << QPointF(right, a - d)
               << QPointF(right, a) << QPointF(left, a);
    }
    if (differs(m_average, oldAverage))
        emit averageChanged();
    if (differs(m_deviation, oldDeviation))
        emit deviationChanged();
}

ChartMetricsSlope::ChartMetricsSlope(QObject* parent) : ChartMetricsCalculator(parent) {}

double ChartMetricsSlope::slope() const
{
    const double divisor =
        metrics() != nullptr && metrics()->plot() != nullptr ? metrics()->plot()->transformDivisor() : 1.0;
    return m_slope * divisor;
}

void ChartMetricsSlope::calculate(TelemetrySeries* series, const QRectF& window)
{
    const Samples s(*series);
    const int n = s.count();
    const double b = std::max(window.left(), series->minX());
    const double d = std::min(windowRight(window), series->maxX());
    const int h = s.lowerBound(b, 0, n - 1);
    int l = std::min(s.lowerBound(d, h, n - 1), n - 1);
    if (d < s.x(l))
        --l;
    const double old = m_slope;
    // The sums run over x less the first sample's: Unix-second x would
    // otherwise drown the differences the slope is made of.
    double x0 = 0.0;
    double intercept0 = 0.0;
    if (h >= l || b >= d) {
        m_slope = 0.0;
        intercept0 = h > n - 1 ? 0.0 : s.y(h);
    } else {
        x0 = s.x(h);
        double count = 0.0;
        double sxx = 0.0, sx = 0.0, sxy = 0.0, sy = 0.0;
        for (int k = h; k <= l; ++k) {
            if (!s.counts(k))
                continue;
            const double x = s.x(k) - x0;
            const double y = s.y(k);
            sxx += x * x;
            sx += x;
            sxy += x * y;
            sy += y;
            count += 1.0;
        }
        const double det = count * sxx - sx * sx;
        if (det == 0.0) {
            m_slope = 0.0;
            intercept0 = count > 0 ? sy / count : kNotANumber;
        } else {
            m_slope = (count * sxy - sy * sx) / det;
            intercept0 = (sxx * sy - sxy * sx) / det;
        }
    }
    m_intercept = intercept0 - m_slope * x0;
    m_path << QPointF(b, m_slope * (b - x0) + intercept0) << QPointF(d, m_slope * (d - x0) + intercept0);
    if (differs(m_slope, old))
        emit slopeChanged();
}

void ChartMetricsSlope::onTransformXChanged()
{
    if (m_slope != 0.0)
        emit slopeChanged();
}

ChartMetricsExtreme::ChartMetricsExtreme(bool maximum, QObject* parent)
    : ChartMetricsCalculator(parent)
    , m_maximum(maximum)
{}

void ChartMetricsExtreme::calculate(TelemetrySeries* series, const QRectF& window)
{
    const Samples s(*series);
    const int n = s.count();
    const double right = windowRight(window);
    const int i = s.lowerBound(window.left(), 0, n - 1);
    QPointF extreme;
    if (i == n || right < s.x(i)) {
        const int k = std::max(i - 1, 0);
        extreme = QPointF(s.x(k), finiteOrNaN(s.y(k)));
    } else {
        // The first sample with a number starts the search.
        extreme = QPointF(s.x(i), kNotANumber);
        for (int k = i; k < n && s.x(k) <= right; ++k) {
            const double y = s.y(k);
            if (s.counts(k) && (std::isnan(extreme.y()) || (m_maximum ? y > extreme.y() : y < extreme.y())))
                extreme = QPointF(s.x(k), y);
        }
    }
    m_path << QPointF(extreme.x(), window.top()) << QPointF(extreme.x(), window.bottom());
    store(extreme);
}

void ChartMetricsExtreme::onViewRangeChanged()
{
    if (metrics() != nullptr && metrics()->plot() != nullptr && m_path.size() >= 2) {
        const QRectF view = metrics()->plot()->viewRangeY();
        m_path[0].setY(view.top());
        m_path[1].setY(view.bottom());
    }
    emit pathChanged();
}

ChartMetricsMin::ChartMetricsMin(QObject* parent) : ChartMetricsExtreme(false, parent) {}

void ChartMetricsMin::store(const QPointF& extreme)
{
    const bool changed = extreme != m_minimum;
    m_minimum = extreme;
    if (changed)
        emit minimumChanged();
}

ChartMetricsMax::ChartMetricsMax(QObject* parent) : ChartMetricsExtreme(true, parent) {}

void ChartMetricsMax::store(const QPointF& extreme)
{
    const bool changed = extreme != m_maximum;
    m_maximum = extreme;
    if (changed)
        emit maximumChanged();
}
