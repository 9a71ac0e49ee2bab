// The chart plot: the decimated copy of a series that it hands the chart,
// checked as properties over generated series and views, its Y range rule,
// and how it follows the series and the axes.

#include "charts/ChartPlot.h"
#include "session/TelemetrySeries.h"

#include <QChart>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QScatterSeries>
#include <QSignalSpy>
#include <QValueAxis>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <random>

namespace {

// The three values that are no finite number, fed in as y to check that decimation and the Y range
// pass over them.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// x from x0 in steps of dx, y random in -10..10; gaps leave out the points
// whose x falls in one of the given (from, to) stretches.
std::unique_ptr<TelemetrySeries> randomSeries(unsigned seed, double x0, double dx, int count,
                                              const QList<std::pair<double, double>>& gaps = {})
{
    // Seeded, so each case draws the same series on every run, and different seeds give different
    // data.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> value(-10.0, 10.0);
    QList<QPointF> points;
    for (int i = 0; i < count; ++i) {
        // x is computed from i rather than by summing dx, so rounding does not build up over 20000
        // steps.
        const double x = x0 + i * dx;
        bool inGap = false;
        for (const auto& [from, to] : gaps)
            inGap = inGap || (x > from && x < to);
        // A value is drawn only for a point that stays. After a gap, the y values therefore differ
        // from those of a gapless series with the same seed.
        if (!inGap)
            points.append(QPointF(x, value(rng)));
    }
    // The caller owns the series through the unique_ptr. Resetting it destroys the series while a
    // plot still points at it, which the destroyed-series test relies on.
    return std::make_unique<TelemetrySeries>(nullptr, 1, QStringLiteral("s"), kest::Unit(), points);
}

// The bucket count the tests expect for a point limit. A limit of 3 or more gives that many
// buckets, and anything below gives 2: limits 1, 0 and -5 all give 2.
int effectiveBuckets(int limit) { return limit >= 3 ? limit : 2; }

// The decimation's promises for the plot's current view.
void expectDecimationProperties(const ChartPlot& plot, const std::string& what)
{
    SCOPED_TRACE(what);
    const TelemetrySeries& series = *plot.series();
    const QList<QPointF>& points = series.points();
    const QList<QPointF>& kept = plot.keptPoints();
    const QList<int>& indices = plot.keptIndices();
    // An ASSERT here returns only from this helper. The test itself goes on with its next case or
    // pan.
    ASSERT_EQ(kept.size(), indices.size());
    const double width = plot.viewRangeX().width();
    // The bucket width is the view width over the bucket count. A view 500 wide with a limit of
    // 100 gives buckets of 5.
    const double w = width / effectiveBuckets(plot.pointLimit());
    // Buckets are aligned to multiples of w counted from x 0, not from the view's left edge. A
    // view from 333.3 with w 5 starts inside bucket 66.
    const auto bucket = [w](double x) { return qint64(std::floor(x / w)); };
    const qint64 leftBucket = bucket(plot.viewRangeX().x());
    // The buckets holding the view's edges may lie only partly inside it. The checks below treat
    // them apart from the inner buckets.
    const qint64 rightBucket = bucket(plot.viewRangeX().x() + width);
    const int n = int(points.size());
    // Point k is at a gap edge when its bucket and a neighbour's bucket are more than one apart,
    // so at least one empty bucket lies between them. Such points may be kept on top of the one
    // per bucket.
    const auto isGapEdge = [&](int k) {
        return (k > 0 && bucket(points[k].x()) - bucket(points[k - 1].x()) > 1) ||
               (k < n - 1 && bucket(points[k + 1].x()) - bucket(points[k].x()) > 1);
    };

    // Counts the kept points that are not gap edges in each bucket. The rule is at most one of
    // these per bucket.
    std::map<qint64, int> plainPerBucket;
    int beyondLeft = 0;
    int beyondRight = 0;
    for (qsizetype i = 0; i < kept.size(); ++i) {
        const int k = indices[i];
        ASSERT_TRUE(k >= 0 && k < n) << k;
        // A kept point is the series' point with y multiplied by the series' scale and x left as
        // it is, so indices and points must agree.
        EXPECT_EQ(kept[i], QPointF(points[k].x(), points[k].y() * series.scale())) << "kept " << i;
        if (i > 0) {
            // Indices and x both rise strictly, so no point is kept twice and the chart gets them
            // in order.
            EXPECT_LT(indices[i - 1], k) << "kept " << i;
            EXPECT_LT(kept[i - 1].x(), kept[i].x()) << "kept " << i;
        }
        const qint64 b = bucket(kept[i].x());
        // A bool adds as 0 or 1, so these count the kept points in buckets wholly beyond either
        // edge. At most one on each side lets the line run on past the view edge.
        beyondLeft += b < leftBucket;
        beyondRight += b > rightBucket;
        if (!isGapEdge(k))
            ++plainPerBucket[b];
    }
    for (const auto& [b, count] : plainPerBucket)
        EXPECT_LE(count, 1) << "bucket " << b;
    EXPECT_LE(beyondLeft, 1);
    EXPECT_LE(beyondRight, 1);
    // Every bucket wholly inside the view that holds points is drawn.
    std::map<qint64, bool> covered;
    for (const QPointF& p : kept)
        covered[bucket(p.x())] = true;
    for (const QPointF& p : points) {
        const qint64 b = bucket(p.x());
        // Only buckets strictly inside the view must be covered. The edge buckets may hold points
        // outside the view that are rightly dropped.
        if (b > leftBucket && b < rightBucket) {
            EXPECT_TRUE(covered.count(b)) << "bucket " << b << " of x " << p.x();
        }
    }
}

TEST(ChartPlotDecimation, KeepsOnePointPerBucketOverGeneratedSeriesAndViews)
{
    struct Case {
        const char* what;
        unsigned seed;
        double x0, dx;
        int count;
        QList<std::pair<double, double>> gaps;
        QRectF view;
        int limit;
    };
    // Example, "dense, inner view": w = 500 / 100 = 5, and the view 333.3..833.3 cuts buckets 66
    // and 166. Example, "sparse": buckets of 1 and points 7 apart leave every point a gap edge.
    // Example, Unix seconds: w = 0.01 and bucket numbers near 1.7e11.
    const Case cases[] = {
        {"dense, whole view", 1, 0, 0.1, 20000, {}, QRectF(0, 0, 1000, 0), 1000},
        {"dense, inner view", 2, 0, 0.1, 20000, {}, QRectF(333.3, 0, 500, 0), 100},
        {"sparse, more buckets than points", 3, 0, 7, 200, {}, QRectF(100, 0, 1000, 0), 1000},
        {"gaps", 4, 0, 0.25, 8000, {{100, 400}, {1000, 1003.5}, {1500, 1900}}, QRectF(0, 0, 2000, 0), 200},
        {"view beyond the data", 5, 10, 0.5, 1000, {}, QRectF(-300, 0, 1000, 0), 50},
        {"negative x", 6, -500, 0.3, 3000, {{-300, -250}}, QRectF(-450, 0, 800, 0), 64},
        {"Unix seconds, 10 s view",
         7,
         1.7e9,
         0.001,
         20000,
         {{1.7e9 + 8, 1.7e9 + 9}},
         QRectF(1.7e9 + 5, 0, 10, 0),
         1000},
    };
    // Each case gets a fresh series and plot. The limit is set first, then the series, then the
    // view.
    for (const Case& c : cases) {
        auto series = randomSeries(c.seed, c.x0, c.dx, c.count, c.gaps);
        ChartPlot plot;
        plot.setPointLimit(c.limit);
        plot.setSeries(series.get());
        plot.setViewRangeX(c.view);
        ASSERT_FALSE(plot.keptPoints().isEmpty()) << c.what;
        expectDecimationProperties(plot, c.what);
        // Pans of several sizes at the same width keep every promise.
        for (double step : {0.37, 3.0, -11.5, 250.0, -0.01}) {
            QRectF moved = plot.viewRangeX();
            moved.moveLeft(moved.x() + step * moved.width() / 100.0);
            plot.setViewRangeX(moved);
            expectDecimationProperties(plot, std::string(c.what) + ", pan " + std::to_string(step));
        }
    }
}

TEST(ChartPlotDecimation, UnixSecondXInANarrowViewGetsOneBucketPerHundredthSecond)
{
    // Points every millisecond; a 10 s view at 1000 buckets gives buckets of
    // 10 ms, so about a tenth of the points in view survive.
    auto series = randomSeries(11, 1.7e9, 0.001, 20000);
    ChartPlot plot;
    plot.setSeries(series.get());
    plot.setViewRangeX(QRectF(1.7e9 + 5, 0, 10, 0));
    // 10 s at 1 ms holds 10000 points in 1000 inner buckets of 10 ms. Up to one kept point beyond
    // each edge and the cut edge buckets give the slack up to 1003.
    EXPECT_GE(plot.keptPoints().size(), 999);
    EXPECT_LE(plot.keptPoints().size(), 1003);
    // The allowance of 0.02 is two buckets of 10 ms: the cut edge bucket plus the one beyond it.
    EXPECT_GE(plot.keptPoints().first().x(), 1.7e9 + 5 - 0.02);
    EXPECT_LE(plot.keptPoints().last().x(), 1.7e9 + 15 + 0.02);
}

TEST(ChartPlotDecimation, LimitsBelowThreeMeanTwoBuckets)
{
    // 400 points from x 0 to 199.5.
    auto series = randomSeries(21, 0, 0.5, 400);
    const auto keptWith = [&series](int limit) {
        ChartPlot plot;
        plot.setPointLimit(limit);
        plot.setSeries(series.get());
        plot.setViewRangeX(QRectF(10, 0, 100, 0));
        return plot.keptIndices();
    };
    // Two buckets over the width 100 give w 50. The view 10..110 touches buckets 0 to 2, and
    // bucket 3 holds data beyond it, so only a handful of points are kept.
    const QList<int> two = keptWith(2);
    EXPECT_LE(two.size(), 4);
    for (int limit : {1, 0, -5})
        EXPECT_EQ(keptWith(limit), two) << limit;
    // A limit of 3 gives w 33.3 and other buckets, so it must differ from the two-bucket result.
    EXPECT_NE(keptWith(3), two);

    ChartPlot plot;
    plot.setPointLimit(-5);
    // The limit -5 reads back as -1.
    EXPECT_EQ(plot.pointLimit(), -1);
}

TEST(ChartPlotDecimation, OfTwoEqualDeviationsTheLaterIsKept)
{
    TelemetrySeries series(nullptr, 1, QStringLiteral("s"), {},
                           {QPointF(0.2, 1), QPointF(0.6, -1), QPointF(1.5, 3), QPointF(1.7, 5), QPointF(1.9, 1)});
    ChartPlot plot;
    plot.setPointLimit(10);
    plot.setSeries(&series);
    // Width 10 over 10 buckets gives buckets of 1. Bucket 0 holds indices 0 and 1, and bucket 1
    // holds indices 2 to 4.
    plot.setViewRangeX(QRectF(0, 0, 10, 0));
    // Bucket 0 measures from 0: both points lie 1 away. Bucket 1 measures
    // from -1: 5 is farthest.
    EXPECT_EQ(plot.keptIndices(), (QList<int>{1, 3}));
}

TEST(ChartPlotDecimation, BothEdgesOfAGapAreKept)
{
    // Points every 0.25 up to 9.75, then from 20.0 on. A limit of 30 over width 30 gives buckets
    // of 1, so buckets 10 to 19 lie empty between the two edges.
    auto series = randomSeries(31, 0, 0.25, 120, {{9.9, 20}});
    ChartPlot plot;
    plot.setPointLimit(30);
    plot.setSeries(series.get());
    plot.setViewRangeX(QRectF(0, 0, 30, 0));
    const QList<QPointF>& points = series->points();
    const int lastBefore = series->lowerBound(9.9, 0, int(points.size()) - 1) - 1;
    // The search result is checked by its x, so the test does not rest on how lowerBound counts.
    EXPECT_EQ(points[lastBefore].x(), 9.75);
    EXPECT_TRUE(plot.keptIndices().contains(lastBefore));
    EXPECT_TRUE(plot.keptIndices().contains(lastBefore + 1));
    EXPECT_EQ(points[lastBefore + 1].x(), 20.0);
}

TEST(ChartPlotDecimation, ASmallPanKeepsTheInnerPoints)
{
    // Buckets of 1 holding 10 points each; the data runs to x 299.9, far past the view.
    auto series = randomSeries(41, 0, 0.1, 3000);
    ChartPlot plot;
    plot.setPointLimit(100);
    plot.setSeries(series.get());
    plot.setViewRangeX(QRectF(0, 0, 100, 0));
    const QList<int> before = plot.keptIndices();
    const QList<QPointF> beforePoints = plot.keptPoints();
    // The pan of 0.4 is less than one bucket. Buckets 1 to 98 lie wholly inside both views, so
    // their kept points must not change.
    plot.setViewRangeX(QRectF(0.4, 0, 100, 0));
    const QList<int> after = plot.keptIndices();
    for (qsizetype i = 0; i < before.size(); ++i) {
        const double x = beforePoints[i].x();
        if (x >= 1 && x < 99) {
            EXPECT_TRUE(after.contains(before[i])) << "x " << x;
        }
    }
}

TEST(ChartPlotDecimation, AWidthOrLimitChangeRebuildsFromNothing)
{
    auto series = randomSeries(51, 0, 0.1, 5000);
    const auto fresh = [&series](const QRectF& view, int limit) {
        ChartPlot plot;
        plot.setPointLimit(limit);
        plot.setSeries(series.get());
        plot.setViewRangeX(view);
        return plot.keptIndices();
    };
    ChartPlot plot;
    plot.setPointLimit(80);
    plot.setSeries(series.get());
    plot.setViewRangeX(QRectF(0, 0, 100, 0));
    // A pan at the same width, then a width change to 250, which gives w = 250 / 80 = 3.125. The
    // result must equal a plot built straight at that view.
    plot.setViewRangeX(QRectF(3.3, 0, 100, 0));
    plot.setViewRangeX(QRectF(20, 0, 250, 0));
    EXPECT_EQ(plot.keptIndices(), fresh(QRectF(20, 0, 250, 0), 80));
    plot.setViewRangeX(QRectF(27.1, 0, 250, 0));
    // Both a pan and a new limit, giving w = 250 / 300, about 0.833. The result must still match a
    // fresh plot.
    plot.setPointLimit(300);
    EXPECT_EQ(plot.keptIndices(), fresh(QRectF(27.1, 0, 250, 0), 300));
}

TEST(ChartPlotDecimation, AValueThatIsNoFiniteNumberIsNeverABucketsFarthestPoint)
{
    // Buckets of 1 from x 0. Bucket 2 holds only the bad value.
    const auto points = [](double bad) {
        return QList<QPointF>{{0.2, 1}, {0.5, bad}, {0.8, 2}, {1.2, 3}, {1.5, 9},
                              {1.8, 4}, {2.5, bad}, {3.2, 8}, {3.5, 0}, {3.8, 9.5}};
    };
    for (const double bad : {kNaN, kInf, -kInf}) {
        SCOPED_TRACE(bad);
        TelemetrySeries series(nullptr, 1, QStringLiteral("s"), {}, points(bad));
        // Rightwards: bucket 0 measures from 0, bucket 1 from 2, bucket 3
        // from 9, the point kept last: the bad values in between count for
        // nothing.
        ChartPlot right;
        right.setPointLimit(10);
        right.setSeries(&series);
        right.setViewRangeX(QRectF(0, 0, 10, 0));
        // Bucket 2 yields nothing, so no point near x 2.5 is kept.
        EXPECT_EQ(right.keptIndices(), (QList<int>{2, 4, 8}));
        // Leftwards, after a pan: bucket 1 measures from 9.5, bucket 0 from 3.
        ChartPlot left;
        left.setPointLimit(10);
        left.setSeries(&series);
        left.setViewRangeX(QRectF(3.5, 0, 10, 0));
        // Only bucket 3 holds data in this view. Measured from 0, its farthest point is 9.5 at
        // index 9.
        ASSERT_EQ(left.keptIndices(), QList<int>{9});
        left.setViewRangeX(QRectF(0, 0, 10, 0));
        // Bucket 1, measured from 9.5, keeps y 3 at index 3, and bucket 0, measured from 3, keeps
        // y 1. The same view thus keeps 9 here but 8 in the plot built rightwards: the result
        // depends on the walk that led to it.
        EXPECT_EQ(left.keptIndices(), (QList<int>{0, 3, 9}));
        for (const ChartPlot* plot : {&right, &left}) {
            for (const QPointF& p : plot->chartSeries()->points())
                EXPECT_TRUE(std::isfinite(p.y())) << p.x();
            // The chart's series gets only finite y, and the Y range stays finite in both walks.
            EXPECT_TRUE(std::isfinite(plot->rangeY().min) && std::isfinite(plot->rangeY().max));
        }
    }
}

TEST(ChartPlotDecimation, BadValuesAmongGoodOnesLeaveTheDrawnPointsAsWithoutThem)
{
    // Points every 0.1; buckets of 8 hold 80 of them. A bad value sits
    // between two good ones and never opens or closes a bucket, so leaving
    // it out must give exactly the points drawn without it.
    auto clean = randomSeries(81, 0, 0.1, 6000);
    QList<QPointF> mixed;
    const double bad[] = {kNaN, kInf, -kInf};
    const QList<QPointF>& good = clean->points();
    for (qsizetype i = 0; i < good.size(); ++i) {
        mixed.append(good[i]);
        const double inBucket = std::fmod(good[i].x(), 8.0);
        // Only about one point in seven qualifies, and only in the middle 6 of each bucket of 8.
        // For example, i 17 at x 1.7 adds -inf at 1.75. The bad kind cycles with i % 3.
        if (i % 7 == 3 && inBucket > 1.0 && inBucket < 7.0)
            mixed.append(QPointF(good[i].x() + 0.05, bad[i % 3]));
    }
    TelemetrySeries withBad(nullptr, 1, QStringLiteral("s"), {}, mixed);
    // About 6000 / 7 x 3/4, roughly 640 bad points, are expected.
    ASSERT_GT(withBad.points().size(), good.size() + 500);
    ChartPlot expected;
    ChartPlot plot;
    for (ChartPlot* p : {&expected, &plot})
        p->setPointLimit(50);
    expected.setSeries(clean.get());
    plot.setSeries(&withBad);
    // These are pans and jumps at one width, so the buckets stay put; the view from -40 starts
    // before the data.
    for (const double x : {100.0, 137.3, 90.0, 12.5, -40.0, 211.0, 205.5}) {
        expected.setViewRangeX(QRectF(x, 0, 400, 0));
        plot.setViewRangeX(QRectF(x, 0, 400, 0));
        EXPECT_EQ(plot.keptPoints(), expected.keptPoints()) << "view from " << x;
        EXPECT_EQ(plot.rangeY().min, expected.rangeY().min) << "view from " << x;
        EXPECT_EQ(plot.rangeY().max, expected.rangeY().max) << "view from " << x;
    }
}

TEST(ChartPlotLive, AnAppendWalksOnlyTheLastBuckets)
{
    auto series = randomSeries(61, 0, 0.1, 100000);
    ChartPlot plot;
    plot.setSeries(series.get());
    // The data fills only half this view, 0 to 9999.9, and the first walk visits every point.
    plot.setViewRangeX(QRectF(0, 0, 20000, 0)); // buckets of 20 s: 200 points each
    const qint64 visited = plot.visitedPoints();
    EXPECT_GE(visited, 100000);
    series->appendPoint(QPointF(10000.0, 42.0));
    // x 10000 falls in bucket 500, just right of the last bucket 499. Redoing at most three
    // buckets of 200 points must cover it.
    EXPECT_LE(plot.visitedPoints() - visited, 3 * 200);
    expectDecimationProperties(plot, "after an append");
    EXPECT_EQ(plot.keptIndices().last(), int(series->points().size()) - 1);
}

TEST(ChartPlotLive, OnlyTheLastPointsChangeIsFollowed)
{
    TelemetrySeries series(nullptr, 1, QStringLiteral("s"), {}, {QPointF(0, 1), QPointF(1, 2), QPointF(2, 5)});
    series.appendPoint(QPointF(3, 5));
    ChartPlot plot;
    plot.setPointLimit(100);
    plot.setSeries(&series);
    plot.setViewRangeX(QRectF(0, 0, 100, 0));
    // Buckets of 1 give each of the four points its own bucket, so all are kept.
    ASSERT_EQ(plot.keptPoints().last(), QPointF(3, 5));
    const qint64 visited = plot.visitedPoints();
    // Index 1 is not the last point, so no point is walked again.
    emit series.pointChanged(1);
    EXPECT_EQ(plot.visitedPoints(), visited);
    // The run of 5 goes on: the series moves its last point.
    series.appendPoint(QPointF(7, 5));
    EXPECT_EQ(plot.keptPoints().last(), QPointF(7, 5));
    EXPECT_EQ(plot.chartSeries()->points().last(), QPointF(7, 5));
    expectDecimationProperties(plot, "after a fold");
}

TEST(ChartPlotLive, ADestroyedSeriesLeavesNothingDrawn)
{
    auto series = randomSeries(71, 0, 1, 100);
    ChartPlot plot;
    plot.setSeries(series.get());
    plot.setViewRangeX(QRectF(0, 0, 100, 0));
    EXPECT_GT(plot.chartSeries()->count(), 0);
    EXPECT_EQ(plot.dataRangeX(), QRectF(0, 0, 99, 0));
    // The spy is made before the reset, so it counts only what the destruction emits.
    QSignalSpy dataRange(&plot, &ChartPlot::dataRangeXChanged);
    series.reset();
    EXPECT_EQ(plot.series(), nullptr);
    EXPECT_EQ(plot.chartSeries()->count(), 0);
    // Before the reset, the data range ran from the first to the last x, 0 to 99, with height 0.
    // Afterwards it is null.
    EXPECT_TRUE(plot.dataRangeX().isNull());
    EXPECT_EQ(dataRange.count(), 1);
    EXPECT_TRUE(plot.keptPoints().isEmpty());
}

// Builds points with x 0, 1, 2, ... and the given values as y.
QList<QPointF> ys(std::initializer_list<double> values)
{
    QList<QPointF> out;
    double x = 0;
    for (double v : values)
        out.append(QPointF(x++, v));
    return out;
}

TEST(ChartPlotRangeY, Modes)
{
    struct Case {
        const char* what;
        QList<QPointF> points;
        int mode;
        double min, max;
    };
    // The population standard deviation of 1, 2, 3, 4: the mean is 2.5, the squared deviations
    // 2.25, 0.25, 0.25 and 2.25 sum to 5, and 5 over 4 gives 1.25.
    const double sigma = std::sqrt(1.25);
    const Case cases[] = {
        {"flat 5", ys({5, 5, 5}), RANGE_Y_ALL, 4, 6},
        {"flat 0.05", ys({0.05, 0.05}), RANGE_Y_ALL, 0.04, 0.06},
        {"flat 0", ys({0, 0}), RANGE_Y_ALL, -1, 1},
        {"flat 1e-13", ys({1e-13, 1e-13}), RANGE_Y_ALL, 1e-13 - 1.0625e-12 / 2, 1e-13 + 1.0625e-12 / 2},
        {"all", ys({3, -2, 8}), RANGE_Y_ALL, -2, 8},
        {"unknown mode counts as all", ys({3, -2, 8}), 9, -2, 8},
        {"1 sigma", ys({1, 2, 3, 4}), RANGE_Y_1SIGMA, 2.5 - sigma, 2.5 + sigma},
        {"3 sigma", ys({1, 2, 3, 4}), RANGE_Y_3SIGMA, 2.5 - 3 * sigma, 2.5 + 3 * sigma},
        {"6 sigma", ys({1, 2, 3, 4}), RANGE_Y_6SIGMA, 2.5 - 6 * sigma, 2.5 + 6 * sigma},
        {"all plus", ys({1, 2, 3, 4}), RANGE_Y_ALL_PLUS, 1 - sigma, 4 + sigma},
        {"log 3..700", ys({3, 700, 50}), RANGE_Y_LOG, 1, 1000},
        {"log flat 5", ys({5, 5}), RANGE_Y_LOG, 0.1, 100},
        {"log empty", {}, RANGE_Y_LOG, 0, 1},
        {"log negatives", ys({-5, 20}), RANGE_Y_LOG, 0, 100},
        // A single point, as a flat run, is shown in a range around it.
        {"one point", ys({7}), RANGE_Y_ALL, 6, 8},
        {"one point at 0", ys({0}), RANGE_Y_ALL, -1, 1},
        {"one small point", ys({0.05}), RANGE_Y_ALL, 0.04, 0.06},
        {"one point, 3 sigma", ys({7}), RANGE_Y_3SIGMA, 6, 8},
        {"one point among NaN", ys({kNaN, 7, kNaN}), RANGE_Y_ALL, 6, 8},
        {"sigma without points", {}, RANGE_Y_1SIGMA, 0, 0},
        {"no points", {}, RANGE_Y_ALL, 0, 0},
        {"NaN and inf skipped", ys({kNaN, 1, kInf, 3, -kInf}), RANGE_Y_ALL, 1, 3},
        {"NaN skipped in sigma", ys({1, 2, kNaN, 3, 4}), RANGE_Y_1SIGMA, 2.5 - sigma, 2.5 + sigma},
        {"only NaN", ys({kNaN, kNaN}), RANGE_Y_ALL, 0, 0},
    };
    for (const Case& c : cases) {
        // computeRangeY is static and needs only points and a mode, so every case runs without a
        // plot.
        const DataRange r = ChartPlot::computeRangeY(c.points, c.mode);
        // The tolerance is 1e-12 times the expected width, and never below 1e-12.
        const double tolerance = 1e-9 * std::max(1.0, std::abs(c.max - c.min)) * 1e-3;
        EXPECT_NEAR(r.min, c.min, tolerance) << c.what;
        EXPECT_NEAR(r.max, c.max, tolerance) << c.what;
        // The width must equal max minus min.
        EXPECT_NEAR(r.width, c.max - c.min, tolerance) << c.what;
        EXPECT_FALSE(std::isnan(r.min) || std::isnan(r.max)) << c.what;
    }
}

TEST(ChartPlotRangeY, FollowsTheKeptPointsAndTheMode)
{
    TelemetrySeries series(nullptr, 1, QStringLiteral("v"), {}, ys({1, 2, 3, 4}));
    ChartPlot plot;
    // A plot without a series reports 0 to 1.
    EXPECT_EQ(plot.rangeY().min, 0);
    EXPECT_EQ(plot.rangeY().max, 1);
    plot.setSeries(&series);
    QSignalSpy changed(&plot, &ChartPlot::plotRangeYChanged);
    plot.setViewRangeX(QRectF(0, 0, 10, 0));
    EXPECT_EQ(plot.rangeY().min, 1);
    EXPECT_EQ(plot.rangeY().max, 4);
    // Setting the view decimates, and the range from the kept points, 1 to 4, is announced once.
    EXPECT_EQ(changed.count(), 1);
    plot.setRangeModeY(RANGE_Y_1SIGMA);
    EXPECT_NEAR(plot.rangeY().min, 2.5 - std::sqrt(1.25), 1e-12);
    EXPECT_EQ(changed.count(), 2);
    plot.setRangeModeY(RANGE_Y_1SIGMA);
    // Setting the mode it already has emits nothing.
    EXPECT_EQ(changed.count(), 2);
    // A pan that keeps the same points announces nothing.
    plot.setViewRangeX(QRectF(-1, 0, 10, 0));
    EXPECT_EQ(changed.count(), 2);
}

// The X range a plot offers the chart's view: its series' extent, or for a
// single point, which has none, a range around it, so that the view takes
// the point in. The series' own extent is still the point's.
TEST(ChartPlotRangeX, ASinglePointHasARangeAroundIt)
{
    ChartPlot plot;
    // The range is empty before any series is set.
    EXPECT_TRUE(plot.dataRangeXRange().isEmpty());
    const struct {
        const char* what;
        QList<QPointF> points;
        double min, max;
    } cases[] = {
        {"one point", {QPointF(100, 3)}, 99, 101},
        {"one point at 0", {QPointF(0, 3)}, -1, 1},
        {"one point at 0.5", {QPointF(0.5, 3)}, 0.4, 0.6},
        {"two points", {QPointF(100, 3), QPointF(102, 4)}, 100, 102},
    };
    for (const auto& c : cases) {
        TelemetrySeries series(nullptr, 1, QStringLiteral("v"), {}, c.points);
        plot.setSeries(&series);
        const DataRange r = plot.dataRangeXRange();
        EXPECT_NEAR(r.min, c.min, 1e-12) << c.what;
        EXPECT_NEAR(r.max, c.max, 1e-12) << c.what;
        EXPECT_NEAR(r.width, c.max - c.min, 1e-12) << c.what;
        EXPECT_EQ(plot.dataRangeX().left(), c.points.first().x()) << c.what;
        EXPECT_EQ(plot.dataRangeX().right(), c.points.last().x()) << c.what;
        // Detaches the series before it goes out of scope at the end of the iteration.
        plot.setSeries(nullptr);
    }
}

TEST(ChartPlotTransform, DividesXAndDropsWhatALogAxisCannotShow)
{
    TelemetrySeries series(nullptr, 1, QStringLiteral("v"), {},
                           {QPointF(-60, 1), QPointF(0, -2), QPointF(60, 3), QPointF(120, 0), QPointF(180, 5)});
    ChartPlot plot;
    plot.setSeries(&series);
    plot.setViewRangeX(QRectF(-100, 0, 400, 0));
    ASSERT_EQ(plot.keptPoints().size(), 5);
    QSignalSpy transform(&plot, &ChartPlot::transformXChanged);
    // With these arguments, each x is multiplied by 1/60 and y is left as it is: -60 becomes -1
    // and 180 becomes 3.
    plot.setTransformX(60, 0, 1.0 / 60);
    EXPECT_EQ(transform.count(), 1);
    EXPECT_EQ(plot.chartSeries()->points(),
              (QList<QPointF>{QPointF(-1, 1), QPointF(0, -2), QPointF(1, 3), QPointF(2, 0), QPointF(3, 5)}));
    // The same transform again emits nothing.
    plot.setTransformX(60, 0, 1.0 / 60);
    EXPECT_EQ(transform.count(), 1);

    QChart chart;
    chart.addSeries(plot.chartSeries());
    // addAxis hands the axes to the chart, which deletes them with itself.
    auto* logX = new QLogValueAxis;
    auto* logY = new QLogValueAxis;
    chart.addAxis(logX, Qt::AlignBottom);
    chart.addAxis(logY, Qt::AlignLeft);
    plot.attachAxis(logX);
    // The log X axis drops the points with x at or below 0, here x -1 and x 0.
    EXPECT_EQ(plot.chartSeries()->points(), (QList<QPointF>{QPointF(1, 3), QPointF(2, 0), QPointF(3, 5)}));
    plot.attachAxis(logY);
    // The log Y axis also drops y 0 at x 2.
    EXPECT_EQ(plot.chartSeries()->points(), (QList<QPointF>{QPointF(1, 3), QPointF(3, 5)}));
    EXPECT_EQ(plot.chartSeries()->attachedAxes().size(), 2);
    // The kept points and the range still hold every point.
    EXPECT_EQ(plot.keptPoints().size(), 5);
    // The minimum -2 comes from a point no longer drawn, so the Y range still counts it.
    EXPECT_EQ(plot.rangeY().min, -2);
    // removeSeries gives the series back before the chart, declared later and so destroyed first,
    // would delete it.
    chart.removeSeries(plot.chartSeries());
}

TEST(ChartPlotLook, ATypeChangeSwapsTheSeriesAndKeepsItsLook)
{
    auto series = randomSeries(81, 0, 1, 50);
    ChartPlot plot;
    EXPECT_EQ(plot.color(), QColor(50, 79, 140));
    EXPECT_EQ(plot.penWidth(), 2.0);
    EXPECT_EQ(plot.markerSize(), 6.0);
    EXPECT_EQ(plot.opacity(), 1.0);
    EXPECT_EQ(plot.plotType(), ChartPlot::PLOT_LINE);
    EXPECT_FALSE(plot.chartSeries()->isVisible()); // no series yet
    plot.setSeries(series.get());
    plot.setViewRangeX(QRectF(0, 0, 50, 0));
    EXPECT_TRUE(plot.chartSeries()->isVisible());
    plot.setColor(Qt::red);
    plot.setPenWidth(3);
    plot.setMarkerSize(9);
    plot.setOpacity(0.5);

    QChart chart;
    chart.addSeries(plot.chartSeries());
    auto* axisX = new QValueAxis;
    auto* axisY = new QValueAxis;
    chart.addAxis(axisX, Qt::AlignBottom);
    chart.addAxis(axisY, Qt::AlignLeft);
    plot.attachAxis(axisX);
    plot.attachAxis(axisY);

    QSignalSpy typeChanged(&plot, &ChartPlot::plotTypeChanged);
    for (int refused : {ChartPlot::PLOT_LINE, 1, 5, -1})
        plot.setPlotType(refused);
    EXPECT_EQ(typeChanged.count(), 0);
    // Kept to check that the swap makes a new series and takes the old one out of the chart.
    QXYSeries* old = plot.chartSeries();
    plot.setPlotType(ChartPlot::PLOT_SCATTER);
    EXPECT_EQ(typeChanged.count(), 1);
    QXYSeries* now = plot.chartSeries();
    ASSERT_NE(now, old);
    EXPECT_NE(qobject_cast<QScatterSeries*>(now), nullptr);
    EXPECT_EQ(plot.plotType(), ChartPlot::PLOT_SCATTER);
    EXPECT_EQ(now->color(), QColor(Qt::red));
    EXPECT_EQ(now->pen().widthF(), 3.0);
    EXPECT_EQ(now->markerSize(), 9.0);
    EXPECT_EQ(now->opacity(), 0.5);
    EXPECT_EQ(now->chart(), &chart);
    EXPECT_EQ(now->attachedAxes().size(), 2);
    // The new series holds exactly the kept points.
    EXPECT_EQ(now->count(), plot.keptPoints().size());
    EXPECT_FALSE(chart.series().contains(old));
    // Taken out of the chart for the same reason as in the transform test.
    chart.removeSeries(now);
}

TEST(ChartPlotLook, APlotTakesItsSeriesOutOfTheChartWhenItGoes)
{
    QChart chart;
    {
        ChartPlot plot;
        chart.addSeries(plot.chartSeries());
        // The swap happens after the series was added, so the series the plot takes out is the new
        // one.
        plot.setPlotType(ChartPlot::PLOT_SCATTER);
        ASSERT_EQ(chart.series().size(), 1);
    }
    // The plot went at the end of its scope, before the chart, and left no series behind in it.
    EXPECT_TRUE(chart.series().isEmpty());
}

} // namespace
