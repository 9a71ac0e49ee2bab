#pragma once

// The application log: every Qt message of every thread goes through one
// handler into one text file, "oscillarium.log" in the log folder, rotated
// when it grows past 10 MiB. Start-up opens it (which installs the handler)
// and shut-down closes it; the handler stays installed, so a message logged
// before opening or after closing is dropped (fatal ones still reach stderr).

#include <QString>
#include <QtGlobal>

namespace AppLog {

// Above this many bytes the file is moved aside and a new one begun; a file
// of exactly this size stays.
inline constexpr qint64 kMaxFileSize = 10485760;

// The Qt message handler. Each line is "yyyy-MM-dd hh:mm:ss", a blank, the
// calling thread's object name, " Info: ", " Warning: ", " Error: " or
// " Fatal: " and the message; the file is flushed after every line.
void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

// Creates the folder with its missing parents, opens "oscillarium.log" there
// for appending (closing any log opened before) and installs messageHandler.
// Returns whether the file opened; when it did not, the program runs on
// without a log.
bool open(const QString& logFolder);

// Closes the file; later messages are dropped from it.
void close();

// The log file's current name (empty before open).
QString logPath();

// For checks only: called on the writing thread when a rotation begins, with
// the full file still open and the log lock held. Null for none.
void setRotationHook(void (*hook)());

} // namespace AppLog
