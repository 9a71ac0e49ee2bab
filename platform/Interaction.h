#pragma once

// Message boxes that stop the program for the user. A run without anybody
// at the screen (automated start-up checks, a service account) sets the
// non-interactive variable: then nothing is shown, every such message goes
// to the application log, and every question is answered "no" so that
// nothing is changed on the user's behalf.

#include <QString>

namespace platform {

// Set to anything but "" or "0", this makes the run non-interactive.
inline constexpr char kNonInteractiveVariable[] = "OSCILLARIUM_NONINTERACTIVE";

bool isNonInteractive();

// A critical message box: modal, without a parent, with one Ok button. In a
// non-interactive run the text is logged as an error instead.
void showCritical(const QString& title, const QString& text);

// An information box: modal, without a parent, with one Ok button. In a
// non-interactive run the text is logged instead.
void showInformation(const QString& title, const QString& text);

// A question with the buttons Yes and No (No preselected); true for Yes. In
// a non-interactive run the question is logged as a warning and answered No.
bool askYesNo(const QString& title, const QString& text);

} // namespace platform
