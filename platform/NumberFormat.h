#pragma once

namespace platform {

// Numbers in C's own form for what formats and reads them through the C
// library (Lua, printf, strtod), as on Windows, where nothing changes the
// C locale. On Linux the application object takes LC_NUMERIC from the
// desktop, and a German desktop would print 1.5 as "1,5", which no script,
// tool output or file of the program expects. Call it right after the
// application object is constructed.
void useCNumberFormat();

} // namespace platform
