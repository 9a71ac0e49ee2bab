#pragma once

// Where the main window's menus show. Windows and macOS draw a window's menu
// bar themselves (the native form); other desktops, Linux without a global
// menu among them, show nothing for it, so there the window carries its menu
// bar inside itself. Both forms are built from the same menus.

namespace platform {

// "native" or "window" forces either form; unset or anything else leaves
// the platform's own.
inline constexpr char kMenuBarVariable[] = "OSCILLARIUM_MENU_BAR";

// Whether the window's menus go to the native menu bar.
bool nativeMenuBar();

} // namespace platform
