// Chart groups: three charts of one QML scene, each with a ChartGroupView on
// one group, kept in step; the per-series saved states that bring a chart
// back as it was; pinning from QML; membership that follows the chart's
// data; and the guards that keep the group's own changes from echoing.

#include "charts/ChartGroup.h"
#include "charts/ChartGroupView.h"
#include "tests/charts/ChartScene.h"

#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(OscillariumPlugin)

namespace {

QByteArray threeCharts(const QByteArray& groupBody = {})
{
    return "ChartGroup { id: group; objectName: \"group\"; " + groupBody + R"( }
    ChartModel { id: m1; objectName: "m1"; chart: v1; ChartAxis { objectName: "a1" } }
    ChartModel { id: m2; objectName: "m2"; chart: v2; ChartAxis { objectName: "a2" } }
    ChartModel { id: m3; objectName: "m3"; chart: v3; ChartAxis { objectName: "a3" } }
    ChartGroupView { objectName: "g1"; group: group; chart: m1 }
    ChartGroupView { objectName: "g2"; group: group; chart: m2 }
    ChartGroupView { objectName: "g3"; group: group; chart: m3; defaultRangeMetric: "avg" }
    ChartView { id: v1 }
    ChartView { id: v2 }
    ChartView { id: v3 }
)";
}

QRectF view(double x, double w) { return QRectF(x, 0.0, w, 1.0); }

QList<QPointF> line(double from, double to)
{
    return {QPointF(from, 0.0), QPointF((from + to) / 2.0, 1.0), QPointF(to, 0.5)};
}

class ChartGroupTest : public ::testing::Test
{
protected:
    explicit ChartGroupTest(const QByteArray& groupBody = {}) : scene(threeCharts(groupBody)) {}

    void SetUp() override
    {
        ASSERT_TRUE(scene.ok()) << scene.errors().toStdString();
        group = scene.find<ChartGroup>("group");
        ASSERT_NE(group, nullptr);
        for (int i = 0; i < 3; ++i) {
            const QByteArray n = QByteArray::number(i + 1);
            charts[i] = scene.find<ChartModel>("m" + n);
            axes[i] = scene.find<ChartAxis>("a" + n);
            views[i] = scene.find<ChartGroupView>("g" + n);
            ASSERT_TRUE(charts[i] && axes[i] && views[i]) << i;
            ASSERT_NE(charts[i]->chart(), nullptr);
        }
    }

    TelemetrySeries* newSeries(const QList<QPointF>& points)
    {
        series.push_back(makeSeries(points));
        return series.back().get();
    }

    // Shows the series on chart i and hands it to that chart's view.
    ChartPlot* show(int i, TelemetrySeries* s)
    {
        ChartPlot* plot = axes[i]->createPlot(s);
        views[i]->setSeries(s);
        return plot;
    }

    std::vector<std::unique_ptr<TelemetrySeries>> series;
    ChartScene scene;
    ChartGroup* group = nullptr;
    ChartModel* charts[3] = {};
    ChartAxis* axes[3] = {};
    ChartGroupView* views[3] = {};
};

// Two charts over the same data, both in the group.
class TwoSynchronisedCharts : public ChartGroupTest
{
protected:
    void SetUp() override
    {
        ChartGroupTest::SetUp();
        s1 = newSeries(line(0, 1000));
        s2 = newSeries(line(0, 1000));
        show(0, s1);
        show(1, s2);
        ASSERT_EQ(group->views().size(), 2);
    }
    TelemetrySeries* s1 = nullptr;
    TelemetrySeries* s2 = nullptr;
};

TEST_F(TwoSynchronisedCharts, PanSelectClearAndZoomReachTheOtherChart)
{
    charts[0]->setViewRangeX(view(100, 200));
    EXPECT_EQ(charts[1]->viewRangeX(), view(100, 200));
    EXPECT_EQ(group->viewRangeX(), view(100, 200));
    EXPECT_FALSE(charts[1]->tracking());

    charts[0]->selectData(150, 160);
    EXPECT_TRUE(charts[1]->selectionActive());
    EXPECT_EQ(charts[1]->selectedData(), QRectF(150, 0, 10, 1));
    EXPECT_EQ(group->selectedData(), QRectF(150, 0, 10, 1));

    charts[1]->clearSelection();
    EXPECT_FALSE(charts[0]->selectionActive());
    EXPECT_FALSE(group->selectionActive());

    charts[1]->zoomX(0.5);
    EXPECT_EQ(charts[1]->viewRangeX(), view(150, 100));
    EXPECT_EQ(charts[0]->viewRangeX(), view(150, 100));

    charts[0]->setScalingModeX(ChartModel::SCALE_X_HOURS);
    EXPECT_EQ(charts[1]->scalingModeX(), ChartModel::SCALE_X_HOURS);
    EXPECT_EQ(group->scalingModeX(), ChartModel::SCALE_X_HOURS);
}

TEST_F(TwoSynchronisedCharts, AnUnsynchronisedChartKeepsToItselfUntilItRejoins)
{
    views[1]->setSynchronized(false);
    const QRectF before = charts[0]->viewRangeX();
    charts[1]->zoomX(0.5);
    const QRectF own = charts[1]->viewRangeX();
    EXPECT_NE(own, before);
    EXPECT_EQ(charts[0]->viewRangeX(), before);
    EXPECT_EQ(group->viewRangeX(), before);
    EXPECT_EQ(group->savedState(s2).viewRangeX, own);
    EXPECT_FALSE(group->savedState(s2).synchronized);
    EXPECT_EQ(group->savedState(s1).viewRangeX, before);

    views[1]->setSynchronized(true);
    EXPECT_EQ(charts[1]->viewRangeX(), before);
    EXPECT_TRUE(group->savedState(s2).synchronized);
}

TEST_F(TwoSynchronisedCharts, AReopenedViewComesBackAsItsSeriesWasShown)
{
    // Set the second series up on its own, then close its tile.
    views[1]->setSynchronized(false);
    charts[1]->setScalingModeX(ChartModel::SCALE_X_MINUTES);
    charts[1]->setViewRangeX(view(300, 120));
    charts[1]->selectData(320, 330);
    axes[1]->setRangeModeY(RANGE_Y_3SIGMA);
    views[1]->setRangeMetric(QStringLiteral("slope"));
    delete views[1];
    views[1] = nullptr;
    EXPECT_EQ(group->views().size(), 1);

    // A new tile for the same series.
    axes[2]->createPlot(s2);
    views[2]->setSeries(s2);
    EXPECT_EQ(charts[2]->scalingModeX(), ChartModel::SCALE_X_MINUTES);
    EXPECT_EQ(charts[2]->viewRangeX(), view(300, 120));
    EXPECT_EQ(charts[2]->selectedData(), QRectF(320, 0, 10, 1));
    EXPECT_TRUE(charts[2]->selectionActive());
    EXPECT_EQ(axes[2]->rangeModeY(), RANGE_Y_3SIGMA);
    EXPECT_EQ(views[2]->rangeMetric(), QStringLiteral("slope"));
    EXPECT_FALSE(views[2]->synchronized());
    // The group kept its own values.
    EXPECT_EQ(charts[0]->scalingModeX(), ChartModel::SCALE_X_NONE);

    // A synchronised series comes back with the group's values instead.
    charts[0]->setViewRangeX(view(40, 60));
    views[2]->setSeries(s1);
    EXPECT_TRUE(views[2]->synchronized());
    EXPECT_EQ(charts[2]->scalingModeX(), ChartModel::SCALE_X_NONE);
    EXPECT_EQ(charts[2]->viewRangeX(), view(40, 60));
    EXPECT_EQ(axes[2]->rangeModeY(), RANGE_Y_ALL);
}

TEST_F(TwoSynchronisedCharts, ShowingAnotherSeriesRestoresThatSeriesState)
{
    views[1]->setSynchronized(false);
    axes[1]->setRangeModeY(RANGE_Y_6SIGMA);
    charts[1]->setViewRangeX(view(500, 50));
    ASSERT_EQ(group->savedState(s2).rangeModeY0, RANGE_Y_6SIGMA);
    // The first chart switches to the second series and takes its state.
    views[0]->setSeries(s2);
    EXPECT_EQ(axes[0]->rangeModeY(), RANGE_Y_6SIGMA);
    EXPECT_FALSE(views[0]->synchronized());
    EXPECT_EQ(charts[0]->viewRangeX(), view(500, 50));
}

TEST_F(TwoSynchronisedCharts, ZoomAllAndZoomToWidthCoverTheSavedSeries)
{
    TelemetrySeries* wide = newSeries(line(100, 900));
    TelemetrySeries* narrow = newSeries(line(0, 500));
    axes[0]->removePlotAtIndex(0);
    axes[1]->removePlotAtIndex(0);
    axes[0]->createPlot(narrow);
    axes[1]->createPlot(wide);
    views[0]->setSeries(narrow);
    views[1]->setSeries(wide);
    // Drop the states of the first two series.
    series[0].reset();
    series[1].reset();
    ASSERT_FALSE(group->hasSavedState(s1));

    group->zoomAll();
    EXPECT_EQ(charts[0]->viewRangeX(), view(0, 900));
    EXPECT_EQ(charts[1]->viewRangeX(), view(0, 900));
    group->setTracking(true);
    group->zoomToWidth(600);
    EXPECT_EQ(charts[0]->viewRangeX(), view(300, 600));
    EXPECT_EQ(charts[1]->viewRangeX(), view(300, 600));
}

TEST_F(TwoSynchronisedCharts, AChartWithoutDataLeavesAndRejoinsRestored)
{
    ChartPlot* plot = axes[1]->getPlot(0);
    plot->setSeries(nullptr);
    EXPECT_FALSE(group->views().contains(views[1]));
    charts[0]->setViewRangeX(view(10, 20));
    EXPECT_NE(charts[1]->viewRangeX(), view(10, 20));

    plot->setSeries(s2);
    EXPECT_TRUE(group->views().contains(views[1]));
    EXPECT_EQ(charts[1]->viewRangeX(), view(10, 20));
    charts[1]->setViewRangeX(view(30, 40));
    EXPECT_EQ(charts[0]->viewRangeX(), view(30, 40));
}

TEST_F(TwoSynchronisedCharts, GroupSelectionAndClearing)
{
    QSignalSpy active(group, &ChartGroup::selectionActiveChanged);
    group->selectData(20, 10);
    EXPECT_EQ(charts[0]->selectedData(), QRectF(10, 0, 10, 1));
    EXPECT_TRUE(charts[1]->selectionActive());
    group->clearSelection();
    EXPECT_EQ(group->selectedData(), QRectF(20, 0, 0, 1));
    EXPECT_FALSE(group->selectionActive());
    EXPECT_FALSE(charts[0]->selectionActive());
    EXPECT_FALSE(charts[1]->selectionActive());
    EXPECT_EQ(active.count(), 2);
}

TEST_F(TwoSynchronisedCharts, AViewRangeWithoutWidthIsRecordedButNotApplied)
{
    const QRectF shown = charts[0]->viewRangeX();
    group->setViewRangeX(QRectF(5, 0, 0, 0));
    EXPECT_EQ(group->viewRangeX(), QRectF(5, 0, 0, 0));
    EXPECT_EQ(group->savedState(s1).viewRangeX, QRectF(5, 0, 0, 0));
    EXPECT_EQ(charts[0]->viewRangeX(), shown);
    EXPECT_EQ(charts[1]->viewRangeX(), shown);
}

TEST_F(ChartGroupTest, TheFirstSeriesGivesAFreshGroupItsState)
{
    TelemetrySeries* s = newSeries(line(0, 1000));
    axes[0]->createPlot(s);
    charts[0]->setScalingModeX(ChartModel::SCALE_X_DAYS);
    charts[0]->setViewRangeX(view(100, 300));
    QSignalSpy range(group, &ChartGroup::viewRangeXChanged);
    views[0]->setSeries(s);
    EXPECT_EQ(group->viewRangeX(), view(100, 300));
    EXPECT_EQ(group->scalingModeX(), ChartModel::SCALE_X_NONE);
    EXPECT_EQ(charts[0]->scalingModeX(), ChartModel::SCALE_X_NONE);
    EXPECT_FALSE(group->tracking());
    EXPECT_EQ(range.count(), 1);
}

TEST_F(ChartGroupTest, DefaultMetricFillsAnEmptyMetricOfAViewWithASeries)
{
    // The third view was declared with "avg" but had no series then.
    EXPECT_EQ(views[2]->rangeMetric(), QString());
    views[0]->setSeries(newSeries(line(0, 10)));
    views[0]->setDefaultRangeMetric(QStringLiteral("sd"));
    EXPECT_EQ(views[0]->rangeMetric(), QStringLiteral("sd"));
    views[0]->setRangeMetric(QStringLiteral("max"));
    views[0]->setDefaultRangeMetric(QStringLiteral("min"));
    EXPECT_EQ(views[0]->rangeMetric(), QStringLiteral("max"));
    // A new series' state starts from the view's default metric.
    TelemetrySeries* s = newSeries(line(0, 10));
    show(2, s);
    EXPECT_EQ(group->savedState(s).rangeMetric, QStringLiteral("avg"));
    EXPECT_EQ(views[2]->rangeMetric(), QStringLiteral("avg"));
}

TEST_F(ChartGroupTest, APanOnOneOfThreeChartsLaysEachOtherAxisOnce)
{
    for (int i = 0; i < 3; ++i)
        show(i, newSeries(line(0, 1000)));
    charts[0]->setViewRangeX(view(100, 200));
    ASSERT_FALSE(charts[1]->tracking());
    QSignalSpy laid2(charts[1], &ChartModel::viewRangeXChanged);
    QSignalSpy laid3(charts[2], &ChartModel::viewRangeXChanged);
    QSignalSpy groupRange(group, &ChartGroup::viewRangeXChanged);
    QSignalSpy groupTracking(group, &ChartGroup::trackingChanged);
    charts[0]->panX(0.5);
    EXPECT_EQ(laid2.count(), 1);
    EXPECT_EQ(laid3.count(), 1);
    EXPECT_EQ(groupRange.count(), 1);
    EXPECT_EQ(groupTracking.count(), 0);
    EXPECT_EQ(charts[2]->viewRangeX(), view(200, 200));
}

TEST_F(ChartGroupTest, ViewsForgetWhatIsDestroyed)
{
    TelemetrySeries* s = newSeries(line(0, 10));
    show(0, s);
    ASSERT_TRUE(group->hasSavedState(s));
    QSignalSpy seriesGone(views[0], &ChartGroupView::seriesChanged);
    series.back().reset();
    EXPECT_EQ(views[0]->series(), nullptr);
    EXPECT_EQ(seriesGone.count(), 1);
    EXPECT_FALSE(group->hasSavedState(s));
    EXPECT_TRUE(group->views().isEmpty());

    // A null view is ignored; a view without a series takes part without a
    // saved state.
    group->attachView(nullptr);
    ChartGroupView bare;
    bare.setChart(charts[1]);
    group->attachView(&bare);
    EXPECT_TRUE(group->views().contains(&bare));
    EXPECT_FALSE(group->hasSavedState(nullptr));

    QSignalSpy groupGone(views[1], &ChartGroupView::groupChanged);
    delete group;
    EXPECT_EQ(views[1]->group(), nullptr);
    EXPECT_EQ(groupGone.count(), 1);
}

// A chart joins a group whose first chart shows the series 0..1000.
struct JoinCase {
    const char* what;
    QRectF firstView; // set on the first chart before the join; null: as shown
    double joiningEnd;
    QRectF shown;           // by every chart and the group afterwards
    int groupAnnouncements; // of its view range, during the join
};

void PrintTo(const JoinCase& c, std::ostream* os) { *os << c.what; }

class AJoiningChart : public ChartGroupTest, public ::testing::WithParamInterface<JoinCase>
{};

TEST_P(AJoiningChart, ShowsTheSameRangeAsTheGroup)
{
    const JoinCase& c = GetParam();
    SCOPED_TRACE(c.what);
    show(0, newSeries(line(0, 1000)));
    if (!c.firstView.isNull())
        charts[0]->setViewRangeX(c.firstView);
    QSignalSpy groupRange(group, &ChartGroup::viewRangeXChanged);
    show(1, newSeries(line(0, c.joiningEnd)));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(charts[i]->viewRangeX().x(), c.shown.x()) << "chart " << i;
        EXPECT_EQ(charts[i]->viewRangeX().width(), c.shown.width()) << "chart " << i;
    }
    EXPECT_EQ(group->viewRangeX().x(), c.shown.x());
    EXPECT_EQ(group->viewRangeX().width(), c.shown.width());
    EXPECT_EQ(groupRange.count(), c.groupAnnouncements);
    // Both series remember the range, and the charts stay in step.
    for (const auto& s : series) {
        EXPECT_EQ(group->savedState(s.get()).viewRangeX.x(), c.shown.x());
        EXPECT_EQ(group->savedState(s.get()).viewRangeX.width(), c.shown.width());
    }
    charts[1]->setViewRangeX(view(250, 100));
    EXPECT_EQ(charts[0]->viewRangeX(), view(250, 100));
}

// The rule: a tracking group follows the chart that slides to the end of
// its later data; a group away from the end keeps its view.
INSTANTIATE_TEST_SUITE_P(ChartGroup, AJoiningChart,
                         ::testing::Values(JoinCase{"tracking, data ends later", {}, 2000, view(1000, 1000), 1},
                                           JoinCase{"tracking, data ends earlier", {}, 500, view(0, 1000), 0},
                                           JoinCase{"tracking, data ends at once", {}, 1000, view(0, 1000), 0},
                                           JoinCase{"panned away from the end, data ends later", view(100, 200), 2000,
                                                    view(100, 200), 0}));

class PinnedScalingMode : public ChartGroupTest
{
protected:
    PinnedScalingMode() : ChartGroupTest("scalingModeX: 2; trackingWidth: 3600") {}
};

TEST_F(PinnedScalingMode, QmlWrittenValuesSurviveTheFirstSeries)
{
    TelemetrySeries* s = newSeries(line(0, 1000));
    show(0, s);
    EXPECT_EQ(group->scalingModeX(), ChartModel::SCALE_X_HOURS);
    EXPECT_EQ(charts[0]->scalingModeX(), ChartModel::SCALE_X_HOURS);
    EXPECT_EQ(group->trackingWidth(), 3600);
    EXPECT_EQ(charts[0]->trackingWidth(), 3600);
    // Restoring a series again keeps them.
    views[0]->setSeries(nullptr);
    show(1, s);
    EXPECT_EQ(charts[1]->trackingWidth(), 3600);
    EXPECT_EQ(charts[1]->scalingModeX(), ChartModel::SCALE_X_HOURS);
}

} // namespace
