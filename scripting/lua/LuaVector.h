#pragma once
// The Lua type `vector`: a physical quantity (a kest::Value vector) as an
// immutable userdata, with a constructor from a number and a unit text,
// conversion, prefix reduction, the core's vector arithmetic as operators
// and a text form. Equality is identity.

#include "core/value/Value.h"

#include <lua.hpp>

class OsVector
{
public:
    static constexpr const char* kTypeName = "OsVector";

    // A vector value is kept (shared); anything else becomes the
    // dimensionless 0.
    explicit OsVector(const kest::Value& value);

    const kest::Value& value() const { return value_; }

private:
    kest::Value value_;
};

// Registers the userdata type and sets the global `vector`, the constructor
// table. A lua_CFunction of plain API calls: run it with lua_pcall, as every
// setup step.
int registerVector(lua_State* L);

// Pushes a new vector userdata holding value (shared; a non-vector gives the
// dimensionless 0). Registers the type first when the state lacks it.
void pushVector(lua_State* L, const kest::Value& value);
