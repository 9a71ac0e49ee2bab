// kcl run TEXT [ARGS...]: compiles the function text, reads each argument as
// a literal, calls the function on a fresh settings store and prints the
// display text of its result. Run-time failures are results (error values)
// and print like any other; a text or argument that does not read is a
// parse error, "line:column message".
#include "Commands.h"

#include "core/Evaluator.h"
#include "core/Kcl_Compiler.h"
#include "core/Nvdb.h"
#include "core/String_Stream.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace kcltool {
namespace {

// The stack of the store's own evaluator.
constexpr int kStackSlots = 64;

void reportParseError(const char* what, const kest::Parse_Error& e)
{
    std::fprintf(stderr, "%s%d:%d %.*s\n", what, e.position().line, e.position().column, int(e.length()), e.what());
}

} // namespace

int runRun(int argc, char** argv)
{
    if (argc < 1) {
        std::fprintf(stderr, "usage: kcl run TEXT [ARGS...]\n");
        return kExitUsage;
    }
    kest::Kcl_Compiler compiler;
    kest::Value function;
    try {
        function = compiler.compileFunction(argv[0], int(std::strlen(argv[0])));
    } catch (const kest::Parse_Error& e) {
        reportParseError("", e);
        return kExitParseError;
    }
    std::vector<kest::Value> args;
    for (int i = 1; i < argc; ++i) {
        try {
            args.push_back(compiler.parseLiteral(argv[i], int(std::strlen(argv[i]))));
        } catch (const kest::Parse_Error& e) {
            char what[32];
            std::snprintf(what, sizeof what, "argument %d: ", i);
            reportParseError(what, e);
            return kExitParseError;
        }
    }
    kest::NVDB store;
    kest::Evaluator evaluator(&store, kStackSlots);
    const kest::Value result = evaluator.call(function, int(args.size()), args.data());
    kest::String_Stream out(4096);
    result.print(out);
    std::fwrite(out.text(), 1, size_t(out.length()), stdout);
    std::fputc('\n', stdout);
    return std::fflush(stdout) == 0 ? kExitOk : kExitUsage;
}

} // namespace kcltool
