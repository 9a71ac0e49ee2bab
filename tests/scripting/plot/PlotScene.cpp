#include "PlotScene.h"

#include "scripting/LuaDataSeries.h"
#include "scripting/LuaModule.h"
#include "scripting/LuaSession.h"
#include "scripting/lua/LuaVector.h"
#include "tests/charts/QmlErrors.h"

#include <QCoreApplication>
#include <QEvent>
#include <QQmlComponent>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <sstream>

Q_IMPORT_QML_PLUGIN(OscillariumPlugin)

namespace {

const char kScene[] = R"(
import QtQml
import Oscillarium
QtObject {
    id: root
    required property QtObject session
    required property QtObject postBox
    property DataMailbox chart: DataMailbox { source: root.postBox; tag: "chart" }
    property DataMailbox chartr: DataMailbox { source: root.postBox; tag: "chartr" }
    property SessionVar speed: SessionVar { session: root.session; name: "speed"; defaultValue: -1 }
}
)";

int makeSnapshot(lua_State* L)
{
    lua_createtable(L, 0, 3);
    lua_pushvalue(L, 1);
    lua_setfield(L, -2, "sid");
    lua_pushvalue(L, 2);
    lua_setfield(L, -2, "id");
    lua_pushlightuserdata(L, reinterpret_cast<void*>(quintptr(luaL_checkinteger(L, 3))));
    lua_setfield(L, -2, "telemetry");
    return 1;
}

void addPlotModules(lua_State* L)
{
    lua_pushcfunction(L, registerVector);
    lua_call(L, 0, 0);
    lua_pushcfunction(L, registerDataSeries);
    lua_call(L, 0, 0);
    pushSessionModule(L);
    luamodule::registerModule(L, "Session");
    lua_pushcfunction(L, makeSnapshot);
    lua_setglobal(L, "snapshot");
}

} // namespace

PlotScene::PlotScene()
{
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData(kScene, QUrl(QStringLiteral("qrc:/inline/PlotScene.qml")));
    EXPECT_EQ(component.status(), QQmlComponent::Ready) << qmlErrorsOf(component).toStdString();
    scene.reset(
        component.createWithInitialProperties({{QStringLiteral("session"), QVariant::fromValue<QObject*>(session)},
                                               {QStringLiteral("postBox"), QVariant::fromValue<QObject*>(api)}}));
    EXPECT_TRUE(scene) << qmlErrorsOf(component).toStdString();
    if (!scene)
        return;
    chart = qvariant_cast<DataMailbox*>(scene->property("chart"));
    chartr = qvariant_cast<DataMailbox*>(scene->property("chartr"));
    speed = qvariant_cast<QObject*>(scene->property("speed"));
    EXPECT_TRUE(chart && chartr && speed);
    EXPECT_EQ(chart->source(), api);
}

PlotScene::~PlotScene()
{
    scene.reset();
    flushDeletes();
}

kest::Value PlotScene::runWithSnapshots(const std::string& code)
{
    TaskSetup setup{code};
    setup.sessionId = session->sessionId();
    setup.more = addPlotModules;
    return runToEnd(manager, session, setup, logWord(0x10000004, 1));
}

void PlotScene::flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

std::string pointsText(const QList<QPointF>& points)
{
    std::ostringstream out;
    for (const QPointF& p : points)
        out << (&p == &points.first() ? "" : " ") << '(' << p.x() << ',' << p.y() << ')';
    return out.str();
}

std::string errorOf(const kest::Value& value)
{
    if (!value.isError())
        return {};
    const std::string message(value.errorMessage(), std::size_t(value.errorMessageLength()));
    return message.substr(0, message.find('\n'));
}
