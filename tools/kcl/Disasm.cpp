// kcl disasm TEXT|FILE|-: compiles a function definition and prints the
// listing of its byte code, or the compile error as "line:column message".
// An argument that begins with "function" (after blanks) is the text
// itself; any other names a file, "-" standard input.
#include "Commands.h"

#include "core/kcl/Kcl_Compiler.h"
#include "core/kcl/Kcl_Disassembler.h"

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
    if (argc != 1)
        return usageError("disasm");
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
        return parseError(e);
    }
    const std::string listing = kest::disassemble(function);
    return writeResult(listing.data(), listing.size(), false);
}

} // namespace kcltool
