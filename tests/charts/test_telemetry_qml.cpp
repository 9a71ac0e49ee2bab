// A telemetry's series as the QML pages see them: read-only objects with
// live properties, listed through TelemetrySeriesList.

#include "session/Telemetry.h"
#include "session/TelemetryParameter.h"
#include "session/TelemetrySeries.h"
#include "tests/charts/QmlErrors.h"

#include <QAbstractItemModel>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <memory>

// Imports the statically linked QML plugin, so the module import in each scene resolves without a
// plugin on disk.
Q_IMPORT_QML_PLUGIN(OscillariumPlugin)

namespace {

// Parses unit text. A failed parse marks the test as failed but still returns the
// default-constructed unit, so the test goes on.
kest::Unit unit(const char* text)
{
    kest::Unit u;
    EXPECT_TRUE(kest::Unit::parse(text, int(strlen(text)), u)) << text;
    return u;
}

// The Repeater makes one delegate per row of the series list. Each delegate appends its series
// name to names, and the row-0 delegate becomes first, which units, minX, maxX and linked are
// bound to. Their fallbacks ("none", -1, false) show up only if no delegate was made.
const char kScene[] = R"(
import QtQuick
import Oscillarium
Item {
    id: root
    required property Telemetry source
    property var names: []
    property TelemetrySeries first: null
    property string units: first ? first.units : "none"
    property real minX: first ? first.minX : -1
    property real maxX: first ? first.maxX : -1
    property bool linked: first ? first.telemetry === source && first.parameter !== null : false
    TelemetrySeriesList { id: list; telemetry: root.source }
    Repeater {
        model: list
        delegate: Item {
            required property TelemetrySeries series
            required property int index
            Component.onCompleted: {
                root.names = root.names.concat([series.name])
                if (index === 0)
                    root.first = series
            }
        }
    }
}
)";

class SeriesInQml : public testing::Test
{
protected:
    // The inline scenes are given qrc URLs, so the resource root must be on the import path for
    // their module import to resolve.
    void SetUp() override { engine.addImportPath(QStringLiteral("qrc:/")); }
    QQmlEngine engine;
};

TEST_F(SeriesInQml, PropertiesFollowTheSeriesAndTheListShowsEveryOne)
{
    Telemetry telemetry;
    const int volt = telemetry.addParameter(0, "Volt", 4, false, 1, unit("[V]"), {});
    // The two points have x 2 and 5, so the scene expects minX 2 and maxX 5 from the first series.
    const int voltSeries = telemetry.addSeries(volt, 0, unit("[V]"), {QPointF(2, 1), QPointF(5, 2)});
    const int temp = telemetry.addParameter(0, "Temp", 3, false, 1, {}, {});
    // A series with no units and no points still gets a delegate; the expected names are those of
    // the two parameters, in the order they were added.
    telemetry.addSeries(temp, 0, {}, {});

    QQmlComponent component(&engine);
    component.setData(kScene, QUrl(QStringLiteral("qrc:/inline/SeriesScene.qml")));
    ASSERT_EQ(component.status(), QQmlComponent::Ready) << qmlErrorsOf(component).toStdString();
    std::unique_ptr<QObject> scene(
        component.createWithInitialProperties({{QStringLiteral("source"), QVariant::fromValue(&telemetry)}}));
    ASSERT_TRUE(scene) << qmlErrorsOf(component).toStdString();

    EXPECT_EQ(scene->property("names").toStringList(), (QStringList{"Volt", "Temp"}));
    EXPECT_EQ(scene->property("units").toString(), QStringLiteral("[V]"));
    EXPECT_EQ(scene->property("minX").toDouble(), 2.0);
    EXPECT_EQ(scene->property("maxX").toDouble(), 5.0);
    // linked needs the first series to report the same telemetry the scene was given and a
    // non-null parameter.
    EXPECT_TRUE(scene->property("linked").toBool());

    TelemetrySeries* series = telemetry.findSeries(voltSeries);
    // Appending x 8 moves maxX from 5 to 8, and the new display units change the units text. Both
    // come through the existing bindings, with no new scene.
    series->appendPoint(QPointF(8, 3));
    series->setDisplayUnits(unit("[mV]"), true);
    EXPECT_EQ(scene->property("maxX").toDouble(), 8.0);
    EXPECT_EQ(scene->property("units").toString(), QStringLiteral("[mV]"));

    // A series added later gets a delegate of its own.
    telemetry.insertSeries(new TelemetrySeries(nullptr, 0, QStringLiteral("Plot"), {}));
    EXPECT_EQ(scene->property("names").toStringList(), (QStringList{"Volt", "Temp", "Plot"}));
}

TEST_F(SeriesInQml, QmlCannotCreateASeries)
{
    QQmlComponent component(&engine);
    component.setData("import QtQml\nimport Oscillarium\nQtObject { property var made: TelemetrySeries {} }",
                      QUrl(QStringLiteral("qrc:/inline/MakeSeries.qml")));
    // The type is registered but not creatable, so create() returns null and the component's
    // errors carry the reason.
    std::unique_ptr<QObject> made(component.create());
    EXPECT_FALSE(made);
    EXPECT_TRUE(qmlErrorsOf(component).contains(QStringLiteral("Cannot be created by QML")))
        << qmlErrorsOf(component).toStdString();
}

} // namespace

// The selectors declared inside a proxy are its selector list; the bit-field
// model is creatable beside it.
TEST_F(SeriesInQml, ParameterProxyTakesTheSelectorsDeclaredInside)
{
    Telemetry telemetry;
    // Gives Temp a stored value, so that a proxy selecting it has a current value to show.
    telemetry.findParameter(telemetry.addParameter(0, "Temp", 3, false, 1, {}, {}))
        ->setHistoricValue(kest::Value::fromDouble(0x13));
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQml
import Oscillarium
QtObject {
    id: root
    required property Telemetry source
    property TelemetryParameterProxy proxy: TelemetryParameterProxy {
        telemetry: root.source
        valueDefault: "none"
        ParameterSelector { name: "volt" }
        ParameterSelector { name: "temp"; valueBitset: 16 }
    }
    property BitfieldModel bits: BitfieldModel { parameter: root.proxy.parameter; value: 3 }
    property var shown: proxy.currentValue
}
)",
                      QUrl(QStringLiteral("qrc:/inline/ProxyScene.qml")));
    ASSERT_EQ(component.status(), QQmlComponent::Ready) << qmlErrorsOf(component).toStdString();
    std::unique_ptr<QObject> scene(
        component.createWithInitialProperties({{QStringLiteral("source"), QVariant::fromValue(&telemetry)}}));
    ASSERT_TRUE(scene) << qmlErrorsOf(component).toStdString();
    // The selectors are in the list before the telemetry's binding is set.
    EXPECT_EQ(scene->property("shown"), QVariant(true));
    auto* proxy = scene->property("proxy").value<QObject*>();
    ASSERT_NE(proxy, nullptr);
    // Detaching the telemetry through the property system drops the proxy back to valueDefault,
    // and the shown binding follows.
    proxy->setProperty("telemetry", QVariant::fromValue<Telemetry*>(nullptr));
    EXPECT_EQ(scene->property("shown"), QVariant(QStringLiteral("none")));
    auto* bits = scene->property("bits").value<QObject*>();
    ASSERT_NE(bits, nullptr);
    // Even with value 3 set, the model reports no bitfield and no rows when it has no description
    // to expand.
    EXPECT_EQ(bits->property("isBitfield"), QVariant(false)) << "no device database here";
    EXPECT_EQ(bits->property("count"), QVariant(0));
}

// The layout models as the telemetry tool declares them; the group models
// come from the layout only.
TEST_F(SeriesInQml, LayoutModelsAreDeclaredAsTheToolDoes)
{
    Telemetry telemetry;
    const int volt = telemetry.addParameter(0, "Volt", 4, false, 1, {}, {});
    telemetry.addSeries(volt, 0, {}, {});
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQml
import Oscillarium
QtObject {
    id: root
    required property Telemetry source
    property TelemetrySeriesList series: TelemetrySeriesList { telemetry: root.source }
    property FilteredSeriesList charts: FilteredSeriesList {
        sourceModel: root.series
        storageName: "largeTiles"
        usePreferences: true
        capacity: 8
    }
    property ParameterLayoutModel groups: ParameterLayoutModel {
        telemetry: root.source
        storageName: "telemetry.layout"
        usePreferences: false
    }
    property int shownCharts: charts.rowCount()
    function includeVolt() { return charts.include("Volt") }
}
)",
                      QUrl(QStringLiteral("qrc:/inline/LayoutScene.qml")));
    ASSERT_EQ(component.status(), QQmlComponent::Ready) << qmlErrorsOf(component).toStdString();
    std::unique_ptr<QObject> scene(
        component.createWithInitialProperties({{QStringLiteral("source"), QVariant::fromValue(&telemetry)}}));
    ASSERT_TRUE(scene) << qmlErrorsOf(component).toStdString();
    // rowCount() is read as the scene is created, before anything is included, so the filter
    // starts with no rows.
    EXPECT_EQ(scene->property("shownCharts"), QVariant(0));
    QVariant row;
    // include is called through the scene's function, and it returns the row where Volt landed,
    // which is 0 in a filter that was empty.
    ASSERT_TRUE(QMetaObject::invokeMethod(scene.get(), "includeVolt", Q_RETURN_ARG(QVariant, row)));
    EXPECT_EQ(row, QVariant(0));
    // The layout model yields one group. Role 256 gives its title "Parameters", and role 258 gives
    // a non-null object for it.
    auto* groups = scene->property("groups").value<QAbstractItemModel*>();
    ASSERT_NE(groups, nullptr);
    ASSERT_EQ(groups->rowCount(), 1);
    EXPECT_EQ(groups->index(0, 0).data(256), QVariant(QStringLiteral("Parameters")));
    EXPECT_NE(groups->index(0, 0).data(258).value<QObject*>(), nullptr);

    QQmlComponent uncreatable(&engine);
    uncreatable.setData("import QtQml\nimport Oscillarium\nParameterGroupModel {}\n",
                        QUrl(QStringLiteral("qrc:/inline/GroupScene.qml")));
    // Declaring the group model on its own must fail at create time with the uncreatable error, as
    // TelemetrySeries does.
    std::unique_ptr<QObject> none(uncreatable.create());
    EXPECT_FALSE(none);
    EXPECT_TRUE(qmlErrorsOf(uncreatable).contains(QLatin1String("Cannot be created by QML")))
        << qmlErrorsOf(uncreatable).toStdString();
}
