#pragma once

// Every QML test fails on every warning and error message of its run
// (binding loops, undefined references, type errors, console.warn and
// console.error, the program's own warnings), and the failure names the
// message. A test that expects a warning says so with ignoreWarning(), as
// Qt Quick Test has it; nothing can declare an error message, or a warning
// outside the test functions (while a file loads, at shut-down).
//
// Qt Quick Test puts its own message handler in place while it logs, and
// that handler calls no other; so the runner's handler goes on top of it
// (watchTestLog) and, for each warning inside a test function, adds Qt
// Test's own failOnWarning pattern before handing the message down: Qt Test
// then fails the function naming the message, unless the test declared it.
// Messages no test function can own are kept (strayMessages) and fail the
// run at its end. Test cases run once their file has loaded ("when:
// windowShown"), where the engine reports binding errors as they happen.

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class QQmlEngine;

namespace qmlwarnings {

// Installs the runner's handler beneath everything: each message goes on to
// `forward` (the application log of a staged run; null: standard error),
// and a warning or error is kept as stray. Again with another forward
// replaces the first.
void install(QtMessageHandler forward);

// Starts Qt Test's log (a no-op when it runs already) and lays the runner's
// handler over Qt Test's. Called for each test file's engine before the
// file loads. A test case that runs while its file loads (without "when:
// windowShown") fails the run: binding errors are held back then, and some
// lost. False, with the reason on standard error, when Qt Quick Test's
// result type could not be made.
bool watchTestLog(QQmlEngine* engine);

// After the last file: its load check, then the log's own objects go.
void finish();

// Declares, for the rest of the running test function (or data row), that
// warnings and error messages matching the pattern are expected, however
// many come: the lines of a script error's traceback, each a warning of its
// own, or the error the program logs for a file that fails to load. Qt
// Test's ignoreWarning() expects exactly one warning each.
void expect(const QRegularExpression& pattern);

// Adds a message as stray (the runner's own findings, such as a warning
// line in the start-up part of the application log).
void addStray(const QString& message);

// The warnings and errors seen outside every test function, in order,
// each with its level ("Warning: ...").
QStringList strayMessages();

} // namespace qmlwarnings
