#pragma once

// How the further arguments of Device:cmd become the text arguments a device
// family composes its wire command from. Numbers are written so that what
// reaches an instrument is the number the script holds: integers whole,
// integral floats as integers, other floats in at most 15 characters.

#include <QByteArray>

#include <lua.hpp>

#include <optional>

// The text of a float argument.
QByteArray commandFloatText(double value);

// The text of the argument at index: a string byte for byte, an integer in
// decimal, a boolean as "1" or "0", a float as commandFloatText, any other
// value (table, function, userdata, thread) as empty text; nothing for nil.
std::optional<QByteArray> commandArgumentText(lua_State* L, int index);
