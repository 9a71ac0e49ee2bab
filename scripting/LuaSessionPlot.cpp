#include "scripting/LuaSessionPlot.h"

#include "scripting/LuaCrossing.h"
#include "scripting/LuaDataSeries.h"
#include "scripting/LuaModule.h"
#include "scripting/ScriptHost.h"
#include "scripting/SessionLuaAPI.h"
#include "scripting/TelemetrySerials.h"
#include "scripting/lua/LuaBind.h"
#include "session/Session.h"
#include "session/Telemetry.h"
#include "session/TelemetrySeries.h"

#include <QString>

#include <limits>
#include <string>

namespace {

constexpr const char* kInvalidData = "Invalid data";

// A DataSeries with fewer points is not worth a chart (plain tables only).
constexpr qsizetype kLeastTablePoints = 2;

// What identifies the live series a snapshot was taken of.
struct SnapshotIdentity {
    lua_Integer sessionId = 0;
    lua_Integer seriesId = 0;
    quint64 telemetrySerial = 0; // 0 identifies no telemetry
};

bool fitsInt(lua_Integer value) { return value > 0 && value <= std::numeric_limits<int>::max(); }

// The integer field key of the table at index, else 0.
lua_Integer integerField(lua_State* L, int table, const char* key)
{
    const bool integer = luabind::getField(L, table, key) == LUA_TNUMBER && lua_isinteger(L, -1);
    const lua_Integer value = integer ? lua_tointeger(L, -1) : 0;
    lua_pop(L, 1);
    return value;
}

// A table with integer sid and id other than 0 and a telemetry that is a
// userdata is a snapshot. Its telemetry field carries the telemetry's
// serial in a light userdata; a full userdata identifies none.
bool readSnapshot(lua_State* L, int table, SnapshotIdentity& out)
{
    luabind::needStack(L, 2);
    out.sessionId = integerField(L, table, "sid");
    out.seriesId = integerField(L, table, "id");
    const int type = luabind::getField(L, table, "telemetry");
    if (type == LUA_TLIGHTUSERDATA)
        out.telemetrySerial = quint64(reinterpret_cast<quintptr>(lua_touserdata(L, -1)));
    lua_pop(L, 1);
    return out.sessionId != 0 && out.seriesId != 0 && (type == LUA_TLIGHTUSERDATA || type == LUA_TUSERDATA);
}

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

// The live series of the snapshot while its session still shows the very
// telemetry the snapshot was taken of; else null. GUI thread.
TelemetrySeries* liveSeries(const SnapshotIdentity& snapshot)
{
    ScriptHost* host = ScriptHost::current();
    if (!host || !fitsInt(snapshot.sessionId) || snapshot.seriesId < std::numeric_limits<int>::min() ||
        snapshot.seriesId > std::numeric_limits<int>::max())
        return nullptr;
    Session* source = host->getSession(int(snapshot.sessionId));
    Telemetry* telemetry = source ? source->telemetry() : nullptr;
    if (!telemetry || telemetry != telemetryserials::telemetryOf(snapshot.telemetrySerial))
        return nullptr;
    return telemetry->findSeries(int(snapshot.seriesId));
}

bool plotSnapshot(lua_Integer sessionId, const QString& tag, const SnapshotIdentity& snapshot)
{
    bool posted = false;
    luamodule::withSession(sessionId, [&](Session& target) { posted = post(target, tag, liveSeries(snapshot)); });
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
        SnapshotIdentity snapshot;
        if (readSnapshot(L, kData, snapshot)) {
            posted = plotSnapshot(sessionId, tag, snapshot);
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
