/*
 * Wraps one QXYSeries, either line or scatter, that a QChart draws, and feeds it from a
 * TelemetrySeries through a decimated copy of the points in the X view. Incoming points, view
 * moves and width changes all go through updatePoints: it trims the kept points at both edges and
 * calls decimate forward and backward to fill what is missing. The result then passes through
 * applyTransformX, which maps x into axis units and drops points a log axis cannot show, before it
 * reaches the chart series. The Y range is recomputed from the same kept points under the current
 * range mode. Because the chart series can be swapped by setPlotType or deleted by the chart, a
 * replacement is built and refilled from the kept points.
 */
#include "charts/ChartPlot.h"

#include "platform/Graphics.h"
#include "session/TelemetrySeries.h"

#include <QAbstractAxis>
#include <QChart>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QPen>
#include <QScatterSeries>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// PLOT_SCATTER gives a scatter series; any other type gives a line series.
QXYSeries* makeChartSeries(int type, QObject* parent)
{
    QXYSeries* s = type == ChartPlot::PLOT_SCATTER ? static_cast<QXYSeries*>(new QScatterSeries(parent))
                                                   : static_cast<QXYSeries*>(new QLineSeries(parent));
    // Headless runs ask for software rendering; charts follow it.
    s->setUseOpenGL(!platform::softwareRenderingRequested());
    return s;
}

// Shared by the default look and by setPenWidth, so cap and join stay fixed while color and width
// vary.
QPen linePen(const QColor& color, double width)
{
    return QPen(QBrush(color), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

} // namespace

// A chart series exists from construction on, which lets every accessor use m_chartSeries without
// a null check.
ChartPlot::ChartPlot(QObject* parent) : QObject(parent) { makeDefaultChartSeries(PLOT_LINE); }

ChartPlot::~ChartPlot()
{
    // A chart takes the series over while it shows it, and hands it back
    // without a parent when it lets it go.
    disconnect(m_chartSeries, nullptr, this, nullptr);
    // With the destroyed handler cut just above, removing and deleting the series here does not
    // make watchChartSeries build a replacement while the plot is dying.
    if (QChart* chart = m_chartSeries->chart())
        chart->removeSeries(m_chartSeries);
    delete m_chartSeries;
}

void ChartPlot::makeDefaultChartSeries(int type)
{
    m_chartSeries = makeChartSeries(type, this);
    m_chartSeries->setVisible(true);
    m_chartSeries->setOpacity(1.0);
    m_chartSeries->setColor(QColor(50, 79, 140));
    m_chartSeries->setPen(linePen(QColor(50, 79, 140), 2.0));
    m_chartSeries->setMarkerSize(6.0);
    watchChartSeries();
    // Overrides the setVisible(true) above: the series is hidden unless the plot is visible and
    // has a TelemetrySeries.
    updateVisibility();
}

void ChartPlot::watchChartSeries()
{
    // A chart deletes the series it shows when it goes before the plot; the
    // plot starts again with a series of its own, in the default look.
    connect(m_chartSeries, &QObject::destroyed, this, [this, type = plotType()] {
        // The type is captured when connecting, because the series is already being torn down when
        // destroyed fires.
        makeDefaultChartSeries(type);
        // The new series starts empty; this refills it with the kept points.
        applyTransformX();
    });
}

// ---- look -------------------------------------------------------------------

QColor ChartPlot::color() const { return m_chartSeries->color(); }

void ChartPlot::setColor(const QColor& color)
{
    // Each setter returns early on an equal value, so change signals fire only on a real change.
    if (color == m_chartSeries->color())
        return;
    m_chartSeries->setColor(color);
    emit colorChanged();
}

double ChartPlot::markerSize() const { return m_chartSeries->markerSize(); }

void ChartPlot::setMarkerSize(double size)
{
    if (size == m_chartSeries->markerSize())
        return;
    m_chartSeries->setMarkerSize(size);
    emit markerSizeChanged();
}

double ChartPlot::opacity() const { return m_chartSeries->opacity(); }

void ChartPlot::setOpacity(double opacity)
{
    if (opacity == m_chartSeries->opacity())
        return;
    m_chartSeries->setOpacity(opacity);
    emit opacityChanged();
}

double ChartPlot::penWidth() const { return m_chartSeries->pen().widthF(); }

void ChartPlot::setPenWidth(double width)
{
    // linePen builds a new pen whose color is taken from the series at this moment.
    if (width == penWidth())
        return;
    m_chartSeries->setPen(linePen(m_chartSeries->color(), width));
    emit penWidthChanged();
}

int ChartPlot::plotType() const
{
    // Any series that is not a scatter reports as PLOT_LINE.
    return m_chartSeries->type() == QAbstractSeries::SeriesTypeScatter ? PLOT_SCATTER : PLOT_LINE;
}

void ChartPlot::setPlotType(int type)
{
    // Unknown types are ignored, leaving the current series untouched.
    if (type == plotType() || (type != PLOT_LINE && type != PLOT_SCATTER))
        return;
    QXYSeries* old = m_chartSeries;
    QXYSeries* next = makeChartSeries(type, this);
    next->setVisible(old->isVisible());
    next->setOpacity(old->opacity());
    next->setColor(old->color());
    next->setPen(old->pen());
    next->setMarkerSize(old->markerSize());
    // A series inside a chart is replaced in place and attached to the same axes; a series outside
    // any chart is simply swapped.
    if (QChart* chart = old->chart()) {
        // The axes are read before removeSeries, which detaches them from the old series.
        const QList<QAbstractAxis*> axes = old->attachedAxes();
        chart->removeSeries(old);
        chart->addSeries(next);
        for (QAbstractAxis* axis : axes)
            next->attachAxis(axis);
    }
    m_chartSeries = next;
    // Freed with the plot should no event loop run before.
    disconnect(old, nullptr, this, nullptr);
    // The new series is watched alone; the old one's handler was cut above, so its later deletion
    // does not trigger a replacement.
    watchChartSeries();
    old->setParent(this);
    old->deleteLater();
    // Fills the new series with the kept points in axis units.
    applyTransformX();
    emit plotTypeChanged();
}

void ChartPlot::setVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    updateVisibility();
    emit visibleChanged();
}

// A plot without a series stays hidden, so no empty or stale chart series is drawn.
void ChartPlot::updateVisibility() { m_chartSeries->setVisible(m_visible && m_series != nullptr); }

// ---- what the axis hands down -------------------------------------------------

void ChartPlot::setPointLimit(int limit)
{
    // Values below -1 fold to -1; any change clears the kept points and rebuilds them from
    // scratch.
    limit = std::max(limit, -1);
    if (limit == m_pointLimit)
        return;
    m_pointLimit = limit;
    clearKept();
    updatePoints(true);
    emit pointLimitChanged();
}

QRectF ChartPlot::dataRangeX() const
{
    if (m_series == nullptr)
        return {};
    return QRectF(m_series->minX(), 0.0, m_series->maxX() - m_series->minX(), 0.0);
}

DataRange ChartPlot::dataRangeXRange() const
{
    if (m_series == nullptr)
        return {};
    const double minX = m_series->minX();
    const double maxX = m_series->maxX();
    // A single point has no extent: a range around it lets the chart's view
    // take it in.
    if (minX == maxX && m_series->points().size() == 1 && std::isfinite(minX))
        return rangeAround(minX);
    return {minX, maxX, maxX - minX};
}

void ChartPlot::setViewRangeX(const QRectF& range)
{
    const double x = range.x();
    // A negative width is taken as 0.
    const double width = std::max(range.width(), 0.0);
    const bool widthChanged = width != m_viewRangeX.width();
    const bool moved = x != m_viewRangeX.x();
    m_viewRangeX = QRectF(x, 0.0, width, 0.0);
    // A new width means new buckets, so points chosen for the old buckets no longer apply and are
    // dropped.
    if (widthChanged) {
        clearKept();
        m_kept.reserve(buckets() + 2);
        m_keptIndices.reserve(buckets() + 2);
    }
    // On a pure move, the kept points still in view stay, and only the uncovered edges are
    // decimated.
    updatePoints(widthChanged);
    if (widthChanged || moved)
        emit viewRangeXChanged();
}

void ChartPlot::setViewRangeY(const QRectF& range)
{
    // Only y and height matter; the x part of the rect is ignored and stored as 0.
    if (range.y() == m_viewRangeY.y() && range.height() == m_viewRangeY.height())
        return;
    m_viewRangeY = QRectF(0.0, range.y(), 0.0, range.height());
    emit viewRangeYChanged();
}

void ChartPlot::setTransformX(double divisor, double offset, double scale)
{
    if (divisor == m_divisor && offset == m_offset)
        return;
    m_divisor = divisor;
    m_offset = offset;
    m_scale = scale;
    applyTransformX();
    emit transformXChanged();
}

void ChartPlot::setRangeModeY(int mode)
{
    if (mode == m_rangeMode)
        return;
    m_rangeMode = mode;
    // Kept y values already carry the series scale, so the range comes out in drawn units.
    const DataRange r = computeRangeY(m_kept, m_rangeMode);
    if (r.min != m_rangeY.min || r.max != m_rangeY.max) {
        m_rangeY = r;
        emit plotRangeYChanged();
    }
}

void ChartPlot::attachAxis(QAbstractAxis* axis)
{
    // Attaching is skipped until the series is in a chart.
    if (axis == nullptr || m_chartSeries->chart() == nullptr)
        return;
    const bool isLog = qobject_cast<QLogValueAxis*>(axis) != nullptr;
    // Top- or bottom-aligned axes are X axes; any other alignment selects the Y flag.
    bool& flag = (axis->alignment() & (Qt::AlignTop | Qt::AlignBottom)) ? m_logX : m_logY;
    // The axis kind is unchanged, so no point needs to be dropped or restored.
    if (flag == isLog) {
        m_chartSeries->attachAxis(axis);
        return;
    }
    // The chart maps the points through the domain of the axes attached
    // when they change: drop the non-positive points before a log axis
    // comes, and bring them back only once a linear axis is in place.
    flag = isLog;
    if (isLog) {
        applyTransformX();
        m_chartSeries->attachAxis(axis);
    } else {
        m_chartSeries->attachAxis(axis);
        applyTransformX();
    }
}

// ---- the series ---------------------------------------------------------------

void ChartPlot::setSeries(TelemetrySeries* series)
{
    if (series == m_series)
        return;
    if (m_series != nullptr)
        disconnect(m_series, nullptr, this, nullptr);
    // Kept indices refer to the old series' points, so they cannot carry over.
    clearKept();
    m_series = series;
    if (series != nullptr) {
        connect(series, &TelemetrySeries::pointsAdded, this, &ChartPlot::onPointsAdded);
        connect(series, &TelemetrySeries::pointChanged, this, &ChartPlot::onPointChanged);
        connect(series, &QObject::destroyed, this, &ChartPlot::onSeriesDestroyed);
        // Extent changes are passed on as dataRangeXChanged, so the model can follow them.
        connect(series, &TelemetrySeries::minXChanged, this, &ChartPlot::dataRangeXChanged);
        connect(series, &TelemetrySeries::maxXChanged, this, &ChartPlot::dataRangeXChanged);
    }
    updateVisibility();
    emit dataRangeXChanged();
    // Forced, so the drawn series and the Y range are refreshed even when nothing ends up kept.
    updatePoints(true);
    emit seriesChanged();
}

void ChartPlot::onPointsAdded(int first, int last)
{
    emit dataRangeXChanged();
    // Indices beyond the current point list are ignored.
    if (m_series == nullptr || last >= m_series->points().size())
        return;
    const QList<QPointF>& points = m_series->points();
    // The x of the point before the run, or of the first point itself when the run starts at index
    // 0.
    const double before = points.at(std::max(first - 1, 0)).x();
    // A run ending at or left of the view's start, or one whose predecessor is at or right of its
    // end, changes nothing in view; for example, with view [100, 160], a run at 170–175 after a
    // point at 165 is skipped. Using the predecessor means a run just past the right edge still
    // updates when the point before it is in view.
    if (m_viewRangeX.x() >= points.at(last).x() || before >= m_viewRangeX.x() + m_viewRangeX.width())
        return;
    updatePoints(false);
}

void ChartPlot::onPointChanged(int index)
{
    // Only a change to the last point is handled, as a one-point append.
    if (m_series != nullptr && index == m_series->points().size() - 1)
        onPointsAdded(index, index);
}

void ChartPlot::onSeriesDestroyed()
{
    // Nulled first so that nothing below touches the dying series; its connections go with it.
    m_series = nullptr;
    clearKept();
    // With nothing kept, this empties the drawn series.
    applyTransformX();
    updateVisibility();
    emit dataRangeXChanged();
    emit plotRangeYChanged();
}

// ---- decimation -----------------------------------------------------------------

void ChartPlot::clearKept()
{
    m_kept.clear();
    m_keptIndices.clear();
}

qint64 ChartPlot::bucketOf(double x) const
{
    // A 32-bit bucket overflows for Unix-second x in a view of a few
    // minutes; clamping keeps infinities and NaN harmless.
    const double b = std::floor(x / m_bucketWidth);
    // Results stay inside qint64 (about 9.2e18) with room for the ±1 steps the callers add; the
    // negated test below also sends NaN to the low limit.
    constexpr double kLimit = 4.0e18;
    if (!(b > -kLimit))
        return qint64(-kLimit);
    if (b > kLimit)
        return qint64(kLimit);
    return qint64(b);
}

void ChartPlot::updatePoints(bool changed)
{
    if (m_series != nullptr && !m_keptIndices.isEmpty() && m_keptIndices.last() == m_series->points().size() - 1 &&
        m_kept.last().x() != m_series->maxX()) {
        // The series moved its last point along a flat run.
        m_kept.removeLast();
        m_keptIndices.removeLast();
        changed = true;
    }
    // For example, a 60-unit view with 600 buckets gives a bucket width of 0.1.
    m_bucketWidth = m_viewRangeX.width() / buckets();
    // A zero or non-finite width skips decimation entirely, and the kept points stand as they are.
    if (m_bucketWidth > 0 && std::isfinite(m_bucketWidth)) {
        const double left = m_viewRangeX.x();
        const double right = left + m_viewRangeX.width();
        // The first bucket starting at or right of the left edge; for example, left 10.05 with
        // width 0.1 gives ceil(100.5) = 101, so points in bucket 100 are dropped.
        const qint64 first = qint64(std::ceil(left / m_bucketWidth));
        qsizetype drop = 0;
        while (drop < m_kept.size() && bucketOf(m_kept.at(drop).x()) < first)
            ++drop;
        if (drop > 0) {
            m_kept.remove(0, drop);
            m_keptIndices.remove(0, drop);
            changed = true;
        }
        // Kept points in the right edge's bucket or beyond are dropped, and the forward walk
        // rebuilds them.
        const qint64 last = bucketOf(right);
        qsizetype keep = m_kept.size();
        while (keep > 0 && bucketOf(m_kept.at(keep - 1).x()) >= last)
            --keep;
        if (keep < m_kept.size()) {
            m_kept.resize(keep);
            m_keptIndices.resize(keep);
            changed = true;
        }
        qsizetype count = m_kept.size();
        // The forward walk appends after the last kept point; the backward walk then prepends
        // before the first, and runs only when something is kept, since with nothing kept the
        // forward walk has covered the whole view.
        decimate(+1, left, right);
        changed = changed || count != m_kept.size();
        if (!m_kept.isEmpty()) {
            count = m_kept.size();
            decimate(-1, right, left);
            changed = changed || count != m_kept.size();
        }
    }
    // Nothing changed, so the chart series and the Y range are left alone.
    if (!changed)
        return;
    applyTransformX();
    const DataRange r = computeRangeY(m_kept, m_rangeMode);
    if (r.min != m_rangeY.min || r.max != m_rangeY.max) {
        m_rangeY = r;
        emit plotRangeYChanged();
    }
}

// Walks the points bucket by bucket from the bucket of from toward the bucket of to, in direction.
// Per bucket it keeps the finite point furthest in y from the last kept one (m), plus both ends of
// any gap wider than one bucket. It resumes next to what m_kept already holds and collects into
// m_working, which is then appended, or reversed and prepended.
void ChartPlot::decimate(int direction, double from, double to)
{
    if (m_series == nullptr)
        return;
    const QList<QPointF>& points = m_series->points();
    const int n = int(points.size());
    const double scale = m_series->scale();
    const auto x = [&points](int i) { return points.at(i).x(); };
    const auto y = [&points, scale](int i) { return points.at(i).y() * scale; };
    const auto b = [this, &x](int i) { return bucketOf(x(i)); };

    m_working.clear();
    m_workingIndices.clear();
    m_working.reserve(2 * buckets());
    m_workingIndices.reserve(2 * buckets());
    qint64 f = bucketOf(from);
    // Out of range (-n forward, n backward), so the range checks on best fail until a real point
    // is taken.
    int lastAppended = -direction * n;
    double m = 0.0;
    qint64 stop = 0;
    int g = 0;
    int l = 0;
    if (direction > 0) {
        int o = 0;
        // Resumes after the last kept point: at least one bucket past it, using its y as the
        // reference.
        if (!m_kept.isEmpty()) {
            lastAppended = m_keptIndices.last();
            m = m_kept.last().y();
            f = std::max(f, b(lastAppended) + 1);
            o = lastAppended + 1;
        }
        stop = bucketOf(to) + 1;
        if (f >= stop || o > n - 1)
            return;
        // The binary search gives a start; the two loops below correct it, because division can
        // place a point near an edge in a different bucket than f * width suggests.
        g = m_series->lowerBound(double(f) * m_bucketWidth, o, n - 1);
        if (g > n - 1)
            return;
        while (g > o && b(g - 1) >= f)
            --g;
        while (g < n - 1 && b(g) < f)
            ++g;
        // Starting from the bucket of the point before g makes g open a new bucket; when the two
        // are more than one bucket apart, the gap rule keeps that earlier point too, so the line
        // enters the view from outside.
        l = std::max(g - 1, 0);
    } else {
        int e = n - 1;
        if (!m_kept.isEmpty()) {
            lastAppended = m_keptIndices.first();
            m = m_kept.first().y();
            f = std::min(f, b(lastAppended) - 1);
            e = lastAppended - 1;
        }
        stop = bucketOf(to) - 1;
        if (f <= stop || e < 0)
            return;
        g = std::min(e, m_series->lowerBound(double(f + 1) * m_bucketWidth, 0, e));
        while (g < e && b(g + 1) <= f)
            ++g;
        while (g > 0 && b(g) > f)
            --g;
        // Nothing lies in or left of bucket f: the walk would only take
        // a second point of a bucket walked already.
        if (b(g) > f)
            return;
        l = std::min(g + 1, n - 1);
    }

    const auto append = [&](int index) {
        m_working.append(QPointF(x(index), y(index)));
        m_workingIndices.append(index);
        lastAppended = index;
    };
    qint64 c = b(l);
    // A walk happens only when c is still short of stop in the walking direction.
    if ((stop - c) * direction > 0) {
        // x short of this edge lies in bucket c for certain; only beyond it
        // is the bucket worked out, which keeps the division off most points.
        const auto sureEdge = [this, direction](qint64 bucket) {
            const double edge = double(direction > 0 ? bucket + 1 : bucket) * m_bucketWidth;
            // The margin is relative (1e-12) plus the smallest positive double; for example,
            // bucket 5 with width 0.1 walking forward gives an edge at 0.6 minus about 6e-13.
            const double margin = std::abs(edge) * 1e-12 + std::numeric_limits<double>::min();
            return direction > 0 ? edge - margin : edge + margin;
        };
        const QPointF* p = points.constData();
        // A NaN or infinite y is never kept: it would be drawn as the
        // bucket's outlier, and as the reference it would leave every point
        // of the next bucket equally far (or not far at all).
        const auto drawable = [&y](int index) { return std::isfinite(y(index)); };
        double edge = sureEdge(c);
        int best = lastAppended;
        double bestDeviation = 0.0;
        int i = g;
        for (; i >= 0 && i < n && (stop - c) * direction > 0; i += direction) {
            const double xi = p[i].x();
            if (direction > 0 ? !(xi < edge) : !(xi > edge)) {
                const qint64 bi = bucketOf(xi);
                if (bi != c) {
                    // Leaving a bucket flushes its best point, unless that point is the one
                    // already kept.
                    if (best >= 0 && best < n) {
                        m = y(best);
                        if (best != lastAppended)
                            append(best);
                    }
                    if ((bi - c) * direction > 1) {
                        // Both edges of a gap are kept.
                        const int before = i - direction;
                        if ((before - lastAppended) * direction > 0 && drawable(before)) {
                            append(before);
                            m = y(before);
                        }
                        if (i != lastAppended && drawable(i))
                            append(i);
                    }
                    c = bi;
                    edge = sureEdge(c);
                    // Until a drawable point of this bucket is seen there is
                    // nothing new to keep.
                    best = lastAppended;
                    // With -1, the first finite point of the new bucket wins even when its
                    // deviation is 0.
                    bestDeviation = -1.0;
                }
            }
            // A NaN y fails the first test; an infinite one the second,
            // which runs only for a candidate.
            const double yi = p[i].y() * scale;
            const double d = std::abs(yi - m);
            if (d >= bestDeviation && std::isfinite(yi)) {
                best = i;
                bestDeviation = d;
            }
        }
        // Adds the number of points this walk stepped over.
        m_visited += (i - g) * direction;
        // No later bucket change flushes the last bucket, so its best point is added here.
        if (best >= 0 && best < n && best != lastAppended)
            append(best);
    }

    if (direction > 0) {
        m_kept.append(m_working);
        m_keptIndices.append(m_workingIndices);
    } else {
        // The backward walk ran right to left; reversing keeps m_kept in ascending x.
        std::reverse(m_working.begin(), m_working.end());
        std::reverse(m_workingIndices.begin(), m_workingIndices.end());
        m_kept = m_working + m_kept;
        m_keptIndices = m_workingIndices + m_keptIndices;
    }
}

void ChartPlot::applyTransformX()
{
    // Fast path: without log axes and with divisor 1 and offset 0, the kept points go to the chart
    // as they are.
    if (!m_logX && !m_logY && m_divisor == 1.0 && m_offset == 0.0) {
        m_chartSeries->replace(m_kept);
        return;
    }
    QList<QPointF> drawn;
    drawn.reserve(m_kept.size());
    for (const QPointF& p : std::as_const(m_kept)) {
        const QPointF q(p.x() * m_scale + m_offset, p.y());
        // The negated tests also drop NaN; for example, with a log X axis and offset -10, a point
        // at x = 5 maps to -5 and is left out.
        if ((m_logX && !(q.x() > 0)) || (m_logY && !(q.y() > 0)))
            continue;
        drawn.append(q);
    }
    m_chartSeries->replace(drawn);
}

// ---- Y range ----------------------------------------------------------------------

DataRange ChartPlot::computeRangeY(const QList<QPointF>& points, int mode)
{
    int n = 0;
    double low = 0.0;
    double high = 0.0;
    double sum = 0.0;
    double squares = 0.0;
    for (const QPointF& p : points) {
        const double v = p.y();
        // Non-finite values are left out of every statistic.
        if (!std::isfinite(v))
            continue;
        low = n == 0 ? v : std::min(low, v);
        high = n == 0 ? v : std::max(high, v);
        sum += v;
        squares += v * v;
        ++n;
    }
    const bool sigmaMode = mode >= RANGE_Y_ALL_PLUS && mode <= RANGE_Y_1SIGMA;
    // The modes from RANGE_Y_ALL_PLUS to RANGE_Y_1SIGMA need a mean, so without a finite value
    // they return an empty range.
    if (n == 0 && sigmaMode)
        return {};
    const double mean = n > 0 ? sum / n : 0.0;
    // This is the population deviation: n·mean² + Σv² − 2·mean·Σv equals Σ(v − mean)², and abs
    // guards against tiny negatives from rounding. For 1, 2, 3 it gives 12 + 14 − 24 = 2, and
    // sqrt(2/3) ≈ 0.816.
    const double sigma = n > 0 ? std::sqrt(std::abs(n * mean * mean + squares - 2.0 * mean * sum) / n) : 0.0;

    double min = low;
    double width = high - low;
    switch (mode) {
    case RANGE_Y_ALL_PLUS:
        // Widens min..max by one sigma on each side; for 1, 2, 3 this gives min 0.184 and width
        // 3.633.
        min = low - sigma;
        width = (high - low) + 2.0 * sigma;
        break;
    case RANGE_Y_6SIGMA:
    case RANGE_Y_3SIGMA:
    case RANGE_Y_1SIGMA: {
        const double k = mode == RANGE_Y_6SIGMA ? 6.0 : mode == RANGE_Y_3SIGMA ? 3.0 : 1.0;
        // k sigma on each side of the mean; 3SIGMA for 1, 2, 3 gives min -0.449 and width 4.899.
        min = mean - k * sigma;
        width = 2.0 * k * sigma;
        break;
    }
    case RANGE_Y_LOG: {
        // Widens to whole decades, with negatives clamped to 0. For example, 3..450 gives 1..1000
        // (width 999), and a flat 5 becomes 0.5..50, which gives 0.1..100.
        double lo = std::max(low, 0.0);
        double hi = std::max(high, lo);
        if (lo == hi) {
            hi = lo == 0.0 ? 1.0 : 10.0 * lo;
            lo = lo / 10.0;
        }
        min = lo == 0.0 ? 0.0 : std::pow(10.0, std::floor(std::log10(lo)));
        width = std::pow(10.0, std::ceil(std::log10(hi))) - min;
        break;
    }
    default:
        break;
    }
    // A flat run, or a single point, is shown in a range around its value.
    if (n > 0 && width <= 0) {
        const DataRange around = rangeAround(min);
        min = around.min;
        width = around.width;
    }
    // Spans narrower than kMinimumSpan are widened about their centre.
    if (width > 0 && width < kMinimumSpan) {
        min -= (kMinimumSpan - width) / 2.0;
        width = kMinimumSpan;
    }
    return {min, min + width, width};
}
