// The plot and the selection metrics as a chart page declares them in QML.

#include "charts/ChartMetrics.h"
#include "charts/ChartPlot.h"
#include "session/TelemetrySeries.h"
#include "tests/charts/QmlErrors.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(OscillariumPlugin)

namespace {

const char kScene[] = R"(
import QtQml
import Oscillarium
QtObject {
    id: root
    required property TelemetrySeries source
    property bool showAverage: false
    property ChartPlot plot: ChartPlot { series: root.source; plotType: PLOT_SCATTER }
    property ChartMetrics metrics: ChartMetrics { plot: root.plot; selectedData: Qt.rect(0, 0, 10, 0) }
    property ChartMetricsAverage average: ChartMetricsAverage { metrics: root.metrics; enabled: root.showAverage }
    property real shown: average.average
}
)";

TEST(ChartsInQml, APageWiresPlotMetricsAndCalculators)
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    TelemetrySeries series(nullptr, 1, QStringLiteral("s"), {}, {QPointF(0, 10), QPointF(5, 30), QPointF(20, 0)});
    QQmlComponent component(&engine);
    component.setData(kScene, QUrl(QStringLiteral("qrc:/inline/ChartsScene.qml")));
    ASSERT_EQ(component.status(), QQmlComponent::Ready) << qmlErrorsOf(component).toStdString();
    std::unique_ptr<QObject> scene(
        component.createWithInitialProperties({{QStringLiteral("source"), QVariant::fromValue(&series)}}));
    ASSERT_TRUE(scene) << qmlErrorsOf(component).toStdString();

    auto* plot = scene->property("plot").value<ChartPlot*>();
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(plot->series(), &series);
    EXPECT_EQ(plot->plotType(), ChartPlot::PLOT_SCATTER);
    EXPECT_EQ(scene->property("shown").toDouble(), 0.0); // disabled: nothing computed
    scene->setProperty("showAverage", true);
    EXPECT_DOUBLE_EQ(scene->property("shown").toDouble(), 20.0);
}

TEST(ChartsInQml, TheCalculatorBaseCannotBeCreated)
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData("import QtQml\nimport Oscillarium\nQtObject { property var c: ChartMetricsCalculator {} }",
                      QUrl(QStringLiteral("qrc:/inline/MakeCalculator.qml")));
    std::unique_ptr<QObject> made(component.create());
    EXPECT_FALSE(made);
    EXPECT_TRUE(qmlErrorsOf(component).contains(QStringLiteral("Cannot be created by QML")))
        << qmlErrorsOf(component).toStdString();
}

} // namespace
