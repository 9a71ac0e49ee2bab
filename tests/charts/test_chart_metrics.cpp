// The selection metrics: the values at the selection edges, the
// calculators over their window, and the overlays they hand QML.

#include "charts/ChartMetrics.h"
#include "charts/ChartPlot.h"
#include "session/TelemetrySeries.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A series in a plot with a view, and the metrics over it.
struct Rig {
    explicit Rig(const QList<QPointF>& points, QRectF view = QRectF(-100, -100, 1000, 1000))
        : series(nullptr, 1, QStringLiteral("s"), {}, points)
    {
        plot.setSeries(&series);
        plot.setViewRangeX(QRectF(view.x(), 0, view.width(), 0));
        plot.setViewRangeY(QRectF(0, view.y(), 0, view.height()));
        metrics.setPlot(&plot);
    }
    template <class Calculator>
    std::unique_ptr<Calculator> make()
    {
        auto c = std::make_unique<Calculator>();
        c->setMetrics(&metrics);
        c->setEnabled(true);
        return c;
    }
    TelemetrySeries series;
    ChartPlot plot;
    ChartMetrics metrics;
};

QList<QPointF> pts(std::initializer_list<std::pair<double, double>> list)
{
    QList<QPointF> out;
    for (const auto& [x, y] : list)
        out.append(QPointF(x, y));
    return out;
}

TEST(ChartMetricsEdges, HoldTheValuesAtTheSelectionEdges)
{
    // Without a series both edges read 0, so a range on a plot without one
    // has no difference in Y.
    const ChartMetrics bare;
    EXPECT_EQ(bare.y1(), 0.0);
    EXPECT_EQ(bare.y2(), 0.0);
    ChartMetrics seriesless;
    seriesless.setSelectedData(QRectF(2, 0, 5, 1));
    EXPECT_EQ(seriesless.y1(), 0.0);
    EXPECT_EQ(seriesless.y2(), 0.0);

    Rig rig(pts({{0, 10}, {10, 20}, {20, 0}}), QRectF(0, 0, 40, 40));
    EXPECT_EQ(rig.metrics.y1(), 10.0); // the selection starts as a null rectangle at 0
    EXPECT_EQ(rig.metrics.y2(), 10.0);
    QStringList order;
    for (auto [signal, name] :
         {std::pair{&ChartMetrics::y1Changed, "y1"}, std::pair{&ChartMetrics::y2Changed, "y2"},
          std::pair{&ChartMetrics::p1Changed, "p1"}, std::pair{&ChartMetrics::p2Changed, "p2"},
          std::pair{&ChartMetrics::refresh, "refresh"}, std::pair{&ChartMetrics::selectedDataChanged, "selectedData"}})
        QObject::connect(&rig.metrics, signal, [&order, n = name] { order << QString::fromLatin1(n); });
    rig.metrics.setSelectedData(QRectF(12, 0, 10, 1));
    EXPECT_EQ(rig.metrics.y1(), 20.0);
    EXPECT_EQ(rig.metrics.y2(), 0.0);
    EXPECT_EQ(order, (QStringList{"y1", "y2", "p1", "p2", "refresh", "selectedData"}));
    EXPECT_EQ(rig.metrics.p1(), QPointF(12.0 / 40, 20.0 / 40));
    EXPECT_EQ(rig.metrics.p2(), QPointF(22.0 / 40, 0.0));

    // Only the left edge and the width count.
    order.clear();
    rig.metrics.setSelectedData(QRectF(12, 99, 10, 7));
    EXPECT_TRUE(order.isEmpty());
    // A zero-width selection holds y1 on both edges.
    rig.metrics.setSelectedData(QRectF(12, 0, 0, 0));
    EXPECT_EQ(rig.metrics.y1(), 20.0);
    EXPECT_EQ(rig.metrics.y2(), 20.0);
    // The plot losing its series.
    rig.metrics.setSelectedData(QRectF(0, 0, 12, 1));
    EXPECT_EQ(rig.metrics.y2(), 20.0);
    rig.plot.setSeries(nullptr);
    EXPECT_EQ(rig.metrics.y1(), 0.0);
    EXPECT_EQ(rig.metrics.y2(), 0.0);
}

TEST(ChartMetricsEdges, FarPointsAreClampedIntoTheOverlayRange)
{
    Rig rig(pts({{-5000, -1e6}, {5000, 1e6}}), QRectF(0, 0, 10, 10));
    struct Case {
        double left, width;
        QPointF p1, p2;
    };
    // The value held left of x 5000 is -1e6.
    for (const Case& c :
         {Case{-1000, 3000, QPointF(-3, -3), QPointF(4, -3)}, Case{2, 6000, QPointF(0.2, -3), QPointF(4, 4)},
          Case{6000, 1, QPointF(4, 4), QPointF(4, 4)}, Case{-9000, 1, QPointF(-3, -3), QPointF(-3, -3)}}) {
        rig.metrics.setSelectedData(QRectF(c.left, 0, c.width, 0));
        EXPECT_EQ(rig.metrics.p1(), c.p1) << c.left;
        EXPECT_EQ(rig.metrics.p2(), c.p2) << c.left;
    }
    TelemetrySeries nan(nullptr, 2, QStringLiteral("n"), {}, pts({{0, kNaN}, {1, kNaN}}));
    rig.plot.setSeries(&nan);
    rig.metrics.setSelectedData(QRectF(0.5, 0, 0.25, 0));
    EXPECT_EQ(rig.metrics.p1().y(), -3.0);
}

TEST(ChartMetricsCalculators, AverageOfTheHeldSignal)
{
    struct Case {
        QList<QPointF> points;
        double left, right, average;
    };
    const Case cases[] = {
        {pts({{0, 10}, {10, 20}}), 0, 10, 10},
        {pts({{0, 10}, {10, 20}, {20, 0}}), 5, 15, 15},
        {pts({{0, 10}, {10, 20}}), 2, 8, 10},
        {pts({{0, 10}, {10, 20}}), -10, 10, 10},
        {pts({{0, 10}, {10, 20}, {20, 0}}), 0, 20, 15},
        // The last value holds to the window's end.
        {pts({{0, 10}, {10, 20}}), 5, 25, (5 * 10 + 15 * 20) / 20.0},
    };
    for (const Case& c : cases) {
        Rig rig(c.points);
        rig.metrics.setSelectedData(QRectF(c.left, 0, c.right - c.left, 0));
        auto average = rig.make<ChartMetricsAverage>();
        EXPECT_DOUBLE_EQ(average->average(), c.average) << c.left << ".." << c.right;
        EXPECT_EQ(average->seriesPath(), QPolygonF({QPointF(c.left, c.average), QPointF(c.right, c.average)}));
    }
}

TEST(ChartMetricsCalculators, DeviationWithItsBand)
{
    Rig rig(pts({{0, 10}, {10, 20}, {20, 0}}));
    rig.metrics.setSelectedData(QRectF(0, 0, 20, 0));
    auto dev = rig.make<ChartMetricsStdDev>();
    EXPECT_DOUBLE_EQ(dev->average(), 15.0);
    EXPECT_NEAR(dev->deviation(), std::sqrt(50.0), 1e-12);
    const double d = dev->deviation();
    EXPECT_EQ(dev->seriesPath(), QPolygonF({QPointF(0, 15), QPointF(20, 15), QPointF(20, 15 + d), QPointF(0, 15 + d),
                                            QPointF(0, 15 - d), QPointF(20, 15 - d), QPointF(20, 15), QPointF(0, 15)}));
    // One sample in force over the window: no spread, no band.
    rig.metrics.setSelectedData(QRectF(1, 0, 8, 0));
    EXPECT_EQ(dev->average(), 10.0);
    EXPECT_EQ(dev->deviation(), 0.0);
    EXPECT_EQ(dev->seriesPath().size(), 2);
}

TEST(ChartMetricsCalculators, SlopeReadsPerAxisUnit)
{
    Rig rig(pts({{0, 0}, {1, 2}, {2, 4}}));
    rig.metrics.setSelectedData(QRectF(0, 0, 2, 0));
    auto slope = rig.make<ChartMetricsSlope>();
    EXPECT_DOUBLE_EQ(slope->slope(), 2.0);
    EXPECT_NEAR(slope->intercept(), 0.0, 1e-12);
    EXPECT_EQ(slope->seriesPath(), QPolygonF({QPointF(0, 0), QPointF(2, 4)}));
    QSignalSpy changed(slope.get(), &ChartMetricsSlope::slopeChanged);
    rig.plot.setTransformX(60, 0, 1.0 / 60);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_DOUBLE_EQ(slope->slope(), 120.0);
}

TEST(ChartMetricsCalculators, SlopeKeepsItsDigitsAtUnixSeconds)
{
    QList<QPointF> points;
    for (int i = 0; i < 100; ++i)
        points.append(QPointF(1.7e9 + i, 3.0 + 1e-6 * i));
    Rig rig(points, QRectF(1.7e9, 0, 200, 10));
    rig.metrics.setSelectedData(QRectF(1.7e9, 0, 99, 0));
    auto slope = rig.make<ChartMetricsSlope>();
    EXPECT_NEAR(slope->slope(), 1e-6, 1e-15);
    EXPECT_NEAR(slope->slope() * 1.7e9 + slope->intercept(), 3.0, 1e-6);
}

TEST(ChartMetricsCalculators, Extremes)
{
    struct Case {
        QList<QPointF> points;
        double left, right;
        QPointF maximum, minimum;
    };
    const Case cases[] = {
        {pts({{0, 5}, {1, 7}, {2, 7}}), 0, 2, QPointF(1, 7), QPointF(0, 5)},
        {pts({{0, 5}, {1, 3}, {2, 3}}), 0, 2, QPointF(0, 5), QPointF(1, 3)},
        {pts({{0, 5}, {1, 7}}), 0.2, 0.8, QPointF(0, 5), QPointF(0, 5)},
        {pts({{0, 5}, {1, 7}}), 3, 4, QPointF(1, 7), QPointF(1, 7)},
    };
    for (const Case& c : cases) {
        Rig rig(c.points, QRectF(-10, -20, 40, 60));
        rig.metrics.setSelectedData(QRectF(c.left, 0, c.right - c.left, 0));
        auto max = rig.make<ChartMetricsMax>();
        auto min = rig.make<ChartMetricsMin>();
        EXPECT_EQ(max->maximum(), c.maximum) << c.left;
        EXPECT_EQ(min->minimum(), c.minimum) << c.left;
        EXPECT_EQ(max->seriesPath(), QPolygonF({QPointF(c.maximum.x(), -20), QPointF(c.maximum.x(), 40)}));
        // The line follows the Y view.
        rig.plot.setViewRangeY(QRectF(0, 0, 0, 10));
        EXPECT_EQ(max->seriesPath(), QPolygonF({QPointF(c.maximum.x(), 0), QPointF(c.maximum.x(), 10)}));
    }
}

TEST(ChartMetricsCalculators, ASampleOnTheSelectionsRightEdgeCounts)
{
    // A selection travels as left edge and width; for the first three,
    // left + (right - left) rounds to just below right.
    const struct {
        double left, right;
        bool rounds;
    } cases[] = {{0.2, 0.9, true}, {-0.3, 0.35, true}, {1.1, 5.55, true}, {1.7e9 + 1, 1.7e9 + 3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.left);
        const double width = c.right - c.left;
        ASSERT_EQ(c.left + width < c.right, c.rounds);
        const double mid = (c.left + c.right) / 2.0;
        // The next x after the edge lies outside, with a larger value still.
        const double beyond = std::nextafter(c.right, kInf);
        Rig rig(pts({{c.left - 1, 1}, {mid, 2}, {c.right, 50}, {beyond, 80}, {c.right + 1, 3}}),
                QRectF(c.left - 2, 0, 10, 100));
        rig.metrics.setSelectedData(QRectF(c.left, 0, width, 1));
        auto max = rig.make<ChartMetricsMax>();
        auto min = rig.make<ChartMetricsMin>();
        auto slope = rig.make<ChartMetricsSlope>();
        EXPECT_EQ(rig.metrics.y2(), 50.0);
        EXPECT_EQ(max->maximum().x(), c.right);
        EXPECT_EQ(max->maximum().y(), 50.0);
        EXPECT_EQ(min->minimum(), QPointF(mid, 2));
        // Two samples: the one in the middle and the one on the edge.
        EXPECT_NEAR(slope->slopePerSecond(), 48.0 / (c.right - mid), 1e-6 * 48.0 / (c.right - mid));
    }
}

TEST(ChartMetricsCalculators, AValueThatIsNoFiniteNumberCountsInNoMetric)
{
    for (const double bad : {kNaN, kInf, -kInf}) {
        SCOPED_TRACE(bad);
        Rig rig(pts({{0, 10}, {10, bad}, {20, 20}, {30, 0}, {40, bad}, {50, bad}}), QRectF(-10, -10, 80, 50));
        rig.metrics.setSelectedData(QRectF(0, 0, 30, 0));
        auto average = rig.make<ChartMetricsAverage>();
        auto dev = rig.make<ChartMetricsStdDev>();
        auto slope = rig.make<ChartMetricsSlope>();
        auto max = rig.make<ChartMetricsMax>();
        auto min = rig.make<ChartMetricsMin>();
        // The stretch held at the bad value, 10 to 20, is left out: 10 for
        // 10 s and 20 for 10 s.
        EXPECT_DOUBLE_EQ(average->average(), 15.0);
        EXPECT_DOUBLE_EQ(dev->average(), 15.0);
        // (25 * 10 + 25 * 10) over 20 s from 2 samples: 500 / (1/2 * 20).
        EXPECT_NEAR(dev->deviation(), std::sqrt(50.0), 1e-12);
        // Through (0, 10), (20, 20) and (30, 0).
        EXPECT_NEAR(slope->slopePerSecond(), -300.0 / 1400.0, 1e-12);
        EXPECT_EQ(max->maximum(), QPointF(20, 20));
        EXPECT_EQ(min->minimum(), QPointF(30, 0));

        // A window with nothing but bad values has no number, and no overlay.
        rig.metrics.setSelectedData(QRectF(41, 0, 8, 0));
        EXPECT_TRUE(std::isnan(average->average()));
        EXPECT_TRUE(std::isnan(dev->average()));
        EXPECT_EQ(dev->deviation(), 0.0);
        EXPECT_TRUE(std::isnan(max->maximum().y()));
        EXPECT_TRUE(std::isnan(min->minimum().y()));
        EXPECT_TRUE(average->mapPathToView().isEmpty());
        rig.metrics.setSelectedData(QRectF(40, 0, 10, 0));
        EXPECT_TRUE(std::isnan(average->average()));
        EXPECT_TRUE(std::isnan(max->maximum().y()));
        EXPECT_EQ(slope->slopePerSecond(), 0.0);
    }
}

TEST(ChartMetricsCalculators, NothingIsComputedWithoutAWindowOrSamples)
{
    Rig rig(pts({{0, 10}, {10, 20}}));
    rig.metrics.setSelectedData(QRectF(0, 0, 10, 0));
    auto average = rig.make<ChartMetricsAverage>();
    ASSERT_EQ(average->average(), 10.0);
    QSignalSpy changed(average.get(), &ChartMetricsAverage::averageChanged);
    QSignalSpy path(average.get(), &ChartMetricsCalculator::pathChanged);
    rig.metrics.setSelectedData(QRectF(5, 0, 0, 0));
    EXPECT_EQ(average->average(), 10.0);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(path.count(), 0);

    TelemetrySeries single(nullptr, 2, QStringLiteral("one"), {}, pts({{3, 99}}));
    rig.plot.setSeries(&single);
    rig.metrics.setSelectedData(QRectF(0, 0, 10, 0));
    EXPECT_EQ(average->average(), 10.0);
    EXPECT_EQ(changed.count(), 0);

    // A disabled calculator keeps its values.
    rig.plot.setSeries(&rig.series);
    average->setEnabled(false);
    rig.metrics.setSelectedData(QRectF(0, 0, 20, 0));
    EXPECT_EQ(average->average(), 10.0);
    average->setEnabled(true);
    EXPECT_EQ(average->average(), 15.0);
}

TEST(ChartMetricsCalculators, FollowTheMetricsTheyAreGiven)
{
    Rig rig(pts({{0, 10}, {10, 20}}));
    rig.metrics.setSelectedData(QRectF(0, 0, 10, 0));
    auto average = rig.make<ChartMetricsAverage>();
    QSignalSpy changed(average.get(), &ChartMetricsCalculator::metricsChanged);
    QSignalSpy path(average.get(), &ChartMetricsCalculator::pathChanged);
    ASSERT_FALSE(average->mapPathToView().isEmpty());
    // The line reads empty without a metrics object, and says so.
    average->setMetrics(nullptr);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(path.count(), 1);
    EXPECT_EQ(average->metrics(), nullptr);
    EXPECT_TRUE(average->mapPathToView().isEmpty());
    {
        ChartMetrics other;
        average->setMetrics(&other);
        EXPECT_EQ(changed.count(), 2);
        path.clear();
    }
    EXPECT_EQ(average->metrics(), nullptr);
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(path.count(), 1);
}

TEST(ChartMetricsOverlay, APathFarOutsideIsClippedToTheOverlaySquare)
{
    Rig rig(pts({{-1000, 5}, {1000, 5}}), QRectF(0, 0, 10, 10));
    rig.metrics.setSelectedData(QRectF(-1000, 0, 2000, 0));
    auto average = rig.make<ChartMetricsAverage>();
    ASSERT_EQ(average->average(), 5.0);
    EXPECT_EQ(average->mapPathToView(), QPolygonF({QPointF(-3, 0.5), QPointF(4, 0.5)}));
    // A line wholly above the overlay square is not drawn at all.
    TelemetrySeries high(nullptr, 2, QStringLiteral("h"), {}, pts({{-1000, 500}, {1000, 500}}));
    rig.plot.setSeries(&high);
    EXPECT_EQ(average->average(), 500.0);
    EXPECT_TRUE(average->mapPathToView().isEmpty());
    // A band reaching out is cut to the square.
    auto dev = rig.make<ChartMetricsStdDev>();
    TelemetrySeries wide(nullptr, 3, QStringLiteral("w"), {}, pts({{-1000, -100}, {0, 100}, {1000, 0}}));
    rig.plot.setSeries(&wide);
    const QRectF box = dev->mapPathToView().boundingRect();
    EXPECT_GT(dev->deviation(), 0.0);
    EXPECT_NEAR(box.left(), -3, 1e-9);
    EXPECT_NEAR(box.right(), 4, 1e-9);
    EXPECT_NEAR(box.top(), -3, 1e-9);
    EXPECT_NEAR(box.bottom(), 4, 1e-9);
    rig.plot.setSeries(&rig.series);
    // Inside the view the path is mapped as it is, y pointing up.
    rig.metrics.setSelectedData(QRectF(2, 0, 6, 0));
    EXPECT_EQ(average->mapPathToView(), QPolygonF({QPointF(0.2, 0.5), QPointF(0.8, 0.5)}));
    EXPECT_EQ(average->property("path").value<QPolygonF>(), average->mapPathToView());
}

// Random series and windows, computed here and checked by an independent
// computation in Python.
TEST(ChartMetricsOracle, AgreesWithNumpy)
{
    std::mt19937 rng(20261213);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    kest::Unit volt, millivolt;
    ASSERT_TRUE(kest::Unit::parse("[V]", 3, volt));
    ASSERT_TRUE(kest::Unit::parse("[mV]", 4, millivolt));
    QJsonArray cases;
    for (int c = 0; c < 300; ++c) {
        const bool unixSeconds = c % 3 == 0;
        const bool regular = c % 5 == 0;
        const int n = regular ? 100 : 2 + int(unit(rng) * 60);
        const double x0 = unixSeconds ? 1.7e9 + std::floor(unit(rng) * 1e6) : (unit(rng) - 0.5) * 100;
        const double scale = c % 2 ? 1.0 : 1000.0;
        QList<QPointF> points;
        double x = x0;
        for (int i = 0; i < n; ++i) {
            points.append(QPointF(x, (unit(rng) - 0.5) * 200 + (unixSeconds ? 1e-3 * i : 0)));
            x += regular ? 1.0 : 0.1 + unit(rng) * 10;
        }
        const double span = points.last().x() - x0;
        double left = x0 - 0.2 * span + unit(rng) * 1.2 * span;
        double right = left + unit(rng) * span * (c % 4 == 0 ? 2.0 : 0.7) + 1e-3;
        // Every other case shows volts in millivolts.
        TelemetrySeries series(nullptr, 1, QStringLiteral("s"), scale != 1.0 ? volt : kest::Unit(), points);
        series.setDisplayUnits(millivolt, false);
        ASSERT_EQ(series.scale(), scale);
        ChartPlot plot;
        plot.setSeries(&series);
        ChartMetrics metrics;
        metrics.setPlot(&plot);
        metrics.setSelectedData(QRectF(left, 0, right - left, 0));
        ChartMetricsStdDev dev;
        ChartMetricsSlope slope;
        for (ChartMetricsCalculator* calc : std::initializer_list<ChartMetricsCalculator*>{&dev, &slope}) {
            calc->setMetrics(&metrics);
            calc->setEnabled(true);
        }
        QJsonArray xs, ys;
        for (const QPointF& p : points) {
            xs.append(p.x());
            ys.append(p.y());
        }
        cases.append(QJsonObject{{"x", xs},
                                 {"y", ys},
                                 {"scale", scale},
                                 {"left", left},
                                 {"right", right},
                                 {"average", dev.average()},
                                 {"deviation", dev.deviation()},
                                 {"slope", slope.slopePerSecond()},
                                 {"intercept", slope.intercept()}});
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("metrics.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(cases).toJson(QJsonDocument::Compact));
    file.close();

    QProcess oracle;
    oracle.setProcessChannelMode(QProcess::MergedChannels);
    oracle.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(OSC_METRICS_ORACLE), path});
    ASSERT_TRUE(oracle.waitForFinished(60000));
    const QByteArray output = oracle.readAll();
    EXPECT_EQ(oracle.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(oracle.exitCode(), 0) << output.constData();
}

} // namespace
