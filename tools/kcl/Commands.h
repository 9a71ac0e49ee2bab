#pragma once
// The subcommands of the kcl developer tool. Each takes the arguments after
// its own name and returns the process exit status.

#include "core/kcl/Kest_Exception.h"

#include <cstddef>
#include <string>

namespace kcltool {

struct Command {
    const char* name;
    const char* usage; // the arguments, for the usage text
    const char* help;
    int (*run)(int argc, char** argv);
};

// The table main() dispatches on; ends with a null name.
extern const Command kCommands[];

// Exit statuses shared by the commands.
constexpr int kExitOk = 0;
constexpr int kExitParseError = 1; // the text was read and rejected
constexpr int kExitUsage = 2;      // bad arguments or an unreadable file

// The whole content of the file, or of standard input for "-". False (with
// a message on standard error) when it cannot be read or exceeds what the
// compiler takes (2 GiB).
bool readInput(const char* path, std::string& text);

// Prints the command's usage line (from kCommands) on standard error;
// returns kExitUsage.
int usageError(const char* command);
// Prints a text that did not read as "line:column message" on standard
// error, after the prefix; returns kExitParseError.
int parseError(const kest::Parse_Error& e, const char* prefix = "");
// Writes a result to standard output, with a newline when asked; kExitOk,
// or kExitUsage when standard output fails.
int writeResult(const char* text, size_t length, bool newline);

int runLiteral(int argc, char** argv);
int runRun(int argc, char** argv);
int runDisasm(int argc, char** argv);

} // namespace kcltool
