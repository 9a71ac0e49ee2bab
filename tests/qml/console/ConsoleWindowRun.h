#pragma once

// The program on the tests' console window (console/ConsoleWindow.qml): the
// tab of a simulated Nimb with the device test pack, whose console a test
// opens and types into as a user does. Shared by the program tests that
// chart what a Lua line typed there posts, and by the console's own.

#include "tests/support/ProgramDriver.h"

#include <QByteArray>
#include <QString>

#include <optional>

class SimProcess;

// Presses keys ("ctrl+grave") in the focused window.
bool key(ProgramDriver& driver, const QString& keys);

// The setting that makes the console window open the unit's tab, for
// ProgramDriver::stageWith.
QByteArray consoleDeviceSetting(const SimProcess& unit);

// Starts the staged program on the console window and waits for that; the
// window's id, or 0 after a reported failure (also for an empty program:
// one that could not be staged).
unsigned long startOnConsoleWindow(ProgramDriver& driver, const QString& program);

// Opens the tab's console with its shortcut and gives its command line once
// the console has slid into place; nothing after a reported failure.
std::optional<AccessibleNode> openConsole(ProgramDriver& driver, unsigned long window);

// Clicks into the open console's command line, picks Lua (a device tab's
// console opens on the Device kind; Ctrl+Up picks Lua, where a line that
// ends in ";" runs as statements), types the line and presses Return; false
// when an input could not be sent.
bool typeLuaLine(ProgramDriver& driver, const AccessibleNode& commandLine, const QString& line);

// Opens the console and types the line into it, as the two above do.
bool runLuaLine(ProgramDriver& driver, unsigned long window, const QString& line);

// A simulated Nimb of a firmware for which the device test pack lists the
// generic chart tool first, and the program on the console window of its
// tab; the window's id once the tool's bar shows, 0 after a reported
// failure.
unsigned long startOnGenericChart(ProgramDriver& driver);
