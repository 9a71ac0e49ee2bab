// Telemetry.Series: series snapshots, made by Telemetry:getSeries and kept
// up to date by their refresh.
//
// The Lua tables of a snapshot are built by plain C functions run in
// protected mode, not in a bound function's body: a long series makes two
// large arrays, and those must count against the state's memory cap (a
// body's allocations do not) and fail as a script's memory error would.
// The plain functions therefore hold nothing with a destructor; the body
// prepares every text and the points before it calls them.

#include "scripting/LuaCrossing.h"
#include "scripting/LuaModule.h"
#include "scripting/LuaTelemetry.h"
#include "scripting/LuaTelemetryParts.h"
#include "scripting/ScriptHost.h"
#include "scripting/TelemetrySerials.h"
#include "scripting/lua/LuaAbortGuard.h"
#include "scripting/lua/LuaBind.h"
#include "scripting/lua/LuaVector.h"
#include "session/Session.h"
#include "session/Telemetry.h"
#include "session/TelemetrySeries.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPointF>

#include <cstdint>
#include <limits>
#include <string>

namespace luatelemetry {

std::optional<SnapshotRef> snapshotAt(lua_State* L, int index)
{
    if (lua_type(L, index) != LUA_TTABLE)
        return std::nullopt;
    index = lua_absindex(L, index);
    luabind::needStack(L, 2);
    SnapshotRef ref;
    for (auto [key, out] : {std::pair{"sid", &ref.sessionId}, std::pair{"id", &ref.seriesId}}) {
        lua_pushstring(L, key);
        if (lua_rawget(L, index) == LUA_TNUMBER && lua_isinteger(L, -1))
            *out = lua_tointeger(L, -1);
        lua_pop(L, 1);
    }
    lua_pushstring(L, "telemetry");
    lua_rawget(L, index);
    const int identityType = lua_type(L, -1);
    ref.telemetrySerial = identitySerial(L, -1);
    lua_pop(L, 1);
    if (ref.sessionId == 0 || ref.seriesId == 0 ||
        (identityType != LUA_TLIGHTUSERDATA && identityType != LUA_TUSERDATA))
        return std::nullopt;
    return ref;
}

quint64 identitySerial(lua_State* L, int index)
{
    const int type = lua_type(L, index);
    if (type != LUA_TLIGHTUSERDATA && type != LUA_TUSERDATA)
        return 0;
    return quint64(reinterpret_cast<std::uintptr_t>(lua_touserdata(L, index)));
}

void pushIdentity(lua_State* L, quint64 serial)
{
    lua_pushlightuserdata(L, reinterpret_cast<void*>(std::uintptr_t(serial)));
}

TelemetrySeries* liveSeries(Telemetry* current, quint64 serial, lua_Integer seriesId)
{
    if (!current || serial == 0 || telemetryserials::telemetryOf(serial) != current)
        return nullptr;
    if (seriesId < std::numeric_limits<int>::min() || seriesId > std::numeric_limits<int>::max())
        return nullptr;
    return current->findSeries(int(seriesId));
}

} // namespace luatelemetry

namespace {

using luatelemetry::pushBytes;

qint64 secondsOf(const QDateTime& time) { return time.isValid() ? time.toSecsSinceEpoch() : 0; }

// What a GUI step copies out of a series for the script's thread; the
// points are a shared copy the series detaches from when it changes.
struct SeriesCopy {
    QByteArray titleX;
    QByteArray titleY;
    double maxX = 0;
    double minX = 0;
    QList<QPointF> points;
    qint64 refreshDate = 0;

    void takeFrom(const TelemetrySeries& series)
    {
        titleX = series.axisTitleX().toUtf8();
        titleY = series.axisTitleY().toUtf8();
        maxX = series.maxX();
        minX = series.minX();
        points = series.points();
        refreshDate = QDateTime::currentSecsSinceEpoch();
    }
};

// The whole record of getSeries.
struct SnapshotRecord {
    lua_Integer sessionId = 0;
    quint64 serial = 0;
    lua_Integer seriesId = 0;
    QByteArray name;
    qint64 startDate = 0;
    kest::Unit units;
    SeriesCopy copy;
};

// ---- plain C functions (protected mode, nothing with a destructor) ----

void setStringField(lua_State* L, int table, const char* key, const QByteArray& bytes)
{
    lua_pushlstring(L, bytes.constData(), std::size_t(bytes.size()));
    lua_setfield(L, table, key);
}

// Arguments: the record (light userdata), copy points (boolean), the
// units vector, mt, points_mt. Result: the snapshot.
int buildSnapshot(lua_State* L)
{
    const auto& record = *static_cast<const SnapshotRecord*>(lua_touserdata(L, 1));
    const bool copyPoints = lua_toboolean(L, 2);
    const QPointF* points = record.copy.points.constData();
    const int count = copyPoints ? int(record.copy.points.size()) : 0;
    luaL_checkstack(L, 6, nullptr);

    lua_createtable(L, 0, 12);
    const int snapshot = lua_gettop(L);
    lua_pushinteger(L, record.sessionId);
    lua_setfield(L, snapshot, "sid");
    lua_pushlightuserdata(L, reinterpret_cast<void*>(std::uintptr_t(record.serial)));
    lua_setfield(L, snapshot, "telemetry");
    lua_pushinteger(L, record.seriesId);
    lua_setfield(L, snapshot, "id");
    setStringField(L, snapshot, "name", record.name);
    lua_pushinteger(L, lua_Integer(record.startDate));
    lua_setfield(L, snapshot, "startDate");
    setStringField(L, snapshot, "titleX", record.copy.titleX);
    setStringField(L, snapshot, "titleY", record.copy.titleY);
    lua_pushnumber(L, record.copy.maxX);
    lua_setfield(L, snapshot, "maxX");
    lua_pushnumber(L, record.copy.minX);
    lua_setfield(L, snapshot, "minX");
    lua_pushvalue(L, 3);
    lua_setfield(L, snapshot, "units");
    lua_pushinteger(L, lua_Integer(record.copy.refreshDate));
    lua_setfield(L, snapshot, "refreshDate");

    // A light snapshot has nothing to size its arrays for.
    lua_createtable(L, 0, 2);
    const int pointTable = lua_gettop(L);
    lua_createtable(L, count, 0);
    lua_createtable(L, count, 0);
    for (int i = 0; i < count; ++i) {
        lua_pushnumber(L, points[i].x());
        lua_rawseti(L, -3, i + 1);
        lua_pushnumber(L, points[i].y());
        lua_rawseti(L, -2, i + 1);
    }
    lua_setfield(L, pointTable, "y");
    lua_setfield(L, pointTable, "x");
    lua_pushvalue(L, 5);
    luabind::setMetatable(L, pointTable);
    lua_setfield(L, snapshot, "points");

    lua_pushvalue(L, 4);
    luabind::setMetatable(L, snapshot);
    return 1;
}

// Arguments: the snapshot, the fresh copy (light userdata). Rewrites the
// titles, the x range and refreshDate, and the points from the last one
// the arrays hold on.
int applyRefresh(lua_State* L)
{
    const auto& copy = *static_cast<const SeriesCopy*>(lua_touserdata(L, 2));
    luaL_checkstack(L, 4, nullptr);
    lua_pushinteger(L, lua_Integer(copy.refreshDate));
    lua_setfield(L, 1, "refreshDate");
    setStringField(L, 1, "titleX", copy.titleX);
    setStringField(L, 1, "titleY", copy.titleY);
    lua_pushnumber(L, copy.minX);
    lua_setfield(L, 1, "minX");
    lua_pushnumber(L, copy.maxX);
    lua_setfield(L, 1, "maxX");

    lua_pushstring(L, "points");
    if (lua_rawget(L, 1) != LUA_TTABLE)
        return 0;
    const int pointTable = lua_gettop(L);
    lua_pushstring(L, "x");
    const bool xTable = lua_rawget(L, pointTable) == LUA_TTABLE;
    lua_pushstring(L, "y");
    const bool yTable = lua_rawget(L, pointTable) == LUA_TTABLE;
    if (!xTable || !yTable)
        return 0;
    const lua_Unsigned xLength = lua_rawlen(L, -2);
    const lua_Unsigned yLength = lua_rawlen(L, -1);
    // A snapshot taken without points stays without.
    if (xLength == 0 || yLength == 0)
        return 0;
    // The last entry held is written again: a series may change its last
    // point in place (a flat run moves it).
    const lua_Unsigned first = xLength < yLength ? xLength : yLength;
    const lua_Unsigned count = lua_Unsigned(copy.points.size());
    const QPointF* points = copy.points.constData();
    for (lua_Unsigned i = first; i <= count; ++i) {
        lua_pushnumber(L, points[i - 1].x());
        lua_rawseti(L, -3, lua_Integer(i));
        lua_pushnumber(L, points[i - 1].y());
        lua_rawseti(L, -2, lua_Integer(i));
    }
    return 0;
}

// Calls a plain function with nargs arguments in protected mode; a failure
// (above all the memory cap) becomes the body's error with Lua's text.
void callBuilder(lua_State* L, int nargs, int nresults)
{
    const int status = luabind::callProtected(L, nargs, nresults, luabind::Handler::None);
    if (status == LUA_OK)
        return;
    const std::string text = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : luabind::statusName(status);
    throw luabind::LayerError(text);
}

// ---- bound functions ----

int refresh(lua_State* L)
{
    if (lua_type(L, 1) != LUA_TTABLE)
        throw luabind::Error(luamodule::kColonRequired);
    lua_settop(L, 1);
    luabind::needStack(L, 4);
    lua_Integer ids[2] = {0, 0};
    const char* keys[2] = {"sid", "id"};
    for (int k = 0; k < 2; ++k) {
        lua_pushstring(L, keys[k]);
        if (lua_rawget(L, 1) == LUA_TNUMBER && lua_isinteger(L, -1))
            ids[k] = lua_tointeger(L, -1);
        lua_pop(L, 1);
    }
    lua_pushstring(L, "telemetry");
    lua_rawget(L, 1);
    const quint64 serial = luatelemetry::identitySerial(L, -1);
    lua_pop(L, 1);

    SeriesCopy copy;
    bool found = false;
    luamodule::runOnGui([&](ScriptHost& host) {
        Session* session = luatelemetry::sessionById(host, ids[0]);
        const TelemetrySeries* series =
            session ? luatelemetry::liveSeries(session->telemetry(), serial, ids[1]) : nullptr;
        if (series) {
            copy.takeFrom(*series);
            found = true;
        }
    });
    if (!found)
        return 0;
    lua_pushcfunction(L, applyRefresh);
    lua_pushvalue(L, 1);
    lua_pushlightuserdata(L, &copy);
    callBuilder(L, 2, 0);
    return 0;
}

// The length of a point table: that of its x array.
lua_Integer pointCount(lua_State* L)
{
    if (lua_type(L, 1) != LUA_TTABLE)
        throw luabind::Error(luamodule::kColonRequired);
    luabind::needStack(L, 2);
    lua_pushstring(L, "x");
    const bool table = lua_rawget(L, 1) == LUA_TTABLE;
    const lua_Integer count = table ? lua_Integer(lua_rawlen(L, -1)) : 0;
    lua_pop(L, 1);
    return count;
}

int pointsLength(lua_State* L)
{
    lua_pushinteger(L, pointCount(L));
    return 1;
}

int pointsText(lua_State* L)
{
    const std::string text = "<points: " + std::to_string(pointCount(L)) + ">";
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

void rawSetFunction(lua_State* L, const char* key, lua_CFunction function)
{
    lua_pushstring(L, key);
    lua_pushcfunction(L, function);
    lua_rawset(L, -3);
}

// Pushes the metatable of Telemetry.Series and then its mt and points_mt,
// or throws "Telemetry.Series library not loaded".
void pushSeriesMetatables(lua_State* L)
{
    luatelemetry::pushTelemetryTable(L);
    luabind::needStack(L, 4);
    lua_pushstring(L, "Series");
    const bool module = lua_rawget(L, -2) == LUA_TTABLE;
    if (module && lua_getmetatable(L, -1)) {
        lua_pushstring(L, "mt");
        const bool mt = lua_rawget(L, -2) == LUA_TTABLE;
        lua_pushstring(L, "points_mt");
        const bool pointsMt = lua_rawget(L, -3) == LUA_TTABLE;
        if (mt && pointsMt) {
            // Keep only mt and points_mt.
            lua_remove(L, -3);
            lua_remove(L, -3);
            lua_remove(L, -3);
            return;
        }
    }
    throw luabind::Error(luamodule::notLoadedText("Telemetry.Series"));
}

} // namespace

namespace luatelemetry {

int getSeries(lua_State* L)
{
    const lua_Integer sessionId = luamodule::methodSessionId(L);
    const bool copyPoints = lua_type(L, 3) == LUA_TBOOLEAN ? lua_toboolean(L, 3) != 0 : true;
    lua_Integer key = 0;
    QString name;
    if (lua_type(L, 2) == LUA_TNUMBER && lua_isinteger(L, 2)) {
        key = lua_tointeger(L, 2);
    } else if (lua_type(L, 2) == LUA_TSTRING) {
        std::size_t length = 0;
        const char* text = lua_tolstring(L, 2, &length);
        name = QString::fromUtf8(text, qsizetype(length));
    } else {
        lua_pushnil(L);
        return 1;
    }
    lua_settop(L, 0);
    pushSeriesMetatables(L); // 1: mt, 2: points_mt

    SnapshotRecord record;
    bool sessionFound = false;
    bool seriesFound = false;
    if (sessionId > 0) {
        luamodule::runOnGui([&](ScriptHost& host) {
            Session* session = sessionById(host, sessionId);
            sessionFound = session != nullptr;
            Telemetry* telemetry = session ? session->telemetry() : nullptr;
            if (!telemetry)
                return;
            // Key 0 names the series whose name is empty.
            const TelemetrySeries* series = nullptr;
            if (key != 0)
                series = key >= std::numeric_limits<int>::min() && key <= std::numeric_limits<int>::max()
                             ? telemetry->findSeries(int(key))
                             : nullptr;
            else
                series = telemetry->findSeriesByName(name);
            if (!series)
                return;
            seriesFound = true;
            record.serial = telemetryserials::serialOf(telemetry);
            record.seriesId = series->id();
            record.name = series->name().toUtf8();
            record.startDate = secondsOf(series->startDate());
            record.units = series->nativeUnit();
            record.copy.takeFrom(*series);
        });
    }
    if (!sessionFound)
        luamodule::throwInvalidSession(sessionId);
    if (!seriesFound) {
        lua_settop(L, 0);
        lua_pushnil(L);
        return 1;
    }
    record.sessionId = sessionId;
    luabind::needStack(L, 6);
    lua_pushcfunction(L, buildSnapshot);
    lua_pushlightuserdata(L, &record);
    lua_pushboolean(L, copyPoints);
    pushVector(L, kest::Value::makeVector(1.0, record.units));
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 2);
    callBuilder(L, 5, 1);
    return 1;
}

void pushSeriesModule(lua_State* L)
{
    luabind::needStack(L, 5);
    lua_createtable(L, 0, 0);
    lua_createtable(L, 0, 3);
    rawSetFunction(L, "__newindex", luamodule::ignoreWrites);

    lua_pushstring(L, "mt");
    lua_createtable(L, 0, 2);
    lua_pushstring(L, "__index");
    lua_createtable(L, 0, 1);
    rawSetFunction(L, "refresh", luabind::wrap<refresh>);
    lua_rawset(L, -3);
    rawSetFunction(L, "__newindex", luamodule::ignoreWrites);
    lua_rawset(L, -3);

    lua_pushstring(L, "points_mt");
    lua_createtable(L, 0, 2);
    rawSetFunction(L, "__len", luabind::wrap<pointsLength>);
    rawSetFunction(L, "__tostring", luabind::wrap<pointsText>);
    lua_rawset(L, -3);

    luabind::setMetatable(L, -2);
}

} // namespace luatelemetry
