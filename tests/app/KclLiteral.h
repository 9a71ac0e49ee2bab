#pragma once

// The value of a Kcl literal text, for fixtures written the way device
// database files and settings files write them. Kept in a file of its own:
// the compiler's headers and Qt's keyword macros do not mix.

#include "core/Value.h"

kest::Value kclLiteral(const char* text);
