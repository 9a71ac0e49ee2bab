#pragma once

// One line of a session log: a plain record that travels by value between
// threads (the file thread reads and writes them, scripts produce them). The
// device interfaces write their lines with the same attribute bits and
// levels, so the record sits beside them, below the sessions.

#include <QList>
#include <QMetaType>
#include <QString>

// The attribute bits of a log line. The console colours rows by them; the
// writers store them as they are.
namespace LogAttributes {
inline constexpr quint32 Typed = 0x02;           // a command typed by the user
inline constexpr quint32 Script = 0x04;          // produced by a script
inline constexpr quint32 Device = 0x08;          // to or from the device, or about the capture
inline constexpr quint32 Error = 0x10;           // an error: red, and a warning in the application log
inline constexpr quint32 NotStored = 0x10000000; // shown, never journaled
} // namespace LogAttributes

// Levels: 1 errors and important messages, 2 messages, 3 information
// (traffic, capture notes), 4 and above debugging.
namespace LogVerbosity {
inline constexpr int Error = 1;
inline constexpr int Message = 2;
inline constexpr int Info = 3;
} // namespace LogVerbosity

struct LogEntry {
    qint64 timestamp = 0; // milliseconds since the log's start time
    quint32 attributes = 0;
    qint32 verbosity = 0;
    QString text;
};

using LogEntryVector = QList<LogEntry>;

Q_DECLARE_METATYPE(LogEntry)
Q_DECLARE_METATYPE(LogEntryVector)
