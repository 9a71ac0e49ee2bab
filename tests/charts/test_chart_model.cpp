// The chart model and its Y axes in a QML scene with a ChartView: the view
// and its limits, tracking, pan and zoom, the tick layout, the X units, the
// selection, the axis list, the Y union and the log axis swap.

#include "tests/charts/ChartScene.h"
#include "tests/support/MessageCapture.h"

#include <QAbstractItemModelTester>
#include <QChart>
#include <QLogValueAxis>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QValueAxis>
#include <QXYSeries>
#include <QtQml/qqmlextensionplugin.h>

#include <cmath>
#include <functional>
#include <limits>

// Pulls in the statically linked QML plugin; without it the scenes could not resolve the
// ChartModel and ChartAxis types they declare.
Q_IMPORT_QML_PLUGIN(OscillariumPlugin)

namespace {

// Fed to setViewRangeX and selectData to check that a NaN coordinate is rejected.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The model is bound to the view through "chart: view" and owns one ChartAxis child, so every
// fixture test starts with a chart and exactly one axis.
const QByteArray kOneChart = R"(
    ChartModel { objectName: "model"; chart: view; ChartAxis { objectName: "axis" } }
    ChartView { id: view; objectName: "view"; anchors.fill: parent }
)";

// Spies on every signal an object declares beyond QObject's.
class AllSignals
{
public:
    // Starts counting at QObject's own method count, so destroyed and objectNameChanged are
    // skipped and only the signals of the watched class and its bases below QObject get a spy.
    explicit AllSignals(QObject* watched)
    {
        const QMetaObject* meta = watched->metaObject();
        for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
            const QMetaMethod m = meta->method(i);
            // Slots and invokable methods share the method table with signals, so only entries of
            // type Signal get a spy.
            if (m.methodType() == QMetaMethod::Signal)
                m_spies.append(std::make_shared<QSignalSpy>(watched, m));
        }
    }
    // The names of the signals caught so far.
    QStringList caught() const
    {
        // The names come out in declaration order, and an empty list means no spied signal fired
        // since construction.
        QStringList names;
        for (const auto& spy : m_spies)
            if (!spy->isEmpty())
                names << QString::fromLatin1(spy->signal());
        return names;
    }

private:
    // QSignalSpy is a QObject and cannot be copied, so the list holds shared pointers instead of
    // spies.
    QList<std::shared_ptr<QSignalSpy>> m_spies;
};

// Qt's model tester on each model, told to warn: the list models hand their
// objects out for the display role too, which the tester expects to be text;
// any other finding fails the test.
class WatchedModels
{
public:
    // Each tester checks its model once on construction and again on each later change the model
    // announces.
    explicit WatchedModels(std::initializer_list<QAbstractItemModel*> models)
    {
        for (QAbstractItemModel* m : models)
            m_testers.push_back(
                std::make_unique<QAbstractItemModelTester>(m, QAbstractItemModelTester::FailureReportingMode::Warning));
    }
    ~WatchedModels()
    {
        // The testers are destroyed first so every check they make is in the capture before the
        // findings are read.
        m_testers.clear();
        // Every captured warning must be the tester's display-role text check; any other warning
        // fails the test with its text.
        for (const QString& finding : m_messages.texts(QtWarningMsg))
            EXPECT_TRUE(finding.contains(QLatin1String("variant.canConvert<QString>()"))) << finding.toStdString();
    }

private:
    // Declared before m_testers, so it is constructed first and already captures the checks the
    // testers run on construction.
    MessageCapture m_messages;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> m_testers;
};

// The Y values 0, 1, ... are unimportant where a test looks at X only.
QList<QPointF> line(double from, double to)
{
    // For example, line(0, 1000) gives X values 0, 500 and 1000, so the data range is 0..1000 wide
    // in X and 0..1 in Y.
    return {QPointF(from, 0.0), QPointF((from + to) / 2.0, 1.0), QPointF(to, 0.5)};
}

// Each test gets a fresh scene built from kOneChart, with the model and its axis looked up by
// object name.
class ChartModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Stops the test when the QML fails to load and prints the scene's errors.
        ASSERT_TRUE(scene.ok()) << scene.errors().toStdString();
        model = scene.find<ChartModel>("model");
        axis = scene.find<ChartAxis>("axis");
        ASSERT_NE(model, nullptr);
        ASSERT_NE(axis, nullptr);
        // A non-null chart shows that the "chart: view" binding reached the model.
        ASSERT_NE(model->chart(), nullptr);
    }

    // Shows a new series on the first axis.
    ChartPlot* show(const QList<QPointF>& points)
    {
        // The fixture owns the series and the axis only gets a raw pointer, so a test can destroy
        // a series on purpose by resetting its entry.
        series.push_back(makeSeries(points));
        return axis->createPlot(series.back().get());
    }

    // Null while the X axis is a QLogValueAxis, which is not a QValueAxis.
    QValueAxis* valueAxisX() const { return qobject_cast<QValueAxis*>(model->axisX()); }

    // Declared before scene, so the series are destroyed after the scene and its plots.
    std::vector<std::unique_ptr<TelemetrySeries>> series;
    ChartScene scene{kOneChart};
    ChartModel* model = nullptr;
    ChartAxis* axis = nullptr;
};

// Only x and width vary; y 0 and height 1 match the Y span of line(), which viewRangeX reports
// alongside.
QRectF view(double x, double w) { return QRectF(x, 0.0, w, 1.0); }

// ---- the view -------------------------------------------------------------------------

TEST_F(ChartModelTest, FirstDataShowsAllAndTracks)
{
    // emptyChanged must fire exactly once, when the first series arrives.
    QSignalSpy empty(model, &ChartModel::emptyChanged);
    EXPECT_TRUE(model->empty());
    show(line(0, 1000));
    EXPECT_FALSE(model->empty());
    EXPECT_EQ(empty.count(), 1);
    // The first data shows its whole X range, and because that view reaches the end of the data,
    // tracking comes on.
    EXPECT_EQ(model->viewRangeX(), view(0, 1000));
    EXPECT_EQ(model->dataRangeX(), QRectF(0, 0, 1000, 1));
    EXPECT_TRUE(model->tracking());
    // The X axis is laid in the chart with the plot's series on it.
    QValueAxis* x = valueAxisX();
    ASSERT_NE(x, nullptr);
    EXPECT_TRUE(model->chart()->axes().contains(x));
    EXPECT_EQ(x->min(), 0.0);
    EXPECT_EQ(x->max(), 1000.0);
    EXPECT_TRUE(axis->getPlot(0)->chartSeries()->attachedAxes().contains(x));
}

TEST_F(ChartModelTest, SetViewRangeWidensClampsAndDecidesTracking)
{
    struct Case {
        const char* name;
        QRectF asked;
        QRectF shown;
        bool tracking;
    };
    // Traces with minViewX 10 and data 0..1000: view(100, 4) is centred on 102, so it widens to
    // 97..107; 904.5 + 95 ends 0.5 short of 1000, within 1 % of the view's width of 95, so it
    // slides to 905..1000 and tracks; 900 + 95 ends 5 short, more than 0.95, so it stays put; 2000
    // lands at 900..1000, and reaching the end turns tracking on.
    const Case cases[] = {
        {"narrower than minViewX widens about its centre", view(100, 4), view(97, 10), false},
        {"a null view is minViewX wide from the left limit", QRectF(0, 0, 0, 0), view(0, 10), false},
        {"near the end turns tracking on and slides", view(904.5, 95), view(905, 95), true},
        {"more than 1 % short of the end stays put", view(900, 95), view(900, 95), false},
        {"past the end is pulled back", view(2000, 100), view(900, 100), true},
        {"before the start is pushed forward", view(-300, 100), view(0, 100), false},
    };
    show(line(0, 1000));
    model->setMinViewX(10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A full view reaches the end and turns tracking on, so it is switched off again before
        // each case to give every case the same starting state.
        model->setViewRangeX(view(0, 1000));
        model->setTracking(false);
        model->setViewRangeX(c.asked);
        EXPECT_EQ(model->viewRangeX(), c.shown);
        EXPECT_EQ(model->tracking(), c.tracking);
    }
}

TEST_F(ChartModelTest, TrackingGrowsToItsWidthThenSlides)
{
    ChartPlot* plot = show(line(0, 600));
    TelemetrySeries* s = plot->series();
    ASSERT_TRUE(model->tracking());
    model->setTrackingWidth(3600);
    // With a tracking width of 3600 the view grows with the data to 0..1000, then 0..3000, and
    // stops at 0..3600 after the point at 5000; after the point at 6000 it spans 2400..6000,
    // ending on the newest point.
    const std::pair<double, QRectF> steps[] = {
        {1000, view(0, 1000)}, {3000, view(0, 3000)}, {5000, view(0, 3600)}, {6000, view(2400, 3600)}};
    for (const auto& [x, shown] : steps) {
        s->appendPoint(QPointF(x, 1.0));
        EXPECT_EQ(model->viewRangeX(), shown) << "after " << x;
    }
    EXPECT_EQ(model->trackingWidth(), 3600);
}

TEST_F(ChartModelTest, TrackingWidthZeroGrowsFromTheLeftEdge)
{
    ChartPlot* plot = show(line(0, 600));
    // 100..600 ends on the last point, so tracking stays on.
    model->setViewRangeX(view(100, 500));
    ASSERT_TRUE(model->tracking());
    model->setTrackingWidth(0);
    plot->series()->appendPoint(QPointF(5000, 1.0));
    // With width 0 the left edge stays at 100 and the right edge follows the newest point:
    // 100..5000 is 4900 wide, and later 100..9000 is 8900 wide.
    EXPECT_EQ(model->viewRangeX(), view(100, 4900));
    plot->series()->appendPoint(QPointF(9000, 1.0));
    EXPECT_EQ(model->viewRangeX(), view(100, 8900));
}

TEST_F(ChartModelTest, KeepingTheWidthKeepsTheTrackingWidthAndChangingItResetsIt)
{
    show(line(0, 1000));
    model->setViewRangeX(view(200, 800));
    QSignalSpy spy(model, &ChartModel::trackingWidthChanged);
    model->setTrackingWidth(3600);
    // The width stays 800, so the tracking width survives; the narrower view at the next step
    // drops it back to -1.
    model->setViewRangeX(view(100, 800)); // same width
    EXPECT_EQ(model->trackingWidth(), 3600);
    model->setViewRangeX(view(100, 300));
    EXPECT_EQ(model->trackingWidth(), -1);
    // The two signals are the change to 3600 and the reset to -1.
    EXPECT_EQ(spy.count(), 2);
    // Any negative value is stored as -1.
    model->setTrackingWidth(-7);
    EXPECT_EQ(model->trackingWidth(), -1);
    // -7 is stored as -1, which is already the value, so no third signal fires.
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(ChartModelTest, PanAndZoomStayWithinTheLimits)
{
    struct Case {
        const char* name;
        QRectF from;
        std::function<void(ChartModel*)> act;
        QRectF shown;
    };
    // Traces on data 0..1000: 0..100 zoomed by 0.5 about its centre 50 gives 25..75; 500..600
    // doubled about its right edge 600 gives 400..600; 0..100 times 20 about 100 asks for
    // -1900..100, which the limits turn into 0..1000; an anchor of -3 behaves as the left edge,
    // giving 500..550; width 700 from 500 would end at 1200, so the view moves left to 300..1000.
    const Case cases[] = {
        {"zoom in about the centre", view(0, 100), [](ChartModel* m) { m->zoomX(0.5); }, view(25, 50)},
        {"zoom out about the right edge", view(500, 100), [](ChartModel* m) { m->zoomX(2, 1.0); }, view(400, 200)},
        {"zoom out cut by the limits", view(0, 100), [](ChartModel* m) { m->zoomX(20, 1.0); }, view(0, 1000)},
        {"zoom about the left edge", view(500, 100), [](ChartModel* m) { m->zoomX(0.5, -3); }, view(500, 50)},
        {"pan right by half a view", view(0, 100), [](ChartModel* m) { m->panX(0.5); }, view(50, 100)},
        {"pan far right stops at the end", view(0, 100), [](ChartModel* m) { m->panX(20); }, view(900, 100)},
        {"pan far left stops at the start", view(500, 100), [](ChartModel* m) { m->panX(-20); }, view(0, 100)},
        {"pan to the beginning", view(500, 100), [](ChartModel* m) { m->panToBeginning(); }, view(0, 100)},
        {"pan to the end", view(500, 100), [](ChartModel* m) { m->panToEnd(); }, view(900, 100)},
        {"zoom all", view(500, 100), [](ChartModel* m) { m->zoomAll(); }, view(0, 1000)},
        {"zoom to a width keeps the left edge", view(500, 100), [](ChartModel* m) { m->zoomToWidth(200); },
         view(500, 200)},
        {"zoom to a width beyond the end moves left", view(500, 100), [](ChartModel* m) { m->zoomToWidth(700); },
         view(300, 700)},
        {"zoom to a width wider than everything", view(500, 100), [](ChartModel* m) { m->zoomToWidth(5000); },
         view(0, 1000)},
    };
    show(line(0, 1000));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The full view comes first so each starting view is set from the same state; tracking is
        // then switched off so the action alone decides the result.
        model->setViewRangeX(view(0, 1000));
        model->setViewRangeX(c.from);
        model->setTracking(false);
        c.act(model);
        EXPECT_EQ(model->viewRangeX(), c.shown);
    }
}

TEST_F(ChartModelTest, ZoomToWidthWhileTrackingKeepsTheRightEdge)
{
    show(line(0, 1000));
    ASSERT_TRUE(model->tracking());
    model->zoomToWidth(600);
    // While tracking, the right edge stays at 1000, so a width of 600 gives 400..1000.
    EXPECT_EQ(model->viewRangeX(), view(400, 600));
}

// ---- ticks and units ---------------------------------------------------------------------

TEST_F(ChartModelTest, TheXTicksFollowTheOneTwoFiveRule)
{
    struct Case {
        int mode;
        double start;
        double width;
        double interval;
        int minor;
        double anchor;
    };
    // With the default tick count of 10, the interval is the width in axis units divided by 10,
    // rounded up to 1, 2 or 5 times a power of ten. For example, 3600 s in minutes is 60/10 = 6,
    // which rounds up to 10; 108000 s in hours is 30/10 = 3, which rounds up to 5. The anchor is
    // the largest multiple of the interval not above the start: 7 gives 5, and one hour gives 0.
    const Case cases[] = {
        {ChartModel::SCALE_X_MINUTES, 0, 3600, 10, 1, 0}, // d = 6 min
        {ChartModel::SCALE_X_NONE, 0, 10, 1, 0, 0},       // exactly 1: no minor tick
        {ChartModel::SCALE_X_NONE, 0, 1, 0.1, 1, 0},      // a power of ten below 1
        {ChartModel::SCALE_X_NONE, 0, 20, 2, 1, 0},
        {ChartModel::SCALE_X_NONE, 7, 50, 5, 4, 5},
        {ChartModel::SCALE_X_HOURS, 3600, 36000 * 3, 5, 4, 0},
        {ChartModel::SCALE_X_1K, 0, 1e6, 100, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " width " << c.width);
        model->setScalingModeX(c.mode);
        // updateAxisX takes the start and width in data seconds; the asserted axis bounds are
        // those values times scale(), for example 3600 × 1/60 = 60 minutes.
        model->updateAxisX(c.start, c.width);
        QValueAxis* x = valueAxisX();
        ASSERT_NE(x, nullptr);
        EXPECT_DOUBLE_EQ(x->tickInterval(), c.interval);
        EXPECT_EQ(x->minorTickCount(), c.minor);
        EXPECT_DOUBLE_EQ(x->tickAnchor(), c.anchor);
        EXPECT_DOUBLE_EQ(x->min(), c.start * model->scale());
        EXPECT_DOUBLE_EQ(x->max(), (c.start + c.width) * model->scale());
    }
}

TEST_F(ChartModelTest, UnitsSetTheTransformAndTheLabelFormat)
{
    struct Case {
        int mode;
        double divisor;
        const char* format;
    };
    // Each unit divides the data seconds by its divisor, so scale() is its reciprocal; only MJD
    // switches to a fixed six-decimal label format.
    const Case cases[] = {{ChartModel::SCALE_X_MINUTES, 60, "%.7G"}, {ChartModel::SCALE_X_HOURS, 3600, "%.7G"},
                          {ChartModel::SCALE_X_DAYS, 86400, "%.7G"}, {ChartModel::SCALE_X_MJD, 86400, "%.6F"},
                          {ChartModel::SCALE_X_1K, 1000, "%.7G"},    {ChartModel::SCALE_X_NONE, 1, "%.7G"}};
    QSignalSpy units(model, &ChartModel::scalingModeXChanged);
    for (const Case& c : cases) {
        model->setScalingModeX(c.mode);
        EXPECT_EQ(model->scalingModeX(), c.mode);
        EXPECT_EQ(model->divisor(), c.divisor) << c.mode;
        EXPECT_DOUBLE_EQ(model->scale(), 1.0 / c.divisor) << c.mode;
        EXPECT_EQ(model->labelFormatX(), QString::fromLatin1(c.format)) << c.mode;
        EXPECT_EQ(valueAxisX()->labelFormat(), QString::fromLatin1(c.format)) << c.mode;
    }
    // Each case differs from the mode before it, starting from the default NONE, so each step must
    // emit exactly one scalingModeXChanged.
    EXPECT_EQ(units.count(), qsizetype(std::size(cases)));
}

TEST_F(ChartModelTest, TheMjdOriginComesOnceFromTheFirstSeries)
{
    QSignalSpy transform(model, &ChartModel::transformXChanged);
    model->setScalingModeX(ChartModel::SCALE_X_MJD);
    EXPECT_EQ(model->offset(), 0.0);
    // Switching to MJD emits transformXChanged even though no series has set the offset yet.
    EXPECT_EQ(transform.count(), 1);
    auto first = makeSeries(line(0, 10));
    // Whole seconds count: the milliseconds are dropped.
    first->setStartDate(QDateTime::fromMSecsSinceEpoch(2 * 86400000LL + 43200000LL + 750, Qt::UTC));
    auto second = makeSeries(line(0, 10));
    second->setStartDate(QDateTime::fromSecsSinceEpoch(86400 * 1000, Qt::UTC));
    ChartPlot* plot = axis->createPlot(first.get());
    EXPECT_DOUBLE_EQ(model->offset(), 40589.5);
    EXPECT_EQ(transform.count(), 2);
    EXPECT_DOUBLE_EQ(plot->transformOffset(), 40589.5);
    // The second series starts much later, but the origin stays with the first series and no
    // further transform signal fires.
    axis->createPlot(second.get());
    EXPECT_DOUBLE_EQ(model->offset(), 40589.5);
    EXPECT_EQ(transform.count(), 2);
    // Other units drop the offset; MJD takes the origin again.
    model->setScalingModeX(ChartModel::SCALE_X_DAYS);
    EXPECT_EQ(model->offset(), 0.0);
    model->setScalingModeX(ChartModel::SCALE_X_MJD);
    EXPECT_DOUBLE_EQ(model->offset(), 40589.5);
}

TEST_F(ChartModelTest, TheLogModeSwapsTheAxisAndBackShowsAll)
{
    show(line(0, 1000));
    // The narrowed 200..300 view is set so the test can show that switching back to linear
    // discards it.
    model->setViewRangeX(view(200, 100));
    QAbstractAxis* before = model->axisX();
    QSignalSpy swapped(model, &ChartModel::axisXChanged);
    model->setTitleX(QStringLiteral("time"));
    model->setScalingModeX(ChartModel::SCALE_X_LOG);
    auto* log = qobject_cast<QLogValueAxis*>(model->axisX());
    ASSERT_NE(log, nullptr);
    EXPECT_NE(log, before);
    // The data starts at 0, yet the log axis spans 1..1000, and the X title carries over to the
    // new axis object.
    EXPECT_EQ(log->min(), 1.0);
    EXPECT_EQ(log->max(), 1000.0);
    EXPECT_EQ(log->titleText(), QStringLiteral("time"));
    EXPECT_TRUE(model->chart()->axes().contains(log));
    EXPECT_TRUE(axis->getPlot(0)->chartSeries()->attachedAxes().contains(log));
    model->setScalingModeX(ChartModel::SCALE_X_NONE);
    QValueAxis* value = valueAxisX();
    ASSERT_NE(value, nullptr);
    // Leaving log mode shows all the data, 0..1000, rather than the 200..300 view from before the
    // swap.
    EXPECT_EQ(model->viewRangeX(), view(0, 1000));
    EXPECT_EQ(value->min(), 0.0);
    EXPECT_EQ(value->max(), 1000.0);
    // One axisXChanged per swap, and the log axis is taken out of the chart.
    EXPECT_EQ(swapped.count(), 2);
    EXPECT_FALSE(model->chart()->axes().contains(log));
}

TEST_F(ChartModelTest, TheLogModeOnAnEmptyChartLeavesNoZeroIntervalOrNaN)
{
    MessageCapture messages;
    // Two round trips on a chart with no data check that the linear axis gets a positive interval
    // and finite bounds back and that the chart prints nothing.
    for (int round = 0; round < 2; ++round) {
        model->setScalingModeX(ChartModel::SCALE_X_LOG);
        model->setScalingModeX(ChartModel::SCALE_X_NONE);
    }
    QValueAxis* x = valueAxisX();
    ASSERT_NE(x, nullptr);
    EXPECT_GT(x->tickInterval(), 0.0);
    EXPECT_TRUE(std::isfinite(x->tickAnchor()));
    EXPECT_TRUE(std::isfinite(x->min()));
    EXPECT_TRUE(std::isfinite(x->max()));
    EXPECT_TRUE(std::isfinite(model->viewRangeX().x()));
    EXPECT_TRUE(messages.messages().isEmpty());
}

// ---- selection -----------------------------------------------------------------------------

TEST_F(ChartModelTest, SelectingAnnouncesInOrderAndClearingLeavesACursor)
{
    show(line(0, 1000));
    QStringList order;
    // Each connected lambda records the signal's name, so the recorded list holds the order in
    // which the model emits these four signals.
    for (auto signal : {&ChartModel::selectedDataChanged, &ChartModel::selectedAxisRangeChanged,
                        &ChartModel::selectionChanged, &ChartModel::selectionActiveChanged}) {
        const QMetaMethod m = QMetaMethod::fromSignal(signal);
        QObject::connect(model, signal, model, [&order, m] { order << QString::fromLatin1(m.name()); });
    }
    // The bounds are given high first; the model normalises them to 10..20.
    model->selectData(20, 10);
    EXPECT_EQ(order, QStringList({"selectedDataChanged", "selectedAxisRangeChanged", "selectionChanged",
                                  "selectionActiveChanged"}));
    EXPECT_EQ(model->selectedData(), QRectF(10, 0, 10, 1));
    EXPECT_TRUE(model->selectionActive());
    // Against the 0..1000 view, 10..20 is the fraction range 0.01..0.02; in 1K units the same data
    // range, 10..20 × 1/1000, is also 0.01..0.02.
    EXPECT_EQ(model->selection(), QRectF(QPointF(0.01, 0), QPointF(0.02, 0)));
    model->setScalingModeX(ChartModel::SCALE_X_1K);
    EXPECT_EQ(model->selectedAxisRange(), QRectF(QPointF(0.01, 0), QPointF(0.02, 0)));

    order.clear();
    model->clearSelection();
    // Clearing emits the same four signals in a different order, with selectionActiveChanged
    // first.
    EXPECT_EQ(order, QStringList({"selectionActiveChanged", "selectionChanged", "selectedDataChanged",
                                  "selectedAxisRangeChanged"}));
    // The cleared selection leaves a zero-width cursor at 20, the right bound of the old
    // selection.
    EXPECT_EQ(model->selectedData(), QRectF(20, 0, 0, 1));
    EXPECT_FALSE(model->selectionActive());
    order.clear();
    model->clearSelection();
    // Clearing an already cleared selection must emit nothing.
    EXPECT_TRUE(order.isEmpty());
}

TEST_F(ChartModelTest, SelectingByViewFractions)
{
    show(line(0, 1000));
    model->setViewRangeX(view(100, 200));
    // Fractions of the 100..300 view, in either order: 100 + 0.25 × 200 = 150 and 100 + 0.75 × 200
    // = 250.
    model->select(0.75, 0.25);
    EXPECT_EQ(model->selectedData(), QRectF(150, 0, 100, 1));
    // The same selection again is no change.
    QSignalSpy data(model, &ChartModel::selectedDataChanged);
    model->selectData(150, 250);
    EXPECT_EQ(data.count(), 0);
}

TEST_F(ChartModelTest, DataGoingAwayClearsTheSelection)
{
    ChartPlot* plot = show(line(0, 1000));
    model->selectData(10, 20);
    QSignalSpy active(model, &ChartModel::selectionActiveChanged);
    // Removing the only series empties the model, which ends the selection once and leaves the
    // cursor at 20.
    plot->setSeries(nullptr);
    EXPECT_TRUE(model->empty());
    EXPECT_FALSE(model->selectionActive());
    EXPECT_EQ(active.count(), 1);
    EXPECT_EQ(model->selectedData(), QRectF(20, 0, 0, 1));
}

TEST_F(ChartModelTest, ASeriesOfTwoPlotsThatGoesEmptiesBoth)
{
    // One series on two plots of the axis: the first plot told of its end
    // makes the axis ask the second for its range.
    ChartPlot* first = show(line(0, 1000));
    // The same series is shown by a second plot; the third series 200..300 keeps some data alive
    // after the shared series goes.
    ChartPlot* second = axis->createPlot(first->series());
    ASSERT_NE(second, nullptr);
    show(line(200, 300));
    // Destroying the shared series must detach both plots; the data range then comes only from the
    // remaining 200..300 series.
    series.front().reset();
    EXPECT_EQ(first->series(), nullptr);
    EXPECT_EQ(second->series(), nullptr);
    EXPECT_EQ(model->dataRangeX(), QRectF(200, 0, 100, 1));
}

// ---- axes ----------------------------------------------------------------------------------

TEST_F(ChartModelTest, RemovingTheFirstAxisHandsItsRangeModeOn)
{
    // Both list models stay under the tester while axes are added and removed.
    WatchedModels watched{model, axis};
    ChartAxis* second = model->createAxis();
    ASSERT_EQ(model->axisCount(), 2);
    axis->setRangeModeY(RANGE_Y_3SIGMA);
    QSignalSpy first(model, &ChartModel::rangeModeY0Changed);
    // The axis that moves into index 0 takes over the 3-sigma range mode of the removed first
    // axis, and its later changes are reported through rangeModeY0Changed.
    EXPECT_TRUE(model->removeAxisAtIndex(0));
    EXPECT_EQ(model->getAxis(0), second);
    EXPECT_EQ(second->rangeModeY(), RANGE_Y_3SIGMA);
    second->setRangeModeY(RANGE_Y_ALL);
    EXPECT_GE(first.count(), 1);
    // Only one axis is left, so index 1 is out of range; a null axis and an out-of-range index are
    // refused without a crash.
    EXPECT_FALSE(model->removeAxisAtIndex(1));
    EXPECT_FALSE(model->removeAxis(nullptr));
    EXPECT_EQ(model->getAxis(5), nullptr);
}

TEST_F(ChartModelTest, TheListModelsAnswerTheirRoles)
{
    WatchedModels watched{model, axis};
    ChartPlot* plot = show(line(0, 10));
    // Role 256 is Qt::UserRole; the axis list and the plot list each expose their single object
    // under it.
    EXPECT_EQ(model->roleNames().value(256), QByteArray("axis"));
    EXPECT_EQ(axis->roleNames().value(256), QByteArray("plot"));
    EXPECT_EQ(model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Axes"));
    EXPECT_EQ(axis->headerData(0, Qt::Horizontal, 256).toString(), QStringLiteral("ChartPlot"));
    EXPECT_EQ(model->data(model->index(0, 0), Qt::DisplayRole).value<ChartAxis*>(), axis);
    EXPECT_EQ(axis->data(axis->index(0, 0), 256).value<ChartPlot*>(), plot);
    // A plot already on the axis and a null plot are both refused, so the count stays 1.
    EXPECT_FALSE(axis->addPlot(plot));
    EXPECT_FALSE(axis->addPlot(nullptr));
    EXPECT_EQ(axis->plotCount(), 1);
    EXPECT_TRUE(axis->removePlot(plot));
    EXPECT_EQ(axis->plotCount(), 0);
    // Removing the only plot leaves the model with no data.
    EXPECT_TRUE(model->empty());
}

TEST_F(ChartModelTest, TheYAxisLaysTheUnionOfItsPlots)
{
    // Plots 0..1 and 5..7 give a union of 0..7; 7/5 = 1.4 rounds up to an interval of 2.
    axis->setTickCountY(5);
    show({QPointF(0, 0), QPointF(10, 1)});
    show({QPointF(0, 5), QPointF(10, 7)});
    auto* y = qobject_cast<QValueAxis*>(axis->axisY());
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(y->min(), 0.0);
    EXPECT_EQ(y->max(), 7.0);
    EXPECT_EQ(y->tickInterval(), 2.0);
    EXPECT_EQ(y->tickAnchor(), 0.0);
    // The axis view has x 0, width 1 and height 7; the second plot reports the same Y span with a
    // zero width.
    EXPECT_EQ(axis->viewRangeY(), QRectF(0, 0, 1, 7));
    EXPECT_EQ(axis->getPlot(1)->viewRangeY(), QRectF(0, 0, 0, 7));
    // Three intervals across 0..7 re-lay the same range.
    axis->setTickCountY(3);
    // 7/3 ≈ 2.33 rounds up to 5.
    EXPECT_EQ(y->tickInterval(), 5.0);
}

TEST_F(ChartModelTest, ATinyYUnionWidensAboutItsCentre)
{
    // The data spans 7.5e-16..1.25e-15, centred on 1e-15; the union is widened about that centre
    // to the asserted height.
    show({QPointF(0, 7.5e-16), QPointF(10, 1.25e-15)});
    const QRectF r = axis->viewRangeY();
    EXPECT_DOUBLE_EQ(r.height(), 1.0625e-12);
    EXPECT_NEAR(r.y() + r.height() / 2.0, 1e-15, 1e-27);
}

TEST_F(ChartModelTest, EmptiedPlotsShowZeroToOneWhileANeverUsedAxisKeepsItsRange)
{
    ChartAxis* unused = model->createAxis();
    auto* fresh = qobject_cast<QValueAxis*>(unused->axisY());
    ASSERT_NE(fresh, nullptr);
    // A default-constructed QValueAxis gives the bounds that a never-used axis must keep.
    const QValueAxis asCreated;
    ChartPlot* plot = show({QPointF(0, 50), QPointF(10, 70)});
    // Once its only plot loses its series, the used axis falls back to 0..1, while the unused axis
    // keeps the bounds it was created with.
    plot->setSeries(nullptr);
    auto* y = qobject_cast<QValueAxis*>(axis->axisY());
    EXPECT_EQ(y->min(), 0.0);
    EXPECT_EQ(y->max(), 1.0);
    EXPECT_EQ(fresh->min(), asCreated.min());
    EXPECT_EQ(fresh->max(), asCreated.max());
}

TEST_F(ChartModelTest, TheLogRangeModeSwapsTheYAxisAndKeepsItsLook)
{
    show({QPointF(0, 0), QPointF(10, 1000)});
    QFont font(QStringLiteral("DejaVu Sans"), 17);
    // The font, title and colours are set before the swap so the test can check that they survive
    // both swaps.
    model->setAxisLabelFont(font);
    axis->setTitleY(QStringLiteral("volts"));
    axis->setLabelColorY(QColor(10, 20, 30));
    axis->setGridColorY(QColor(40, 50, 60));
    axis->setLineColorY(QColor(70, 80, 90));
    QAbstractAxis* original = axis->axisY();
    EXPECT_EQ(original->labelsFont(), font);

    // The point at y = 0 never reaches the log axis, so the chart has
    // nothing to warn about.
    MessageCapture messages;
    axis->setRangeModeY(RANGE_Y_LOG);
    auto* log = qobject_cast<QLogValueAxis*>(axis->axisY());
    ASSERT_NE(log, nullptr);
    // The log axis spans 1..1000 and replaces the original axis in the chart.
    EXPECT_EQ(log->min(), 1.0);
    EXPECT_EQ(log->max(), 1000.0);
    EXPECT_TRUE(model->chart()->axes().contains(log));
    EXPECT_FALSE(model->chart()->axes().contains(original));

    axis->setRangeModeY(RANGE_Y_ALL);
    auto* value = qobject_cast<QValueAxis*>(axis->axisY());
    ASSERT_NE(value, nullptr);
    // Returning to the linear mode builds a new value axis rather than reusing the original.
    EXPECT_NE(static_cast<QAbstractAxis*>(value), original);
    EXPECT_FALSE(model->chart()->axes().contains(log));
    EXPECT_EQ(value->min(), 0.0);
    EXPECT_EQ(value->max(), 1000.0);
    EXPECT_EQ(axis->titleY(), QStringLiteral("volts"));
    EXPECT_EQ(axis->labelColorY(), QColor(10, 20, 30));
    // The title brush follows the label colour.
    EXPECT_EQ(value->titleBrush().color(), QColor(10, 20, 30));
    EXPECT_EQ(axis->gridColorY(), QColor(40, 50, 60));
    EXPECT_EQ(axis->lineColorY(), QColor(70, 80, 90));
    EXPECT_EQ(value->labelsFont(), font);
    EXPECT_TRUE(axis->getPlot(0)->chartSeries()->attachedAxes().contains(value));
    EXPECT_TRUE(messages.messages().isEmpty());
}

TEST(ChartModelScene, APlotAddedBeforeTheChartIsDrawnWhenTheChartComes)
{
    // This scene has no "chart:" binding, so the model starts without a chart.
    ChartScene scene(R"(
        ChartModel { objectName: "model"; ChartAxis { objectName: "axis" } }
        ChartView { objectName: "view"; anchors.fill: parent }
    )");
    ASSERT_TRUE(scene.ok()) << scene.errors().toStdString();
    auto* model = scene.find<ChartModel>("model");
    auto* axis = scene.find<ChartAxis>("axis");
    auto series = makeSeries(line(0, 100));
    ChartPlot* plot = axis->createPlot(series.get());
    // Without a chart, the plot's series belongs to no chart yet.
    EXPECT_EQ(plot->chartSeries()->chart(), nullptr);
    QSignalSpy chart(model, &ChartModel::chartChanged);
    // Setting the chart later must put the waiting series into the chart and attach it to both the
    // X axis and the Y axis.
    model->setChart(scene.item("view"));
    ASSERT_NE(model->chart(), nullptr);
    EXPECT_EQ(chart.count(), 1);
    EXPECT_EQ(plot->chartSeries()->chart(), model->chart());
    EXPECT_TRUE(plot->chartSeries()->attachedAxes().contains(model->axisX()));
    EXPECT_TRUE(plot->chartSeries()->attachedAxes().contains(axis->axisY()));
    EXPECT_EQ(model->chart()->series().size(), 1); // the probe is gone
}

// ---- ignored input ---------------------------------------------------------------------------

TEST_F(ChartModelTest, InvalidInputChangesNothingAndPrintsNothing)
{
    show(line(0, 1000));
    model->setViewRangeX(view(100, 200));
    model->setTracking(false);
    struct Case {
        const char* name;
        std::function<void()> act;
    };
    // Each input must be rejected. The out-of-range modes, a tick count of 1, the tiny minViewX,
    // the alignments without a usable edge, the negative zoom factor and the bad views and
    // selection are all invalid; the chart already set, the null chart and the axis already added
    // would be no change or an unwanted one.
    const Case cases[] = {
        {"scaling mode 7", [&] { model->setScalingModeX(7); }},
        {"scaling mode -1", [&] { model->setScalingModeX(-1); }},
        {"tick count 1", [&] { model->setTickCountX(1); }},
        {"minViewX 1e-13", [&] { model->setMinViewX(1e-13); }},
        {"alignment without top or bottom", [&] { model->setAlignmentX(Qt::AlignLeft | Qt::AlignRight); }},
        {"zoom by a negative factor", [&] { model->zoomX(-1); }},
        {"a second chart", [&] { model->setChart(scene.item("view")); }},
        {"a null chart", [&] { model->setChart(nullptr); }},
        {"a negative view width", [&] { model->setViewRangeX(view(10, -5)); }},
        {"a NaN view", [&] { model->setViewRangeX(view(kNaN, 10)); }},
        {"a NaN selection", [&] { model->selectData(kNaN, 3); }},
        {"a null axis", [&] { model->addAxis(nullptr); }},
        {"the axis again", [&] { model->addAxis(axis); }},
        {"Y tick count 1", [&] { axis->setTickCountY(1); }},
        {"range mode 6", [&] { axis->setRangeModeY(6); }},
        {"range mode -1", [&] { axis->setRangeModeY(-1); }},
        {"alignment without left or right", [&] { axis->setAlignmentY(Qt::AlignTop); }},
    };
    MessageCapture messages;
    // The spies are created after the setup calls, so only signals caused by the cases count.
    AllSignals modelSignals(model);
    AllSignals axisSignals(axis);
    const QRectF shown = model->viewRangeX();
    for (const Case& c : cases)
        c.act();
    EXPECT_EQ(modelSignals.caught(), QStringList());
    EXPECT_EQ(axisSignals.caught(), QStringList());
    EXPECT_EQ(model->viewRangeX(), shown);
    // The remaining checks pin the defaults that must survive the cases: tick count 10, minViewX
    // 1, the X axis at the bottom and the Y axis on the left.
    EXPECT_EQ(model->scalingModeX(), ChartModel::SCALE_X_NONE);
    EXPECT_EQ(model->tickCountX(), 10);
    EXPECT_EQ(model->minViewX(), 1.0);
    EXPECT_EQ(model->alignmentX(), Qt::AlignBottom);
    EXPECT_EQ(model->axisCount(), 1);
    EXPECT_EQ(axis->tickCountY(), 10);
    EXPECT_EQ(axis->rangeModeY(), RANGE_Y_ALL);
    EXPECT_EQ(axis->alignmentY(), Qt::AlignLeft);
    EXPECT_TRUE(messages.messages().isEmpty());
}

TEST_F(ChartModelTest, MovingTheAxesToOtherEdges)
{
    QSignalSpy xAxis(model, &ChartModel::axisXChanged);
    model->setAlignmentX(Qt::AlignTop);
    EXPECT_EQ(model->axisX()->alignment(), Qt::AlignTop);
    EXPECT_EQ(xAxis.count(), 1);
    axis->setAlignmentY(Qt::AlignRight | Qt::AlignVCenter);
    // Only the horizontal part of Right|VCenter is kept for the Y axis.
    EXPECT_EQ(axis->alignmentY(), Qt::AlignRight);
    EXPECT_EQ(axis->axisY()->alignment(), Qt::AlignRight);
}

} // namespace

namespace {

TEST(ChartModelScene, AViewDestroyedBeforeItsModelLeavesTheModelSafe)
{
    auto series = makeSeries(line(0, 100));
    // The view is declared before the model, and the model is bound to it through "chart:".
    auto scene = std::make_unique<ChartScene>(R"(
        ChartView { id: view; objectName: "view"; anchors.fill: parent }
        ChartModel { objectName: "model"; chart: view; ChartAxis { objectName: "axis" } }
    )");
    ASSERT_TRUE(scene->ok()) << scene->errors().toStdString();
    auto* model = scene->find<ChartModel>("model");
    auto* axis = scene->find<ChartAxis>("axis");
    ASSERT_NE(model->chart(), nullptr);
    ChartPlot* plot = axis->createPlot(series.get());
    // The plot type is set before the view goes so the test can check that it survives.
    plot->setPlotType(ChartPlot::PLOT_SCATTER);
    // The chart deletes the axes and series it shows as it goes.
    delete scene->item("view");
    EXPECT_EQ(model->chart(), nullptr);
    EXPECT_EQ(model->chartItem(), nullptr);
    // After the chart goes, the model still has an X axis, the axis a Y axis and the plot a chart
    // series, so later setters and new data have objects to work on.
    ASSERT_NE(model->axisX(), nullptr);
    ASSERT_NE(axis->axisY(), nullptr);
    ASSERT_NE(plot->chartSeries(), nullptr);
    EXPECT_EQ(plot->plotType(), ChartPlot::PLOT_SCATTER);
    model->setTitleX(QStringLiteral("after"));
    axis->setTitleY(QStringLiteral("after"));
    EXPECT_EQ(model->titleX(), QStringLiteral("after"));
    EXPECT_EQ(axis->titleY(), QStringLiteral("after"));
    // New data still reaches the model's X range and the plot's chart series with no chart
    // present.
    series->appendPoint(QPointF(200, 1));
    EXPECT_EQ(model->dataRangeX(), QRectF(0, 0, 200, 1));
    EXPECT_FALSE(plot->chartSeries()->points().isEmpty());
    // Tears down the model and the rest of the scene after the view has gone; the series is
    // destroyed after this, at the end of the test.
    scene.reset();
}

} // namespace
