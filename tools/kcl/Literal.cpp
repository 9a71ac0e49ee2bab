// kcl literal FILE|-: the value of a literal text in its typed text, or the
// parse error as "line:column message".
#include "Commands.h"

#include "core/Kcl_Compiler.h"
#include "core/String_Stream.h"

#include <cstdio>

namespace kcltool {

int runLiteral(int argc, char** argv)
{
    if (argc != 1) {
        std::fprintf(stderr, "usage: kcl literal FILE|-\n");
        return kExitUsage;
    }
    std::string text;
    if (!readInput(argv[0], text))
        return kExitUsage;
    kest::Kcl_Compiler compiler;
    kest::Value value;
    try {
        value = compiler.parseLiteral(text.data(), int(text.size()));
    } catch (const kest::Parse_Error& e) {
        std::fprintf(stderr, "%d:%d %.*s\n", e.position().line, e.position().column, int(e.length()), e.what());
        return kExitParseError;
    }
    kest::String_Stream out(4096);
    value.serialize(out);
    std::fwrite(out.text(), 1, size_t(out.length()), stdout);
    std::fputc('\n', stdout);
    return std::fflush(stdout) == 0 ? kExitOk : kExitUsage;
}

} // namespace kcltool
