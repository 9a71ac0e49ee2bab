// kcl disasm TEXT|FILE|-: compiles a function definition and prints the
// listing of its byte code, or the compile error as "line:column message".
// An argument that begins with "function" (after blanks) is the text
// itself; any other names a file, "-" standard input.
#include "Commands.h"

#include "core/Kcl_Compiler.h"
#include "core/Kcl_Disassembler.h"

#include <cstdio>
#include <cstring>

namespace kcltool {
namespace {

bool isDefinitionText(const char* argument)
{
    while (*argument == ' ' || *argument == '\t' || *argument == '\r' || *argument == '\n')
        ++argument;
    return std::strncmp(argument, "function", 8) == 0;
}

} // namespace

int runDisasm(int argc, char** argv)
{
    if (argc != 1) {
        std::fprintf(stderr, "usage: kcl disasm TEXT|FILE|-\n");
        return kExitUsage;
    }
    std::string text;
    if (isDefinitionText(argv[0]))
        text = argv[0];
    else if (!readInput(argv[0], text))
        return kExitUsage;
    kest::Kcl_Compiler compiler;
    kest::Value function;
    try {
        function = compiler.compileFunction(text.data(), int(text.size()));
    } catch (const kest::Parse_Error& e) {
        std::fprintf(stderr, "%d:%d %.*s\n", e.position().line, e.position().column, int(e.length()), e.what());
        return kExitParseError;
    }
    const std::string listing = kest::disassemble(function);
    std::fwrite(listing.data(), 1, listing.size(), stdout);
    return std::fflush(stdout) == 0 ? kExitOk : kExitUsage;
}

} // namespace kcltool
