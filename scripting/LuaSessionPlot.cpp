#include "scripting/LuaSessionPlot.h"

#include "scripting/LuaCrossing.h"
#include "scripting/LuaDataSeries.h"
#include "scripting/LuaModule.h"
#include "scripting/LuaTelemetry.h"
#include "scripting/ScriptHost.h"
#include "scripting/SessionLuaAPI.h"
#include "scripting/lua/LuaBind.h"
#include "session/Session.h"
#include "session/TelemetrySeries.h"

#include <QString>

#include <limits>
#include <string>

namespace {

constexpr const char* kInvalidData = "Invalid data";

// A DataSeries with fewer points is not worth a chart (plain tables only).
constexpr qsizetype kLeastTablePoints = 2;

// Offers data to the session's receivers; true when one took it.
bool post(Session& session, const QString& tag, QObject* data)
{
    SessionLuaAPI* api = SessionLuaAPI::of(&session);
    return api && api->postData(tag, data);
}

bool plotSeries(lua_Integer sessionId, const QString& tag, const LuaDataSeries& series)
{
    bool posted = false;
    luamodule::withSession(sessionId, [&](Session& session) {
        TelemetrySeries* converted = LuaDataSeries::toTelemetrySeries(series);
        posted = post(session, tag, converted);
        if (!posted)
            converted->deleteLater();
    });
    return posted;
}

// The live series a snapshot names, found anew on the GUI thread: posted
// while its session still shows the very telemetry the snapshot was taken
// of, else nothing is posted (the receiver empties).
bool plotSnapshot(lua_Integer sessionId, const QString& tag, const luatelemetry::SnapshotRef& snapshot)
{
    bool posted = false;
    luamodule::withSession(sessionId, [&](Session& target) {
        TelemetrySeries* live = nullptr;
        ScriptHost* host = ScriptHost::current();
        if (host && snapshot.sessionId > 0 && snapshot.sessionId <= std::numeric_limits<int>::max()) {
            const Session* source = host->getSession(int(snapshot.sessionId));
            if (source)
                live = luatelemetry::liveSeries(source->telemetry(), snapshot.telemetrySerial, snapshot.seriesId);
        }
        posted = post(target, tag, live);
    });
    return posted;
}

QString tagArgument(lua_State* L)
{
    const std::string tag = luabind::checkString(L, 2);
    return QString::fromUtf8(tag.data(), qsizetype(tag.size()));
}

} // namespace

int plotBody(lua_State* L)
{
    const lua_Integer sessionId = luamodule::methodSessionId(L);
    const QString tag = tagArgument(L);
    if (sessionId <= 0)
        luamodule::throwInvalidSession(sessionId);
    constexpr int kData = 3;
    bool posted = false;
    switch (lua_type(L, kData)) {
    case LUA_TUSERDATA: {
        const LuaDataSeries* series = luabind::toUserdata<LuaDataSeries>(L, kData);
        if (!series)
            throw luabind::Error(kInvalidData);
        posted = plotSeries(sessionId, tag, *series);
        break;
    }
    case LUA_TTABLE: {
        if (const auto snapshot = luatelemetry::snapshotAt(L, kData)) {
            posted = plotSnapshot(sessionId, tag, *snapshot);
            break;
        }
        // Lives until the post is done; the posted series then follows
        // nothing.
        const LuaDataSeries series(L, kData, kData);
        if (series.pointCount() < kLeastTablePoints)
            break;
        posted = plotSeries(sessionId, tag, series);
        break;
    }
    default:
        throw luabind::Error(kInvalidData);
    }
    lua_pushboolean(L, posted);
    return 1;
}

int clearPlotBody(lua_State* L)
{
    const lua_Integer sessionId = luamodule::methodSessionId(L);
    const QString tag = tagArgument(L);
    if (sessionId <= 0)
        luamodule::throwInvalidSession(sessionId);
    luamodule::withSession(sessionId, [&](Session& session) { post(session, tag, nullptr); });
    return 0;
}
