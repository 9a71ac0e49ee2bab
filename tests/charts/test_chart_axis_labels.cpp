// The Y axis labels as a chart draws them: the axis lays its ticks on the
// range of its plots, and the categories that the chart draws (one label
// and grid line at the end of each) are the ticks with the axis' labels.
// The X axis's labels as its view lays them.

#include "app/Theme.h"
#include "session/Telemetry.h"
#include "session/TelemetryReader.h"
#include "tests/charts/ChartScene.h"
#include "tests/session/SqliteCli.h"
#include "tests/support/MessageCapture.h"
#include "tests/support/QtPrinters.h"

#include <QCategoryAxis>
#include <QLogValueAxis>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QXYSeries>
#include <QtQml/qqmlextensionplugin.h>

#include <cmath>

Q_IMPORT_QML_PLUGIN(OscillariumPlugin)

namespace {

const QByteArray kOneChart = R"(
    ChartModel { objectName: "model"; chart: view; ChartAxis { objectName: "axis" } }
    ChartView { id: view; objectName: "view"; anchors.fill: parent }
)";

QStringList split(const char* labels) { return QString::fromUtf8(labels).split(QLatin1Char(' ')); }

// The points at x = 0, 1, 2, ... with these values.
QList<QPointF> values(std::initializer_list<double> ys)
{
    QList<QPointF> points;
    for (double y : ys)
        points << QPointF(double(points.size()), y);
    return points;
}

class ChartAxisLabelsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scene.ok()) << scene.errors().toStdString();
        model = scene.find<ChartModel>("model");
        axis = scene.find<ChartAxis>("axis");
        ASSERT_NE(axis, nullptr);
        ASSERT_NE(model->chart(), nullptr);
    }

    ChartPlot* show(const QList<QPointF>& points)
    {
        series.push_back(makeSeries(points));
        return axis->createPlot(series.back().get());
    }

    // The categories the chart draws: their labels, which must be the
    // axis' labels, each ending at a tick within the axis' range.
    QStringList drawn() const
    {
        auto* y = qobject_cast<QCategoryAxis*>(axis->axisY());
        if (y == nullptr)
            return {QStringLiteral("(no labelled axis)")};
        const QStringList names = y->categoriesLabels();
        const double slack = 1e-9 * y->tickInterval() + 1e-15 * std::max(std::fabs(y->min()), std::fabs(y->max()));
        for (const QString& name : names) {
            const double end = y->endValue(name);
            EXPECT_GE(end, y->min() - slack) << name.toStdString();
            EXPECT_LE(end, y->max() + slack) << name.toStdString();
            const double k = std::round((end - y->tickAnchor()) / y->tickInterval());
            EXPECT_NEAR(end, y->tickAnchor() + k * y->tickInterval(), slack) << name.toStdString();
        }
        if (!names.isEmpty()) {
            EXPECT_EQ(y->startValue(), y->endValue(names.first()));
        }
        return names;
    }

    std::vector<std::unique_ptr<TelemetrySeries>> series;
    ChartScene scene{kOneChart};
    ChartModel* model = nullptr;
    ChartAxis* axis = nullptr;
};

struct LabelCase {
    const char* what;
    QList<QPointF> points;
    int tickCount;
    const char* format; // labelFormatY
    const char* labels;
};

TEST_F(ChartAxisLabelsTest, LabelsTheTicksOfThePlotsRange)
{
    const LabelCase cases[] = {
        {"sine", values({0.0, 1.0, 0.0, -1.0, 0.0}), 10, "", "-1 -0.8 -0.6 -0.4 -0.2 0 0.2 0.4 0.6 0.8 1"},
        {"constant zero bit field", values({0.0, 0.0, 0.0}), 5, "0x%llX", "-0x1 0x0 0x1"},
        {"boolean", values({0.0, 1.0, 1.0, 0.0}), 3, "%i", "0 1"},
        {"hex counter", values({0.0, 40.0}), 5, "0x%llX", "0x0 0xA 0x14 0x1E 0x28"},
        {"a million give or take", values({1e6 - 0.002, 1e6 + 0.002}), 5, "%.7g",
         "999999.998 999999.999 1000000 1000000.001 1000000.002"},
        {"negative", values({-250.0, -50.0}), 4, "%.3f", "-250.000 -200.000 -150.000 -100.000 -50.000"},
        {"huge", values({0.0, 5e20}), 5, "", "0 1e+20 2e+20 3e+20 4e+20 5e+20"},
        // Widened to 1.0625e-12 about 1e-15.
        {"tiny", values({7.5e-16, 1.25e-15}), 10, "", "-4e-13 -2e-13 0 2e-13 4e-13"},
        // Integer labels over a range with fewer than two whole numbers in
        // it: widened to the whole numbers around it.
        {"hex between two whole numbers", values({0.1, 0.2, 0.3}), 5, "0x%X", "0x0 0x1"},
        {"integer between two whole numbers", values({0.25, 0.75}), 5, "%i", "0 1"},
        {"one whole number inside", values({2.5, 3.5}), 10, "%d", "2 3 4"},
        {"two whole numbers inside stay", values({0.5, 2.5}), 10, "%d", "1 2"},
        // Beyond 64 bits a hexadecimal conversion holds nothing: the decimal
        // value, never "0x" before it.
        {"hex beyond 64 bits", values({-1e20, 0.0}), 5, "0x%llX", "-1e+20 -8e+19 -6e+19 -4e+19 -2e+19 0x0"},
        {"hex flag beyond 64 bits", values({0.0, 8e19}), 4, "%#llx", "0 2e+19 4e+19 6e+19 8e+19"},
        // A single point, shown in a range around it.
        {"one point", values({5.5}), 5, "", "4.5 5 5.5 6 6.5"},
    };
    for (const LabelCase& c : cases) {
        ChartScene own(kOneChart);
        ASSERT_TRUE(own.ok()) << own.errors().toStdString();
        axis = own.find<ChartAxis>("axis");
        axis->setTickCountY(c.tickCount);
        axis->setLabelFormatY(QString::fromLatin1(c.format));
        show(c.points);
        EXPECT_EQ(axis->labelsY(), split(c.labels)) << c.what;
        EXPECT_EQ(drawn(), axis->labelsY()) << c.what;
    }
}

TEST_F(ChartAxisLabelsTest, AnIntegerFormatLaysWholeNumberTicks)
{
    show(values({0.0, 1.0}));
    auto* y = qobject_cast<QValueAxis*>(axis->axisY());
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(y->tickInterval(), 0.1);
    EXPECT_EQ(axis->labelsY(), split("0 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9 1"));

    QSignalSpy labels(axis, &ChartAxis::labelsYChanged);
    axis->setLabelFormatY(QStringLiteral("%lli"));
    EXPECT_EQ(y->tickInterval(), 1.0);
    EXPECT_EQ(axis->labelsY(), split("0 1"));
    EXPECT_EQ(drawn(), axis->labelsY());
    EXPECT_EQ(labels.count(), 1);

    axis->setLabelFormatY(QString());
    EXPECT_EQ(y->tickInterval(), 0.1);
    EXPECT_EQ(axis->labelsY(), split("0 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9 1"));
    EXPECT_EQ(labels.count(), 2);
}

// Series of telemetry files shown on a chart as the program shows them:
// a file of one point (tests/data/telemetry/one-point.csv) and series that
// print as integers (tests/data/telemetry/whole-number-labels.sql), each axis
// labelled in its series' display format.
TEST_F(ChartAxisLabelsTest, FileSeriesShowOnTheirAxes)
{
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("labels.otdb"));
    QFile sql(QStringLiteral(OSC_TELEMETRY_DATA "/whole-number-labels.sql"));
    ASSERT_TRUE(sql.open(QIODevice::ReadOnly));
    ASSERT_EQ(SqliteCli::run(database, QString::fromUtf8(sql.readAll())), QString());
    std::vector<std::unique_ptr<Telemetry>> files;
    for (const QString& path : {QStringLiteral(OSC_TELEMETRY_DATA "/one-point.csv"), database}) {
        MessageCapture quiet;
        TelemetryReader reader;
        ASSERT_EQ(reader.read(path), kest::StatusOk) << path.toStdString();
        files.emplace_back(reader.takeTelemetry());
    }
    const struct {
        int file;
        const char* series;
        const char* labels;
    } cases[] = {
        {0, "Volt", "4.5 5 5.5 6 6.5"},
        {1, "Bits", "0x0 0x1"},
        {1, "Flag", "0 1"},
        {1, "Counter", "-1e+20 -8e+19 -6e+19 -4e+19 -2e+19 0x0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.series);
        ChartScene own(kOneChart);
        ASSERT_TRUE(own.ok()) << own.errors().toStdString();
        ChartModel* chart = own.find<ChartModel>("model");
        axis = own.find<ChartAxis>("axis");
        TelemetrySeries* data = files[c.file]->findSeriesByName(QString::fromLatin1(c.series));
        ASSERT_NE(data, nullptr);
        axis->setTickCountY(5);
        axis->setLabelFormatY(Theme::displayFormatKclToPrintfUnitless(data->displayFormat()));
        ChartPlot* plot = axis->createPlot(data);
        // Every point lies in the view, drawn, and inside the Y axis.
        EXPECT_EQ(plot->chartSeries()->count(), data->points().size());
        for (const QPointF& p : data->points()) {
            EXPECT_GE(p.x(), chart->viewRangeX().left());
            EXPECT_LE(p.x(), chart->viewRangeX().right());
            EXPECT_GE(p.y(), axis->viewRangeY().top());
            EXPECT_LE(p.y(), axis->viewRangeY().bottom());
        }
        EXPECT_EQ(axis->labelsY(), split(c.labels));
        EXPECT_EQ(drawn(), axis->labelsY());
    }
}

TEST_F(ChartAxisLabelsTest, TheLabelsFollowTheRange)
{
    // Series over the same X span: the view stays, the Y range follows.
    ChartPlot* plot = show(values({0.0, 1.0}));
    const auto wider = makeSeries({QPointF(0, 0), QPointF(1, 3)});
    const auto same = makeSeries({QPointF(0, 0), QPointF(0.5, 2), QPointF(1, 3)});
    QSignalSpy labels(axis, &ChartAxis::labelsYChanged);
    plot->setSeries(wider.get());
    EXPECT_EQ(axis->labelsY(), split("0 0.5 1 1.5 2 2.5 3"));
    EXPECT_EQ(drawn(), axis->labelsY());
    EXPECT_EQ(labels.count(), 1);
    plot->setSeries(same.get());
    EXPECT_EQ(labels.count(), 1) << "the same range, the same labels";

    // A range set on the chart's axis from elsewhere gets its labels too.
    auto* y = qobject_cast<QValueAxis*>(axis->axisY());
    ASSERT_NE(y, nullptr);
    y->setRange(0.9, 2.1);
    EXPECT_EQ(axis->labelsY(), split("1 1.5 2"));
    EXPECT_EQ(drawn(), axis->labelsY());

    // An empty axis shows 0..1.
    plot->setSeries(nullptr);
    EXPECT_EQ(axis->labelsY(), split("0 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9 1"));
    EXPECT_EQ(drawn(), axis->labelsY());
}

TEST_F(ChartAxisLabelsTest, TheLogAxisLabelsItsPowersOfTen)
{
    show(values({0.0, 1000.0}));
    axis->setRangeModeY(RANGE_Y_LOG);
    ASSERT_NE(qobject_cast<QLogValueAxis*>(axis->axisY()), nullptr);
    EXPECT_EQ(axis->labelsY(), split("1 10 100 1000"));
    axis->setRangeModeY(RANGE_Y_ALL);
    EXPECT_EQ(axis->labelsY(), split("0 100 200 300 400 500 600 700 800 900 1000"));
    EXPECT_EQ(drawn(), axis->labelsY());
}

TEST_F(ChartAxisLabelsTest, AnAxisWithoutDataHasNoLabels)
{
    EXPECT_TRUE(axis->labelsY().isEmpty());
    EXPECT_TRUE(drawn().isEmpty());
    axis->setLabelFormatY(QStringLiteral("%lli"));
    EXPECT_TRUE(axis->labelsY().isEmpty());
}

// The X axis's labels, which a screen reader reads as the shown range:
// the ticks the axis draws over the view, following it as it moves.
TEST_F(ChartAxisLabelsTest, TheXAxisLabelsFollowTheView)
{
    QSignalSpy changed(model, &ChartModel::labelsXChanged);
    const struct {
        double start;
        double width;
        const char* labels;
    } views[] = {
        {0.0, 100.0, "0 10 20 30 40 50 60 70 80 90 100"},
        {1000.0, 4.0, "1000 1000.5 1001 1001.5 1002 1002.5 1003 1003.5 1004"},
    };
    for (const auto& view : views) {
        model->updateAxisX(view.start, view.width);
        EXPECT_EQ(model->labelsX(), split(view.labels)) << view.start;
    }
    EXPECT_EQ(changed.count(), 2);
    // The same view again: nothing to tell.
    model->updateAxisX(1000.0, 4.0);
    EXPECT_EQ(changed.count(), 2);
}

} // namespace
