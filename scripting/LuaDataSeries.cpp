#include "scripting/LuaDataSeries.h"

#include "core/value/Value.h"
#include "scripting/LuaSequence.h"
#include "scripting/lua/LuaAbortGuard.h"
#include "scripting/lua/LuaBind.h"
#include "scripting/lua/LuaVector.h"
#include "session/TelemetrySeries.h"

#include <QTimeZone>

#include <algorithm>
#include <climits>
#include <string>

namespace {

constexpr const char* kGlobalName = "DataSeries";

QString fromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// The string at index, or nothing for any other type (numbers included).
bool stringAt(lua_State* L, int index, std::string& out)
{
    if (lua_type(L, index) != LUA_TSTRING)
        return false;
    std::size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    out.assign(text, length);
    return true;
}

// Field key of the value at index, pushed; its Lua type.
int pushField(lua_State* L, int index, const char* key) { return luabind::getField(L, index, key); }

// The points of the form {x = X, y = Y} at index when both X and Y are not
// nil: (X[i], Y[i]) for i up to the shorter length, Y[i] read first. False,
// and nothing read, when either is nil.
bool readXYForm(lua_State* L, int table, int arg, QList<QPointF>& out)
{
    table = lua_absindex(L, table);
    const int top = lua_gettop(L);
    const bool both = pushField(L, table, "x") != LUA_TNIL && pushField(L, table, "y") != LUA_TNIL;
    if (!both) {
        lua_settop(L, top);
        return false;
    }
    const int xs = top + 1, ys = top + 2;
    const lua_Integer n = std::min(luasequence::lengthOf(L, ys), luasequence::lengthOf(L, xs));
    for (lua_Integer i = 1; i <= n; ++i) {
        const double y = luasequence::numberAt(L, ys, i, arg);
        const double x = luasequence::numberAt(L, xs, i, arg);
        out.append(QPointF(x, y));
    }
    lua_settop(L, top);
    return true;
}

// The values list[1 .. #list] at x = base, base + 1, ...
void readValueList(lua_State* L, int list, double base, int arg, QList<QPointF>& out)
{
    const lua_Integer n = luasequence::lengthOf(L, list);
    for (lua_Integer i = 1; i <= n; ++i)
        out.append(QPointF(base + double(i - 1), luasequence::numberAt(L, list, i, arg)));
}

bool indexable(lua_State* L, int index)
{
    const int type = lua_type(L, index);
    return type == LUA_TTABLE || type == LUA_TUSERDATA;
}

} // namespace

void LuaDataSeries::ReleaseLater::operator()(QObject* object) const { object->deleteLater(); }

LuaDataSeries::LuaDataSeries() : m_notifier(new LuaDataSeriesNotifier) {}

// The constructor forms: {name, startDate, titleX, titleY, units, points}
// where points is {x = X, y = Y}; or a list of values, as points or as the
// table itself, placed at x = 0, 1, 2, ...
LuaDataSeries::LuaDataSeries(lua_State* L, int index, int arg) : LuaDataSeries()
{
    if (lua_type(L, index) != LUA_TTABLE)
        return;
    const int t = lua_absindex(L, index);
    const int top = lua_gettop(L);
    luabind::needStack(L, 8);

    pushField(L, t, "name");
    stringAt(L, -1, m_name);
    pushField(L, t, "startDate");
    if (lua_isinteger(L, -1))
        m_startDate = lua_tointeger(L, -1);
    pushField(L, t, "titleX");
    stringAt(L, -1, m_titleX);
    pushField(L, t, "titleY");
    stringAt(L, -1, m_titleY);
    pushField(L, t, "units");
    if (const OsVector* vector = luabind::toUserdata<OsVector>(L, -1))
        m_units = vector->value().vectorUnit();
    lua_settop(L, top);

    QList<QPointF> points;
    const int pointsType = pushField(L, t, "points");
    const int pointsIndex = lua_gettop(L);
    if (!(indexable(L, pointsIndex) && readXYForm(L, pointsIndex, arg, points)))
        readValueList(L, pointsType == LUA_TTABLE ? pointsIndex : t, 0.0, arg, points);
    lua_settop(L, top);
    m_points = std::move(points);
}

LuaDataSeries::~LuaDataSeries() = default;

void LuaDataSeries::append(const QList<QPointF>& points)
{
    m_points.append(points);
    emit m_notifier->appendAll(points);
}

void LuaDataSeries::appendPoint(const QPointF& point)
{
    m_points.append(point);
    emit m_notifier->appendOne(point);
}

void LuaDataSeries::setTitleX(const std::string& title)
{
    if (title == m_titleX)
        return;
    m_titleX = title;
    emit m_notifier->setTitleX(fromUtf8(title));
}

void LuaDataSeries::setTitleY(const std::string& title)
{
    if (title == m_titleY)
        return;
    m_titleY = title;
    emit m_notifier->setTitleY(fromUtf8(title));
}

TelemetrySeries* LuaDataSeries::toTelemetrySeries(const LuaDataSeries& series)
{
    auto* out = new TelemetrySeries(nullptr, 0, fromUtf8(series.m_name), series.m_units, series.m_points);
    out->setAxisTitleX(fromUtf8(series.m_titleX));
    out->setAxisTitleY(fromUtf8(series.m_titleY));
    out->setStartDate(QDateTime::fromSecsSinceEpoch(series.m_startDate, QTimeZone::utc()));
    const LuaDataSeriesNotifier* notifier = series.m_notifier.get();
    QObject::connect(notifier, &LuaDataSeriesNotifier::appendAll, out, &TelemetrySeries::appendPoints,
                     Qt::QueuedConnection);
    QObject::connect(notifier, &LuaDataSeriesNotifier::appendOne, out, &TelemetrySeries::appendPoint,
                     Qt::QueuedConnection);
    QObject::connect(notifier, &LuaDataSeriesNotifier::setTitleX, out, &TelemetrySeries::setAxisTitleX,
                     Qt::QueuedConnection);
    QObject::connect(notifier, &LuaDataSeriesNotifier::setTitleY, out, &TelemetrySeries::setAxisTitleY,
                     Qt::QueuedConnection);
    return out;
}

// ---- the Lua type ------------------------------------------------------------

namespace {

using luabind::checkUserdata;
using luabind::wrap;

LuaDataSeries& self(lua_State* L) { return checkUserdata<LuaDataSeries>(L, 1); }

void pushString(lua_State* L, const std::string& text) { lua_pushlstring(L, text.data(), text.size()); }

// DataSeries(t), DataSeries.new(t) and DataSeries:new(t); the type table is
// upvalue 1, skipped when it comes first.
int construct(lua_State* L)
{
    const int arg = lua_rawequal(L, 1, lua_upvalueindex(1)) ? 2 : 1;
    luabind::pushUserdata<LuaDataSeries>(L, L, arg, arg);
    return 1;
}

int append(lua_State* L)
{
    LuaDataSeries& series = self(L);
    luabind::checkTableLike(L, 2);
    QList<QPointF> points;
    if (!readXYForm(L, 2, 2, points)) {
        const double base = series.points().isEmpty() ? 0.0 : series.points().constLast().x() + 1.0;
        readValueList(L, 2, base, 2, points);
    }
    series.append(points);
    return 0;
}

int appendPoint(lua_State* L)
{
    LuaDataSeries& series = self(L);
    const double x = luabind::checkNumber(L, 2);
    const double y = luabind::checkNumber(L, 3);
    series.appendPoint(QPointF(x, y));
    return 0;
}

// The points table {x = X, y = Y} with the metatable DataSeries.points_mt as
// the global holds it now.
int getPoints(lua_State* L)
{
    const LuaDataSeries& series = self(L);
    const QList<QPointF>& points = series.points();
    const auto n = lua_Integer(points.size());
    luabind::needStack(L, 6);
    lua_createtable(L, 0, 2);
    const int table = lua_gettop(L);
    lua_createtable(L, int(std::min<lua_Integer>(n, INT_MAX)), 0);
    lua_createtable(L, int(std::min<lua_Integer>(n, INT_MAX)), 0);
    for (lua_Integer i = n; i >= 1; --i) {
        const QPointF& p = points.at(qsizetype(i - 1));
        lua_pushnumber(L, p.x());
        lua_rawseti(L, table + 1, i);
        lua_pushnumber(L, p.y());
        lua_rawseti(L, table + 2, i);
    }
    lua_pushstring(L, "y");
    lua_insert(L, -2);
    lua_rawset(L, table);
    lua_pushstring(L, "x");
    lua_insert(L, -2);
    lua_rawset(L, table);

    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushstring(L, kGlobalName);
    if (lua_rawget(L, -2) == LUA_TTABLE) {
        lua_pushstring(L, "points_mt");
        if (lua_rawget(L, -2) == LUA_TTABLE)
            luabind::setMetatable(L, table);
    }
    lua_settop(L, table);
    return 1;
}

int name(lua_State* L)
{
    pushString(L, self(L).name());
    return 1;
}

int startDate(lua_State* L)
{
    lua_pushinteger(L, self(L).startDate());
    return 1;
}

int titleX(lua_State* L)
{
    pushString(L, self(L).titleX());
    return 1;
}

int titleY(lua_State* L)
{
    pushString(L, self(L).titleY());
    return 1;
}

int units(lua_State* L)
{
    pushVector(L, kest::Value::makeVector(1.0, self(L).units()));
    return 1;
}

// Only the titles may be written; anything else is the binding's read-only
// error, as for every other type.
int setMember(lua_State* L)
{
    LuaDataSeries& series = self(L);
    std::string key;
    if (stringAt(L, 2, key) && (key == "titleX" || key == "titleY")) {
        const std::string title = luabind::checkString(L, 3);
        if (key == "titleX")
            series.setTitleX(title);
        else
            series.setTitleY(title);
        return 0;
    }
    throw luabind::LayerError(luabind::kReadonly);
}

int toText(lua_State* L)
{
    const LuaDataSeries& series = self(L);
    const std::string text =
        "<DataSeries name: '" + series.name() + "', points: " + std::to_string(series.pointCount()) + ">";
    pushString(L, text);
    return 1;
}

int length(lua_State* L)
{
    lua_pushinteger(L, lua_Integer(self(L).pointCount()));
    return 1;
}

// The length of a points table: #t.x, 0 while x is nil.
lua_Integer pointsLength(lua_State* L)
{
    luabind::needStack(L, 2);
    if (lua_type(L, 1) != LUA_TTABLE)
        return 0;
    lua_pushstring(L, "x");
    if (lua_rawget(L, 1) == LUA_TNIL) {
        lua_pop(L, 1);
        return 0;
    }
    const lua_Integer n = luasequence::lengthOf(L, lua_gettop(L));
    lua_pop(L, 1);
    return n;
}

int pointsLen(lua_State* L)
{
    lua_pushinteger(L, pointsLength(L));
    return 1;
}

int pointsText(lua_State* L)
{
    pushString(L, "<points: " + std::to_string(pointsLength(L)) + ">");
    return 1;
}

const luabind::Member kMethods[] = {
    {"append", wrap<append>}, {"appendPoint", wrap<appendPoint>}, {"getPoints", wrap<getPoints>}};
const luabind::Member kProperties[] = {{"name", wrap<name>},
                                       {"startDate", wrap<startDate>},
                                       {"titleX", wrap<titleX>},
                                       {"titleY", wrap<titleY>},
                                       {"units", wrap<units>}};
const luabind::Member kMetamethods[] = {{"__tostring", wrap<toText>}, {"__len", wrap<length>}};
const luabind::UserType kDataSeriesType{LuaDataSeries::kTypeName, luabind::destroyUserdata<LuaDataSeries>, kMethods,
                                        kProperties, kMetamethods};

int registerGlobal(lua_State* L)
{
    luabind::registerType(L, kDataSeriesType);
    luabind::needStack(L, 6);
    // The titles are writable: the type's __newindex is replaced.
    lua_pushstring(L, LuaDataSeries::kTypeName);
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_pushstring(L, "__newindex");
    lua_pushcfunction(L, wrap<setMember>);
    lua_rawset(L, -3);
    lua_pop(L, 1);

    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushstring(L, kGlobalName);
    lua_createtable(L, 0, 2);
    const int type = lua_gettop(L);
    lua_pushvalue(L, type);
    lua_pushcclosure(L, wrap<construct>, 1);
    lua_setfield(L, type, "new");
    lua_createtable(L, 0, 2);
    lua_pushcfunction(L, wrap<pointsLen>);
    lua_setfield(L, -2, "__len");
    lua_pushcfunction(L, wrap<pointsText>);
    lua_setfield(L, -2, "__tostring");
    lua_setfield(L, type, "points_mt");
    lua_createtable(L, 0, 1); // calling the table constructs too
    lua_pushvalue(L, type);
    lua_pushcclosure(L, wrap<construct>, 1);
    lua_setfield(L, -2, "__call");
    luabind::setMetatable(L, type);
    lua_rawset(L, -3); // raw: a metatable on the globals must not run here
    lua_pop(L, 1);
    return 0;
}

} // namespace

int registerDataSeries(lua_State* L) { return wrap<registerGlobal>(L); }
