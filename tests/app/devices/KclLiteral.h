#pragma once

// The value of a Kcl literal text, for fixtures written the way device
// database files and settings files write them.

#include "core/value/Value.h"

kest::Value kclLiteral(const char* text);
