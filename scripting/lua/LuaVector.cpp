// The Lua vector type over the core's vector values.
#include "scripting/lua/LuaVector.h"

#include "core/text/DecimalText.h"
#include "core/units/Unit.h"
#include "core/value/Status.h"
#include "scripting/lua/LuaBind.h"
#include "scripting/lua/LuaValue.h"

#include <algorithm>
#include <climits>
#include <string>

using kest::Unit;
using kest::Value;

OsVector::OsVector(const Value& value) : value_(value.isVector() ? value : Value::makeVector(0.0, Unit{})) {}

namespace {

using luabind::checkUserdata;
using luabind::wrap;

const Unit kNoUnit{};

// "[mV]", "[]" for no unit.
std::string unitText(const Unit& unit)
{
    char text[Unit::kMaxText + 1];
    const int n = unit.format(text);
    return std::string(text, n);
}

std::string unitTextOf(const Value& value) { return unitText(value.vectorUnit()); }

// The unit of a script's unit text: mV and [mV] alike, the empty text no
// unit.
Unit parseUnits(const std::string& given)
{
    const std::string text = !given.empty() && given[0] == '[' ? given : "[" + given + "]";
    Unit unit;
    if (!Unit::parse(text.data(), int(std::min<std::size_t>(text.size(), INT_MAX)), unit))
        throw luabind::Error("Invalid units '" + given + "'");
    return unit;
}

Value valueOf(lua_State* L, int arg) { return checkUserdata<OsVector>(L, arg).value(); }

const char* statusText(int code)
{
    const char* text = kest::errorText(code);
    return text ? text : kest::errorText(kest::StatusUnknownError);
}

// The vector of a script's number, or its failure (a NaN) as the operators
// raise it.
Value numberVector(double magnitude, const Unit& unit)
{
    Value value = Value::makeVector(magnitude, unit);
    if (value.isError())
        throw luabind::Error(statusText(value.errorCode()));
    return value;
}

int construct(lua_State* L)
{
    // vector(x) and vector:new(x) hand the constructor table first.
    const int arg = lua_type(L, 1) == LUA_TTABLE ? 2 : 1;
    const double magnitude = luabind::checkNumber(L, arg);
    const std::string units = lua_type(L, arg + 1) == LUA_TSTRING ? luabind::checkString(L, arg + 1) : std::string();
    pushVector(L, numberVector(magnitude, parseUnits(units)));
    return 1;
}

int convert(lua_State* L)
{
    const Value value = valueOf(L, 1);
    const Unit target = parseUnits(luabind::optString(L, 2).value_or(std::string()));
    const Value converted = value.convertUnits(target);
    if (converted.isVector())
        pushVector(L, converted);
    else if (converted.isNumber()) // a target without unit gives the bare magnitude
        pushVector(L, Value::makeVector(converted.number(), kNoUnit));
    else
        throw luabind::Error("Incompatible units: " + unitTextOf(value) + " + " + unitText(target));
    return 1;
}

int reduce(lua_State* L) { return pushValue(L, valueOf(L, 1).reduce()); }

int scalar(lua_State* L)
{
    lua_pushnumber(L, valueOf(L, 1).vectorMagnitude());
    return 1;
}

int units(lua_State* L)
{
    const Value value = valueOf(L, 1);
    if (value.vectorUnit().isEmpty()) {
        lua_pushnil(L);
    } else {
        const std::string text = unitTextOf(value);
        lua_pushlstring(L, text.data() + 1, text.size() - 2);
    }
    return 1;
}

int toText(lua_State* L)
{
    const Value value = valueOf(L, 1);
    // "%.15g%s" into 64 bytes: at most 63 characters.
    char text[64];
    const int n = kest::formatDouble(value.vectorMagnitude(), text, sizeof text, 15);
    std::string out(text, std::min(n, int(sizeof text) - 1));
    out += unitTextOf(value);
    out.resize(std::min<std::size_t>(out.size(), sizeof text - 1));
    lua_pushlstring(L, out.data(), out.size());
    return 1;
}

// ---- operators ---------------------------------------------------------------

// A vector operand's value, or a Lua number as a vector without unit.
Value operand(lua_State* L, int index, const char* mismatch)
{
    if (const OsVector* vector = luabind::toUserdata<OsVector>(L, index))
        return vector->value();
    if (lua_type(L, index) != LUA_TNUMBER)
        throw luabind::Error(mismatch);
    return numberVector(lua_tonumber(L, index), kNoUnit);
}

enum class NumberResult { Refused, Dimensionless };

// Pushes the result of a core operation, or throws its failure; the units
// text names the operands whatever the operator was.
int pushResult(lua_State* L, const Value& result, const Value& left, const Value& right, NumberResult numbers)
{
    if (result.isVector()) {
        pushVector(L, result);
        return 1;
    }
    if (result.isNumber() && numbers == NumberResult::Dimensionless) {
        pushVector(L, Value::makeVector(result.number(), kNoUnit));
        return 1;
    }
    if (!result.isError())
        throw luabind::Error(statusText(kest::StatusUnknownError));
    if (result.errorCode() == kest::StatusUnitsMismatch)
        throw luabind::Error("Incompatible units: " + unitTextOf(left) + " + " + unitTextOf(right));
    throw luabind::Error(statusText(result.errorCode()));
}

constexpr char kExpected[] = "Expected number or vector";
constexpr char kTypeMismatch[] = "Type mismatch";

// +, -, * and /: both operands a vector or a Lua number, left checked first.
template <Value (Value::*Operation)(const Value&) const, const char* Mismatch, NumberResult Numbers>
int arithmetic(lua_State* L)
{
    const Value a = operand(L, 1, Mismatch), b = operand(L, 2, Mismatch);
    return pushResult(L, (a.*Operation)(b), a, b, Numbers);
}

int modulo(lua_State* L)
{
    const Value a = valueOf(L, 1), b = operand(L, 2, kTypeMismatch);
    return pushResult(L, a.vectorMod(b), a, b, NumberResult::Refused);
}

int power(lua_State* L)
{
    const Value a = valueOf(L, 1);
    const int exponent = luabind::checkInt(L, 2);
    return pushResult(L, a.vectorPow(exponent), Value(), Value(), NumberResult::Dimensionless);
}

const luabind::Member kMethods[] = {{"convert", wrap<convert>}, {"reduce", wrap<reduce>}};
const luabind::Member kProperties[] = {{"scalar", wrap<scalar>}, {"units", wrap<units>}};
const luabind::Member kMetamethods[] = {
    {"__add", wrap<arithmetic<&Value::vectorAdd, kExpected, NumberResult::Refused>>},
    {"__sub", wrap<arithmetic<&Value::vectorSub, kTypeMismatch, NumberResult::Refused>>},
    {"__mul", wrap<arithmetic<&Value::vectorMul, kTypeMismatch, NumberResult::Dimensionless>>},
    {"__div", wrap<arithmetic<&Value::vectorDiv, kTypeMismatch, NumberResult::Dimensionless>>},
    {"__mod", wrap<modulo>},
    {"__pow", wrap<power>},
    {"__tostring", wrap<toText>},
};
const luabind::UserType kVectorType{OsVector::kTypeName, luabind::destroyUserdata<OsVector>, kMethods, kProperties,
                                    kMetamethods};

int registerGlobal(lua_State* L)
{
    luabind::registerType(L, kVectorType);
    luabind::needStack(L, 5);
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushstring(L, "vector");
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, wrap<construct>);
    lua_setfield(L, -2, "new");
    lua_createtable(L, 0, 1); // calling the table constructs too
    lua_pushcfunction(L, wrap<construct>);
    lua_setfield(L, -2, "__call");
    lua_setmetatable(L, -2);
    lua_rawset(L, -3); // raw: a metatable on the globals must not run here
    lua_pop(L, 1);
    return 0;
}

} // namespace

int registerVector(lua_State* L) { return wrap<registerGlobal>(L); }

void pushVector(lua_State* L, const Value& value)
{
    luabind::registerType(L, kVectorType); // nothing when the state has it
    luabind::pushUserdata<OsVector>(L, value);
}
