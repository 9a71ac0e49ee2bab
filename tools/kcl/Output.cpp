// What the commands print: results on standard output, usage and parse
// errors on standard error, each in the one form the tests read.
#include "Commands.h"

#include <cstdio>
#include <cstring>

namespace kcltool {

int usageError(const char* command)
{
    for (const Command* c = kCommands; c->name != nullptr; ++c) {
        if (std::strcmp(c->name, command) == 0)
            std::fprintf(stderr, "usage: kcl %s %s\n", c->name, c->usage);
    }
    return kExitUsage;
}

int parseError(const kest::Parse_Error& e, const char* prefix)
{
    std::fprintf(stderr, "%s%d:%d %.*s\n", prefix, e.position().line, e.position().column, int(e.length()), e.what());
    return kExitParseError;
}

int writeResult(const char* text, size_t length, bool newline)
{
    std::fwrite(text, 1, length, stdout);
    if (newline)
        std::fputc('\n', stdout);
    return std::fflush(stdout) == 0 ? kExitOk : kExitUsage;
}

} // namespace kcltool
