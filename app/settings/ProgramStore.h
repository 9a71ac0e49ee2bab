#pragma once

// The program's settings store, for the list elements that QML creates
// without one: the store of the Preferences that start-up publishes, or null
// before it has (such an element keeps its list to itself).

#include "app/settings/Preferences.h"
#include "core/nvdb/NVDB.h"

inline kest::NVDB* programStore()
{
    Preferences* preferences = Preferences::instance();
    return preferences ? preferences->store() : nullptr;
}
