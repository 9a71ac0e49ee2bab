#pragma once

// The program's additions to the standard os table: counter, openfile,
// reveal and tmpname (in place of the standard one, which names a file
// without making it).

#include <lua.hpp>

#include <QString>

// Adds the functions to the global os table and pushes it. A setup step.
void pushOsModule(lua_State* L);

// The path os.tmpname gives for a suffix: the temporary folder,
// "oscillarium-", 8 characters and the suffix ("txt" and ".txt" both end in
// ".txt", "/" and "\" are dropped). The file exists, empty and readable by
// its owner only, when this returns; empty when none could be made.
QString createTemporaryFile(const QString& suffix);
