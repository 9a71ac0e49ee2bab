#pragma once

// A serial terminal reached in the program as a user reaches one: the
// address typed on the start page (Auto Detect, which never tries a raw
// terminal, so the tab keeps trying the other families), the attempts
// paused on the device tab and "Connect in terminal mode" pressed. The
// device test pack lists the terminal tool for such a session: it is the
// page the tab shows.

#include <QString>

#include <gtest/gtest.h>

class ProgramDriver;

// From the start page of the running program; succeeds once the terminal
// tool's line input is enabled.
::testing::AssertionResult connectInTerminalMode(ProgramDriver& driver, const QString& address);

// Waits until a showing node of that role and name reads as enabled.
::testing::AssertionResult enabledNode(ProgramDriver& driver, const QString& role, const QString& name);
