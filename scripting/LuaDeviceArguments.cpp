#include "scripting/LuaDeviceArguments.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Integral floats up to this magnitude are written as integers: every one of
// them is exact.
constexpr double kLargestIntegralFloat = 4503599627370496.0; // 2^52
constexpr int kFixedDecimals = 10;
constexpr int kMaxTextLength = 15;
// The rewrite of an over-long fixed text keeps this many characters besides
// the point.
constexpr int kRewriteDigits = 14;
constexpr int kGeneralDigits = 8;

std::string printed(const char* format, int precision, double value)
{
    char text[400];
    const int length = std::snprintf(text, sizeof text, format, precision, value);
    return std::string(text, std::size_t(length > 0 ? length : 0));
}

// Trailing zeros of the fraction go, then the point when it is last.
void stripFraction(std::string& text)
{
    const std::size_t point = text.find('.');
    if (point == std::string::npos || point == 0 || text.find('e') != std::string::npos)
        return;
    std::size_t end = text.size();
    while (end > point + 1 && text[end - 1] == '0')
        --end;
    if (end == point + 1)
        --end;
    text.resize(end);
}

} // namespace

QByteArray commandFloatText(double value)
{
    if (std::isfinite(value) && std::trunc(value) == value && std::fabs(value) <= kLargestIntegralFloat)
        return QByteArray::number(qint64(value));
    std::string text = printed("%.*f", kFixedDecimals, value);
    if (!std::isfinite(value))
        return QByteArray::fromStdString(text);
    stripFraction(text);
    if (int(text.size()) > kMaxTextLength) {
        const std::size_t point = text.find('.');
        const int before = int(point == std::string::npos ? text.size() : point);
        const int decimals = kRewriteDigits - before;
        // A point at 15 or later leaves no fixed form of 15 characters: the
        // general form below takes over.
        if (decimals >= 0)
            text = printed("%.*f", decimals, value);
    }
    if (int(text.size()) > kMaxTextLength)
        text = printed("%.*g", kGeneralDigits, value);
    return QByteArray::fromStdString(text);
}

std::optional<QByteArray> commandArgumentText(lua_State* L, int index)
{
    switch (lua_type(L, index)) {
    case LUA_TNONE:
    case LUA_TNIL:
        return std::nullopt;
    case LUA_TSTRING: {
        std::size_t length = 0;
        const char* bytes = lua_tolstring(L, index, &length);
        return QByteArray(bytes, qsizetype(length));
    }
    case LUA_TBOOLEAN:
        return QByteArray(lua_toboolean(L, index) ? "1" : "0");
    case LUA_TNUMBER:
        // A Lua integer is sent whole: cutting it to 32 bits would send
        // another number without a word.
        if (lua_isinteger(L, index))
            return QByteArray::number(qint64(lua_tointeger(L, index)));
        return commandFloatText(lua_tonumber(L, index));
    default:
        return QByteArray();
    }
}
