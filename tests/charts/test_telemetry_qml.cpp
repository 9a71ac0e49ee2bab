// A telemetry's series as the QML pages see them: read-only objects with
// live properties, listed through TelemetrySeriesList.

#include "session/Telemetry.h"
#include "session/TelemetryParameter.h"
#include "session/TelemetrySeries.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(OscillariumPlugin)

namespace {

kest::Unit unit(const char* text)
{
    kest::Unit u;
    EXPECT_TRUE(kest::Unit::parse(text, int(strlen(text)), u)) << text;
    return u;
}

QString errorsOf(const QQmlComponent& c)
{
    QString text;
    for (const QQmlError& e : c.errors())
        text += e.toString() + QLatin1Char('\n');
    return text;
}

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
    void SetUp() override { engine.addImportPath(QStringLiteral("qrc:/")); }
    QQmlEngine engine;
};

TEST_F(SeriesInQml, PropertiesFollowTheSeriesAndTheListShowsEveryOne)
{
    Telemetry telemetry;
    const int volt = telemetry.addParameter(0, "Volt", 4, false, 1, unit("[V]"), {});
    const int voltSeries = telemetry.addSeries(volt, 0, unit("[V]"), {QPointF(2, 1), QPointF(5, 2)});
    const int temp = telemetry.addParameter(0, "Temp", 3, false, 1, {}, {});
    telemetry.addSeries(temp, 0, {}, {});

    QQmlComponent component(&engine);
    component.setData(kScene, QUrl(QStringLiteral("qrc:/inline/SeriesScene.qml")));
    ASSERT_EQ(component.status(), QQmlComponent::Ready) << errorsOf(component).toStdString();
    std::unique_ptr<QObject> scene(
        component.createWithInitialProperties({{QStringLiteral("source"), QVariant::fromValue(&telemetry)}}));
    ASSERT_TRUE(scene) << errorsOf(component).toStdString();

    EXPECT_EQ(scene->property("names").toStringList(), (QStringList{"Volt", "Temp"}));
    EXPECT_EQ(scene->property("units").toString(), QStringLiteral("[V]"));
    EXPECT_EQ(scene->property("minX").toDouble(), 2.0);
    EXPECT_EQ(scene->property("maxX").toDouble(), 5.0);
    EXPECT_TRUE(scene->property("linked").toBool());

    TelemetrySeries* series = telemetry.findSeries(voltSeries);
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
    std::unique_ptr<QObject> made(component.create());
    EXPECT_FALSE(made);
    EXPECT_TRUE(errorsOf(component).contains(QStringLiteral("Cannot be created by QML")))
        << errorsOf(component).toStdString();
}

} // namespace
